// When the system starts no thread, a list's lines still run: one after
// another on the calling thread, each text heard as it is said. A child
// process whose address space is capped just above what it uses has no room
// for a job's stack.
#include "component/JobStack.h"
#include "component/ListRunner.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tessaro;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers reserve address space that a cap would take from them
#else
constexpr bool kSanitized = false;
#endif

// Room left above the child's address space: far less than a job's stack,
// enough for the few small allocations of the run.
constexpr rlim_t kRoomBytes = 2 << 20;
// glibc keeps the stacks of ended threads (40 MB of them by default) and
// gives them to new threads without mapping anything; this many threads
// waiting on job-sized stacks leave none of them for the runner.
constexpr int kStackCacheTakers = 8;

// What the child found wrong, or empty, with its address space capped.
std::string runCapped()
{
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    if (!(statm >> pages)) return "cannot read /proc/self/statm";
    const rlim_t used = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit cap{used + kRoomBytes, used + kRoomBytes};
    if (::setrlimit(RLIMIT_AS, &cap) != 0) return "setrlimit failed";
    if (platform::CThread::start([] {}, kJobStackBytes)) return "a thread started under the cap";

    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> events;
    bool offCaller = false;
    const CListRunner runner(
        [&](size_t line, const CListRunner::ProgressSink& sink) noexcept {
            offCaller = offCaller || std::this_thread::get_id() != caller;
            sink("a");
            // Heard before the job goes on, as one job after another hears it.
            events.push_back(std::to_string(line) + " went on");
            sink("b");
        },
        [&](size_t line, std::string_view text) { events.push_back(std::to_string(line) + ":" + std::string(text)); },
        [&](size_t line) { events.push_back(std::to_string(line) + "."); });
    runner.run(3, 4);
    if (offCaller) return "a job ran off the calling thread";
    const std::vector<std::string> expected = {"0:a", "0 went on", "0:b", "0.", "1:a", "1 went on", "1:b", "1.",
                                               "2:a", "2 went on", "2:b", "2."};
    if (events != expected) {
        std::string got;
        for (const std::string& e : events) got += "[" + e + "]";
        return "heard " + got;
    }
    return {};
}

// What the child found wrong, or empty.
std::string runWithoutThreads()
{
    std::latch release(1);
    std::vector<std::unique_ptr<platform::CThread>> takers;
    for (int i = 0; i < kStackCacheTakers; ++i) {
        takers.push_back(platform::CThread::start([&release] { release.wait(); }, kJobStackBytes));
    }
    std::string problem = runCapped();
    release.count_down();
    return problem;
}

} // namespace

TEST(ListRunner, WithNoThreadToBeHadTheLinesRunOnTheCallingThread)
{
    if (kSanitized) GTEST_SKIP() << "a cap on the address space would starve the sanitizer";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        const std::string problem = runWithoutThreads();
        const bool written = ::write(fds[1], problem.data(), problem.size()) == static_cast<ssize_t>(problem.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(fds[1]);
    std::string problem;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    EXPECT_EQ(problem, "");
}
