#pragma once

// A line of text shaped with a font: HarfBuzz picks and places the glyphs
// (ligatures, Arabic joining, Indic reordering, marks), the system's
// bidirectional algorithm orders the runs of a line that mixes directions
// (Bidi.h), and each glyph keeps the characters
// it stands for, which a /ToUnicode map gives back to readers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::text {

class CFont;

struct ShapedGlyph {
    uint32_t glyph = 0;     // in the font (0 where the font has none for the character)
    int32_t xAdvance = 0;   // font units
    int32_t xOffset = 0;    // from where the advances put it, font units
    int32_t yOffset = 0;
    // The index in the line's code points of the first character of the
    // glyph's cluster: the characters that became this glyph and its
    // neighbours of the same cluster.
    uint32_t cluster = 0;
    // The characters the glyph stands for: the whole cluster on its first
    // glyph as laid out (a ligature's several letters, a conjunct's
    // consonants), nothing on the cluster's other glyphs.
    std::u32string text;
};

struct ShapedLine {
    std::u32string text;             // the line's code points
    std::vector<ShapedGlyph> glyphs; // left to right as laid out, right-to-left runs too
    int64_t advance = 0;             // the line's width in font units
    bool rightToLeft = false;        // the line's own direction, from its first strong character
    // The characters the font has no glyph for, each once, in text order.
    std::u32string missing;
};

// Shapes one line (the caller splits the text at its line ends).
// CTextError (badText) when utf8 is not UTF-8.
ShapedLine shapeLine(const CFont& font, std::string_view utf8);
ShapedLine shapeLine(const CFont& font, std::u32string_view line);

} // namespace tessaro::text
