// The pool that page scans share: every task queued runs once, on a thread of
// the pool; cancelling an owner leaves none of its tasks queued or running,
// so the owner may go at once; a pool without threads refuses work, and the
// caller does it.
#include "stamp/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace tessaro;

TEST(WorkerPool, RunsEveryTaskOnItsThreadsAndReusesThem)
{
    CWorkerPool pool(3);
    std::mutex mutex;
    std::condition_variable allDone;
    std::set<std::thread::id> threads;
    int ran = 0;
    const int owner = 0;
    constexpr int kTasks = 200;
    for (int i = 0; i < kTasks; ++i) {
        ASSERT_TRUE(pool.submit(&owner, [&] {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (++ran == kTasks) allDone.notify_one();
        }));
    }
    std::unique_lock lock(mutex);
    allDone.wait(lock, [&] { return ran == kTasks; });
    // The pool's threads, never the caller's, and never more than asked for.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(threads.size(), 3u);
    EXPECT_GE(threads.size(), 1u);
}

TEST(WorkerPool, CancelWaitsForTheOwnersRunningTaskAndDropsItsQueuedOnes)
{
    CWorkerPool pool(1);
    const int running = 0, queued = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, release = false;
    std::atomic<bool> finished{false};
    std::atomic<int> queuedRuns{0};
    // The one thread is held in the first owner's task until it is let go;
    // the second owner's tasks wait behind it.
    ASSERT_TRUE(pool.submit(&running, [&] {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        finished = true;
    }));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit(&queued, [&] { ++queuedRuns; }));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started; });
    }
    // None of the second owner's tasks runs: cancelling drops them at once.
    pool.cancel(&queued);
    std::thread releaser([&] {
        const std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    });
    // Cancelling the first owner comes back only once its task has ended,
    // however late it is let go.
    pool.cancel(&running);
    EXPECT_TRUE(finished.load());
    // The dropped tasks never ran, and never will: the thread is free, and
    // nothing of theirs is left for it.
    releaser.join();
    ASSERT_TRUE(pool.submit(&running, [&] {}));
    pool.cancel(&running);
    EXPECT_EQ(queuedRuns.load(), 0);
}

TEST(WorkerPool, APoolWithoutThreadsRefusesWorkAndATaskThatThrowsEndsNoThread)
{
    CWorkerPool none(0);
    const int owner = 0;
    EXPECT_FALSE(none.submit(&owner, [] {}));

    CWorkerPool pool(1);
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.submit(&owner, [] { throw 1; }));
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
    ASSERT_TRUE(pool.submit(&owner, [&] {
        ++ran;
        const std::lock_guard lock(mutex);
        done = true;
        signal.notify_one();
    }));
    std::unique_lock lock(mutex);
    signal.wait(lock, [&] { return done; });
    EXPECT_EQ(ran.load(), 1);
}
