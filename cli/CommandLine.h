#pragma once

#include "component/PDFTessaroCom.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// The command line: pdftessaro INPUT OUTPUT -j IMAGE [options]. Each option
// sets one property of the automation object, which then runs the call.
class CCommandLine {
public:
    enum class Action { run, help, version, usageError };

    // Parses args (without the program name) and puts every property.
    Action parse(const std::vector<std::string>& args, PDFTessaroCom& component);

    const std::string& input() const noexcept { return m_input; }
    const std::string& output() const noexcept { return m_output; }
    const std::optional<std::string>& image() const noexcept { return m_image; }
    const std::string& error() const noexcept { return m_error; }

    static std::string helpText();

private:
    std::string m_input;
    std::string m_output;
    std::optional<std::string> m_image;
    std::string m_error;
};

} // namespace tessaro
