// Running commands (a POSIX shell here) and the environment.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace tessaro::test {

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    // The added redirection binds to the last command of a chain only; earlier ones need their
    // own, as in signPdf.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // A shell ended by a signal has no exit code and counts as -1, like a failed popen.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveTool(const char* name)
{
    return runCommand(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

// Only the pointer to name is kept, so the text must outlive the object.
ScopedVariable::ScopedVariable(const char* name, const char* value) : m_name(name)
{
    ::setenv(name, value, 1);
}

ScopedVariable::~ScopedVariable()
{
    ::unsetenv(m_name);
}

} // namespace tessaro::test
