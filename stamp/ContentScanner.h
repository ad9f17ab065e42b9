#pragma once

#include "reader/InputFile.h"
#include "reader/PdfStream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
};

// Follows the q and Q operators over the decoded data of one content stream;
// beyond maxBytes of it the stream counts as too long. chunk is the buffer
// the data is read into.
ContentScan scanContent(CPdfStream& stream, int64_t maxBytes, std::string& chunk);

// Two streams' scans as one, as readers join a page's content streams:
// tokens never run from one stream into the next.
ContentScan joinScans(const ContentScan& first, const ContentScan& then);

// Follows the q and Q operators of pages' contents on a thread of its own,
// so that inflating and scanning them, most of a stamping run's work, goes on
// while the run copies other objects. Pages are handed over as the extents
// of their content streams in the input file; the scans read those bytes
// themselves (with reads that share nothing with the reader's) and touch
// nothing else of the document.
//
// The thread takes the newest page queued, the caller waits for the oldest:
// a page the thread has not begun when its turn comes is scanned by the
// caller itself. So the two share the scanning without handing each page
// to and fro, and meet only when both reach the same page.
class CContentScanner {
public:
    using Ticket = uint64_t;

    CContentScanner(std::shared_ptr<const CInputFile> file, int64_t maxBytes);
    CContentScanner(const CContentScanner&) = delete;
    CContentScanner& operator=(const CContentScanner&) = delete;
    // Stops the thread; scans still queued are dropped.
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

    void work();
    // The job's streams read past the reader's cache and scanned; none when
    // a read failed or memory ran out.
    std::optional<std::vector<ContentScan>> scanJob(const Job& job, std::string& chunk) noexcept;
    Job& job(Ticket ticket);
    bool holds(Ticket ticket) const;
    void dropCollected();

    std::shared_ptr<const CInputFile> m_file;
    int64_t m_maxBytes;
    std::string m_threadChunk;  // the buffers the thread and the caller read into
    std::string m_callerChunk;

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_finished;
    std::deque<Job> m_jobs;  // from ticket m_firstTicket on, in order
    Ticket m_firstTicket = 0;
    size_t m_unstarted = 0;            // jobs still queued
    bool m_threadIdle = false;         // the thread waits for a job
    std::optional<Ticket> m_awaited;   // the job the caller waits for
    bool m_stop = false;
    std::thread m_thread;  // last: started when everything above is ready
};

} // namespace tessaro
