// Shaping by script, judged by HarfBuzz's own hb-shape (libharfbuzz-bin) on
// the same font and text, and by the properties each script must show:
// ligatures stand for their letters, Arabic joins and runs right to left,
// Devanagari reorders its vowel signs (mixed lines: BidiTest.cpp, which
// runs under Wine too).
#include "tests/text/TextFonts.h"
#include "text/Font.h"
#include "text/Shaper.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <vector>

using namespace tessaro;
using namespace tessaro::text;
using tessaro::test::quote;

namespace {

struct OracleGlyph {
    uint32_t glyph = 0, cluster = 0;
    int32_t xAdvance = 0, xOffset = 0, yOffset = 0;
    bool operator==(const OracleGlyph&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OracleGlyph& g)
{
    return out << g.glyph << "=" << g.cluster << "@" << g.xOffset << "," << g.yOffset << "+" << g.xAdvance;
}

// hb-shape's glyphs for the text ("[12=0+1233|...]"), with the flags the
// shaper sets: the run is the whole text, default ignorables removed.
std::vector<OracleGlyph> oracle(const std::string& font, const std::string& utf8)
{
    const test::CommandResult run = test::runCommand(
        "LC_ALL=C.UTF-8 hb-shape --no-glyph-names --bot --eot --remove-default-ignorables " + quote(font) + " " +
        quote(utf8) + " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<OracleGlyph> glyphs;
    std::string body = run.output.substr(0, run.output.find(']'));
    if (!body.empty() && body[0] == '[') body.erase(0, 1);
    std::istringstream items(body);
    for (std::string item; std::getline(items, item, '|');) {
        OracleGlyph g;
        char sep = 0;
        std::istringstream in(item);
        in >> g.glyph >> sep >> g.cluster;
        if (in.peek() == '@') in >> sep >> g.xOffset >> sep >> g.yOffset;
        in >> sep >> g.xAdvance;
        glyphs.push_back(g);
    }
    return glyphs;
}

std::vector<OracleGlyph> ours(const ShapedLine& line)
{
    std::vector<OracleGlyph> glyphs;
    for (const ShapedGlyph& g : line.glyphs) glyphs.push_back({g.glyph, g.cluster, g.xAdvance, g.xOffset, g.yOffset});
    return glyphs;
}

std::vector<uint32_t> clusters(const ShapedLine& line)
{
    std::vector<uint32_t> out;
    for (const ShapedGlyph& g : line.glyphs) out.push_back(g.cluster);
    return out;
}

// The characters the glyphs stand for, in layout order, joined.
std::u32string standsFor(const ShapedLine& line)
{
    std::u32string out;
    for (const ShapedGlyph& g : line.glyphs) out += g.text;
    return out;
}

struct ScriptCase {
    const char* what;
    const char* font;
    const char* text;
};

class ScriptShaping : public ::testing::TestWithParam<ScriptCase> {};

} // namespace

// One script and one direction a line: the glyphs, clusters, advances and
// offsets are hb-shape's, and every character is stood for exactly once.
TEST_P(ScriptShaping, MatchesHarfBuzzsOwnTool)
{
    const ScriptCase& c = GetParam();
    TESSARO_NEED_FONT(c.font);
    if (!test::haveTool("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const auto font = CFont::open(c.font);
    const ShapedLine line = shapeLine(*font, c.text);
    EXPECT_EQ(ours(line), oracle(c.font, c.text));
    EXPECT_TRUE(line.missing.empty()) << describeCharacters(line.missing);
    std::u32string covered = standsFor(line);
    std::u32string all = line.text;
    std::sort(covered.begin(), covered.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(covered, all);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptShaping, ::testing::Values(
    ScriptCase{"LatinLigature", test::kDejaVuSans, "office fine flow"},
    ScriptCase{"Accents", test::kDejaVuSans, "Ça déjà vu, Øresund"},
    ScriptCase{"Greek", test::kDejaVuSans, "Εμπιστευτικό"},
    ScriptCase{"Cyrillic", test::kDejaVuSans, "Конфиденциально"},
    ScriptCase{"Arabic", test::kDejaVuSans, "سري للغاية"},
    ScriptCase{"Devanagari", test::kLohitDevanagari, "गोपनीय किताब"},
    ScriptCase{"Chinese", test::kMicroHei, "机密文件"}),
    [](const auto& info) { return std::string(info.param.what); });

// The properties behind the oracle: a ligature is one glyph standing for its
// letters; Arabic letters join (other glyphs than their lone forms) and lie
// right to left; the Devanagari vowel sign ि is drawn before the consonant
// it follows in the text, in one cluster with it.
TEST(Shaping, ScriptsShowTheirRules)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto sans = CFont::open(test::kDejaVuSans);

    const ShapedLine fi = shapeLine(*sans, "fi");
    ASSERT_EQ(fi.glyphs.size(), 1u);
    EXPECT_EQ(fi.glyphs[0].text, U"fi");
    EXPECT_NE(fi.glyphs[0].glyph, sans->glyphFor(U'f'));

    const ShapedLine arabic = shapeLine(*sans, "سلم");  // three letters that join
    ASSERT_EQ(arabic.glyphs.size(), 3u);
    EXPECT_TRUE(arabic.rightToLeft);
    EXPECT_EQ(clusters(arabic), (std::vector<uint32_t>{2, 1, 0}));
    for (const ShapedGlyph& g : arabic.glyphs) EXPECT_NE(g.glyph, sans->glyphFor(arabic.text[g.cluster]));

    TESSARO_NEED_FONT(test::kLohitDevanagari);
    const auto deva = CFont::open(test::kLohitDevanagari);
    const ShapedLine ki = shapeLine(*deva, "कि");  // KA, then the vowel sign I
    ASSERT_EQ(ki.glyphs.size(), 2u);
    EXPECT_EQ(ki.glyphs[0].glyph, deva->glyphFor(U'\u093F'));
    EXPECT_EQ(ki.glyphs[1].glyph, deva->glyphFor(U'\u0915'));
    EXPECT_EQ(ki.glyphs[0].cluster, 0u);
    EXPECT_EQ(ki.glyphs[1].cluster, 0u);
    EXPECT_EQ(ki.glyphs[0].text, U"कि");  // the cluster's characters on its first glyph only
    EXPECT_TRUE(ki.glyphs[1].text.empty());
}

// Characters the font has no glyph for are named, each once, in text
// order; joiners and marks that need no glyph are not.
TEST(Shaping, MissingGlyphsAreReported)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto sans = CFont::open(test::kDejaVuSans);
    const ShapedLine line = shapeLine(*sans, "Page 1 \u2014 \u673A\u5BC6\u673A \u200D\u0915");
    EXPECT_EQ(line.missing, U"\u673A\u5BC6\u0915");
    EXPECT_EQ(sans->missingCharacters(line.text), U"\u673A\u5BC6\u0915");
    EXPECT_EQ(describeCharacters(line.missing), "U+673A \u673A, U+5BC6 \u5BC6, U+0915 \u0915");
    EXPECT_TRUE(shapeLine(*sans, "Page 1 of 2").missing.empty());
}

TEST(Shaping, TextThatIsNotUtf8IsRefused)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto sans = CFont::open(test::kDejaVuSans);
    for (const char* bad : {"\xC3", "a\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        try {
            shapeLine(*sans, bad);
            ADD_FAILURE() << "accepted " << quote(bad);
        } catch (const CTextError& e) {
            EXPECT_EQ(e.kind(), CTextError::Kind::badText);
        }
    }
}
