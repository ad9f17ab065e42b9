// Subsets by HarfBuzz's subsetter: small, readable again by HarfBuzz with
// the same characters on the glyphs the content names, in the form a PDF
// embeds (a TrueType font, or a bare CFF program).
#include "tests/text/TextFonts.h"
#include "text/CffCharset.h"
#include "text/Font.h"
#include "text/FontSubset.h"
#include "text/Shaper.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessaro;
using namespace tessaro::text;

namespace {

std::vector<uint32_t> glyphsOf(const CFont& font, const std::string& text)
{
    std::vector<uint32_t> glyphs;
    for (const ShapedGlyph& g : shapeLine(font, text).glyphs) glyphs.push_back(g.glyph);
    return glyphs;
}

} // namespace

// The subset of a short text from a CJK font of 5 MB is under 1% of it
// (numbered anew; keeping every glyph's number costs the index of all).
TEST(FontSubset, CjkTextIsUnderOnePercentOfTheFont)
{
    TESSARO_NEED_FONT(test::kMicroHei);
    const auto font = CFont::open(test::kMicroHei);
    const int64_t fileSize = static_cast<int64_t>(test::readFile(test::kMicroHei).size());
    const FontSubset subset = subsetFont(*font, glyphsOf(*font, "机密文件 第 0123456789 页，共 17 页"));
    EXPECT_EQ(subset.outlines, Outlines::trueType);
    EXPECT_LT(static_cast<int64_t>(subset.bytes.size()) * 100, fileSize) << subset.bytes.size() << " of " << fileSize;
}

// Re-loaded by HarfBuzz, the subset maps each character of the text to the
// glyph whose CID the content shows; glyphs not asked for are gone.
TEST(FontSubset, SubsetMapsTheTextsCharactersToTheirCids)
{
    struct Case {
        const char* font;
        const char* text;
    };
    const Case cases[] = {
        {test::kDejaVuSans, "Confidential \u00C9t\u00E9 \u0394 \u0416"},
        {test::kMicroHei, "\u673A\u5BC6 Page"},
        {test::kLohitDevanagari, "\u0917\u094B\u092A\u0928\u0940\u092F"},
    };
    for (const Case& c : cases) {
        if (!test::absentFont(c.font).empty()) continue;
        const auto font = CFont::open(c.font);
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(std::string(c.font) + (keep ? " keeping glyph ids" : " numbered anew"));
            std::vector<uint32_t> glyphs;
            const std::u32string text = decodeUtf8(c.text);
            for (const char32_t ch : text) glyphs.push_back(font->glyphFor(ch));
            const FontSubset subset = subsetFont(*font, glyphs, keep);
            const auto again = CFont::fromBytes(subset.bytes, 0, "subset");
            for (const char32_t ch : text) {
                const uint32_t cid = subset.cidFor(font->glyphFor(ch));
                ASSERT_NE(cid, FontSubset::kNoCid);
                EXPECT_EQ(again->glyphFor(ch), cid) << describeCharacters(std::u32string(1, ch));
                EXPECT_EQ(again->advance(cid), font->advance(font->glyphFor(ch)));
                if (keep) {
                    EXPECT_EQ(cid, font->glyphFor(ch));
                }
            }
            EXPECT_EQ(subset.cidFor(0), 0u);
            EXPECT_EQ(again->glyphFor(U'\u4E00'), 0u);  // not in the text
            if (!keep) {
                // The text's glyphs and the parts of composite ones: a few dozen of thousands.
                EXPECT_LT(again->glyphCount() * 50, font->glyphCount());
            }
        }
    }
}

// A CFF font gives its bare CFF program, read back here as a name-keyed
// program whose glyph numbers are the CIDs.
TEST(FontSubset, CffFontsGiveABareCffProgram)
{
    TESSARO_NEED_FONT(test::kNimbusSans);
    const auto font = CFont::open(test::kNimbusSans);
    const std::vector<uint32_t> glyphs = glyphsOf(*font, "Page 17");
    const FontSubset subset = subsetFont(*font, glyphs);
    EXPECT_EQ(subset.outlines, Outlines::cff);
    ASSERT_GT(subset.bytes.size(), 4u);
    EXPECT_EQ(subset.bytes[0], 1);  // CFF major version 1, not an OpenType wrapper
    const CffCharset charset = readCffCharset(subset.bytes, 8);
    EXPECT_TRUE(charset.readable);
    EXPECT_FALSE(charset.cidKeyed);
    std::set<uint32_t> cids;
    for (const uint32_t g : glyphs) cids.insert(subset.cidFor(g));
    EXPECT_EQ(cids.size(), 7u);  // P a g e space 1 7
    EXPECT_EQ(cids.count(FontSubset::kNoCid), 0u);
    EXPECT_LT(subset.bytes.size(), 4000u);
}

// The charset reader on damaged programs: every cut of a real one is either
// read or refused, never read past its end (the sanitizers watch).
TEST(FontSubset, CffCharsetReaderRefusesDamagedPrograms)
{
    TESSARO_NEED_FONT(test::kNimbusSans);
    const auto font = CFont::open(test::kNimbusSans);
    const FontSubset subset = subsetFont(*font, glyphsOf(*font, "Text"));
    for (size_t cut = 0; cut < subset.bytes.size(); cut += 7) {
        const std::string part = subset.bytes.substr(0, cut);
        (void)readCffCharset(part, 5);
    }
    EXPECT_FALSE(readCffCharset("", 5).readable);
    EXPECT_FALSE(readCffCharset(std::string("\1\0\4\4\0\1\1\377", 8), 5).readable);
}
