#pragma once

// A font read from a file the caller names: TrueType, OpenType with
// TrueType or CFF outlines, or one face of a collection ("FILE:INDEX").
// What a PDF font descriptor and the layout of a stamp need of it, in the
// font's own units unless said otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro::platform {
class CReadFile;
}

namespace tessaro::text {

class CHbFace;

// How the glyphs are drawn, which decides the PDF font program: TrueType
// outlines go into FontFile2 (a CIDFontType2), CFF outlines into FontFile3
// (a CIDFontType0, /Subtype /CIDFontType0C).
enum class Outlines { trueType, cff };

struct FontBox {
    int32_t xMin = 0;
    int32_t yMin = 0;
    int32_t xMax = 0;
    int32_t yMax = 0;
};

struct FontMetrics {
    uint32_t unitsPerEm = 1000;
    int32_t ascender = 0;   // above the baseline, as the font's OS/2 or hhea table says
    int32_t descender = 0;  // below the baseline: negative
    int32_t capHeight = 0;
    int32_t xHeight = 0;
    FontBox bbox;           // of all glyphs, from the 'head' table
    double italicAngle = 0; // degrees, negative when the glyphs lean right
    int weight = 400;       // the OS/2 weight class: 400 regular, 700 bold
    // The dominant vertical stem's width in thousandths of an em, as the
    // descriptor's /StemV takes it. Fonts do not state it: it is estimated
    // from the weight, as PDF producers commonly do.
    int32_t stemV = 0;
    bool fixedPitch = false;  // every glyph has one advance ('post' table)
    bool serif = false;       // the design has serifs (OS/2 PANOSE or family class)
    bool symbolic = false;    // a symbol font (a Microsoft symbol character map, or no basic Latin letters)
    bool italic = false;      // the OS/2 selection flags or the angle say so
    Outlines outlines = Outlines::trueType;
    // The PostScript name, reduced to the characters a PDF name may hold
    // unescaped; never empty (a font without one gets its family's or "Font").
    std::string postScriptName;
    std::string familyName;

    // The descriptor's /Flags from the above: FixedPitch, Serif, Symbolic
    // or Nonsymbolic, Italic.
    uint32_t descriptorFlags() const noexcept;
    // A length in font units as thousandths of an em (PDF glyph space).
    double toThousandths(int64_t fontUnits) const noexcept
    {
        return static_cast<double>(fontUnits) * 1000.0 / static_cast<double>(unitsPerEm);
    }
};

class CFont {
public:
    // A font file bigger than this is no font a stamp can use: the largest
    // real ones, CJK collections, are some tens of megabytes.
    static constexpr int64_t kMaxFontBytes = int64_t{256} << 20;

    // Opens "PATH" or "PATH:INDEX" (a face of a collection, counted from 0;
    // a path that names a file as a whole is taken whole, so a file name with
    // a colon still opens). CTextError naming the file: unreadableFont when
    // it cannot be read, damagedFont when it is no usable font or the index
    // is past the collection's end, unsupportedFont for fonts PDF cannot
    // embed (bitmap glyphs only, CFF2 outlines).
    static std::unique_ptr<CFont> open(const std::string& spec);
    // The same from bytes in memory; name stands for the file in messages.
    static std::unique_ptr<CFont> fromBytes(std::string bytes, unsigned index, const std::string& name);

    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    ~CFont();

    // The file as the caller named it (without the index), and the face's index.
    const std::string& path() const noexcept { return m_path; }
    unsigned faceIndex() const noexcept { return m_index; }
    const FontMetrics& metrics() const noexcept { return m_metrics; }
    unsigned glyphCount() const noexcept;
    // The glyph the character map gives a character; 0 (.notdef) when none.
    uint32_t glyphFor(char32_t c) const noexcept;
    // Whether the font can show the character: it has a glyph for it, or
    // the character needs none (a joiner, a control).
    bool covers(char32_t c) const noexcept;
    // The characters of text the font cannot show, each once, in text order.
    std::u32string missingCharacters(std::u32string_view text) const;
    // A glyph's advance width in font units.
    int32_t advance(uint32_t glyph) const noexcept;

    // HarfBuzz's view of the face, for the shaper and the subsetter.
    const CHbFace& face() const noexcept { return *m_face; }

private:
    struct Token {};

public:
    CFont(Token, std::string path, unsigned index);

private:
    void load(std::string_view bytes);
    void readMetrics();

    std::string m_path;
    unsigned m_index;
    std::unique_ptr<platform::CReadFile> m_file;  // the mapped file the bytes lie in, if mapped
    std::string m_bytes;                          // the bytes when they were read rather than mapped
    std::unique_ptr<CHbFace> m_face;              // over the bytes: declared after them, destroyed first
    FontMetrics m_metrics;
};

} // namespace tessaro::text
