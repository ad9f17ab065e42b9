#include "platform/Console.h"

#include "platform/FileSystem.h"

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
