#include "platform/Console.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <windows.h>
#include <shellapi.h>

namespace tessaro::platform {

namespace {

std::string toUtf8(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string result(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(static_cast<size_t>(size) - 1);  // the terminating NUL
    return result;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD /*event*/)
{
    removeLiveTemporaries();
    return FALSE;  // the next handler, the default one, ends the process
}

// WriteConsoleW takes a 32-bit count, and a console copies what it is given
// into a buffer of its own: long texts go in pieces of this many units.
constexpr size_t kConsolePiece = 8192;

// The console a stream is, or null when it is a file, a pipe or nothing.
HANDLE consoleOf(std::FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Text that is not UTF-8 shows its bad bytes as U+FFFD.
std::wstring utf16Of(std::string_view text)
{
    const int size = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
    return wide;
}

bool writeConsole(HANDLE console, std::wstring_view text)
{
    while (!text.empty()) {
        const auto piece = static_cast<DWORD>(std::min(text.size(), kConsolePiece));
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), piece, &written, nullptr) || written == 0) return false;
        text.remove_prefix(written);
    }
    return true;
}

struct LocalFreeDeleter {
    void operator()(wchar_t** arguments) const noexcept { ::LocalFree(arguments); }
};

} // namespace

std::vector<std::string> commandArguments(int argc, char** argv)
{
    // argv is in the ANSI code page, which cannot spell every file name;
    // the wide command line can.
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wide) {
        if (argc > 1) arguments.assign(argv + 1, argv + argc);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(toUtf8(wide.get()[i]));
    return arguments;
}

void writeText(std::FILE* stream, std::string_view text)
{
    // Whatever the stream holds goes first, so that the two ways keep order.
    std::fflush(stream);
    if (const HANDLE console = consoleOf(stream); console && writeConsole(console, utf16Of(text))) return;
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool useBinaryStandardInput()
{
    return _setmode(_fileno(stdin), _O_BINARY) != -1;
}

bool useBinaryStandardOutput()
{
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY) != -1;
}

void removeTemporariesOnInterrupt()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

// A console answers GetConsoleMode; files, pipes and the NUL device do not.
bool isTerminal(StandardStream stream)
{
    const HANDLE handle = ::GetStdHandle(stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

} // namespace tessaro::platform
