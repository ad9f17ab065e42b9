#include "platform/Thread.h"

#include <windows.h>
#include <process.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <thread>
#include <utility>

namespace tessaro::platform {

struct CThread::State {
    std::function<void()> work;
    HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall runWork(void* state)
{
    static_cast<CThread::State*>(state)->work();
    return 0;
}

} // namespace

CThread::CThread(Token, std::unique_ptr<State> state) noexcept : m_state(std::move(state)) {}

std::unique_ptr<CThread> CThread::start(std::function<void()> work, size_t stackBytes)
{
    if (stackBytes > std::numeric_limits<unsigned>::max()) return nullptr;
    // The object that keeps the work alive exists before the thread that
    // runs it, so that nothing can fail once the thread runs.
    auto state = std::make_unique<State>();
    state->work = std::move(work);
    State* const running = state.get();
    auto thread = std::make_unique<CThread>(Token{}, std::move(state));
    // _beginthreadex rather than CreateThread: the work uses the C runtime.
    // The size is reserved address space; pages are committed as the stack
    // grows into them.
    const uintptr_t handle = ::_beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runWork, running,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) return nullptr;
    running->handle = reinterpret_cast<HANDLE>(handle);
    return thread;
}

CThread::~CThread()
{
    if (!m_state->handle) return;
    ::WaitForSingleObject(m_state->handle, INFINITE);
    ::CloseHandle(m_state->handle);
}

unsigned processorCount() noexcept
{
    // The processors of the process's affinity (its processor group's, on
    // machines with more than 64).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace tessaro::platform
