#include "stamp/ContentNesting.h"

#include "reader/PdfCharClass.h"

#include <algorithm>
#include <array>

namespace tessaro {

void CContentNesting::endToken()
{
    if (m_tokenLength == 0) return;
    const auto is = [&](std::string_view word) {
        return m_tokenLength == word.size() && std::string_view(m_token.data(), word.size()) == word;
    };
    if (m_inImageDictionary) {
        // An inline image's dictionary holds names and values up to ID; its
        // data follows the one white-space byte that ends ID (which also
        // stands before an EI that ends empty data).
        if (is("ID")) {
            m_inImageDictionary = false;
            m_state = State::inlineData;
            m_eiMatch = 1;
        }
    } else if (is("q")) {
        ++m_depth;
    } else if (is("Q")) {
        --m_depth;
        m_lowest = std::min(m_lowest, m_depth);
    } else if (is("BI")) {
        m_inImageDictionary = true;
    }
    m_tokenLength = 0;
}

// Inline image data ends at "EI" with white space before it and white space
// or a delimiter (or the content's end) after it.
void CContentNesting::inlineByte(unsigned char c)
{
    switch (m_eiMatch) {
    case 2:
        m_eiMatch = c == 'I' ? 3 : (isPdfWhite(c) ? 1 : 0);
        return;
    case 3:
        if (isPdfWhite(c) || isPdfDelimiter(c)) {
            m_state = State::normal;
            m_eiMatch = 0;
            feed(std::string_view(reinterpret_cast<const char*>(&c), 1));
            return;
        }
        m_eiMatch = isPdfWhite(c) ? 1 : 0;
        return;
    case 1:
        if (c == 'E') {
            m_eiMatch = 2;
            return;
        }
        [[fallthrough]];
    default:
        m_eiMatch = isPdfWhite(c) ? 1 : 0;
        return;
    }
}

void CContentNesting::feed(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p++;
        switch (m_state) {
        case State::comment:
            if (c == '\r' || c == '\n') m_state = State::normal;
            continue;
        case State::string:
            // Most of a text-heavy page is string bytes: skip to the next
            // byte that matters for where the string ends.
            if (!m_escape && c != '\\' && c != '(' && c != ')') {
                while (p < end && *p != '\\' && *p != '(' && *p != ')') ++p;
                continue;
            }
            if (m_escape) {
                m_escape = false;
            } else if (c == '\\') {
                m_escape = true;
            } else if (c == '(') {
                ++m_parens;
            } else if (c == ')' && --m_parens == 0) {
                m_state = State::normal;
            }
            continue;
        case State::hexString:
            if (c == '>') m_state = State::normal;
            continue;
        case State::inlineData:
            inlineByte(c);
            continue;
        case State::normal:
            break;
        }

        if (m_pendingAngle) {
            m_pendingAngle = false;
            if (c != '<') {
                m_state = State::hexString;
                if (c == '>') m_state = State::normal;
                continue;
            }
            continue;  // "<<": a dictionary's start, nothing to skip
        }
        if (isPdfRegular(c)) {
            // Operators are short: a token is known by its first bytes and
            // its length, and the rest of a run of regular bytes is skipped.
            if (m_tokenLength < m_token.size()) m_token[m_tokenLength] = static_cast<char>(c);
            ++m_tokenLength;
            while (p < end && isPdfRegular(*p)) {
                if (m_tokenLength < m_token.size()) m_token[m_tokenLength] = static_cast<char>(*p);
                ++m_tokenLength;
                ++p;
            }
            continue;
        }
        {
            endToken();
            if (m_state != State::normal) continue;  // the byte that ended ID
            if (c == '%') m_state = State::comment;
            else if (c == '(') {
                m_state = State::string;
                m_parens = 1;
                m_escape = false;
            } else if (c == '<') {
                m_pendingAngle = true;
            } else if (c == '/') {
                m_token[0] = '/';  // a name: /q is no operator
                m_tokenLength = 1;
            }
            continue;
        }
    }
}

// A '<' at the very end starts a hex string with the byte after it, unless
// that is another '<'.
ContentEnd CContentNesting::end() const noexcept
{
    if (m_inImageDictionary || m_state == State::inlineData) return ContentEnd::inlineImage;
    if (m_state == State::string) return ContentEnd::string;
    if (m_state == State::hexString || m_pendingAngle) return ContentEnd::hexString;
    return ContentEnd::clean;
}

void CContentNesting::finish()
{
    if (m_state == State::normal) endToken();
}

} // namespace tessaro
