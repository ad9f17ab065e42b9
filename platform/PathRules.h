#pragma once

// How paths are spelt on this system, for the list's folder form, and when
// two spellings name one place.

#include <string>
#include <string_view>

namespace tessaro::platform {

// Whether c separates the parts of a path ('/' here; '/' and '\' on Windows).
bool isPathSeparator(char c) noexcept;
// Whether a path stands on its own rather than below the current folder:
// "/x" here; "C:\x", "C:x", "\x" and "\\server\x" on Windows.
bool isAbsolutePath(std::string_view path) noexcept;
// The path as the system resolves it from the current folder, spelt one way:
// absolute, without "." and "..", one separator between parts and none at
// the end; on Windows also in one case, as its file systems compare names.
// Two paths that give the same text name the same place, whether it exists
// or not (links aside, which only the files themselves can tell).
std::string comparablePath(std::string_view path);

} // namespace tessaro::platform
