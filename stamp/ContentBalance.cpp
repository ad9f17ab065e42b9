#include "stamp/ContentBalance.h"

#include "reader/InputFile.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "stamp/PageTree.h"
#include "stamp/WorkerPool.h"

#include <algorithm>

namespace tessaro {

namespace {

uint64_t streamKey(const CPdfObject& reference)
{
    return (uint64_t{static_cast<uint32_t>(reference.objectNumber())} << 32) | static_cast<uint32_t>(reference.generation());
}

} // namespace

CContentBalances::CContentBalances(CPdfXref& xref, const CPageTree& pages, std::shared_ptr<const CInputFile> file,
                                   std::vector<int32_t> order, bool onThreads, CWorkerPool* pool, int64_t& scans)
    : m_xref(xref)
    , m_pages(pages)
    , m_order(std::move(order))
    , m_scans(scans)
{
    m_known.reserve(m_order.size());  // most pages draw one stream of their own
    if (!onThreads || m_order.size() <= 1) return;
    if (!pool) {
        m_ownPool = std::make_unique<CWorkerPool>();
        pool = m_ownPool.get();
    }
    if (pool->maxThreads() > 0) m_scanner.emplace(std::move(file), kMaxContentScanBytes, *pool);
}

CContentBalances::~CContentBalances() = default;

// The values of the page's /Contents, resolved, each with the stream object
// it names. Values that are not streams are among them: errors stand for
// streams the reader could not open (a filter it cannot decode, say).
std::vector<CContentBalances::ContentPart> CContentBalances::contentParts(const CPdfObject& page)
{
    std::vector<ContentPart> parts;
    const CPdfDict* dict = page.dictionary();
    if (!dict) return parts;
    // A reference past the table names no object, which readers take for null.
    auto resolve = [&](const CPdfObject& value) {
        const bool dangling = value.kind() == kindReference
            && (value.objectNumber() < 0 || static_cast<size_t>(value.objectNumber()) >= m_xref.entries().size());
        return dangling ? CPdfObject::makeNull() : value.resolve(&m_xref);
    };
    auto add = [&](const CPdfObject& value) {
        ContentPart part{resolve(value), std::nullopt};
        if (value.kind() == kindReference) part.key = streamKey(value);
        parts.push_back(std::move(part));
    };
    const CPdfObject contents = dict->getUnresolved("Contents");
    // Fetched once: a stream is the page's one part, an array lists them.
    const CPdfObject resolved = resolve(contents);
    if (const CPdfArray* array = resolved.array()) {
        for (int32_t i = 0; i < array->count(); ++i) add(array->element(i));
    } else if (contents.kind() == kindReference) {
        parts.push_back(ContentPart{resolved, streamKey(contents)});
    }
    return parts;
}

// One save for the stamp, and one for each restore the content makes beyond
// its own saves; the stamp then restores all that stay open, and never
// more: a reader that meets a restore with nothing saved stops drawing the
// page's content there. Around content not known to its end, the opening
// stream saves twice the margin more and the stamp restores the margin
// more: the stamp then starts from a save of ours however the unknown part
// differs, up to the margin of restores or of saves left open.
StateBalance CContentBalances::balanceOf(const ContentScan& scan)
{
    const int64_t margin = scan.tooLong || scan.undecodable ? kUnknownContentMargin : 0;
    const int64_t extra = std::min<int64_t>(-scan.lowest, kMaxStateNesting);
    const int64_t open = std::clamp<int64_t>(1 + extra + scan.depth, 1, kMaxStateNesting);
    return {static_cast<int32_t>(1 + extra + 2 * margin), static_cast<int32_t>(open + margin), scan.end,
            scan.openParens, scan.damaged};
}

StateBalance CContentBalances::contentBalance(const std::vector<ContentPart>& parts)
{
    ContentScan page;
    for (const ContentPart& part : parts) {
        CPdfStream* stream = part.value.kind() == kindStream ? part.value.stream() : nullptr;
        if (!stream) {
            // A stream that could not be opened may still be drawn by a
            // reader that opens it; nulls and other values draw nothing.
            if (part.value.kind() == kindError) page.undecodable = true;
            continue;
        }
        if (part.key) {
            if (const auto known = m_known.find(*part.key); known != m_known.end()) {
                page = joinScans(page, known->second);
                continue;
            }
        }
        const ContentScan scan = scanContent(*stream, kMaxContentScanBytes, m_chunk);
        ++m_scans;
        if (part.key) m_known.emplace(*part.key, scan);
        page = joinScans(page, scan);
    }
    return balanceOf(page);
}

StateBalance CContentBalances::balanceOf(const CPdfObject& page)
{
    return contentBalance(contentParts(page));
}

// Only streams that need nothing but a plain inflate go to the threads; the
// rest are scanned here in the page's turn.
CContentBalances::AheadPage CContentBalances::fetchAhead(int32_t number)
{
    AheadPage entry{number, m_xref.fetchObject(number, m_pages.generationOf(number)), {}, std::nullopt, {}};
    entry.parts = contentParts(entry.page);
    std::vector<RawExtent> extents;
    for (const ContentPart& part : entry.parts) {
        const CPdfStream* stream = part.value.kind() == kindStream ? part.value.stream() : nullptr;
        if (!stream || !part.key || m_known.count(*part.key) > 0 || m_queued.count(*part.key) > 0) continue;
        if (const std::optional<RawExtent> extent = stream->rawExtent()) {
            extents.push_back(*extent);
            entry.submitted.push_back(*part.key);
            m_queued.insert(*part.key);
        }
    }
    if (!extents.empty()) {
        m_scans += static_cast<int64_t>(extents.size());
        entry.ticket = m_scanner->submit(std::move(extents));
    }
    return entry;
}

void CContentBalances::queueAhead(int32_t number, const std::vector<bool>& handled)
{
    while (m_scanner && m_ahead.size() < kPagesAhead && m_nextAhead < m_order.size()) {
        const int32_t next = m_order[m_nextAhead++];
        if (handled[static_cast<size_t>(next)] && next != number) continue;
        try {
            m_ahead.push_back(fetchAhead(next));
        } catch (const CPdfException&) {
            // A page that cannot be read is left to its own turn, which
            // fails the run as it always did, or never comes when the
            // page is not copied.
        }
    }
}

std::optional<CContentBalances::AheadPage> CContentBalances::takeAhead(int32_t number)
{
    // Pages passed over were copied out of turn, and scanned here then.
    while (!m_ahead.empty() && m_ahead.front().number < number) {
        if (m_ahead.front().ticket) m_scanner->discard(*m_ahead.front().ticket);
        for (const uint64_t key : m_ahead.front().submitted) m_queued.erase(key);
        m_ahead.pop_front();
    }
    if (m_ahead.empty() || m_ahead.front().number != number) return std::nullopt;
    AheadPage entry = std::move(m_ahead.front());
    m_ahead.pop_front();
    if (entry.ticket) {
        if (const std::optional<std::vector<ContentScan>> scans = m_scanner->wait(*entry.ticket)) {
            for (size_t i = 0; i < scans->size() && i < entry.submitted.size(); ++i) {
                m_known.emplace(entry.submitted[i], (*scans)[i]);
            }
        }
        for (const uint64_t key : entry.submitted) m_queued.erase(key);
    }
    return entry;
}

std::pair<CPdfObject, StateBalance> CContentBalances::pageToStamp(int32_t number, const std::vector<bool>& handled)
{
    queueAhead(number, handled);
    if (std::optional<AheadPage> entry = takeAhead(number)) {
        const StateBalance balance = contentBalance(entry->parts);
        return {std::move(entry->page), balance};
    }
    CPdfObject page = m_xref.fetchObject(number, m_pages.generationOf(number));
    const StateBalance balance = balanceOf(page);
    return {std::move(page), balance};
}

} // namespace tessaro
