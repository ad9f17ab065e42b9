/*
 * Assembles the text of the content stream objects placed around a page's own content. The caller
 * writes the object number in front. Each /Length is counted from the finished content, so later
 * edits to that content would make it wrong.
 */
#include "stamp/StampStreams.h"

#include <algorithm>

namespace tessaro {

std::string openingStream(int32_t saves)
{
    if (saves <= 1) return std::string(kOpeningStream);
    std::string content;
    for (int32_t i = 0; i < saves; ++i) content += "q\n";
    return " 0 obj\n<<\n/Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "endstream\nendobj\n";
}

std::string streamObject(std::string_view content)
{
    return " 0 obj\n<<\n/Length " + std::to_string(content.size()) + " \n>>\nstream\n" + std::string(content)
        + "\nendstream\nendobj\n";
}

std::string restoringStream(std::string_view lead, int32_t restores, std::string_view drawing)
{
    // The newline before each Q matters when lead is a comment such as "%)": on the same line, Q
    // would be part of the comment and restore nothing.
    std::string content(lead);
    for (int32_t i = 0; i < std::max(restores, 1); ++i) content += "\nQ";
    content += "\n";
    content += drawing;
    return streamObject(content);
}

std::optional<std::string> closingLine(ContentEnd end, int64_t openParens)
{
    switch (end) {
    case ContentEnd::clean: return std::string();
    case ContentEnd::string:
        if (openParens < 1 || openParens > kMaxClosedParens) return std::nullopt;
        return "%" + std::string(static_cast<size_t>(openParens), ')');
    case ContentEnd::hexString: return std::string("%>");
    case ContentEnd::inlineImage:
    case ContentEnd::unknown: break;
    }
    return std::nullopt;
}

} // namespace tessaro
