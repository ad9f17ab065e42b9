#include "stamp/PageRewriter.h"

#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "stamp/OutputWriter.h"
#include "stamp/PageTree.h"
#include "stamp/RawObjectSource.h"

#include <algorithm>
#include <unordered_set>

namespace tessaro {

namespace {

std::string ref(int32_t number)
{
    return std::to_string(number) + " 0 R";
}

} // namespace

CPageRewriter::CPageRewriter(CRawObjectSource& raw, CPdfXref& xref, const CPageTree& pages, COutputWriter& writer,
                             StampResources resources)
    : m_raw(raw)
    , m_xref(xref)
    , m_pages(pages)
    , m_writer(writer)
    , m_resources(std::move(resources))
{
}

void CPageRewriter::fail(const std::string& reason) const
{
    throw CPdfException("\nCan't stamp page object " + std::to_string(m_pageNumber) + ": " + reason + "\n");
}

std::string CPageRewriter::rawText(int32_t number, const char* what)
{
    std::optional<RawObject> object = m_raw.extractRawObject(number);
    if (!object) fail(std::string(what) + " object " + std::to_string(number) + " cannot be read");
    return std::move(object->text);
}

void CPageRewriter::rewritePage(std::string_view pageText, int32_t pageNumber, int32_t nq, int32_t ns)
{
    m_pageNumber = pageNumber;
    const CPdfObject page = m_xref.fetchObject(pageNumber, m_pages.generationOf(pageNumber));
    const CPdfDict* dict = page.dictionary();
    const CRawDictScanner scan(pageText);
    const std::optional<RawSpan> top = scan.objectValue();
    if (!dict || !top || !scan.isDictionary(*top)) fail("it is not a dictionary");

    std::vector<Insert> pageInserts;
    contentsEdit(scan, *top, *dict, nq, ns, pageInserts);
    Holder holder = findHolder(scan, *top, *dict, pageNumber);
    if (holder.isPage) {
        resourceEdits(holder, scan, *top, pageInserts);
        writeObject(pageNumber, pageText, std::move(pageInserts));
        return;
    }
    writeObject(pageNumber, pageText, std::move(pageInserts));
    if (!m_rewritten.insert(holder.number).second) return;  // edited for an earlier page already
    const CRawDictScanner holderScan(holder.text);
    const std::optional<RawSpan> holderTop = holderScan.objectValue();
    if (!holderTop || !holderScan.isDictionary(*holderTop)) fail("its resources holder is not a dictionary");
    std::vector<Insert> inserts;
    resourceEdits(holder, holderScan, *holderTop, inserts);
    if (!inserts.empty()) writeObject(holder.number, holder.text, std::move(inserts));
}

void CPageRewriter::contentsEdit(const CRawDictScanner& scan, RawSpan top, const CPdfDict& page, int32_t nq,
                                 int32_t ns, std::vector<Insert>& inserts)
{
    const std::optional<RawEntry> entry = scan.findKey(top, "Contents");
    const CPdfObject contents = page.getUnresolved("Contents");

    if (contents.kind() == kindNull) {
        if (entry) fail("its /Contents is null");
        inserts.push_back({top.begin + 2, "/Contents [" + ref(nq) + " " + ref(ns) + " ]"});
        return;
    }
    if (!entry) fail("its /Contents entry cannot be found in its text");

    if (contents.kind() == kindReference) {
        if (page.get("Contents").kind() == kindArray) {
            const int32_t number = contents.objectNumber();
            const std::string text = rawText(number, "its contents array");
            const CRawDictScanner arrayScan(text);
            const std::optional<RawSpan> array = arrayScan.objectValue();
            if (!array || !arrayScan.isArray(*array)) fail("its contents array cannot be edited");
            if (m_pages.contentsUsers(number) <= 1) {
                // The array object gets the two streams; the page text stays.
                writeObject(number, text, {{array->begin + 1, ref(nq) + " "}, {array->end - 1, " " + ref(ns) + " "}});
                return;
            }
            // Other pages draw the same array: the streams of this page must
            // not reach them, so this page gets an array of its own in place
            // of the reference, and the shared one stays as it is.
            const std::string_view elements(text.data() + array->begin + 1, array->end - array->begin - 2);
            inserts.push_back({entry->value.begin, "[" + ref(nq) + " " + std::string(elements) + " " + ref(ns) + " ]",
                               entry->value.end - entry->value.begin});
            return;
        }
        inserts.push_back({entry->key.end, "[" + ref(nq) + " "});
        inserts.push_back({scan.nextTokenAt(entry->value.end), " " + ref(ns) + " ]"});
        return;
    }
    if (contents.kind() == kindArray && scan.isArray(entry->value)) {
        inserts.push_back({entry->value.begin + 1, ref(nq) + " "});
        inserts.push_back({entry->value.end - 1, " " + ref(ns) + " "});
        return;
    }
    fail("its /Contents is neither an array nor a reference");
}

CPageRewriter::Holder CPageRewriter::findHolder(const CRawDictScanner& pageScan, RawSpan pageTop, const CPdfDict& page,
                                                int32_t pageNumber)
{
    auto referenced = [this](const CPdfObject& reference) {
        const CPdfObject target = m_xref.fetchObject(reference.objectNumber(), reference.generation());
        if (!target.dictionary()) fail("its /Resources names an object that is not a dictionary");
        Holder holder;
        holder.number = reference.objectNumber();
        holder.text = rawText(holder.number, "its resources");
        holder.resources = target;
        return holder;
    };

    const CPdfObject resources = page.getUnresolved("Resources");
    const std::optional<RawEntry> entry = pageScan.findKey(pageTop, "Resources");
    if (resources.kind() == kindDictionary) {
        if (!entry || !pageScan.isDictionary(entry->value)) fail("its /Resources cannot be found in its text");
        Holder holder;
        holder.number = pageNumber;
        holder.isPage = true;
        holder.resources = resources;
        holder.dictSpan = entry->value;
        return holder;
    }
    if (resources.kind() == kindReference) return referenced(resources);
    if (resources.kind() != kindNull || entry) fail("its /Resources is neither a dictionary nor a reference");

    // Inherited: the nearest page-tree node above the page that has
    // /Resources holds them, for every page below it.
    std::unordered_set<int32_t> seen{pageNumber};
    CPdfObject parent = page.getUnresolved("Parent");
    for (int depth = 0; parent.kind() == kindReference && depth < CPageTree::kMaxDepth; ++depth) {
        const int32_t number = parent.objectNumber();
        if (!seen.insert(number).second) break;
        const CPdfObject node = m_xref.fetchObject(number, m_pages.generationOf(number));
        const CPdfDict* nodeDict = node.dictionary();
        if (!nodeDict) break;
        const CPdfObject inherited = nodeDict->getUnresolved("Resources");
        if (inherited.kind() == kindReference) return referenced(inherited);
        if (inherited.kind() == kindDictionary) {
            Holder holder;
            holder.number = number;
            holder.text = rawText(number, "its parent");
            holder.resources = inherited;
            const CRawDictScanner nodeScan(holder.text);
            const std::optional<RawSpan> nodeTop = nodeScan.objectValue();
            const std::optional<RawEntry> nodeEntry = nodeTop ? nodeScan.findKey(*nodeTop, "Resources") : std::nullopt;
            if (!nodeEntry || !nodeScan.isDictionary(nodeEntry->value)) fail("the /Resources it inherits cannot be edited");
            holder.dictSpan = nodeEntry->value;
            return holder;
        }
        parent = nodeDict->getUnresolved("Parent");
    }
    // No resources anywhere: the page gets a dictionary of its own.
    Holder holder;
    holder.number = pageNumber;
    holder.isPage = true;
    return holder;
}

void CPageRewriter::resourceEdits(const Holder& holder, const CRawDictScanner& scan, RawSpan top,
                                  std::vector<Insert>& inserts)
{
    const StampResources& r = m_resources;
    const std::string xobjectDict = "/XObject << /" + r.imName + " " + ref(r.imageNum) + " >>";
    const std::string xobjectEntry = " /" + r.imName + " " + ref(r.imageNum) + " ";
    const std::string gsDict = "/ExtGState << /" + r.gsName + " " + ref(r.extGStateNum) + " >>";
    const std::string gsEntry = " /" + r.gsName + " " + ref(r.extGStateNum) + " ";

    const CPdfDict* resources = holder.resources.dictionary();
    if (!resources) {
        inserts.push_back({top.begin + 2, "/Resources <<" + xobjectDict + gsDict + ">>"});
        return;
    }
    // A holder reached by reference is the resource dictionary itself.
    const RawSpan dict = holder.dictSpan ? *holder.dictSpan : top;
    struct Edit {
        const char* key;
        const std::string& dictText;
        const std::string& entryText;
    };
    for (const Edit& edit : {Edit{"XObject", xobjectDict, xobjectEntry}, Edit{"ExtGState", gsDict, gsEntry}}) {
        const CPdfObject value = resources->getUnresolved(edit.key);
        const std::optional<RawEntry> entry = scan.findKey(dict, edit.key);
        switch (value.kind()) {
        case kindNull:
            if (entry) fail(std::string("its /") + edit.key + " entry is null");
            inserts.push_back({dict.begin + 2, edit.dictText});
            break;
        case kindDictionary:
            if (!entry || !scan.isDictionary(entry->value)) fail(std::string("its /") + edit.key + " dictionary cannot be found in its text");
            inserts.push_back({entry->value.begin + 2, edit.entryText});
            break;
        case kindReference:
            insertIntoReferenced(value, edit.entryText, edit.key);
            break;
        default:
            fail(std::string("its /") + edit.key + " entry is neither a dictionary nor a reference");
        }
    }
}

void CPageRewriter::insertIntoReferenced(const CPdfObject& reference, const std::string& entry, const char* what)
{
    const int32_t number = reference.objectNumber();
    if (m_rewritten.count(number)) return;
    const CPdfObject target = m_xref.fetchObject(number, reference.generation());
    if (!target.dictionary()) fail(std::string("its /") + what + " entry names an object that is not a dictionary");
    const std::string text = rawText(number, what);
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> top = scan.objectValue();
    if (!top || !scan.isDictionary(*top)) fail(std::string("its /") + what + " dictionary cannot be edited");
    m_rewritten.insert(number);
    writeObject(number, text, {{top->begin + 2, entry}});
}

void CPageRewriter::writeObject(int32_t number, std::string_view text, std::vector<Insert> inserts)
{
    std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) { return a.at < b.at; });
    std::string out;
    size_t extra = 0;
    for (const Insert& insert : inserts) extra += insert.text.size();
    out.reserve(text.size() + extra);
    size_t from = 0;
    for (const Insert& insert : inserts) {
        out.append(text.substr(from, insert.at - from));
        out.append(insert.text);
        from = insert.at + insert.replaced;
    }
    out.append(text.substr(from));
    m_writer.beginObject(number, m_pages.generationOf(number));
    m_writer.file().write(out);
}

} // namespace tessaro
