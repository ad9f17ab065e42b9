#pragma once

// How paths are spelt on this system, for the list's folder form.

#include <string_view>

namespace tessaro::platform {

// Whether c separates the parts of a path ('/' here; '/' and '\' on Windows).
bool isPathSeparator(char c) noexcept;
// Whether a path stands on its own rather than below the current folder:
// "/x" here; "C:\x", "C:x", "\x" and "\\server\x" on Windows.
bool isAbsolutePath(std::string_view path) noexcept;

} // namespace tessaro::platform
