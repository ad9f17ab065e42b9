// The threads the component starts jobs on: the stack they ask for, and a
// destructor that waits.
#include "component/JobStack.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace tessaro;

namespace {

// Goes depth frames of kFrameBytes deep and back, each frame written at its
// far end (stack probes touch the pages between on Windows): the sum of
// depth % 100 over the frames.
constexpr size_t kFrameBytes = 64 << 10;
int deep(int depth)
{
    volatile char frame[kFrameBytes];
    frame[kFrameBytes - 1] = static_cast<char>(depth % 100);
    const int below = depth == 0 ? 0 : deep(depth - 1);
    return below + frame[kFrameBytes - 1];
}

} // namespace

// A thread gets the stack it asks for: the work below goes 6 MB deep, which
// overflows Windows' default of 1 MB. Destroying the thread waits for it.
TEST(PlatformThread, RunsWorkOnAStackOfTheSizeAskedAndIsWaitedFor)
{
    constexpr int kDepth = 96;  // frames of kFrameBytes: 6 MB, each depth below 100
    static_assert(kDepth * kFrameBytes < kJobStackBytes);
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    int answer = -1;
    {
        const std::unique_ptr<platform::CThread> thread = platform::CThread::start(
            [&] {
                ranOn = std::this_thread::get_id();
                answer = deep(kDepth);
                done = true;
            },
            kJobStackBytes);
        ASSERT_NE(thread, nullptr);
    }
    EXPECT_TRUE(done) << "the destructor returned before the work ended";
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(answer, kDepth * (kDepth + 1) / 2);
    EXPECT_GE(platform::processorCount(), 1u);
}
