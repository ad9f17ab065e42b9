#pragma once

// What a command-line program needs from the system besides files: its
// arguments, standard streams that carry a PDF's bytes, and clean-up when it
// is interrupted. One implementation per system (ConsolePosix.cpp,
// ConsoleWin32.cpp).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::platform {

// The program's arguments after its name, as UTF-8 texts (on Windows taken
// from the wide command line, so that any file name reaches the program).
std::vector<std::string> commandArguments(int argc, char** argv);

// Writes a UTF-8 text to a standard stream and flushes it. Where the stream
// is a Windows console, the text goes as UTF-16 (WriteConsoleW), which the
// console shows whatever its code page; anywhere else (a file, a pipe, any
// POSIX stream) as the UTF-8 bytes themselves, for the program that reads
// them.
void writeText(std::FILE* stream, std::string_view text);

// Standard input carries bytes unchanged from here on (no line-end or
// end-of-file translation). False when the system refuses.
bool useBinaryStandardInput();
// The same for standard output; and a reader that stops early gives a write
// error instead of ending the process before it has cleaned up.
bool useBinaryStandardOutput();

// From here on an interrupt (Ctrl-C, a request to terminate, a hang-up)
// first removes the output files still being written (see
// removeLiveTemporaries) and then ends the process as it would have; and a
// write the system refuses (a closed pipe, a file size limit) fails as an
// error instead of ending the process.
void removeTemporariesOnInterrupt();

// Whether a standard stream reaches a terminal (a console on Windows) rather
// than a file or a pipe.
enum class StandardStream { output, error };
bool isTerminal(StandardStream stream);

} // namespace tessaro::platform
