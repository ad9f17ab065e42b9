/*
 * Measures how content streams nest saves and restores, on pool threads ahead of need or on the
 * caller's own. submit queues a job of stream extents and hands back a ticket; pool turns take the
 * oldest queued job, and wait either collects its result or scans the job itself when no turn has
 * begun it. Each stream is first inflated in one piece, and otherwise decoded chunk by chunk. One
 * mutex guards the queue, the counters and the spare workspaces, and is released while a job is
 * scanned. A result of nothing tells the caller to scan those streams itself.
 */
#include "stamp/ContentScanner.h"

#include "reader/PdfCrypt.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfInflateStream.h"
#include "stamp/ContentNesting.h"

#include <algorithm>

namespace tessaro {

namespace {

constexpr size_t kContentChunk = 64 * 1024;  // decoded content read at a time

} // namespace

// Depth and lowest are given as 0 for a stream over the limit, since a count broken off midway
// says nothing of the rest; CContentBalances adds its margin instead. A stream of exactly maxBytes
// still passes. Damage is asked for after the reads, because decoding happens during them.
ContentScan scanContent(CPdfStream& stream, int64_t maxBytes, std::string& chunk)
{
    CContentNesting nesting;
    chunk.resize(kContentChunk);
    int64_t scanned = 0;
    for (size_t got; (got = stream.readBytes(reinterpret_cast<unsigned char*>(chunk.data()), chunk.size())) > 0;) {
        nesting.feed(std::string_view(chunk.data(), got));
        scanned += static_cast<int64_t>(got);
        if (scanned > maxBytes) return ContentScan{true, stream.damaged(), 0, 0, ContentEnd::clean, 0, stream.damaged()};
    }
    nesting.finish();
    return ContentScan{false, stream.damaged(), nesting.depth(), nesting.lowest(), nesting.end(), nesting.openParens(),
                       stream.damaged()};
}

// The second scan counted from 0, so its lowest is shifted by the depth the first leaves. With "q"
// (depth 1, lowest 0) then "Q Q" (depth -2, lowest -2), the join has depth -1 and lowest min(0, 1
// - 2) = -1. Order therefore matters. If the first stops inside a token, the second was scanned
// from the wrong state, so the end becomes unknown and no parentheses are counted.
ContentScan joinScans(const ContentScan& first, const ContentScan& then)
{
    const bool firstEnds = first.end == ContentEnd::clean;
    return ContentScan{first.tooLong || then.tooLong,
                       first.undecodable || then.undecodable,
                       first.depth + then.depth,
                       std::min(first.lowest, first.depth + then.lowest),
                       firstEnds ? then.end : ContentEnd::unknown,
                       firstEnds ? then.openParens : 0,
                       first.damaged || then.damaged};
}

// The streams are made here, on the thread that reads them, and over reads
// that pass the reader's cache: nothing of them is shared with the run.
std::optional<std::vector<ContentScan>> CContentScanner::scanJob(const Job& job) noexcept
{
    try {
        std::unique_ptr<Workspace> workspace = takeWorkspace();
        std::optional<std::vector<ContentScan>> scans(std::in_place);
        for (const RawExtent& extent : job.streams) {
            bool readFailed = false;
            if (const std::optional<ContentScan> whole = scanWhole(extent, *workspace, readFailed)) {
                scans->push_back(*whole);
                continue;
            }
            // A failed read gives up the whole job, earlier scans included; any other miss falls
            // through to decoding in chunks.
            if (readFailed) {
                scans.reset();
                break;
            }
            const auto raw = makeRef<CPdfFileRangeStream>(m_file, extent.start, extent.length, CPdfObject::makeNull(),
                                                          CPdfFileRangeStream::Reads::shared);
            // An encrypted file's data is decrypted before it is inflated.
            const RefPtr<CPdfStream> plain = extent.cipher == StreamCipher::none
                ? RefPtr<CPdfStream>(raw)
                : RefPtr<CPdfStream>(makeRef<CPdfDecryptStream>(raw, extent.cipher, extent.key));
            const RefPtr<CPdfStream> decoded = extent.deflated
                ? createDecoder("FlateDecode", plain, CPdfObject::makeNull())
                : plain;
            scans->push_back(scanContent(*decoded, m_maxBytes, workspace->chunk));
            // Known only once the scan has done its reads, so the scan just pushed is dropped with
            // the others.
            if (raw->sharedReadFailed()) {
                scans.reset();
                break;
            }
        }
        giveBack(std::move(workspace));
        return scans;
    } catch (...) {
        return std::nullopt;  // out of memory, say: the page is read the usual way instead
    }
}

// Nothing is returned both for streams this route does not take and for failed reads; readFailed
// tells them apart. An inflate that does not come out whole is left to the chunked route, which
// can report damage or excess length.
std::optional<ContentScan> CContentScanner::scanWhole(const RawExtent& extent, Workspace& workspace,
                                                     bool& readFailed) const
{
    if (!extent.deflated || extent.cipher != StreamCipher::none || extent.start < 0 || extent.length <= 0
        || extent.length > static_cast<int64_t>(kWholeCompressedBytes)) {
        return std::nullopt;
    }
    // The bytes a range of the file would give: those there are.
    const int64_t available = std::clamp<int64_t>(m_file->size() - extent.start, 0, extent.length);
    workspace.compressed.resize(static_cast<size_t>(available));
    const size_t got = m_file->readShared(extent.start, workspace.compressed.data(), workspace.compressed.size(),
                                          readFailed);
    if (readFailed) return std::nullopt;
    workspace.compressed.resize(got);
    const size_t limit = static_cast<size_t>(std::min<int64_t>(m_maxBytes, static_cast<int64_t>(kWholeDecodedBytes)));
    if (workspace.inflater.inflate(workspace.compressed.view(), workspace.decoded, limit)
        != CWholeInflater::Outcome::whole) {
        return std::nullopt;
    }
    CContentNesting nesting;
    nesting.feed(workspace.decoded.view());
    nesting.finish();
    return ContentScan{false, false, nesting.depth(), nesting.lowest(), nesting.end(), nesting.openParens(), false};
}

// The lock ends before a new workspace is allocated, so other threads do not wait on that.
std::unique_ptr<CContentScanner::Workspace> CContentScanner::takeWorkspace()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_workspaces.empty()) {
            std::unique_ptr<Workspace> kept = std::move(m_workspaces.back());
            m_workspaces.pop_back();
            return kept;
        }
    }
    return std::make_unique<Workspace>();
}

void CContentScanner::giveBack(std::unique_ptr<Workspace> workspace) noexcept
{
    const std::lock_guard lock(m_mutex);
    try {
        m_workspaces.push_back(std::move(workspace));
    } catch (...) {
        // Out of memory: the workspace goes, and the next scan makes another.
    }
}

CContentScanner::CContentScanner(std::shared_ptr<const CInputFile> file, int64_t maxBytes, CWorkerPool& pool)
    : m_file(std::move(file))
    , m_maxBytes(maxBytes)
    , m_pool(pool)
{
}

CContentScanner::~CContentScanner()
{
    // Turns given to the pool hold this scanner's address, so they are cancelled while the mutex
    // and the queue still exist.
    m_pool.cancel(this);
}

CContentScanner::Ticket CContentScanner::submit(std::vector<RawExtent> streams)
{
    Ticket ticket = 0;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        ticket = m_firstTicket + m_jobs.size();
        m_jobs.push_back(Job{std::move(streams), std::nullopt, State::queued, false});
        ++m_queued;
        // A further thread once the queue holds a batch for it; a job that
        // no thread comes to is scanned by the caller when it waits for it.
        wake = m_queued >= kJobsPerTurn * (m_turns + 1) && m_turns < m_pool.maxThreads();
        // Counted before the pool gets the turn, since a quick turn could otherwise end and lower
        // the count first. A refusal by the pool takes it back below.
        if (wake) ++m_turns;
    }
    if (wake && !m_pool.submit(this, [this] { scanQueued(); })) {
        const std::lock_guard lock(m_mutex);
        --m_turns;
    }
    return ticket;
}

bool CContentScanner::holds(Ticket ticket) const
{
    return ticket >= m_firstTicket && ticket - m_firstTicket < m_jobs.size();
}

// The caller holds the lock and has checked holds. With a first ticket of 5, ticket 7 is the job
// at index 2.
CContentScanner::Job& CContentScanner::job(Ticket ticket)
{
    return m_jobs[static_cast<size_t>(ticket - m_firstTicket)];
}

// Jobs leave the queue from its front only, once collected and not being
// scanned, so a job being scanned never moves.
void CContentScanner::dropCollected()
{
    while (!m_jobs.empty() && m_jobs.front().collected && m_jobs.front().state != State::scanning) {
        if (m_jobs.front().state == State::queued) --m_queued;
        m_jobs.pop_front();
        // Moves with each job dropped, so that later tickets still find theirs.
        ++m_firstTicket;
    }
}

std::optional<std::vector<ContentScan>> CContentScanner::wait(Ticket ticket)
{
    std::unique_lock lock(m_mutex);
    if (!holds(ticket)) return std::nullopt;
    Job& wanted = job(ticket);
    if (wanted.state == State::queued) {
        // Not begun: scanned here rather than waited for.
        wanted.state = State::scanning;
        --m_queued;
        lock.unlock();
        std::optional<std::vector<ContentScan>> result = scanJob(wanted);
        lock.lock();
        wanted.state = State::done;
        wanted.collected = true;
        dropCollected();
        return result;
    }
    m_awaited = ticket;
    // Returns at once if the job is done already. The job cannot be dropped meanwhile, as it is
    // not yet marked collected.
    m_finished.wait(lock, [&] { return wanted.state == State::done; });
    m_awaited.reset();
    wanted.collected = true;
    std::optional<std::vector<ContentScan>> result = std::move(wanted.result);
    dropCollected();
    return result;
}

// Does not wait: a job being scanned is only marked, and scanOldest drops it when the scan ends.
void CContentScanner::discard(Ticket ticket)
{
    const std::lock_guard lock(m_mutex);
    if (!holds(ticket)) return;
    job(ticket).collected = true;
    dropCollected();
}

void CContentScanner::scanQueued()
{
    std::unique_lock lock(m_mutex);
    while (scanOldest(lock)) {
    }
    // The lock is still held since scanOldest found nothing, so no job can be queued between that
    // look and this count.
    --m_turns;
}

bool CContentScanner::scanOldest(std::unique_lock<std::mutex>& lock)
{
    // A job collected unscanned (its page was copied out of turn) is not
    // worth scanning any more.
    const auto next = std::find_if(m_jobs.begin(), m_jobs.end(),
                                   [](const Job& j) { return j.state == State::queued && !j.collected; });
    if (next == m_jobs.end()) return false;
    Job& chosen = *next;
    // Worked out before unlocking, as jobs dropped from the front during the scan would shift the
    // index.
    const Ticket ticket = m_firstTicket + static_cast<Ticket>(next - m_jobs.begin());
    chosen.state = State::scanning;
    --m_queued;
    lock.unlock();
    std::optional<std::vector<ContentScan>> result = scanJob(chosen);
    lock.lock();
    chosen.result = std::move(result);
    chosen.state = State::done;
    const bool wake = m_awaited == ticket;
    dropCollected();
    if (wake) m_finished.notify_one();
    return true;
}

} // namespace tessaro
