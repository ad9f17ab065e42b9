/*
 * Judges paths by their text alone, so links are not followed; only comparablePath depends on the
 * current folder.
 */
#include "platform/PathRules.h"

#include <filesystem>
#include <system_error>

namespace tessaro::platform {

bool isPathSeparator(char c) noexcept
{
    return c == '/';
}

bool isAbsolutePath(std::string_view path) noexcept
{
    return !path.empty() && path[0] == '/';
}

std::string comparablePath(std::string_view path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) return std::string(path);
    std::string text = full.lexically_normal().string();
    // Normalising "/a/b/../" leaves "/a/", which must compare equal to "/a"; the size test keeps
    // the root "/" from becoming empty.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace tessaro::platform
