#pragma once

#include "platform/FileSystem.h"
#include "reader/Limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

// A list call, read whole and planned before its first job runs, so that no
// job can change the lines still to come or write over another line's input.
class CStampList {
public:
    // A list names paths, one per line; a file this large is no such list.
    static constexpr int64_t kMaxListBytes = fuzzableLimit(64 << 20, 1 << 20);

    struct Line {
        std::string input;
        std::string output;
        std::string failure;  // when set, the line fails with it and runs no job
        int32_t number = 0;   // its line in the list file, counted from 1
        // The folders below the output folder that its output needs, made
        // (outermost first) just before its job runs.
        std::vector<std::string> folders;
    };

    // Reads the list and makes each line's output from the output argument:
    // its second character picks a folder ('f': the rest, a separator and the
    // line) or one file ('o': the rest), anything else gives every line an
    // empty output. In the folder form a relative line keeps its folders
    // below the output folder, and an absolute line writes its file name
    // there. Blank lines and lines starting with '#' are no files. Answers
    // the call's failure text, or empty when the jobs may run; a missing
    // output folder is created then.
    std::string plan(const std::string& listPath, const std::string& outputArgument);

    const std::vector<Line>& lines() const noexcept { return m_lines; }
    // The list file itself, which no output may replace.
    const platform::FileIdentity& listIdentity() const noexcept { return m_listIdentity; }

    // Makes the folders a line's output needs; answers the failure text, or
    // empty when they are there.
    static std::string makeFolders(const Line& line);

    // Whether the lines must run one after another, in list order, because
    // one line's job could change what another's meets: two lines write one
    // output (the file form), or a line writes another's input, the picture
    // (imagePath, when given), or a folder another line needs. Paths are
    // compared as the system resolves them, and files that exist also by
    // their identity.
    bool runsInOrder(const std::optional<std::string>& imagePath) const;

    // The lines of a list: ended by a line feed, a carriage return or both,
    // and cut at a NUL, which no path can hold. Text after the last line end
    // is a line too; nothing after it is none.
    static std::vector<std::string> splitLines(std::string_view text);
    // Whether a line, taken as a path below a folder, stays inside it.
    static bool staysInside(std::string_view line);
    // Whether a line names no file: blank, or a comment starting with '#'.
    static bool isSkipped(std::string_view line);
    // The parts of a relative path with "." gone and each ".." taking the
    // part before it away; the path must stay inside (staysInside).
    static std::vector<std::string> innerParts(std::string_view line);

private:
    std::string checkOutputs() const;
    std::string checkSharedOutputs() const;

    std::vector<Line> m_lines;
    platform::FileIdentity m_listIdentity;
};

} // namespace tessaro
