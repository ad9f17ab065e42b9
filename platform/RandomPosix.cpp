/*
 * Calls getrandom until the buffer is full, since one call may return fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "platform/Random.h"

#include <cerrno>
#include <sys/random.h>

namespace tessaro::platform {

bool systemRandom(uint8_t* out, size_t count) noexcept
{
    for (size_t done = 0; done < count;) {
        const ssize_t got = ::getrandom(out + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace tessaro::platform
