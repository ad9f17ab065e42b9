#include "component/win/LargeStack.h"

#include "component/JobStack.h"
#include "platform/Thread.h"

namespace tessaro::win {

void runOnLargeStack(const std::function<void()>& work)
{
    // Destroying the thread waits for it.
    if (platform::CThread::start(work, kJobStackBytes)) return;
    work();
}

} // namespace tessaro::win
