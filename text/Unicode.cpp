/*
 * Converts text between UTF-8 bytes, code points and UTF-16 units, and words characters for
 * messages. Decoding is the strict side: it checks every sequence and throws at the first bad one,
 * so no partial text comes back. The encoders check nothing and rely on their input being valid
 * scalar values, which is what decoding yields. The functions share only constants, so they can be
 * called in any order.
 */
#include "text/Unicode.h"

#include "text/TextError.h"

#include <cstdint>
#include <cstdio>

namespace tessaro::text {

namespace {

// Characters a message names one by one; a text missing a whole script is
// told by its first few and a count.
constexpr size_t kDescribedCharacters = 5;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// The length of the sequence a lead byte starts and the bits it carries;
// 0 for a byte that starts none.
int sequenceLength(unsigned char lead, char32_t& bits) noexcept
{
    if (lead < 0x80) { bits = lead; return 1; }
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) { bits = lead & 0x1Fu; return 2; }
    if (lead >= 0xE0 && lead <= 0xEF) { bits = lead & 0x0Fu; return 3; }
    // Leads from F5 up would carry values past U+10FFFF; F4 still can, so the decoder checks the
    // finished value too.
    if (lead >= 0xF0 && lead <= 0xF4) { bits = lead & 0x07u; return 4; }
    return 0;
}

// The smallest value a sequence of each length may carry (shorter forms are overlong).
constexpr char32_t kMinimumOf[5] = {0, 0, 0x80, 0x800, 0x10000};

[[noreturn]] void refuse()
{
    throw CTextError("The text is not valid UTF-8", CTextError::Kind::badText);
}

} // namespace

std::u32string decodeUtf8(std::string_view utf8)
{
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const int length = sequenceLength(static_cast<unsigned char>(utf8[i]), c);
        // The length is checked before any continuation byte is read, so a sequence cut off at the
        // end is refused and not read past.
        if (length == 0 || static_cast<size_t>(length) > utf8.size() - i) refuse();
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) refuse();
            // Each continuation byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
            c = (c << 6) | (next & 0x3Fu);
        }
        // Well-formed bytes can still carry a forbidden value: E0 80 80 is an overlong 0, F4 90 80
        // 80 is 0x110000, and ED A0 80 is the surrogate 0xD800.
        if (c < kMinimumOf[length] || c > kLastCodePoint || isSurrogate(c)) refuse();
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

std::string encodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string utf16BigEndian(std::u32string_view text)
{
    std::string out;
    const auto unit = [&out](uint32_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (const char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            // The offset leaves 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence D83D
            // and DE00.
            const uint32_t v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

bool needsNoGlyph(char32_t c) noexcept
{
    // Unicode's Default_Ignorable_Code_Point ranges, and the controls.
    struct Range { char32_t first, last; };
    static constexpr Range kRanges[] = {
        {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x034F, 0x034F},
        {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
        {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const Range& r : kRanges) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

std::string describeCharacters(std::u32string_view characters)
{
    std::string out;
    const size_t shown = characters.size() < kDescribedCharacters ? characters.size() : kDescribedCharacters;
    for (size_t i = 0; i < shown; ++i) {
        // Room for "U+", up to eight hex digits and the terminator.
        char number[16];
        std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(characters[i]));
        if (!out.empty()) out += ", ";
        out += number;
        // A character with no glyph is given by number alone, which also keeps raw control
        // characters out of the message.
        if (!needsNoGlyph(characters[i])) out += " " + encodeUtf8(characters.substr(i, 1));
    }
    // Seven characters give five names and "and 2 more".
    if (characters.size() > shown) out += " and " + std::to_string(characters.size() - shown) + " more";
    return out;
}

} // namespace tessaro::text
