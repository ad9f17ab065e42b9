// Any bytes as a font file, as users give them with --font: opened by path,
// a fixed text of several scripts and directions shaped with it, the glyphs
// subset both ways. A font it accepts must give glyphs it has and a subset
// that keeps glyph 0 and every glyph shaped; anything else is a refusal
// with a message. HarfBuzz bounds its own work on hostile tables.
#include "fuzz/FuzzFile.h"
#include "text/Font.h"
#include "text/FontSubset.h"
#include "text/Shaper.h"
#include "text/TextError.h"

#include <vector>

using namespace tessaro::text;

namespace {

// Latin with a ligature, Arabic, Devanagari, CJK and digits in one line.
constexpr char kText[] = "Office \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xE0\xA4\x95\xE0\xA4\xBF "
                         "\xE6\x9C\xBA\xE5\xAF\x86 17";

void check(const CFont& font, bool keepGlyphIds)
{
    const ShapedLine line = shapeLine(font, kText);
    std::vector<uint32_t> glyphs;
    for (const ShapedGlyph& g : line.glyphs) {
        if (g.glyph >= font.glyphCount()) __builtin_trap();
        glyphs.push_back(g.glyph);
    }
    const FontSubset subset = subsetFont(font, glyphs, keepGlyphIds);
    if (subset.bytes.empty() || subset.cidFor(0) != 0) __builtin_trap();
    for (const uint32_t g : glyphs) {
        if (subset.cidFor(g) == FontSubset::kNoCid) __builtin_trap();
        if (keepGlyphIds && subset.outlines == Outlines::trueType && subset.cidFor(g) != g) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("font");
    const std::string& path = file.write(data, size);
    try {
        const auto font = CFont::open(path);
        check(*font, size % 2 == 0);
    } catch (const CTextError& e) {
        if (e.message().empty()) __builtin_trap();
    }
    return 0;
}
