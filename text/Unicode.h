#pragma once

// Texts as code points: the stamp's texts come as UTF-8, shaping and the
// /ToUnicode map see code points, and messages name characters by number.

#include <string>
#include <string_view>

namespace tessaro::text {

// The code points of a UTF-8 text; CTextError (badText) for bytes that are
// not UTF-8 (overlong forms, surrogates and values past U+10FFFF included).
std::u32string decodeUtf8(std::string_view utf8);
// The UTF-8 form of code points (each a valid scalar value).
std::string encodeUtf8(std::u32string_view text);
// The UTF-16 code units of the code points, big-endian, two bytes each: what
// a /ToUnicode map writes for a glyph.
std::string utf16BigEndian(std::u32string_view text);

// Characters that show no glyph of their own: default-ignorable code points
// (joiners, variation selectors, direction marks, the soft hyphen) and the
// C0 and C1 controls. A font need not have them.
bool needsNoGlyph(char32_t c) noexcept;

// "U+4E2D 中, U+6587 文": characters named for a message, at most a few of
// them (the rest counted as "and N more").
std::string describeCharacters(std::u32string_view characters);

} // namespace tessaro::text
