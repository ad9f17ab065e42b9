#pragma once

#include <functional>

namespace tessaro::win {

// Runs work on a thread of its own with a stack as large as a Linux main
// thread's, and waits for it. The reader's nesting bounds are sized for that
// stack, but a host's thread may have 1 MB or less, and a hostile PDF must
// not overflow it and end the host. When no thread can be made, work runs
// on the caller's thread. work must not throw.
void runOnLargeStack(const std::function<void()>& work);

} // namespace tessaro::win
