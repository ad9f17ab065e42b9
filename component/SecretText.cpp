#include "component/SecretText.h"

namespace tessaro {

void wipeSecret(std::string& secret) noexcept
{
    // Written through a volatile pointer: stores into a string about to be
    // cleared are otherwise dead, and the optimiser may drop them.
    volatile char* bytes = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
    secret.clear();
}

} // namespace tessaro
