#pragma once

#include "reader/Limits.h"
#include "reader/PdfObject.h"
#include "stamp/ContentScanner.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessaro {

class CInputFile;
class CPageTree;
class CPdfXref;
class CWorkerPool;

// Saves in a page's opening stream and restores at the start of its stamp
// stream: one each for a page whose content is balanced.
struct StateBalance {
    int32_t saves = 1;
    int32_t restores = 1;
    // Where the content stops, for readers that read on into the stamp.
    ContentEnd end = ContentEnd::clean;
    int64_t openParens = 0;
    bool damaged = false;
};

// What the pages to stamp leave open of the graphics state, for the stamps
// drawn over them. Pages are fetched a little ahead of their turn, in the
// order the copy meets them, and their contents handed to the scanner's
// threads, which inflate and scan them while the objects before them are
// copied. Each content stream object is scanned once a run: its scan is kept
// by number and generation, and a page's streams' scans are joined.
class CContentBalances {
public:
    // Decoded data of one content stream looked at for its saves and
    // restores; beyond this the stream counts as unknown, like one that
    // cannot be decoded, rather than decoded on and on.
    static constexpr int64_t kMaxContentScanBytes = fuzzableLimit(256LL << 20, kFuzzByteLimit);

    // order: the object numbers of the pages to stamp, in the order the copy
    // meets them. With onThreads, scans go to the threads of pool (lent by
    // whoever runs the jobs; none: a pool of the run's own) when the machine
    // has more than one processor. scans counts the streams scanned.
    CContentBalances(CPdfXref& xref, const CPageTree& pages, std::shared_ptr<const CInputFile> file,
                     std::vector<int32_t> order, bool onThreads, CWorkerPool* pool, int64_t& scans);
    CContentBalances(const CContentBalances&) = delete;
    CContentBalances& operator=(const CContentBalances&) = delete;
    ~CContentBalances();

    // The page's dictionary, parsed once for both the scan and the edit, and
    // what its content leaves open. handled: the objects copied already,
    // whose pages are not fetched ahead.
    std::pair<CPdfObject, StateBalance> pageToStamp(int32_t number, const std::vector<bool>& handled);
    // What a page's content leaves open, scanning here what is not scanned yet.
    StateBalance balanceOf(const CPdfObject& page);

private:
    // Saves a page's content leaves open that the stamp restores, at most:
    // every save costs a reader a copy of the graphics state (hundreds of
    // bytes), so content deeper than this is past drawing already, while the
    // stamp stream stays within two megabytes.
    static constexpr int64_t kMaxStateNesting = 1 << 20;
    // Around content whose saves and restores are not known (data that
    // cannot be decoded, or too long to follow): how far its unknown part
    // may differ either way, in restores beyond its saves or in saves left
    // open. The opening stream then saves 25 times, within the 28 levels of
    // nesting the PDF reference names as a reader's implementation limit.
    static constexpr int64_t kUnknownContentMargin = 12;
    // Pages fetched and queued for the scanner ahead of their turn: enough to
    // keep its thread busy, few enough that their dictionaries cost little.
    static constexpr size_t kPagesAhead = 64;

    // One value of a page's /Contents, resolved, and the stream object's
    // number and generation (as one key) when it is one.
    struct ContentPart {
        CPdfObject value;
        std::optional<uint64_t> key;
    };
    struct AheadPage {
        int32_t number;
        CPdfObject page;
        std::vector<ContentPart> parts;
        std::optional<CContentScanner::Ticket> ticket;
        std::vector<uint64_t> submitted;  // the streams of the ticket, in its order
    };
    std::vector<ContentPart> contentParts(const CPdfObject& page);
    static StateBalance balanceOf(const ContentScan& scan);
    // The page's balance from the scans of its parts, scanning here those
    // not scanned yet in this run.
    StateBalance contentBalance(const std::vector<ContentPart>& parts);
    // Fetches and queues the pages after number up to the look-ahead.
    void queueAhead(int32_t number, const std::vector<bool>& handled);
    AheadPage fetchAhead(int32_t number);
    // The page queued for its turn, its scans collected; none when it is not.
    std::optional<AheadPage> takeAhead(int32_t number);

    CPdfXref& m_xref;
    const CPageTree& m_pages;
    std::vector<int32_t> m_order;
    size_t m_nextAhead = 0;
    int64_t& m_scans;
    // A run given no pool makes one of its own (declared before the
    // scanner, so that it outlives it).
    std::unique_ptr<CWorkerPool> m_ownPool;
    std::optional<CContentScanner> m_scanner;
    std::deque<AheadPage> m_ahead;
    // Streams handed to the scanner: a page that shares one finds its scan
    // kept by the time its turn comes, or scans it then.
    std::unordered_set<uint64_t> m_queued;
    // The scan of each content stream object met in this run, by number and
    // generation: a stream that pages share is decoded once.
    std::unordered_map<uint64_t, ContentScan> m_known;
    std::string m_chunk;  // decoded content read into it, reused page after page
};

} // namespace tessaro
