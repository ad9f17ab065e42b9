#pragma once

#include <cstddef>

namespace tessaro {

// The stack of every thread the component starts to run a job on: a Linux
// main thread's, which the reader's nesting bounds are measured against. A
// host's thread may have 1 MB or less (Windows' default for a new thread),
// and a hostile PDF must not overflow it. Reserved, not committed.
inline constexpr size_t kJobStackBytes = size_t{8} << 20;

} // namespace tessaro
