#pragma once

#include "reader/ByteBuffer.h"
#include "reader/InputFile.h"
#include "reader/PdfStream.h"
#include "reader/WholeInflater.h"
#include "stamp/ContentNesting.h"
#include "stamp/WorkerPool.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// What a content stream does with the graphics state: q minus Q over the
// whole of it and the lowest that count reached, or that it could not be
// followed to its end: too long, or data that could not be decoded (a
// filter the reader lacks, or damaged data, whose prefix is counted).
struct ContentScan {
    bool tooLong = false;
    bool undecodable = false;
    int64_t depth = 0;
    int64_t lowest = 0;
    // Where the (decoded) content stops; and whether its data was damaged,
    // so that readers stop decoding it somewhere in the middle.
    ContentEnd end = ContentEnd::clean;
    int64_t openParens = 0;
    bool damaged = false;
};

// Follows the q and Q operators over the decoded data of one content stream;
// beyond maxBytes of it the stream counts as too long. chunk is the buffer
// the data is read into.
ContentScan scanContent(CPdfStream& stream, int64_t maxBytes, std::string& chunk);

// Two streams' scans as one, as readers join a page's content streams: the
// saves and restores add up; where the first stops inside a token, the end
// of the two is unknown.
ContentScan joinScans(const ContentScan& first, const ContentScan& then);

// Follows the q and Q operators of pages' contents on the threads of a pool,
// so that inflating and scanning them, most of a stamping run's work, goes
// on while the run copies other objects. Pages are handed over as the
// extents of their content streams in the input file; the scans read those
// bytes themselves (with reads that share nothing with the reader's) and
// touch nothing else of the document.
//
// The pool's threads take the oldest page not begun; the caller waits for
// the oldest page of all, and scans it itself when no thread has begun it.
// So the caller never waits for work nobody does, and the pages come done
// in the order the copy needs them. A thread is woken for a batch of pages,
// not for each: most pages scan in less time than a wake-up costs.
class CContentScanner {
public:
    using Ticket = uint64_t;

    // Pages queued for each pool thread woken.
    static constexpr size_t kJobsPerTurn = 16;

    CContentScanner(std::shared_ptr<const CInputFile> file, int64_t maxBytes, CWorkerPool& pool);
    CContentScanner(const CContentScanner&) = delete;
    CContentScanner& operator=(const CContentScanner&) = delete;
    // Drops the scans still queued and waits for those being made.
    ~CContentScanner();

    // Queues the scans of content streams, each on its own.
    Ticket submit(std::vector<RawExtent> streams);
    // The scans' results, one for each stream in the order given, waited for
    // or made here. None when their bytes could not be read or inflating
    // could not start: the caller then reads the streams the usual way,
    // which reports a read error as every other read does.
    std::optional<std::vector<ContentScan>> wait(Ticket ticket);
    // A scan whose result is no longer wanted.
    void discard(Ticket ticket);

private:
    enum class State { queued, scanning, done };
    struct Job {
        std::vector<RawExtent> streams;
        std::optional<std::vector<ContentScan>> result;
        State state = State::queued;
        bool collected = false;
    };
    // What one scan reads into, kept for the next: a pool thread or the
    // caller takes one for each job it scans.
    struct Workspace {
        std::string chunk;       // decoded content read in pieces, for the streaming path
        CByteBuffer compressed;  // a stream's bytes read whole
        CByteBuffer decoded;     // and inflated whole
        CWholeInflater inflater;
    };
    // A plain Flate stream up to this size is read and inflated whole, to at
    // most kWholeDecodedBytes; anything larger, encrypted, damaged or longer
    // than that is inflated in pieces with zlib, which also counts a damaged
    // stream's prefix. Each thread keeps buffers of these sizes at most.
    static constexpr size_t kWholeCompressedBytes = 256 * 1024;
    static constexpr size_t kWholeDecodedBytes = 1024 * 1024;

    // The stream's scan from its bytes inflated whole; none when it must be
    // read the streaming way.
    std::optional<ContentScan> scanWhole(const RawExtent& extent, Workspace& workspace, bool& readFailed) const;

    // A pool thread's turn: the oldest jobs not begun, one after another
    // until none is left.
    void scanQueued();
    // Whether a job was waiting; scans it and records its result.
    bool scanOldest(std::unique_lock<std::mutex>& lock);
    // The job's streams read past the reader's cache and scanned; none when
    // a read failed or memory ran out.
    std::optional<std::vector<ContentScan>> scanJob(const Job& job) noexcept;
    std::unique_ptr<Workspace> takeWorkspace();
    void giveBack(std::unique_ptr<Workspace> workspace) noexcept;
    Job& job(Ticket ticket);
    bool holds(Ticket ticket) const;
    void dropCollected();

    std::shared_ptr<const CInputFile> m_file;
    int64_t m_maxBytes;
    CWorkerPool& m_pool;

    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<Job> m_jobs;  // from ticket m_firstTicket on, in order
    Ticket m_firstTicket = 0;
    std::vector<std::unique_ptr<Workspace>> m_workspaces;  // those not in use
    std::optional<Ticket> m_awaited;  // the job the caller waits for
    size_t m_queued = 0;              // jobs not begun
    size_t m_turns = 0;               // pool turns asked for and not ended
};

} // namespace tessaro
