#pragma once

// What only Windows' path rules have: the long form of a path, which the
// file layer (FileSystemWin32.cpp) hands the system instead of the path
// itself where the plain form would be too long.

#include <string>
#include <string_view>

namespace tessaro::platform {

// The longest full path the plain form reaches everywhere: MAX_PATH less
// the room CreateDirectoryW keeps for an 8.3 name, the lowest limit of the
// file functions.
inline constexpr size_t kPlainPathLimit = 260 - 12;

// path as it is when its full form (from the current folder, as the system
// resolves it) is shorter than kPlainPathLimit, or when it already names
// the system's namespaces ("\\?\", "\\.\"); otherwise that full form,
// normalised ("/" as "\", no "." or "..") and prefixed "\\?\" (a share:
// "\\?\UNC\server\share\..."), which the system takes up to 32767 units
// long without resolving anything in it.
std::wstring longPathForm(std::wstring_view path);

} // namespace tessaro::platform
