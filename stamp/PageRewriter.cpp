#include "stamp/PageRewriter.h"

#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfParser.h"
#include "reader/PdfWindowStream.h"
#include "reader/PdfXref.h"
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

// The value whose bytes span holds in text, parsed as the reader parses.
CPdfObject parseValue(CPdfXref& xref, std::string_view text, RawSpan span)
{
    auto bytes = std::make_shared<const std::string>(text.substr(span.begin, span.end - span.begin));
    const auto length = static_cast<int64_t>(bytes->size());
    CPdfParser parser(&xref, makeRef<CPdfWindowStream>(std::move(bytes), 0, length));
    return parser.parseObject();
}

[[noreturn]] void cannotStamp(int32_t pageNumber, const std::string& reason)
{
    throw CPdfException("\nCan't stamp page object " + std::to_string(pageNumber) + ": " + reason + "\n");
}

} // namespace

CPageRewriter::CPageRewriter(CRawObjectSource& raw, CPdfXref& xref, const CPageTree& pages,
                             std::vector<StampResource> resources)
    : m_raw(raw)
    , m_xref(xref)
    , m_pages(pages)
    , m_categories(categoriesOf(resources))
    , m_rewritten(xref.entries().size(), false)
{
}

std::vector<CPageRewriter::Category> CPageRewriter::categoriesOf(const std::vector<StampResource>& resources)
{
    std::vector<Category> categories;
    for (const StampResource& resource : resources) {
        auto category = std::find_if(categories.begin(), categories.end(),
                                     [&](const Category& c) { return c.key == resource.category; });
        if (category == categories.end()) category = categories.insert(categories.end(), {resource.category, "", ""});
        category->entryText += " /" + resource.name + " " + ref(resource.objectNumber) + " ";
    }
    for (Category& category : categories) category.dictText = "/" + category.key + " <<" + category.entryText + ">>";
    return categories;
}

void CPageRewriter::fail(const std::string& reason) const
{
    cannotStamp(m_pageNumber, reason);
}

std::string CPageRewriter::rawText(int32_t number, const char* what)
{
    std::optional<RawObject> object = m_raw.extractRawObject(number);
    if (!object) fail(std::string(what) + " object " + std::to_string(number) + " cannot be read");
    return std::move(object->text);
}

PageResources PageResources::of(CPdfXref& xref, const CPageTree& pages, int32_t pageNumber, const CPdfObject& own,
                                std::unordered_map<int32_t, CPdfObject>* cache)
{
    // The dictionary a reference names, or null when it names no object.
    auto referenced = [&](const CPdfObject& reference) {
        const int32_t number = reference.objectNumber();
        if (number < 0 || static_cast<size_t>(number) >= xref.entries().size()) return CPdfObject::makeNull();
        CPdfObject target;
        const auto cached = cache ? cache->find(number) : std::unordered_map<int32_t, CPdfObject>::iterator{};
        if (cache && cached != cache->end()) {
            target = cached->second;
        } else {
            target = xref.fetchObject(number, reference.generation());
            // Pages with resources of their own each would fill it for good.
            if (cache && cache->size() >= kMaxCachedResources) cache->clear();
            if (cache) cache->emplace(number, target);
        }
        if (target.kind() != kindNull && !target.dictionary()) {
            cannotStamp(pageNumber, "its /Resources names an object that is not a dictionary");
        }
        return target;
    };
    if (own.kind() == kindDictionary) return PageResources{Place::page, pageNumber, own};
    if (own.kind() == kindReference) {
        if (CPdfObject target = referenced(own); target.kind() != kindNull) {
            return PageResources{Place::reference, own.objectNumber(), std::move(target)};
        }
    } else if (own.kind() != kindNull) {
        cannotStamp(pageNumber, "its /Resources is neither a dictionary nor a reference");
    }

    // Inherited: the nearest page-tree node above the page that has
    // /Resources holds them, for every page below it, as the walk found it.
    const std::optional<int32_t> row = pages.pageIndexOf(pageNumber);
    const int32_t node = row ? pages.pageTable[static_cast<size_t>(*row)].resourcesNode : 0;
    const CPdfObject inherited = node ? pages.nodeResources(node) : CPdfObject::makeNull();
    if (inherited.kind() == kindReference) {
        if (CPdfObject target = referenced(inherited); target.kind() != kindNull) {
            return PageResources{Place::reference, inherited.objectNumber(), std::move(target)};
        }
    }
    if (inherited.kind() == kindDictionary) return PageResources{Place::node, node, inherited};
    return PageResources{Place::none, pageNumber, CPdfObject::makeNull()};
}

CPageRewriter::KeyUse CPageRewriter::readersEntry(const std::vector<RawEntry>& entries, std::string_view text,
                                                  const CPdfObject& parsed, std::vector<Insert>& inserts)
{
    if (entries.empty()) return {std::nullopt, parsed};
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        inserts.push_back({entries[i].key.begin, " ", entries[i].value.end - entries[i].key.begin});
    }
    if (entries.size() == 1) return {entries.back(), parsed};
    return {entries.back(), parseValue(m_xref, text, entries.back().value)};
}

std::optional<CPdfObject> CPageRewriter::readersPage(std::string_view pageText, const CPdfObject& page, CPdfXref& xref)
{
    const CPdfDict* dict = page.dictionary();
    // A key given twice is written twice: text with one "/Contents" and no
    // escaped name holds no second one, and needs no token scan.
    constexpr std::string_view kKey = "/Contents";
    const size_t first = pageText.find(kKey);
    const bool twice = first != std::string_view::npos && pageText.find(kKey, first + 1) != std::string_view::npos;
    if (!dict || (!twice && pageText.find('#') == std::string_view::npos)) return std::nullopt;
    const CRawDictScanner scan(pageText);
    const std::optional<RawSpan> top = scan.objectValue();
    if (!top) return std::nullopt;
    const std::vector<RawEntry> entries = scan.findEntries(*top, "Contents");
    if (entries.size() < 2) return std::nullopt;
    CPdfObject view;
    view.setNewDictionary(&xref);
    // The first entry of a key stays: the last /Contents goes in first.
    view.dictionary()->add("Contents", parseValue(xref, pageText, entries.back().value));
    dict->forEach([&](std::string_view key, const CPdfObject& value) { view.dictionary()->add(key, value); });
    return view;
}

bool CPageRewriter::reaches(const CPdfObject& reference) const
{
    const int32_t number = reference.objectNumber();
    const auto& entries = m_xref.entries();
    if (number < 0 || static_cast<size_t>(number) >= entries.size()) return false;
    const XrefEntry& entry = entries[static_cast<size_t>(number)];
    if (entry.kind == kXrefInUse) return entry.generation == reference.generation();
    return entry.kind == kXrefCompressed && reference.generation() == 0;
}

void CPageRewriter::rewritePage(std::string_view pageText, int32_t pageNumber, const CPdfObject& page, int32_t nq,
                                int32_t ns, std::vector<EditedObject>& edited)
{
    m_pageNumber = pageNumber;
    m_edited = &edited;
    const CPdfDict* dict = page.dictionary();
    const CRawDictScanner scan(pageText);
    const std::optional<RawSpan> top = scan.objectValue();
    if (!dict || !top || !scan.isDictionary(*top)) fail("it is not a dictionary");

    std::vector<Insert> pageInserts;
    // The page's keys are found in one pass over its dictionary.
    const std::vector<RawEntry> topLevel = scan.topEntries(*top);
    const KeyUse contents = readersEntry(scan.entriesOf(topLevel, "Contents"), pageText, dict->getUnresolved("Contents"),
                                         pageInserts);
    contentsEdit(scan, contents, *top, nq, ns, pageInserts);
    const KeyUse own = readersEntry(scan.entriesOf(topLevel, "Resources"), pageText, dict->getUnresolved("Resources"),
                                    pageInserts);
    const PageResources resources = PageResources::of(m_xref, m_pages, pageNumber, own.value, &m_resourcesObjects);
    using Place = PageResources::Place;
    if (resources.place == Place::page) {
        if (!own.entry || !scan.isDictionary(own.entry->value)) fail("its /Resources cannot be found in its text");
        resourceEdits(resources.dictionary, scan, pageText, own.entry->value, pageInserts);
    } else if (resources.place == Place::none) {
        // No resources anywhere, or a null in their place: the page gets a
        // dictionary of its own.
        std::string ours = "<<";
        for (const Category& category : m_categories) ours += category.dictText;
        ours += ">>";
        if (own.entry) {
            pageInserts.push_back({own.entry->value.begin, ours, own.entry->value.end - own.entry->value.begin});
        } else {
            pageInserts.push_back({top->begin + 2, "/Resources " + ours});
        }
    }
    writeObject(pageNumber, pageText, std::move(pageInserts));
    if (resources.place == Place::reference || resources.place == Place::node) rewriteHolder(resources);
}

// A holder shared by several stamped pages is edited once, for the first.
// (Holders are objects of the table: their text was cut from it.)
void CPageRewriter::rewriteHolder(const PageResources& resources)
{
    using Place = PageResources::Place;
    if (resources.holder < 0 || static_cast<size_t>(resources.holder) >= m_rewritten.size()
        || m_rewritten[static_cast<size_t>(resources.holder)]) {
        return;
    }
    m_rewritten[static_cast<size_t>(resources.holder)] = true;
    const std::string text = rawText(resources.holder, resources.place == Place::node ? "its parent" : "its resources");
    const CRawDictScanner holderScan(text);
    const std::optional<RawSpan> holderTop = holderScan.objectValue();
    if (!holderTop || !holderScan.isDictionary(*holderTop)) fail("its resources holder is not a dictionary");
    std::vector<Insert> inserts;
    CPdfObject dictionary = resources.dictionary;
    RawSpan span = *holderTop;
    if (resources.place == Place::node) {
        const KeyUse held = readersEntry(holderScan.findEntries(*holderTop, "Resources"), text, dictionary, inserts);
        if (!held.entry || !holderScan.isDictionary(held.entry->value) || !held.value.dictionary()) {
            fail("its inherited /Resources cannot be found in its parent's text");
        }
        dictionary = held.value;
        span = held.entry->value;
    }
    resourceEdits(dictionary, holderScan, text, span, inserts);
    if (!inserts.empty()) writeObject(resources.holder, text, std::move(inserts));
}

void CPageRewriter::contentsEdit(const CRawDictScanner& scan, const KeyUse& contents, RawSpan top, int32_t nq,
                                 int32_t ns, std::vector<Insert>& inserts)
{
    // The stream drawn after the content, when there is one (a stamp drawn
    // under the content has none).
    const std::string last = ns > 0 ? " " + ref(ns) + " " : " ";
    const std::string ours = "[" + ref(nq) + last + "]";
    if (!contents.entry) {
        inserts.push_back({top.begin + 2, "/Contents " + ours});
        return;
    }
    const RawEntry& entry = *contents.entry;
    const CPdfObject& value = contents.value;
    // A null, or a reference to no object, draws nothing, as readers take
    // it: the page's contents are our two streams alone.
    if (value.kind() == kindNull || (value.kind() == kindReference && !reaches(value))) {
        inserts.push_back({entry.value.begin, ours, entry.value.end - entry.value.begin});
        return;
    }

    if (value.kind() == kindReference) {
        if (m_xref.isArrayObject(value.objectNumber(), value.generation())) {
            const int32_t number = value.objectNumber();
            const std::string text = rawText(number, "its contents array");
            const CRawDictScanner arrayScan(text);
            const std::optional<RawSpan> array = arrayScan.objectValue();
            if (!array || !arrayScan.isArray(*array)) fail("its contents array cannot be edited");
            if (m_pages.contentsUsers(number) <= 1) {
                // The array object gets the two streams; the page text stays.
                std::vector<Insert> arrayInserts = danglingDropped(arrayScan, *array);
                arrayInserts.push_back({array->begin + 1, ref(nq) + " "});
                arrayInserts.push_back({array->end - 1, last});
                writeObject(number, text, std::move(arrayInserts));
                return;
            }
            // Other pages draw the same array: the streams of this page must
            // not reach them, so this page gets an array of its own in place
            // of the reference, and the shared one stays as it is.
            std::string elements;
            size_t from = array->begin + 1;
            for (const Insert& drop : danglingDropped(arrayScan, *array)) {
                elements.append(text, from, drop.at - from);
                from = drop.at + drop.replaced;
            }
            elements.append(text, from, array->end - 1 - from);
            inserts.push_back({entry.value.begin, "[" + ref(nq) + " " + elements + last + "]",
                               entry.value.end - entry.value.begin});
            return;
        }
        inserts.push_back({entry.key.end, "[" + ref(nq) + " "});
        inserts.push_back({scan.nextTokenAt(entry.value.end), last + "]"});
        return;
    }
    if (value.kind() == kindArray && scan.isArray(entry.value)) {
        for (Insert& drop : danglingDropped(scan, entry.value)) inserts.push_back(std::move(drop));
        inserts.push_back({entry.value.begin + 1, ref(nq) + " "});
        inserts.push_back({entry.value.end - 1, last});
        return;
    }
    fail("its /Contents is neither an array nor a reference");
}

// A reference past the table names no object, which readers take for null:
// nothing to draw, but poppler stops drawing the page there, before the
// stamp, and qpdf warns. The references are dropped, their bytes with them.
std::vector<CPageRewriter::Insert> CPageRewriter::danglingDropped(const CRawDictScanner& scan, RawSpan array) const
{
    std::vector<Insert> drops;
    const auto size = static_cast<int64_t>(m_xref.entries().size());
    for (const RawSpan& element : scan.arrayElements(array)) {
        const std::optional<int64_t> number = scan.referenceNumber(element);
        if (number && (*number < 1 || *number >= size)) drops.push_back({element.begin, "", element.end - element.begin});
    }
    return drops;
}

void CPageRewriter::resourceEdits(const CPdfObject& resourcesValue, const CRawDictScanner& scan, std::string_view text,
                                  RawSpan dict, std::vector<Insert>& inserts)
{
    const CPdfDict* resources = resourcesValue.dictionary();
    if (!resources) fail("its resources are not a dictionary");
    // Sub-dictionaries given by reference, with the entries each gains: one
    // object may serve as several, and then gets them all.
    std::vector<std::pair<CPdfObject, std::vector<std::string>>> referenced;
    const std::vector<RawEntry> topLevel = scan.topEntries(dict);
    for (const Category& edit : m_categories) {
        const char* key = edit.key.c_str();
        // The dictionary alone, to stand where a null stood.
        const std::string valueText = "<<" + edit.entryText + ">>";
        const KeyUse use = readersEntry(scan.entriesOf(topLevel, key), text, resources->getUnresolved(key), inserts);
        const CPdfObject& value = use.value;
        const std::optional<RawEntry>& entry = use.entry;
        // A null value, or a reference to an object that is not there, is
        // as good as no entry: our dictionary takes its place.
        auto replaceValue = [&] {
            if (!entry) fail("its /" + edit.key + " entry cannot be found in its text");
            inserts.push_back({entry->value.begin, valueText, entry->value.end - entry->value.begin});
        };
        switch (value.kind()) {
        case kindNull:
            if (entry) {
                replaceValue();
            } else {
                inserts.push_back({dict.begin + 2, edit.dictText});
            }
            break;
        case kindDictionary:
            if (!entry || !scan.isDictionary(entry->value)) fail("its /" + edit.key + " dictionary cannot be found in its text");
            inserts.push_back({entry->value.begin + 2, edit.entryText});
            break;
        case kindReference: {
            const bool inTable = value.objectNumber() >= 0
                && static_cast<size_t>(value.objectNumber()) < m_xref.entries().size();
            const CPdfObject target = inTable ? m_xref.fetchObject(value.objectNumber(), value.generation())
                                              : CPdfObject::makeNull();
            if (target.kind() == kindNull) {
                replaceValue();
                break;
            }
            if (!target.dictionary()) fail("its /" + edit.key + " entry names an object that is not a dictionary");
            auto same = std::find_if(referenced.begin(), referenced.end(),
                                     [&](const auto& r) { return r.first.objectNumber() == value.objectNumber(); });
            if (same == referenced.end()) same = referenced.insert(referenced.end(), {value, {}});
            same->second.push_back(edit.entryText);
            break;
        }
        default:
            fail("its /" + edit.key + " entry is neither a dictionary nor a reference");
        }
    }
    for (const auto& [reference, entries] : referenced) insertIntoReferenced(reference, entries);
}

// A sub-dictionary shared by several stamped pages is written once with the
// entries they need; only a page that needs one more entry of it (it serves
// one page as /XObject, another as /ExtGState) writes it again, whole, and
// the later copy is the one the table names.
void CPageRewriter::insertIntoReferenced(const CPdfObject& reference, const std::vector<std::string>& entries)
{
    const int32_t number = reference.objectNumber();
    std::vector<std::string>& done = m_inserted[number];
    bool more = false;
    for (const std::string& entry : entries) {
        if (std::find(done.begin(), done.end(), entry) == done.end()) {
            done.push_back(entry);
            more = true;
        }
    }
    if (!more) return;
    const std::string text = rawText(number, "a resource dictionary");
    const CRawDictScanner scan(text);
    const std::optional<RawSpan> top = scan.objectValue();
    if (!top || !scan.isDictionary(*top)) fail("its resource dictionary object " + std::to_string(number) + " cannot be edited");
    std::string joined;
    for (const std::string& entry : done) joined += entry;
    writeObject(number, text, {{top->begin + 2, joined}});
}

void CPageRewriter::writeObject(int32_t number, std::string_view text, std::vector<Insert> inserts)
{
    // At one position, texts that only go in come before one that takes
    // the place of bytes there (a key's earlier entry, say).
    std::stable_sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) {
        return a.at != b.at ? a.at < b.at : a.replaced == 0 && b.replaced != 0;
    });
    std::string out;
    size_t extra = 0;
    for (const Insert& insert : inserts) extra += insert.text.size();
    out.reserve(text.size() + extra);
    size_t from = 0;
    for (const Insert& insert : inserts) {
        if (insert.at < from || insert.at > text.size()) fail("its edits overlap");
        out.append(text.substr(from, insert.at - from));
        out.append(insert.text);
        from = insert.at + insert.replaced;
    }
    out.append(text.substr(from));
    m_edited->push_back({number, std::move(out)});
}

} // namespace tessaro
