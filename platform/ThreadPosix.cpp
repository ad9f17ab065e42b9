#include "platform/Thread.h"

#include <algorithm>
#include <climits>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <utility>

namespace tessaro::platform {

struct CThread::State {
    std::function<void()> work;
    pthread_t handle{};
    bool started = false;
};

namespace {

void* runWork(void* state)
{
    static_cast<CThread::State*>(state)->work();
    return nullptr;
}

} // namespace

CThread::CThread(Token, std::unique_ptr<State> state) noexcept : m_state(std::move(state)) {}

std::unique_ptr<CThread> CThread::start(std::function<void()> work, size_t stackBytes)
{
    // The object that keeps the work alive exists before the thread that
    // runs it, so that nothing can fail once the thread runs.
    auto state = std::make_unique<State>();
    state->work = std::move(work);
    State* const running = state.get();
    auto thread = std::make_unique<CThread>(Token{}, std::move(state));
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) return nullptr;
    // Linux maps a thread's stack at creation and backs its pages on first
    // touch: the size is address space until the job goes deep.
    const size_t stack = std::max(stackBytes, static_cast<size_t>(PTHREAD_STACK_MIN));
    running->started = ::pthread_attr_setstacksize(&attributes, stack) == 0
                    && ::pthread_create(&running->handle, &attributes, runWork, running) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!running->started) return nullptr;
    return thread;
}

CThread::~CThread()
{
    if (m_state->started) ::pthread_join(m_state->handle, nullptr);
}

unsigned processorCount() noexcept
{
#ifdef __linux__
    // The processors this process may use (a container's or taskset's
    // share), which the machine's count would overstate.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        if (const int count = CPU_COUNT(&set); count > 0) return static_cast<unsigned>(count);
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace tessaro::platform
