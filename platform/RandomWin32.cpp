/*
 * Fills the buffer in pieces, because BCryptGenRandom takes its length as a 32-bit ULONG while
 * size_t may be wider; the first failed piece ends it.
 */
#include "platform/Random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace tessaro::platform {

bool systemRandom(uint8_t* out, size_t count) noexcept
{
    for (size_t done = 0; done < count;) {
        const auto piece = static_cast<ULONG>(std::min<size_t>(count - done, ULONG_MAX));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out + done, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
        done += piece;
    }
    return true;
}

} // namespace tessaro::platform
