#include "stamp/ContentNesting.h"

#include <algorithm>

namespace tessaro {

namespace {

bool isWhite(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isDelimiter(unsigned char c)
{
    switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
        return true;
    default:
        return false;
    }
}

// Operators and operands are short; a longer run of regular bytes is no
// operator this scan looks for, and need not be kept whole.
constexpr size_t kMaxTokenBytes = 16;

} // namespace

void CContentNesting::endToken()
{
    if (m_token.empty()) return;
    if (m_inImageDictionary) {
        // An inline image's dictionary holds names and values up to ID; its
        // data follows the one white-space byte that ends ID (which also
        // stands before an EI that ends empty data).
        if (m_token == "ID") {
            m_inImageDictionary = false;
            m_state = State::inlineData;
            m_eiMatch = 1;
        }
    } else if (m_token == "q") {
        ++m_depth;
    } else if (m_token == "Q") {
        --m_depth;
        m_lowest = std::min(m_lowest, m_depth);
    } else if (m_token == "BI") {
        m_inImageDictionary = true;
    }
    m_token.clear();
}

// Inline image data ends at "EI" with white space before it and white space
// or a delimiter (or the content's end) after it.
void CContentNesting::inlineByte(unsigned char c)
{
    switch (m_eiMatch) {
    case 2:
        m_eiMatch = c == 'I' ? 3 : (isWhite(c) ? 1 : 0);
        return;
    case 3:
        if (isWhite(c) || isDelimiter(c)) {
            m_state = State::normal;
            m_eiMatch = 0;
            feed(std::string_view(reinterpret_cast<const char*>(&c), 1));
            return;
        }
        m_eiMatch = isWhite(c) ? 1 : 0;
        return;
    case 1:
        if (c == 'E') {
            m_eiMatch = 2;
            return;
        }
        [[fallthrough]];
    default:
        m_eiMatch = isWhite(c) ? 1 : 0;
        return;
    }
}

void CContentNesting::feed(std::string_view bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (m_state) {
        case State::comment:
            if (c == '\r' || c == '\n') m_state = State::normal;
            continue;
        case State::string:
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
        if (isWhite(c) || isDelimiter(c)) {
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
                m_token.assign(1, '/');  // a name: /q is no operator
            }
            continue;
        }
        if (m_token.size() < kMaxTokenBytes) m_token.push_back(static_cast<char>(c));
    }
}

void CContentNesting::finish()
{
    if (m_state == State::normal) endToken();
}

} // namespace tessaro
