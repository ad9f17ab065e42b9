#include "component/UserMessages.h"

#include "platform/FileSystem.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace tessaro {

namespace {

// The engine's texts for an input that cannot be opened, and for what is
// wrong with the picture.
constexpr std::string_view kInputOpenError = "Input file open error";
constexpr std::string_view kImageFile = "Image file ";
constexpr std::string_view kListOpenError = "Unable to open file list: ";

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Whether a message already names the file at path.
bool names(std::string_view message, std::string_view path)
{
    return !path.empty() && message.find("'" + std::string(path) + "'") != std::string_view::npos;
}

// What a message that ends by naming the file at path (": 'PATH'") says
// before that; empty for any other message.
std::string_view namedLast(std::string_view message, std::string_view path)
{
    const std::string ending = ": '" + std::string(path) + "'";
    if (path.empty() || message.size() <= ending.size() || !message.ends_with(ending)) return {};
    return message.substr(0, message.size() - ending.size());
}

// A relative path as the system resolves it, from the current folder.
std::string absolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full =
        std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) return path;
    const std::u8string text = full.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

std::string inQuotes(std::string_view path)
{
    return "'" + std::string(path) + "'";
}

} // namespace

std::string_view CUserMessages::withoutBlankLines(std::string_view message)
{
    const size_t first = message.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = message.find_last_not_of("\r\n");
    return message.substr(first, last - first + 1);
}

bool CUserMessages::isWarning(std::string_view text)
{
    return startsWith(withoutBlankLines(text), kWarning);
}

std::string CUserMessages::explain(const PDFTessaroCom::FileOutcome& outcome, bool listLine, const char* imagePath)
{
    using Failure = PDFTessaroCom::Failure;
    const std::string input(outcome.input);
    const std::string image = imagePath ? imagePath : "";
    const std::string line = listLine ? "line " + std::to_string(outcome.line) + ", " : "";
    std::string message(withoutBlankLines(outcome.result));
    std::string file = inQuotes(input);
    if (outcome.failure == Failure::unreadable && startsWith(message, kInputOpenError)) {
        // A list's relative lines are read from the current folder, which
        // need not be the list's: say where the file was looked for.
        if (listLine && !input.empty() && absolutePath(input) != input) {
            file += " (looked for as '" + absolutePath(input) + "')";
        }
        const std::string why = input.empty() ? "the list line is empty" : platform::whyUnreadable(input);
        return line + file + ": " + message + (why.empty() ? "" : ": " + why);
    }
    if (outcome.failure == Failure::notPdf) {
        const std::unique_ptr<platform::CReadFile> read = platform::CReadFile::open(input);
        return line + file + ": not a PDF (" + (read && read->size() == 0 ? "the file is empty" : "no %PDF- header") + ")";
    }
    // The library's messages about the picture name it last; shown, they
    // begin with it, as every message about a file does.
    if (const std::string_view about = namedLast(message, image); !about.empty()) {
        message = inQuotes(image) + ": " + std::string(about);
        if (outcome.failure == Failure::unreadable) {
            const std::string why = platform::whyUnreadable(image);
            if (!why.empty()) message += ": " + why;
        }
        return listLine ? line + file + ": " + message : message;
    }
    // What is wrong with the picture is told of the picture, where the
    // message does not name it itself.
    if (startsWith(message, kImageFile) && !names(message, image) && imagePath) message = inQuotes(image) + ": " + message;
    // Messages about the output or the picture name their file already;
    // the rest are about the input.
    if (listLine) return line + file + ": " + message;
    if (names(message, input) || names(message, outcome.output) || names(message, image)) return message;
    return file + ": " + message;
}

std::string CUserMessages::listFailure(std::string_view result, const std::string& listPath)
{
    std::string message(withoutBlankLines(result));
    if (startsWith(message, kListOpenError)) {
        const std::string why = platform::whyUnreadable(listPath);
        if (!why.empty()) message += ": " + why;
    }
    return message;
}

std::string CUserMessages::noPageStamped(std::string_view input, int32_t pageCount)
{
    return std::string(kWarning) + "no page was stamped in " + inQuotes(input) + ", which has " + std::to_string(pageCount)
         + (pageCount == 1 ? " page" : " pages");
}

} // namespace tessaro
