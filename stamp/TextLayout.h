#pragma once

#include "stamp/TextColor.h"
#include "text/Shaper.h"
#include "text/Standard14.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CFontUse;

// The font a text stamp is drawn in: a standard font, whose codes are the
// text's WinAnsiEncoding bytes (or the built-in encoding's), or a font
// file's glyphs, shaped, whose use is recorded for its subset.
struct TextFace {
    std::optional<text::Standard14Font> standard;
    CFontUse* embedded = nullptr;  // when not standard; the caller's, outliving the block

    static TextFace of(text::Standard14Font font) { return {font, nullptr}; }
    static TextFace of(CFontUse& use) { return {std::nullopt, &use}; }
};

// How the text looks.
struct TextLook {
    // PDF's largest page side, 200 inches: a glyph larger shows on no page.
    static constexpr double kMaxFontSize = 14400.0;
    // An outline wider than the glyphs it draws hides them.
    static constexpr double kMaxOutline = 1000.0;
    // Line spacing beyond this puts the lines of one stamp on different pages.
    static constexpr double kMaxLineSpacing = 100.0;

    double fontSize = 12.0;   // points
    RgbColor color;           // black
    // The glyphs' outline width in points; 0 fills them. Outlined text is
    // stroked only (render mode 1): hollow letters in the colour, the page
    // showing through, the look of an outlined watermark. Filling and
    // stroking in one colour (mode 2) would only thicken the glyphs.
    double outline = 0.0;
    std::string align = "left";  // each line in the block: "left", "center" or "right"
    // The distance from one baseline to the next, as a multiple of the
    // font's line pitch (kMinLinePitch ems, or its ascender to descender
    // where that is more).
    double lineSpacing = 1.0;

    // Why the look cannot be drawn (naming the setting: a font size at most
    // 0 or beyond kMaxFontSize, a negative or too wide outline, an align
    // other than the three), or empty when it can.
    std::string check() const;
};

// A text stamp's lines laid out in a font: each line shaped or encoded, the
// block's box running across its longest line's advance and from the
// font's descender below its last line to its ascender above its first.
// The content draws the block with its box's lower-left corner at the
// origin; the caller places it with its own matrix, inside "q" and "Q".
class CTextBlock {
public:
    // The least line pitch, in ems: the leading typesetters give text (120%
    // of the size), which keeps the accents above one line's capitals clear
    // of the descenders of the line above, whatever the font's own metrics.
    static constexpr double kMinLinePitch = 1.2;

    // Lays the lines (UTF-8, no line ends inside) in the face. An embedded
    // face records the glyphs drawn in its use. Characters the face cannot
    // show are in missing(), and the block is not to be drawn then.
    // CTextError (badText) when a line is not UTF-8.
    static CTextBlock lay(const std::vector<std::string>& lines, TextFace face);

    // The characters the face has no glyph or code for, each once, in text order.
    const std::u32string& missing() const noexcept { return m_missing; }

    // The box at a font size and line spacing, in points.
    double width(double fontSize) const noexcept { return m_widthEm * fontSize; }
    double height(double fontSize, double lineSpacing = 1.0) const noexcept;
    // The font size at which the block is targetWidth points wide (its
    // longest line), or nothing for a block without width: what a width
    // given as a share of the page makes of the text.
    std::optional<double> sizeForWidth(double targetWidth) const noexcept;

    // The content that draws the block in the look, the font selected by
    // its resource name ("F1"): colour, BT, the lines, ET.
    std::string content(const TextLook& look, std::string_view fontName) const;

private:
    // One line as drawn.
    struct Line {
        std::u32string text;
        std::string codes;                     // standard face: the text's codes
        std::vector<text::ShapedGlyph> glyphs; // embedded face: as shaped, left to right
        double widthEm = 0.0;                  // its advance
        bool actualText = false;               // readers take its text from /ActualText
    };

    void encodeLine(Line& line);
    void shapeLine(Line& line);
    double pitchEm(double lineSpacing) const noexcept;
    // The operators that draw one line at (x, y), in points.
    std::string drawLine(const Line& line, double x, double y, double size) const;
    std::string glyphRuns(const Line& line, double x, double y, double size) const;

    TextFace m_face;
    std::vector<Line> m_lines;
    double m_widthEm = 0.0;
    double m_ascenderEm = 0.0;
    double m_descenderEm = 0.0;  // negative
    std::u32string m_missing;
};

} // namespace tessaro
