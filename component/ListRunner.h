#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace tessaro {

// Runs the jobs of a list's lines, up to a given number at once, the calling
// thread's among them, and hands on what they come to from the calling
// thread in list order: the texts of the line whose turn it is as they come, those
// of a line that ran ahead when its turn comes, and each line's end after
// its last text. The caller's code thus hears everything on its own thread
// (a single-threaded apartment's rule on Windows) and in the order one job
// after another gives. Lines share nothing but the runner's buffers; each
// job keeps its own outcome, which its end may read.
class CListRunner {
public:
    using ProgressSink = std::function<void(std::string_view text)>;
    // Runs one line's job, on whichever thread takes the line, its texts
    // through sink. What it throws reaches the caller in the line's turn,
    // after its texts and instead of its end, as from a plain loop.
    using Work = std::function<void(size_t line, const ProgressSink& sink)>;
    // Hears a text of a line, on the calling thread. What it throws reaches
    // the job, which fails with it, as it would one job after another: at
    // once for a job run on the calling thread, at its next text for one on
    // another thread, and not at all for a job that has ended by then. Texts
    // the line says after that are not heard. Empty: the texts go nowhere.
    using Hear = std::function<void(size_t line, std::string_view text)>;
    // A line's end, on the calling thread, after its texts.
    using End = std::function<void(size_t line)>;

    // Threads at once at most, whatever is asked: each job writes an output
    // through a temporary file, which the interrupt handler's table
    // (platform/LiveTemporaries.h, 64 slots) must still list, and beyond
    // this many the jobs only wait for the same disk.
    static constexpr size_t kMaxThreads = 32;

    CListRunner(Work work, Hear hear, End end);

    // Runs lines 0 to count - 1 on up to `threads` threads (and no more
    // threads than lines), the calling thread one of them: it takes lines as
    // the others do and hands on between them, so that it never waits while
    // a line is left to run, nor wakes for each line that ends. With 1, or
    // when no thread can be started, the lines run one after another on the
    // calling thread, every text heard as it is said. A thread that cannot be started leaves its share to the
    // others. What an end or a line's work throws leaves the lines not yet
    // started unrun and reaches the caller once the running ones have ended.
    void run(size_t count, size_t threads) const;

private:
    struct Shared;
    // How far the calling thread has handed on: the line whose turn it is,
    // whether the listener refused one of its texts (and with what), and
    // what an end or a line's work threw, which stops the handing on.
    struct HandOnAt {
        size_t line = 0;
        std::exception_ptr refusal;
        std::exception_ptr pending;
    };

    void runInOrder(size_t count) const;
    void runOn(Shared& shared) const;
    // One line's job on the calling thread, which hears its texts at once
    // when it is the line's turn.
    void runHere(Shared& shared, HandOnAt& at, size_t line) const;
    void hearHere(Shared& shared, HandOnAt& at, size_t line, std::string_view text) const;
    // Hands on the lines' texts and ends in order from at.line: with wait
    // until every line has ended, without while the line in turn has
    // something new. Stops at what an end or a line's work throws, kept in
    // at.pending.
    void handOn(Shared& shared, HandOnAt& at, bool wait) const;

    Work m_work;
    Hear m_hear;
    End m_end;
};

} // namespace tessaro
