#pragma once

// What the tests of the automation object and the command share: a test
// body run in a folder of its own (list lines are paths relative to the
// working folder), and the one-page input most of them stamp.

#include "tests/support/PdfBuilder.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessaro::test {

// The working folder while the object lives; the one before it after.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() { std::filesystem::current_path(m_old); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path m_old;
};

// One page of the given size with empty resources, and more entries of its
// dictionary after them.
inline std::string onePagePdf(int side = 300, std::string_view more = "")
{
    const std::string box = std::to_string(side);
    return pdfWithPages(1, "/MediaBox [0 0 " + box + " " + box + "] /Resources << >>" + (more.empty() ? "" : " ")
                               + std::string(more));
}

} // namespace tessaro::test
