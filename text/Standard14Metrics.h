#pragma once

// The tables scripts/standard14-metrics writes into Standard14Metrics.cpp.
// Read them through Standard14.h.

#include <cstddef>
#include <cstdint>

namespace tessaro::text::standard14 {

constexpr size_t kFontCount = 14;

// One font's measures in thousandths of an em.
struct FontTable {
    const char* name;
    int16_t ascender;
    int16_t descender;
    int16_t capHeight;
    int16_t bbox[4];
    double italicAngle;
    // The width of each code of the font's encoding (WinAnsiEncoding, or the
    // built-in one of Symbol and ZapfDingbats); 0 where a code shows nothing.
    uint16_t widths[256];
};

// A character a built-in encoding can show, and its code there.
struct CodeOfCharacter {
    char32_t character;
    uint8_t code;
};

// The character of each WinAnsiEncoding code, 0 where the code has none.
extern const char32_t kWinAnsiCharacter[256];
// In the order of Standard14Font.
extern const FontTable kFonts[kFontCount];
// Sorted by character.
extern const CodeOfCharacter kSymbolCodes[];
extern const size_t kSymbolCodesCount;
extern const CodeOfCharacter kDingbatsCodes[];
extern const size_t kDingbatsCodesCount;

} // namespace tessaro::text::standard14
