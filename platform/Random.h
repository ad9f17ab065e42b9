#pragma once

// Random bytes from the operating system's generator, for the keys and
// initialization vectors of encryption: getrandom on POSIX systems,
// BCryptGenRandom on Windows.

#include <cstddef>
#include <cstdint>

namespace tessaro::platform {

// Fills out with count random bytes; false when the system gave none.
bool systemRandom(uint8_t* out, size_t count) noexcept;

} // namespace tessaro::platform
