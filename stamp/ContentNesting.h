#pragma once

#include <cstdint>
#include <array>
#include <cstddef>
#include <string_view>

namespace tessaro {

// Where a page's content stops, for a reader that reads on from it into the
// next content stream, as readers join a page's streams: between tokens, or
// inside a literal string, a hex string, or an inline image (its dictionary
// or its data); unknown when a stream before the last stops inside one, so
// that the rest was read otherwise than it was scanned.
enum class ContentEnd { clean, string, hexString, inlineImage, unknown };

// Follows the q and Q operators of a page's content, so that the stamp can
// start from the page's initial graphics state whatever the content leaves
// behind: a content that saves the state and never restores it would
// otherwise scale and move the stamp with its own drawing. Fed the content's
// decoded bytes in pieces of any size; strings, comments, dictionaries and
// inline images are skipped, so their bytes never count as operators.
class CContentNesting {
public:
    void feed(std::string_view bytes);
    // Ends the last token; call once after the last piece.
    void finish();

    // q minus Q over the whole content.
    int64_t depth() const noexcept { return m_depth; }
    // The lowest that count reached on the way (0 when no Q came before its q).
    int64_t lowest() const noexcept { return m_lowest; }
    // Where the content stops (never unknown), and inside a string the
    // parentheses it leaves open.
    ContentEnd end() const noexcept;
    int64_t openParens() const noexcept { return m_state == State::string ? m_parens : 0; }

private:
    enum class State {
        normal,
        comment,
        string,     // (...) with its nesting and escapes
        hexString,  // <...>
        inlineData, // the bytes of an inline image, from ID to EI
    };

    void endToken();
    void inlineByte(unsigned char c);

    State m_state = State::normal;
    // The first bytes of the token being read (enough to tell the operators
    // looked for) and its whole length.
    std::array<char, 2> m_token{};
    size_t m_tokenLength = 0;
    bool m_pendingAngle = false;  // a '<' whose partner decides dictionary or hex string
    bool m_escape = false;
    int64_t m_parens = 0;
    bool m_inImageDictionary = false;  // between BI and ID
    int m_eiMatch = 0;                 // how much of " EI" the inline data has just shown
    int64_t m_depth = 0;
    int64_t m_lowest = 0;
};

} // namespace tessaro
