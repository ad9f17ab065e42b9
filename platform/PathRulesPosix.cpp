/*
 * Tests paths by '/' alone, so a backslash or drive letter means nothing and an empty path is not
 * absolute.
 */
#include "platform/PathRules.h"

namespace tessaro::platform {

bool isPathSeparator(char c) noexcept
{
    return c == '/';
}

bool isAbsolutePath(std::string_view path) noexcept
{
    return !path.empty() && path[0] == '/';
}

} // namespace tessaro::platform
