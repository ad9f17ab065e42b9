#include "platform/PathRules.h"

namespace tessaro::platform {

bool isPathSeparator(char c) noexcept
{
    return c == '/' || c == '\\';
}

// A leading separator (the current drive's root, or a server share) and a
// drive letter with or without a separator after it (C:x is relative to the
// drive's current folder, which is still not below ours).
bool isAbsolutePath(std::string_view path) noexcept
{
    if (path.empty()) return false;
    if (isPathSeparator(path[0])) return true;
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    return letter && path.size() >= 2 && path[1] == ':';
}

} // namespace tessaro::platform
