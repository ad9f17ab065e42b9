// Running commands on Windows (through cmd.exe) and the environment.

#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace tessaro::test {

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = _popen((command + " 2>&1").c_str(), "rb");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    result.exitCode = _pclose(pipe);
    return result;
}

// The validators (qpdf, pdftoppm) are the Linux side's: under Wine the
// checks that need them skip, and the Windows stage runs them on the files
// the Windows build wrote.
bool haveTool(const char* /*name*/)
{
    return false;
}

ScopedVariable::ScopedVariable(const char* name, const char* value) : m_name(name)
{
    ::_putenv_s(name, value);
}

// The empty value removes the variable.
ScopedVariable::~ScopedVariable()
{
    ::_putenv_s(m_name, "");
}

} // namespace tessaro::test
