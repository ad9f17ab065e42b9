#pragma once

// The one exception type of text/. Its message is whole and can be shown as
// it is; its kind lets the stamp floor word its own message (naming --font,
// say) and choose its outcome. text/ sits beside picture/ and below stamp/,
// on platform/ only, so it does not throw the reader's exception.

#include <exception>
#include <string>

namespace tessaro::text {

class CTextError : public std::exception {
public:
    enum class Kind {
        unreadableFont,  // the font file cannot be opened or read
        damagedFont,     // the file is no font HarfBuzz can use, or a face index past the collection's
        unsupportedFont, // a real font PDF cannot embed (bitmaps only, CFF2 outlines)
        badText,         // the text is not UTF-8
        noFont,          // no installed font shows the text
        internal,        // HarfBuzz could not do its work (out of memory)
    };

    CTextError(std::string message, Kind kind, std::string path = {})
        : m_message(std::move(message)), m_kind(kind), m_path(std::move(path)) {}

    const std::string& message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }
    // The font file the error is about, as the caller named it; empty when none.
    const std::string& path() const noexcept { return m_path; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
    Kind m_kind;
    std::string m_path;
};

} // namespace tessaro::text
