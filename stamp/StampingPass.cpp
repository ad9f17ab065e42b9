#include "stamp/StampingPass.h"

#include "reader/PdfDict.h"
#include "reader/PdfXref.h"
#include "stamp/ObjectCopier.h"
#include "stamp/OutputWriter.h"
#include "stamp/PageTree.h"
#include "stamp/RawObjectSource.h"

#include <algorithm>

namespace tessaro {

namespace {

std::vector<StampResource> resourcesOf(const std::vector<const CStamp*>& stamps)
{
    std::vector<StampResource> resources;
    for (const CStamp* stamp : stamps) {
        resources.insert(resources.end(), stamp->resources().begin(), stamp->resources().end());
    }
    return resources;
}

} // namespace

CStampingPass::CStampingPass(Setup setup, std::function<void()> onPage)
    : m_setup(std::move(setup))
    , m_onPage(std::move(onPage))
    , m_stamper(m_setup.raw, m_setup.xref, m_setup.pages, resourcesOf(m_setup.stamps))
    , m_over(std::any_of(m_setup.stamps.begin(), m_setup.stamps.end(),
                         [](const CStamp* s) { return s->layer() == StampLayer::over; }))
    , m_handled(m_setup.xref.entries().size(), false)
{
}

std::vector<int32_t> CStampingPass::stampOrder() const
{
    const CPageTree& pages = m_setup.pages;
    std::vector<int32_t> order;
    for (size_t row = 0; row < pages.pageTable.size(); ++row) {
        const int32_t number = pages.pageTable[row].objectNumber;
        // Only numbers of the table ever come up in the copy.
        if (number > 0 && static_cast<size_t>(number) < m_handled.size()
            && pages.pageIndexOf(number) == static_cast<int32_t>(row)
            && m_setup.selection.contains(static_cast<int32_t>(row) + 1)) {
            order.push_back(number);
        }
    }
    std::sort(order.begin(), order.end());
    return order;
}

void CStampingPass::run(bool appended, bool scanOnThreads, CWorkerPool* pool, int64_t& scans)
{
    const std::vector<int32_t> order = stampOrder();
    // Drawn first with its saves and restores balanced, a stamp under the
    // content needs nothing of the content's: no scan.
    if (m_over) m_balances.emplace(m_setup.xref, m_setup.pages, m_setup.input, order, scanOnThreads, pool, scans);
    if (appended) {
        // Only what the stamp changes follows the input: each page stamped,
        // with the objects its edit needs; the rest stays where it is.
        for (const int32_t number : order) {
            if (!m_handled[static_cast<size_t>(number)]) copyObject(number);
        }
    } else {
        CObjectCopier::copyInOrder(m_setup.xref, m_handled, [this](int32_t number) { copyObject(number); });
    }
}

// Object streams are left out (what they hold comes out as plain objects),
// and so is the linearization dictionary: the output is not linearized.
// That dictionary is the object stored first in the file; a /Linearized key
// in any other object (a page's, say) is no more than a key, and dropping
// its object would lose what it holds.
bool CStampingPass::dropped(int32_t number, const RawObject& object)
{
    if (object.objectStream) return true;
    // Its key stands in its first bytes, not in some stream's data.
    if (object.text.substr(0, kLinearizedHead).find("/Linearized") == std::string::npos) return false;
    if (!m_firstObject) {
        // The in-use row with the smallest offset inside the file: what
        // comes after the header first.
        const auto& entries = m_setup.xref.entries();
        int64_t firstOffset = m_setup.inputEnd;
        m_firstObject = -1;
        for (size_t n = 1; n < entries.size(); ++n) {
            const int64_t offset = entries[n].offset;
            if (entries[n].kind == kXrefInUse && offset > 0 && offset < firstOffset) {
                firstOffset = offset;
                m_firstObject = static_cast<int32_t>(n);
            }
        }
    }
    if (number != *m_firstObject) return false;
    const CPdfObject value = m_setup.xref.fetchObject(number, m_setup.pages.generationOf(number));
    // It has no /Type: a catalog or a page stored first keeps its object
    // whatever stray key it carries.
    const CPdfDict* dict = value.dictionary();
    return dict && dict->has("Linearized") && !dict->has("Type");
}

void CStampingPass::copyObject(int32_t number)
{
    m_handled[static_cast<size_t>(number)] = true;
    if (m_setup.writer.objectTable[static_cast<size_t>(number)].written()) return;
    std::optional<RawObject> object = m_setup.raw.extractRawObject(number);
    if (!object || object->text.empty() || dropped(number, *object)) return;

    if (const std::optional<int32_t> row = m_setup.pages.pageIndexOf(number)) {
        m_onPage();
        if (m_setup.selection.contains(*row + 1)) {
            stampPage(number, object->text, *row);
            return;
        }
    }
    m_setup.writer.writeInputObject(number, object->text);
}

void CStampingPass::stampPage(int32_t number, std::string_view text, int32_t row)
{
    const PageEntry& entry = m_setup.pages.pageTable[static_cast<size_t>(row)];
    PageToStamp page{number, text, {}, {m_setup.pages.boxOf(entry), entry.rotate, row + 1}, entry.boxRow, {},
                     m_setup.stamps};
    if (m_over) {
        auto [parsed, balance] = m_balances->pageToStamp(number, m_handled);
        // Content drawn is scanned: the last /Contents of a page giving two.
        if (std::optional<CPdfObject> readers = CPageRewriter::readersPage(text, parsed, m_setup.xref)) {
            parsed = std::move(*readers);
            balance = m_balances->balanceOf(parsed);
        }
        page.page = std::move(parsed);
        page.balance = balance;
    } else {
        page.page = m_setup.xref.fetchObject(number, m_setup.pages.generationOf(number));
    }
    std::vector<int32_t> numbers;
    for (size_t i = CPageStamper::newObjectsFor(page.stamps); i > 0; --i) numbers.push_back(m_setup.writer.dealNumber());
    const PageEdits edits = m_stamper.stamp(page, numbers);
    if (edits.mayHide && m_hidden++ == 0) m_firstHidden = row + 1;
    if (edits.showsNothing && m_showingNothing++ == 0) m_firstShowingNothing = row + 1;
    write(edits);
    ++m_stampedPages;
}

void CStampingPass::write(const PageEdits& edits)
{
    for (const EditedObject& stream : edits.newStreams) m_setup.writer.writeNewObject(stream.number, stream.text);
    for (const EditedObject& object : edits.objects) m_setup.writer.writeInputObject(object.number, object.text);
}

} // namespace tessaro
