/*
 * Gives tests a scratch folder, file helpers, shell quoting and pages rendered by outside
 * programs. A render builds a command with quote, runs it through runCommand, and has readPpm load
 * and delete the picture written beside the PDF, so that folder must be writable. Failures show in
 * different ways: TempDir throws, readFile gives an empty string and the renderers an empty Image.
 */
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tessaro::test {

namespace {

// Random names tried for a test's folder; a clash is already rare.
constexpr int kMaxTempDirTries = 100;

} // namespace

TempDir::TempDir()
{
    // create_directory fails on a name that exists, so the folder is ours
    // alone, as mkdtemp's would be; it also works where mkdtemp is missing.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < kMaxTempDirTries; ++attempt) {
        const std::filesystem::path candidate = base / ("tessaro-test-" + std::to_string(random()));
        // False means the folder was already there, so another name is tried.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir()
{
    // Errors are dropped because an exception leaving a destructor would end the process.
    std::error_code ignored;
    // A test may have taken away the folder's write permission, without which its entries could
    // not be removed.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps: a stream that failed to open stays failed through the write.
    if (!out) throw std::runtime_error("cannot write " + path);
    // The fixtures seed the fuzzers: with TESSARO_SEED_DIR set, every file a
    // test writes is kept there too, named by its content.
    if (const char* seeds = std::getenv("TESSARO_SEED_DIR")) {
        // Equal bytes get the same name, so repeated runs overwrite a seed instead of piling up
        // copies.
        const std::string extension = std::filesystem::path(name).extension().string();
        std::ofstream seed(std::string(seeds) + "/" + std::to_string(std::hash<std::string_view>{}(bytes)) + extension,
                           std::ios::binary);
        seed.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

// A missing file reads as empty; fileExists tells the two apart.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    // The link itself is looked at, not its target, so a dangling symlink counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> folderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    // A folder that cannot be opened gives the end iterator at once, and so an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        names.push_back(std::filesystem::relative(it->path(), folder, ignored).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Quotes for a POSIX shell, where nothing can be escaped inside single quotes: each one closes the
// string, adds an escaped quote and reopens it. So a'b becomes 'a'\''b', and empty text becomes
// '', still an argument.
std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

Image renderPage(const std::string& pdf, int page, int dpi)
{
    return renderPageWith(pdf, page, "-r " + std::to_string(dpi));
}

namespace {

// A binary PPM ("P6", 8 bits) as both renderers write it; an empty image otherwise.
Image readPpm(const std::string& path)
{
    Image image;
    const std::string ppm = readFile(path);
    // Deleted before the checks, so that no return leaves it behind to show up in folderListing.
    std::remove(path.c_str());
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that look like whitespace.
    in.get();
    // A file that was never written reads as empty and ends here, with no magic.
    if (magic != "P6" || maxValue != 255 || image.width <= 0 || image.height <= 0) return Image{};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return image;
}

} // namespace

Image renderPageWith(const std::string& pdf, int page, const std::string& options)
{
    const std::string prefix = pdf + ".render";
    // With -singlefile the output is named prefix.ppm without a page number, the name read below.
    // The options go in unquoted, so one string can hold several.
    const std::string command = "pdftoppm " + options + " -f " + std::to_string(page) + " -l " + std::to_string(page)
        + " -singlefile " + quote(pdf) + " " + quote(prefix);
    if (runCommand(command).exitCode != 0) return Image{};
    return readPpm(prefix + ".ppm");
}

Image renderPageWithMutool(const std::string& pdf, int page, int dpi, const std::string& password)
{
    const std::string out = pdf + ".mutool.ppm";
    const std::string command = "mutool draw -q -r " + std::to_string(dpi) + (password.empty() ? "" : " -p " + quote(password))
        + " -o " + quote(out) + " " + quote(pdf) + " " + std::to_string(page);
    if (runCommand(command).exitCode != 0) return Image{};
    return readPpm(out);
}

std::filesystem::path corpusDir()
{
    // A folder named by the variable is returned unchecked; only the fallback must exist.
    if (const char* dir = std::getenv("TESSARO_CORPUS")) return dir;
    const std::filesystem::path shared = std::filesystem::path(PDFTESSARO_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code ignored;
    return std::filesystem::is_directory(shared, ignored) ? shared : std::filesystem::path();
}

} // namespace tessaro::test
