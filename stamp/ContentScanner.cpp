#include "stamp/ContentScanner.h"

#include "stamp/ContentNesting.h"

#include <algorithm>

namespace tessaro {

CContentScanner::CDecoder::CDecoder()
{
    m_ready = inflateInit(&m_zstream) == Z_OK;
}

CContentScanner::CDecoder::~CDecoder()
{
    if (m_ready) inflateEnd(&m_zstream);
}

// Reads and decodes exactly what the reader's own streams would give for the
// same extents: raw bytes up to the extent's end, inflated bytes up to where
// the data ends or turns out damaged.
std::optional<ContentScan> CContentScanner::CDecoder::scan(const CInputFile& file, int64_t maxBytes,
                                                          const std::vector<RawExtent>& streams)
{
    CContentNesting nesting;
    int64_t scanned = 0;
    // False when the scan went past its bound.
    auto feed = [&](const unsigned char* bytes, size_t count) {
        nesting.feed(std::string_view(reinterpret_cast<const char*>(bytes), count));
        scanned += static_cast<int64_t>(count);
        return scanned <= maxBytes;
    };
    m_input.resize(kReadChunk);
    m_output.resize(kInflateChunk);

    for (const RawExtent& extent : streams) {
        int64_t at = extent.start;
        int64_t left = extent.length;
        bool failed = false;
        auto readChunk = [&]() -> size_t {
            const auto want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(kReadChunk)));
            const size_t got = file.readShared(at, m_input.data(), want, failed);
            at += static_cast<int64_t>(got);
            left = got < want ? 0 : left - static_cast<int64_t>(got);
            return got;
        };

        if (!extent.deflated) {
            while (left > 0) {
                const size_t got = readChunk();
                if (failed) return std::nullopt;
                if (!feed(m_input.data(), got)) return ContentScan{true, 0, 0};
            }
        } else {
            if (!m_ready || inflateReset(&m_zstream) != Z_OK) return std::nullopt;
            m_zstream.avail_in = 0;
            for (bool ended = false; !ended;) {
                if (m_zstream.avail_in == 0 && left > 0) {
                    const size_t got = readChunk();
                    if (failed) return std::nullopt;
                    m_zstream.next_in = m_input.data();
                    m_zstream.avail_in = static_cast<uInt>(got);
                }
                m_zstream.next_out = m_output.data();
                m_zstream.avail_out = static_cast<uInt>(kInflateChunk);
                const int rc = inflate(&m_zstream, Z_NO_FLUSH);
                const size_t fill = kInflateChunk - m_zstream.avail_out;
                // Damaged data ends the stream after the bytes inflated before the damage.
                if (rc != Z_OK || (m_zstream.avail_in == 0 && left == 0 && fill == 0)) ended = true;
                if (fill > 0 && !feed(m_output.data(), fill)) return ContentScan{true, 0, 0};
            }
        }
        // Operators never run from one stream into the next: a white-space
        // byte between them, as readers join them.
        nesting.feed(" ");
    }
    nesting.finish();
    return ContentScan{false, nesting.depth(), nesting.lowest()};
}

CContentScanner::CContentScanner(std::shared_ptr<const CInputFile> file, int64_t maxBytes)
    : m_file(std::move(file))
    , m_maxBytes(maxBytes)
{
    m_thread = std::thread([this] { work(); });
}

CContentScanner::~CContentScanner()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_queued.notify_one();
    m_thread.join();
}

CContentScanner::Ticket CContentScanner::submit(std::vector<RawExtent> streams)
{
    Ticket ticket = 0;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        ticket = m_firstTicket + m_jobs.size();
        m_jobs.push_back(Job{std::move(streams), std::nullopt, State::queued, false});
        ++m_unstarted;
        wake = m_threadIdle;
    }
    // Waking a thread costs a system call: only one that sleeps is woken.
    if (wake) m_queued.notify_one();
    return ticket;
}

bool CContentScanner::holds(Ticket ticket) const
{
    return ticket >= m_firstTicket && ticket - m_firstTicket < m_jobs.size();
}

CContentScanner::Job& CContentScanner::job(Ticket ticket)
{
    return m_jobs[static_cast<size_t>(ticket - m_firstTicket)];
}

// Jobs leave the queue from its front only, once collected and not being
// scanned, so a job being scanned never moves.
void CContentScanner::dropCollected()
{
    while (!m_jobs.empty() && m_jobs.front().collected && m_jobs.front().state != State::scanning) {
        if (m_jobs.front().state == State::queued) --m_unstarted;
        m_jobs.pop_front();
        ++m_firstTicket;
    }
}

std::optional<ContentScan> CContentScanner::wait(Ticket ticket)
{
    std::unique_lock lock(m_mutex);
    if (!holds(ticket)) return std::nullopt;
    Job& wanted = job(ticket);
    if (wanted.state == State::queued) {
        // Not begun: scanned here rather than waited for.
        wanted.state = State::scanning;
        --m_unstarted;
        lock.unlock();
        std::optional<ContentScan> result;
        try {
            result = m_callerDecoder.scan(*m_file, m_maxBytes, wanted.streams);
        } catch (...) {
            result.reset();  // out of memory, say: the page is read the usual way instead
        }
        lock.lock();
        wanted.state = State::done;
        wanted.collected = true;
        dropCollected();
        return result;
    }
    m_awaited = ticket;
    m_finished.wait(lock, [&] { return wanted.state == State::done; });
    m_awaited.reset();
    wanted.collected = true;
    std::optional<ContentScan> result = wanted.result;
    dropCollected();
    return result;
}

void CContentScanner::discard(Ticket ticket)
{
    const std::lock_guard lock(m_mutex);
    if (!holds(ticket)) return;
    job(ticket).collected = true;
    dropCollected();
}

void CContentScanner::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_threadIdle = true;
        m_queued.wait(lock, [&] { return m_stop || m_unstarted > 0; });
        m_threadIdle = false;
        if (m_stop) return;
        // The newest job not begun: the caller works from the oldest.
        size_t index = m_jobs.size();
        while (index > 0 && m_jobs[index - 1].state != State::queued) --index;
        Job& next = m_jobs[index - 1];
        next.state = State::scanning;
        --m_unstarted;
        const Ticket ticket = m_firstTicket + (index - 1);
        lock.unlock();
        std::optional<ContentScan> result;
        try {
            result = m_threadDecoder.scan(*m_file, m_maxBytes, next.streams);
        } catch (...) {
            result.reset();  // out of memory, say: the page is read the usual way instead
        }
        lock.lock();
        next.result = result;
        next.state = State::done;
        const bool wake = m_awaited == ticket;
        dropCollected();
        if (wake) m_finished.notify_one();
    }
}

} // namespace tessaro
