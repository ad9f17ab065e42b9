#pragma once

#include "component/PDFTessaroCom.h"

#include <string>
#include <vector>

namespace tessaro {

// The command line: pdftessaro INPUT OUTPUT -j IMAGE [options]. Each
// stamping option is checked and put as one property of the automation
// object; the rest say how the command itself behaves.
class CCommandLine {
public:
    enum class Action { run, help, version, usageError };

    // Parses args (without the program name) and puts every property. On
    // usageError nothing has been read or written yet.
    Action parse(const std::vector<std::string>& args, PDFTessaroCom& component);

    const std::string& input() const noexcept { return m_input; }
    const std::string& output() const noexcept { return m_output; }
    const std::string& image() const noexcept { return m_image; }
    bool quiet() const noexcept { return m_quiet; }
    // The file whose first line is the password ("-": standard input), or
    // empty; the runner reads it, as it may fail like any file.
    const std::string& passwordFile() const noexcept { return m_passwordFile; }
    // INPUT names a list of PDF files (the automation object's rule).
    bool listMode() const noexcept { return isListPath(m_input); }
    const std::string& error() const noexcept { return m_error; }
    // What the options given together are warned of ("warning: --pages
    // replaces --start-page: ..."), before the run.
    const std::vector<std::string>& warnings() const noexcept { return m_warnings; }

    static bool isListPath(const std::string& path);
    static std::string helpText();

    // "-" as INPUT or OUTPUT: standard input or standard output.
    static constexpr const char* kStandardStream = "-";

private:
    Action usageError(std::string message);

    std::string m_input;
    std::string m_output;
    std::string m_image;
    bool m_quiet = false;
    std::string m_passwordFile;
    std::string m_error;
    std::vector<std::string> m_warnings;
};

} // namespace tessaro
