#include "component/win/LargeStack.h"

#include <windows.h>
#include <process.h>

namespace tessaro::win {

namespace {

// The stack of a Linux main thread, which the reader's bounds are measured
// against; reserved address space only, committed as it is used.
constexpr unsigned kJobStackBytes = 8u << 20;

unsigned __stdcall runWork(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}

} // namespace

void runOnLargeStack(const std::function<void()>& work)
{
    // _beginthreadex rather than CreateThread: the job uses the C runtime.
    const uintptr_t thread = ::_beginthreadex(nullptr, kJobStackBytes, runWork,
                                              const_cast<std::function<void()>*>(&work),
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        work();
        return;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(thread);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
}

} // namespace tessaro::win
