#include "platform/Console.h"

#include "platform/FileSystem.h"

#include <csignal>
#include <unistd.h>

namespace tessaro::platform {

namespace {

void onInterrupt(int signalNumber)
{
    removeLiveTemporaries();
    // The default action then ends the process, so that whoever started it
    // sees it was interrupted.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

} // namespace

std::vector<std::string> commandArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void writeText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

bool useBinaryStandardInput()
{
    return true;  // bytes pass unchanged here
}

bool useBinaryStandardOutput()
{
    // A closed pipe fails the write (EPIPE): see removeTemporariesOnInterrupt.
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

void removeTemporariesOnInterrupt()
{
    // A write to a closed pipe (progress read by "| head") or past the file
    // size limit (ulimit -f) would end the process on the spot, leaving the
    // output's temporary behind; ignored, the write fails like any other and
    // the run cleans up and says so.
    for (const int signalNumber : {SIGPIPE, SIGXFSZ}) std::signal(signalNumber, SIG_IGN);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (std::signal(signalNumber, onInterrupt) == SIG_IGN) std::signal(signalNumber, SIG_IGN);
    }
}

bool isTerminal(StandardStream stream)
{
    return ::isatty(stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

} // namespace tessaro::platform
