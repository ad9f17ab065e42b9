#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::string file(std::string_view name) const { return (m_path / name).string(); }
    // Writes bytes to name and returns the full path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::filesystem::path m_path;
};

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a folder and its subfolders, sorted (a stray temporary file
// shows up here).
std::vector<std::string> folderListing(const std::filesystem::path& folder);

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};
// Runs a shell command; arguments must be quoted by the caller (quote()).
CommandResult runCommand(const std::string& command);
std::string quote(const std::string& text);

// A baseline JPEG of one colour. components: 1 (gray: colour[0]), 3 (RGB)
// or 4 (CMYK with the Adobe marker; libjpeg stores the values as given, and
// readers of Adobe CMYK take them as inverted inks, so pass 255 - ink).
std::string makeJpeg(int width, int height, int components, const std::vector<uint8_t>& colour);
// A baseline JPEG whose every 8x8 block is of one colour, the colour of
// block (bx, by) counted from the top left, components as for makeJpeg.
// Written without libjpeg and without loss: each block is its DC
// coefficient alone.
using BlockColour = std::function<std::vector<uint8_t>(int bx, int by)>;
std::string makeBlockJpeg(int width, int height, int components, const BlockColour& colourOf);

// A rendered page in RGB.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
// Renders one page with pdftoppm at the given resolution; an empty image
// when pdftoppm fails.
Image renderPage(const std::string& pdf, int page, int dpi = 72);
// The same with pdftoppm options of the caller's (size, boxes, annotations).
Image renderPageWith(const std::string& pdf, int page, const std::string& options);
// The page as mutool draws it: a second renderer, with repairs of its own,
// for files that one reader alone should not judge. An encrypted file is
// opened with password.
Image renderPageWithMutool(const std::string& pdf, int page, int dpi = 72, const std::string& password = "");

// An environment variable set while the object lives and removed after it
// (SOURCE_DATE_EPOCH, for runs that write the same bytes twice). Set it
// before any thread reads the environment and end it after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
};

// Whether the tools the end-to-end checks need are installed.
bool haveTool(const char* name);

// Where the shared corpus of real PDFs is, or an empty path.
std::filesystem::path corpusDir();

} // namespace tessaro::test
