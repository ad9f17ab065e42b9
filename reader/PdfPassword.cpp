#include "reader/PdfPassword.h"

#include <algorithm>
#include <array>
#include <utility>

// SASLprep (RFC 4013) in full would normalise to NFKC and refuse prohibited
// and badly mixed bidirectional characters after its mapping step. The
// library made for it, libidn's stringprep (libgsasl's SASLprep calls it and
// takes ASCII only without it), could not be cross-built for Windows from
// Debian's source package, which the Debian mirror does not serve whole, and
// Linux and Windows must open the same files with the same passwords. So
// only the mapping is made here, which needs two short tables. What that
// leaves: a password typed decomposed (e + combining acute) for a file whose
// writer hashed it composed, or fullwidth letters for ASCII ones, is still
// tried as typed; and a prohibited character is tried rather than refused,
// which costs nothing but a failed attempt.

namespace tessaro {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateLast = 0xDFFF;

// The code points of UTF-8 text; nothing for a byte sequence that is not
// UTF-8 (overlong forms, surrogates and numbers past U+10FFFF included).
std::optional<std::u32string> decodeUtf8(std::string_view text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t value = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (length > text.size() - i) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        if (value < smallest || value > kMaxCodePoint || (value >= kSurrogateFirst && value <= kSurrogateLast)) {
            return std::nullopt;
        }
        out += value;
        i += length;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c)
{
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

// PDFDocEncoding's bytes whose characters are not the Latin-1 ones of the
// same number: 0x18 to 0x1F and 0x80 to 0xA0. The standard leaves 0x7F,
// 0x9F and 0xAD undefined.
constexpr std::array<std::pair<char32_t, unsigned char>, 40> kPdfDocSpecial = {{
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
    {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
    {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
    {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
    {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
    {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
}};

std::optional<unsigned char> pdfDocByte(char32_t c)
{
    // Control characters stand for themselves; the bytes 0x18 to 0x1F are
    // accents in PDFDocEncoding, so those control characters have no byte.
    if (c < 0x18 || (c >= 0x20 && c < 0x7F)) return static_cast<unsigned char>(c);
    if ((c >= 0xA1 && c <= 0xFF) && c != 0xAD) return static_cast<unsigned char>(c);
    for (const auto& [code, byte] : kPdfDocSpecial) {
        if (code == c) return byte;
    }
    return std::nullopt;
}

// RFC 3454 table C.1.2, the non-ASCII spaces, which SASLprep maps to a
// space; U+200B counts among them, as in libidn's profile.
bool nonAsciiSpace(char32_t c)
{
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// RFC 3454 table B.1, "commonly mapped to nothing": soft hyphen, joiners,
// variation selectors and the like.
bool mappedToNothing(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x1806 || (c >= 0x180B && c <= 0x180D) || (c >= 0x200B && c <= 0x200D)
        || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

} // namespace

std::optional<std::string> CPdfPassword::pdfDocEncoded(std::string_view utf8)
{
    const std::optional<std::u32string> text = decodeUtf8(utf8);
    if (!text) return std::nullopt;
    std::string out;
    for (const char32_t c : *text) {
        const std::optional<unsigned char> byte = pdfDocByte(c);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

std::optional<std::string> CPdfPassword::saslPrepMapped(std::string_view utf8)
{
    const std::optional<std::u32string> text = decodeUtf8(utf8);
    if (!text) return std::nullopt;
    std::string out;
    for (const char32_t c : *text) {
        if (nonAsciiSpace(c)) {
            out += ' ';
        } else if (!mappedToNothing(c)) {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::vector<std::string> CPdfPassword::forms(std::string_view given, int32_t revision)
{
    std::vector<std::string> out;
    const std::optional<std::string> standard = revision >= 5 ? saslPrepMapped(given) : pdfDocEncoded(given);
    if (standard && *standard != given) out.push_back(*standard);
    out.emplace_back(given);
    return out;
}

} // namespace tessaro
