#include "tests/support/TestSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace tessaro::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    // The fixtures seed the fuzzers: with TESSARO_SEED_DIR set, every file a
    // test writes is kept there too, named by its content.
    if (const char* seeds = std::getenv("TESSARO_SEED_DIR")) {
        const std::string extension = std::filesystem::path(name).extension().string();
        std::ofstream seed(std::string(seeds) + "/" + std::to_string(std::hash<std::string_view>{}(bytes)) + extension,
                           std::ios::binary);
        seed.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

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
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::vector<std::string> folderListing(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        names.push_back(std::filesystem::relative(it->path(), folder, ignored).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

CommandResult runCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool haveTool(const char* name)
{
    return runCommand(std::string("command -v ") + name + " >/dev/null").exitCode == 0;
}

std::string makeJpeg(int width, int height, int components, const std::vector<uint8_t>& colour)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (size_t i = 0; i < row.size(); ++i) row[i] = colour[i % components];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

Image renderPage(const std::string& pdf, int page, int dpi)
{
    return renderPageWith(pdf, page, "-r " + std::to_string(dpi));
}

Image renderPageWith(const std::string& pdf, int page, const std::string& options)
{
    Image image;
    const std::string prefix = pdf + ".render";
    const std::string command = "pdftoppm " + options + " -f " + std::to_string(page) + " -l " + std::to_string(page)
        + " -singlefile " + quote(pdf) + " " + quote(prefix);
    if (runCommand(command).exitCode != 0) return image;
    const std::string ppm = readFile(prefix + ".ppm");
    std::remove((prefix + ".ppm").c_str());
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255) return Image{};
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return image;
}

std::filesystem::path corpusDir()
{
    if (const char* dir = std::getenv("TESSARO_CORPUS")) return dir;
    const std::filesystem::path shared = std::filesystem::path(PDFTESSARO_SOURCE_DIR) / ".." / "shared" / "corpus";
    std::error_code ignored;
    return std::filesystem::is_directory(shared, ignored) ? shared : std::filesystem::path();
}

} // namespace tessaro::test
