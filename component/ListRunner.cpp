#include "component/ListRunner.h"

#include "component/JobStack.h"
#include "platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

// What the lines have said that their turns have not taken yet, and which
// have ended: the workers add to it, the calling thread takes from it.
struct CListRunner::Shared {
    struct Line {
        std::vector<std::string> texts;  // said and not heard yet, each as its job said it
        bool ended = false;              // its work has returned
        std::exception_ptr refused;      // what hearing one of its texts threw
        std::exception_ptr thrown;       // what its work threw
    };

    explicit Shared(size_t count) : lines(count) {}

    // Keeps a text for the line's turn; throws what hearing an earlier one threw.
    void say(size_t line, std::string_view text)
    {
        std::unique_lock lock(mutex);
        Line& entry = lines[line];
        if (entry.refused) {
            const std::exception_ptr refused = entry.refused;
            lock.unlock();
            std::rethrow_exception(refused);
        }
        entry.texts.emplace_back(text);
        const bool awaited = line == turn;
        lock.unlock();
        if (awaited) news.notify_one();
    }

    void end(size_t line, std::exception_ptr thrown)
    {
        std::unique_lock lock(mutex);
        lines[line].ended = true;
        lines[line].thrown = std::move(thrown);
        const bool awaited = line == turn;
        lock.unlock();
        if (awaited) news.notify_one();
    }

    std::mutex mutex;
    std::condition_variable news;  // the line whose turn it is said something or ended
    std::vector<Line> lines;       // guarded by mutex
    size_t turn = 0;               // the line being handed on; guarded by mutex
    std::atomic<size_t> next{0};   // the next line a worker takes
    std::atomic<bool> stopped{false};  // the hand-on failed: no worker takes another line
};

namespace {

void sayNothing(std::string_view) {}

} // namespace

CListRunner::CListRunner(Work work, Hear hear, End end)
    : m_work(std::move(work))
    , m_hear(std::move(hear))
    , m_end(std::move(end))
{
}

void CListRunner::run(size_t count, size_t threads) const
{
    threads = std::min({threads, count, kMaxThreads});
    if (threads <= 1) return runInOrder(count);

    Shared shared(count);
    std::vector<std::unique_ptr<platform::CThread>> workers;
    workers.reserve(threads - 1);
    // Ends before the workers are waited for (it is declared after them): a
    // hand-on that throws lets the running lines end and starts no more.
    struct Stop {
        Shared& shared;
        ~Stop() { shared.stopped = true; }
    } stop{shared};
    for (size_t i = 0; i + 1 < threads; ++i) {
        std::unique_ptr<platform::CThread> worker =
            platform::CThread::start([this, &shared] { runOn(shared); }, kJobStackBytes);
        if (!worker) break;
        workers.push_back(std::move(worker));
    }
    if (workers.empty()) return runInOrder(count);
    HandOnAt at;
    while (!at.pending) {
        const size_t line = shared.next.fetch_add(1);
        if (line >= count) break;
        runHere(shared, at, line);
        handOn(shared, at, false);
    }
    if (!at.pending) handOn(shared, at, true);
    if (at.pending) std::rethrow_exception(at.pending);
}

void CListRunner::runInOrder(size_t count) const
{
    for (size_t line = 0; line < count; ++line) {
        if (m_hear) {
            m_work(line, [this, line](std::string_view text) { m_hear(line, text); });
        } else {
            m_work(line, sayNothing);
        }
        m_end(line);
    }
}

// A worker: takes the next line not taken until none is left.
void CListRunner::runOn(Shared& shared) const
{
    while (!shared.stopped) {
        const size_t line = shared.next.fetch_add(1);
        if (line >= shared.lines.size()) return;
        std::exception_ptr thrown;
        try {
            if (m_hear) {
                m_work(line, [&shared, line](std::string_view text) { shared.say(line, text); });
            } else {
                m_work(line, sayNothing);
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        shared.end(line, std::move(thrown));
    }
}

void CListRunner::runHere(Shared& shared, HandOnAt& at, size_t line) const
{
    std::exception_ptr thrown;
    try {
        if (m_hear) {
            m_work(line, [this, &shared, &at, line](std::string_view text) { hearHere(shared, at, line, text); });
        } else {
            m_work(line, sayNothing);
        }
    } catch (...) {
        thrown = std::current_exception();
    }
    shared.end(line, std::move(thrown));
}

// A text of the calling thread's own job: what came before it is handed on
// first, as far as it has come, and when that reaches this line its texts
// are heard at once, as one job after another hears them; till then they
// wait their turn like a worker's.
void CListRunner::hearHere(Shared& shared, HandOnAt& at, size_t line, std::string_view text) const
{
    if (at.line < line && !at.pending) handOn(shared, at, false);
    if (at.line != line) {
        shared.say(line, text);
        return;
    }
    if (at.refusal) std::rethrow_exception(at.refusal);
    try {
        m_hear(line, text);
    } catch (...) {
        at.refusal = std::current_exception();
        throw;
    }
}

// The calling thread: each line's texts as they come while it is its turn,
// then its end.
void CListRunner::handOn(Shared& shared, HandOnAt& at, bool wait) const
{
    while (at.line < shared.lines.size() && !at.pending) {
        const size_t line = at.line;
        std::vector<std::string> texts;
        bool ended = false;
        std::exception_ptr thrown;
        {
            std::unique_lock lock(shared.mutex);
            shared.turn = line;
            Shared::Line& entry = shared.lines[line];
            if (wait) {
                shared.news.wait(lock, [&entry] { return !entry.texts.empty() || entry.ended; });
            } else if (entry.texts.empty() && !entry.ended) {
                return;
            }
            texts.swap(entry.texts);
            ended = entry.ended;
            if (ended) thrown = entry.thrown;
        }
        for (const std::string& text : texts) {
            if (at.refusal) break;
            try {
                m_hear(line, text);
            } catch (...) {
                at.refusal = std::current_exception();
                const std::lock_guard lock(shared.mutex);
                shared.lines[line].refused = at.refusal;
            }
        }
        if (!ended) continue;
        try {
            if (thrown) std::rethrow_exception(thrown);
            m_end(line);
        } catch (...) {
            at.pending = std::current_exception();
            shared.stopped = true;
            return;
        }
        at.line = line + 1;
        at.refusal = nullptr;
    }
}

} // namespace tessaro
