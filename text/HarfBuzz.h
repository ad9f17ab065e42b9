#pragma once

// HarfBuzz behind our own types: the one unit that includes its headers
// (HarfBuzz.cpp). CFont, the shaper and the subsetter reach it only through
// this class, so that hb.h and hb-subset.h stay in one file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::text {

// An OpenType tag ('glyf', 'CFF ', a script's 'Arab') as a number.
constexpr uint32_t makeTag(char a, char b, char c, char d) noexcept
{
    return (uint32_t{static_cast<unsigned char>(a)} << 24) | (uint32_t{static_cast<unsigned char>(b)} << 16) |
           (uint32_t{static_cast<unsigned char>(c)} << 8) | uint32_t{static_cast<unsigned char>(d)};
}

// The ISO 15924 tags of characters that belong to no script of their own.
constexpr uint32_t kScriptCommon = makeTag('Z', 'y', 'y', 'y');     // digits, punctuation, spaces
constexpr uint32_t kScriptInherited = makeTag('Z', 'i', 'n', 'h');  // combining marks
constexpr uint32_t kScriptUnknown = makeTag('Z', 'z', 'z', 'z');

// The script of a character as HarfBuzz's Unicode data has it.
uint32_t scriptOf(char32_t c) noexcept;

// One glyph as HarfBuzz placed it, in font units; cluster is the index, in
// the text given, of the first character of the glyph's cluster.
struct HbGlyph {
    uint32_t glyph = 0;
    uint32_t cluster = 0;
    int32_t xAdvance = 0;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
};

// The vertical measures HarfBuzz finds in a face (OS/2, hhea), or makes up
// where a font lacks them, in font units.
struct HbVerticalMetrics {
    int32_t ascender = 0;
    int32_t descender = 0;  // below the baseline: negative
    int32_t capHeight = 0;
    int32_t xHeight = 0;
};

// What a subset gives: the font's bytes, and for every glyph of the source
// its number in the subset (kNoGlyph where it was left out).
struct HbSubset {
    static constexpr uint32_t kNoGlyph = 0xFFFFFFFFu;
    std::string bytes;
    std::vector<uint32_t> newGlyphOf;
};

// One face of a font file, with HarfBuzz's font object over it at a scale
// of one unit per font unit. The bytes are borrowed and must outlive it.
class CHbFace {
public:
    // The faces a file holds (1 for a plain font, the count of a collection),
    // 0 when HarfBuzz sees no font there.
    static unsigned faceCount(std::string_view bytes);
    // Null when the face has no glyphs or no valid units per em: not a font.
    static std::unique_ptr<CHbFace> load(std::string_view bytes, unsigned index);

    CHbFace(const CHbFace&) = delete;
    CHbFace& operator=(const CHbFace&) = delete;
    ~CHbFace();

    unsigned glyphCount() const noexcept;
    unsigned unitsPerEm() const noexcept;
    // The bytes of a table of the face; empty when it has none. Valid while
    // this face lives.
    std::string_view table(uint32_t tag) const;
    // The glyph the character map gives a character, or false.
    bool nominalGlyph(char32_t c, uint32_t& glyph) const noexcept;
    int32_t advance(uint32_t glyph) const noexcept;
    HbVerticalMetrics verticalMetrics() const noexcept;
    // The italic angle in degrees (negative leans right) and the weight
    // class (400 regular, 700 bold), as the font states or HarfBuzz infers.
    double italicAngle() const noexcept;
    int weight() const noexcept;
    // An English name record (1 family, 6 PostScript name), or empty.
    std::string name(unsigned nameId) const;

    // Shapes text[start, start + length) as one run of one script and
    // direction, with the whole text as its context (Arabic letters join
    // across the run's ends); right-to-left runs come out right to left.
    // Default-ignorable characters give no glyph.
    std::vector<HbGlyph> shape(std::u32string_view text, size_t start, size_t length, bool rightToLeft,
                               uint32_t script) const;

    // A font with only the given glyphs (and glyph 0), without the layout
    // tables the text no longer needs once it is shaped; keepGlyphIds keeps
    // every glyph at its number. Empty bytes when HarfBuzz fails.
    HbSubset subset(const std::vector<uint32_t>& glyphs, bool keepGlyphIds) const;

    struct Handles;

private:
    struct Token {};

public:
    CHbFace(Token, std::unique_ptr<Handles> handles) noexcept;

private:
    std::unique_ptr<Handles> m_handles;
};

} // namespace tessaro::text
