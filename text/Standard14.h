#pragma once

// The standard 14 fonts, which every PDF reader has: a stamp in one of them
// embeds nothing. Texts are written in WinAnsiEncoding (Symbol and
// ZapfDingbats in their built-in encodings), one byte a character, and laid
// out with the fonts' own widths. A PDF/A file must embed every font: there
// a metric-compatible free font stands in, found through the platform.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro::text {

enum class Standard14Font {
    helvetica, helveticaBold, helveticaOblique, helveticaBoldOblique,
    timesRoman, timesBold, timesItalic, timesBoldItalic,
    courier, courierBold, courierOblique, courierBoldOblique,
    symbol, zapfDingbats,
};

// The font a PDF name gives ("Helvetica-Bold"), as PDF spells the 14 names
// (case counts); nothing for any other name.
std::optional<Standard14Font> standard14ByName(std::string_view name);
// "Helvetica-Bold": the /BaseFont name.
const char* standard14Name(Standard14Font font) noexcept;
// Whether the font reads its codes by its own built-in encoding (Symbol,
// ZapfDingbats) rather than WinAnsiEncoding.
bool hasBuiltInEncoding(Standard14Font font) noexcept;

// The measures a stamp's box and a descriptor take, in thousandths of an em.
struct Standard14Metrics {
    int32_t ascender = 0;
    int32_t descender = 0;  // negative
    int32_t capHeight = 0;
    int32_t bbox[4] = {0, 0, 0, 0};
    double italicAngle = 0;
};
Standard14Metrics standard14Metrics(Standard14Font font) noexcept;

// The text as the font's codes, one byte each; nothing when a character
// cannot be shown in the font's encoding. The no-break space shows as a
// space and the soft hyphen as a hyphen, as in WinAnsiEncoding.
std::optional<std::string> encodeStandard14(Standard14Font font, std::u32string_view text);
// The width of encoded text (from encodeStandard14), in thousandths of an em.
int64_t standard14Width(Standard14Font font, std::string_view codes) noexcept;
// The width of one code, in thousandths of an em.
int32_t standard14CodeWidth(Standard14Font font, unsigned char code) noexcept;

// A metric-compatible free font that may stand in for a standard font where
// every font must be embedded: the same widths, so a stamp keeps its layout.
// On Linux URW's base 35 (Debian's fonts-urw-base35) are found by family
// and style through fontconfig; Windows has Arial, Times New Roman and
// Courier New (metric-compatible with Helvetica, Times and Courier by
// design) and nothing for Symbol or ZapfDingbats.
struct Standard14Substitute {
    const char* family;       // as fontconfig names it ("Nimbus Sans")
    bool bold = false;
    bool italic = false;
    const char* windowsFile;  // in the Fonts folder ("arialbd.ttf"); null where Windows has none
};
Standard14Substitute standard14Substitute(Standard14Font font) noexcept;

} // namespace tessaro::text
