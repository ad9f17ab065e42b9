#pragma once

#include "component/PDFTessaroCom.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

// What a person is told about a call, worded once for every caller: the
// command prints these lines after its name, and the library and the
// automation interface keep them as the call's lastError and lastWarnings.
// The call's answer stays the engine's message, which programs compare byte
// for byte; these texts add the file and, where the system says, the cause.
class CUserMessages {
public:
    // Progress texts that start so (after their blank lines) are warnings.
    static constexpr std::string_view kWarning = "warning: ";

    // Several of the engine's messages begin or end with line breaks of
    // their own; shown to a person each is one line.
    static std::string_view withoutBlankLines(std::string_view message);
    static bool isWarning(std::string_view text);

    // A file's failure: which file, what happened and, where the system
    // says, why ("'in.pdf': Input file open error: No such file or
    // directory"). A list line's begins with its number ("line 2, ...") and
    // says where a relative line was looked for.
    static std::string explain(const PDFTessaroCom::FileOutcome& outcome, bool listLine, const char* imagePath);
    // A list call that failed before its first line (the list cannot be read).
    static std::string listFailure(std::string_view result, const std::string& listPath);
    // A written output on which no page was stamped.
    static std::string noPageStamped(std::string_view input, int32_t pageCount);
};

} // namespace tessaro
