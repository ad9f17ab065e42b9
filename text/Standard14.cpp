#include "text/Standard14.h"

#include "text/Standard14Metrics.h"

#include <algorithm>
#include <array>

namespace tessaro::text {

namespace {

using standard14::CodeOfCharacter;

const standard14::FontTable& tableOf(Standard14Font font) noexcept
{
    return standard14::kFonts[static_cast<size_t>(font)];
}

// Meant for the two fonts hasBuiltInEncoding names; any font but symbol is looked up in the
// Dingbats table. The binary search needs both tables sorted by character.
std::optional<uint8_t> builtInCode(Standard14Font font, char32_t c)
{
    const CodeOfCharacter* first = font == Standard14Font::symbol ? standard14::kSymbolCodes : standard14::kDingbatsCodes;
    const size_t count = font == Standard14Font::symbol ? standard14::kSymbolCodesCount : standard14::kDingbatsCodesCount;
    const CodeOfCharacter* last = first + count;
    const CodeOfCharacter* found =
        std::lower_bound(first, last, c, [](const CodeOfCharacter& e, char32_t v) { return e.character < v; });
    if (found == last || found->character != c) return std::nullopt;
    return found->code;
}

std::optional<uint8_t> winAnsiCode(char32_t c)
{
    // The table is small and read once a character; a reverse table would
    // only trade its 256 steps for one more table to keep right.
    for (unsigned code = 0; code < 256; ++code) {
        // The lowest code wins if a character stands in the table twice. U+0000 is refused, so it
        // cannot match an entry that holds 0.
        if (standard14::kWinAnsiCharacter[code] == c && c != 0) return static_cast<uint8_t>(code);
    }
    return std::nullopt;
}

} // namespace

std::optional<Standard14Font> standard14ByName(std::string_view name)
{
    for (size_t i = 0; i < standard14::kFontCount; ++i) {
        if (name == standard14::kFonts[i].name) return static_cast<Standard14Font>(i);
    }
    return std::nullopt;
}

const char* standard14Name(Standard14Font font) noexcept { return tableOf(font).name; }

bool hasBuiltInEncoding(Standard14Font font) noexcept
{
    return font == Standard14Font::symbol || font == Standard14Font::zapfDingbats;
}

Standard14Metrics standard14Metrics(Standard14Font font) noexcept
{
    const standard14::FontTable& t = tableOf(font);
    Standard14Metrics m;
    m.ascender = t.ascender;
    m.descender = t.descender;
    m.capHeight = t.capHeight;
    for (size_t i = 0; i < 4; ++i) m.bbox[i] = t.bbox[i];
    m.italicAngle = t.italicAngle;
    return m;
}

std::optional<std::string> encodeStandard14(Standard14Font font, std::u32string_view text)
{
    std::string codes;
    codes.reserve(text.size());
    for (const char32_t c : text) {
        const std::optional<uint8_t> code = hasBuiltInEncoding(font) ? builtInCode(font, c) : winAnsiCode(c);
        // A width of 0 counts as a code the font cannot show. One such character refuses the whole
        // text, while an empty text gives an empty string.
        if (!code || tableOf(font).widths[*code] == 0) return std::nullopt;
        codes += static_cast<char>(*code);
    }
    return codes;
}

int32_t standard14CodeWidth(Standard14Font font, unsigned char code) noexcept { return tableOf(font).widths[code]; }

int64_t standard14Width(Standard14Font font, std::string_view codes) noexcept
{
    int64_t width = 0;
    // char may be signed: without the cast the byte 0xE9 would index the widths as -23 and not
    // 233.
    for (const char c : codes) width += standard14CodeWidth(font, static_cast<unsigned char>(c));
    return width;
}

Standard14Substitute standard14Substitute(Standard14Font font) noexcept
{
    // Rows follow the enum: timesBold is 5, the bold Nimbus Roman row. A row too many does not
    // compile, but a missing one would be filled with null names unnoticed.
    static constexpr std::array<Standard14Substitute, standard14::kFontCount> kSubstitutes = {{
        {"Nimbus Sans", false, false, "arial.ttf"},
        {"Nimbus Sans", true, false, "arialbd.ttf"},
        {"Nimbus Sans", false, true, "ariali.ttf"},
        {"Nimbus Sans", true, true, "arialbi.ttf"},
        {"Nimbus Roman", false, false, "times.ttf"},
        {"Nimbus Roman", true, false, "timesbd.ttf"},
        {"Nimbus Roman", false, true, "timesi.ttf"},
        {"Nimbus Roman", true, true, "timesbi.ttf"},
        {"Nimbus Mono PS", false, false, "cour.ttf"},
        {"Nimbus Mono PS", true, false, "courbd.ttf"},
        {"Nimbus Mono PS", false, true, "couri.ttf"},
        {"Nimbus Mono PS", true, true, "courbi.ttf"},
        {"Standard Symbols PS", false, false, nullptr},
        {"D050000L", false, false, nullptr},
    }};
    return kSubstitutes[static_cast<size_t>(font)];
}

} // namespace tessaro::text
