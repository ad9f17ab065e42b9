// The list runner: lines run at once and are heard in list order on the
// calling thread, whatever order they end in; a refused text reaches its
// job; what a line throws stops the run in its turn.
#include "component/ListRunner.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace tessaro;

namespace {

// How long a test waits for what another thread must do before it calls it
// a hang: a bound on a broken runner, not a measure of anything.
constexpr std::chrono::seconds kHangBound{60};

// A flag one thread raises and another waits for.
class Signal {
public:
    void raise()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_raised = true;
        }
        m_changed.notify_all();
    }
    // False when the flag was not raised within the hang bound.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kHangBound, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// What the calling thread heard, in order: "i:text" for a text, "i." for an end.
struct Heard {
    std::vector<std::string> events;
    bool offThread = false;  // something was heard on another thread
};

std::vector<std::string> inOrder(size_t lines, const std::vector<std::string>& texts)
{
    std::vector<std::string> events;
    for (size_t i = 0; i < lines; ++i) {
        for (const std::string& text : texts) events.push_back(std::to_string(i) + ":" + text);
        events.push_back(std::to_string(i) + ".");
    }
    return events;
}

} // namespace

// Each line says three texts; with two threads and more, line 0 ends only
// after every other line has ended, so that an order of ends is not the
// order heard. Lines are heard in list order on the calling thread, each
// text as said, and no more run at once than asked (or than the cap).
TEST(ListRunner, LinesAreHeardInListOrderOnTheCallingThread)
{
    constexpr size_t kLines = 6;
    const std::vector<std::string> texts = {"Input", "Processing", "."};
    struct Case {
        size_t threads;
        size_t mostAtOnce;  // the most lines that may run at once
    } cases[] = {{1, 1}, {2, 2}, {4, 4}, {kLines + 3, kLines}, {CListRunner::kMaxThreads + 8, kLines}};
    for (const Case& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads));
        const std::thread::id caller = std::this_thread::get_id();
        Heard heard;
        std::atomic<size_t> running{0};
        std::atomic<size_t> mostRunning{0};
        std::atomic<size_t> ended{0};
        std::atomic<bool> offCaller{false};
        std::atomic<bool> hung{false};
        Signal othersEnded;
        const CListRunner runner(
            [&](size_t line, const CListRunner::ProgressSink& sink) noexcept {
                const size_t now = ++running;
                for (size_t most = mostRunning; now > most && !mostRunning.compare_exchange_weak(most, now);) {}
                if (std::this_thread::get_id() != caller) offCaller = true;
                sink(texts[0]);
                if (line == 0 && c.threads > 1 && !othersEnded.wait()) hung = true;
                sink(texts[1]);
                sink(texts[2]);
                --running;
                if (++ended == kLines - 1 && line != 0) othersEnded.raise();
            },
            [&](size_t line, std::string_view text) {
                if (std::this_thread::get_id() != caller) heard.offThread = true;
                heard.events.push_back(std::to_string(line) + ":" + std::string(text));
            },
            [&](size_t line) {
                if (std::this_thread::get_id() != caller) heard.offThread = true;
                heard.events.push_back(std::to_string(line) + ".");
            });
        runner.run(kLines, c.threads);
        EXPECT_FALSE(hung) << "line 0 never saw the others end";
        EXPECT_EQ(heard.events, inOrder(kLines, texts));
        EXPECT_FALSE(heard.offThread);
        EXPECT_EQ(offCaller.load(), c.threads > 1) << "jobs run on threads of their own, or on the caller's";
        EXPECT_LE(mostRunning.load(), c.mostAtOnce);
        if (c.threads > 1) {
            EXPECT_GE(mostRunning.load(), 2u) << "line 0 waited while others ran";
        }
    }
}

// The line whose turn it is is heard while its job runs, not only when it
// has ended: its job waits for its first text to be heard.
TEST(ListRunner, TheLineWhoseTurnItIsIsHeardAsItSpeaks)
{
    Signal firstHeard;
    std::atomic<bool> hung{false};
    std::vector<std::string> heard;
    const CListRunner runner(
        [&](size_t line, const CListRunner::ProgressSink& sink) noexcept {
            sink("first");
            if (line == 0 && !firstHeard.wait()) hung = true;
            sink("second");
        },
        [&](size_t line, std::string_view text) {
            heard.push_back(std::to_string(line) + ":" + std::string(text));
            if (line == 0 && text == "first") firstHeard.raise();
        },
        [&](size_t line) { heard.push_back(std::to_string(line) + "."); });
    runner.run(3, 3);
    EXPECT_FALSE(hung) << "the first text was held back until its job ended";
    EXPECT_EQ(heard, inOrder(3, {"first", "second"}));
}

// What the listener throws for a text reaches that line's job, as it does
// one job after another: at once on the calling thread, at the job's next
// text on a thread of its own. The line's later texts go unheard; the other
// lines are heard whole.
TEST(ListRunner, AListenersExceptionFailsThatLinesJob)
{
    constexpr size_t kLines = 4;
    constexpr size_t kRefused = 1;
    for (const size_t threads : {size_t{1}, size_t{4}}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::array<std::string, kLines> caught;
        std::vector<std::string> heard;
        const CListRunner runner(
            [&](size_t line, const CListRunner::ProgressSink& sink) noexcept {
                try {
                    sink("a");
                    // Off the calling thread the refusal comes when the line's
                    // turn does; the job goes on saying until it arrives.
                    const auto bound = std::chrono::steady_clock::now() + kHangBound;
                    while (line == kRefused && std::chrono::steady_clock::now() < bound) {
                        sink("b");
                        std::this_thread::yield();
                    }
                    sink("c");
                } catch (const std::runtime_error& e) {
                    caught[line] = e.what();
                }
            },
            [&](size_t line, std::string_view text) {
                heard.push_back(std::to_string(line) + ":" + std::string(text));
                if (line == kRefused) throw std::runtime_error("listener gone");
            },
            [&](size_t line) { heard.push_back(std::to_string(line) + "."); });
        runner.run(kLines, threads);
        EXPECT_EQ(caught, (std::array<std::string, kLines>{"", "listener gone", "", ""}));
        EXPECT_EQ(heard, (std::vector<std::string>{"0:a", "0:c", "0.", "1:a", "1.", "2:a", "2:c", "2.", "3:a", "3:c",
                                                   "3."}));
    }
}

// What an end or a line's work throws reaches the caller in that line's
// turn, after its texts and the lines before it, as from a plain loop; the
// run returns only once no job is left running.
TEST(ListRunner, WhatALineThrowsStopsTheRunInItsTurn)
{
    constexpr size_t kLines = 12;
    constexpr size_t kThrowing = 2;
    struct Case {
        const char* what;
        bool workThrows;  // else its end does
        std::vector<std::string> heard;
    } cases[] = {
        {"an end", false, {"0:x", "0.", "1:x", "1.", "2:x"}},
        {"a work", true, {"0:x", "0.", "1:x", "1.", "2:x"}},
    };
    for (const Case& c : cases) {
        for (const size_t threads : {size_t{1}, size_t{3}}) {
            SCOPED_TRACE(std::string(c.what) + " throws, threads " + std::to_string(threads));
            std::atomic<int> running{0};
            std::vector<std::string> heard;
            const CListRunner runner(
                [&](size_t line, const CListRunner::ProgressSink& sink) {
                    ++running;
                    sink("x");
                    --running;
                    if (c.workThrows && line == kThrowing) throw std::runtime_error("work gone");
                },
                [&](size_t line, std::string_view text) { heard.push_back(std::to_string(line) + ":" + std::string(text)); },
                [&](size_t line) {
                    if (!c.workThrows && line == kThrowing) throw std::runtime_error("caller gone");
                    heard.push_back(std::to_string(line) + ".");
                });
            try {
                runner.run(kLines, threads);
                ADD_FAILURE() << "the run returned";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), c.workThrows ? "work gone" : "caller gone");
            }
            EXPECT_EQ(running.load(), 0) << "a job still ran after the run returned";
            EXPECT_EQ(heard, c.heard);
        }
    }
}
