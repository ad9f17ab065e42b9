#include "platform/PathRules.h"
#include "platform/PathRulesWin32.h"

#include <windows.h>

#include <string>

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

namespace {

std::wstring wideOf(std::string_view text)
{
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

std::string utf8Of(std::wstring_view wide)
{
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

// The path as GetFullPathNameW resolves it, or empty when it cannot.
std::wstring fullPathOf(const std::wstring& path)
{
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return {};
    full.resize(length);
    return full;
}

bool startsWith(std::wstring_view text, std::wstring_view start)
{
    return text.substr(0, start.size()) == start;
}

} // namespace

std::wstring longPathForm(std::wstring_view path)
{
    std::wstring given(path);
    // "\\?\" and "\\.\" name the system's namespaces as they are, and
    // "\??\" is the kernel's spelling of the first.
    if (given.empty() || startsWith(given, L"\\\\?\\") || startsWith(given, L"\\\\.\\")
        || startsWith(given, L"\\??\\")) {
        return given;
    }
    std::wstring full = fullPathOf(given);
    if (full.size() < kPlainPathLimit) return given;
    if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// GetFullPathNameW resolves as the file functions do (the drive's current
// folder for "C:x", "/" as "\", "." and ".."); CharUpperBuffW folds case as
// NTFS's table does for the names people use.
std::string comparablePath(std::string_view path)
{
    const std::wstring wide = wideOf(path);
    if (wide.empty()) return std::string(path);
    std::wstring full = fullPathOf(wide);
    if (full.empty()) return std::string(path);
    // "C:\" keeps its separator: without it the text names the drive's current folder.
    if (full.size() > 3 && full.back() == L'\\') full.pop_back();
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return utf8Of(full);
}

} // namespace tessaro::platform
