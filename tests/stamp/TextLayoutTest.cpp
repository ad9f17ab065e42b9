// A text stamp's lines as drawn: each glyph where HarfBuzz places it, each
// line where align puts it in the block, the block's box from the font's
// metrics, and the operators of its look.

#include "stamp/FontUse.h"
#include "stamp/TextColor.h"
#include "stamp/TextLayout.h"
#include "tests/text/TextFonts.h"
#include "text/Font.h"
#include "text/Shaper.h"
#include "text/Standard14.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

// One glyph (a CID, or a standard font's code) where the content draws it, in points.
struct Drawn {
    uint32_t code = 0;
    double x = 0.0;
    double y = 0.0;
};

int hexValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
}

// Reads back what the block's content shows, as a reader positions glyphs:
// each "Tm" starts the pen, each code moves it by its width, each TJ
// number moves it back by thousandths of the size.
class CShownGlyphs {
public:
    CShownGlyphs(std::string content, double size, int bytesPerCode, std::function<double(uint32_t)> widthOf)
        : m_size(size), m_bytes(bytesPerCode), m_widthOf(std::move(widthOf))
    {
        std::istringstream in(content);
        std::string token;
        std::vector<std::string> operands;
        while (readToken(in, token)) {
            if (token == "Tm") {
                m_x = std::stod(operands[4]);
                m_y = std::stod(operands[5]);
            } else if (token == "TJ" || token == "Tj") {
                for (const std::string& item : operands) show(item);
            } else if (!token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '/')) {
                if (token[0] != '/') operators.push_back(token);
                if (token[0] != '/') operands.clear();
                continue;
            } else {
                operands.push_back(token);
                continue;
            }
            operators.push_back(token);
            operands.clear();
        }
    }

    std::vector<Drawn> glyphs;
    std::vector<std::string> operators;

private:
    static bool readToken(std::istream& in, std::string& token)
    {
        token.clear();
        char c = 0;
        while (in.get(c) && (std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']')) {}
        if (!in) return false;
        token += c;
        if (c == '<') {
            while (in.get(c) && c != '>') token += c;
            token += '>';
            if (token == "<<>") token = "<<";
            return true;
        }
        while (in.peek() != EOF && !std::isspace(in.peek()) && in.peek() != '<' && in.peek() != '[' && in.peek() != ']'
               && !(token[0] != '/' && in.peek() == '/')) {
            token += static_cast<char>(in.get());
        }
        return true;
    }
    void show(const std::string& item)
    {
        if (item[0] != '<') {
            m_x -= std::stod(item) * m_size / 1000.0;
            return;
        }
        for (size_t i = 1; i + 2 * m_bytes <= item.size() - 1; i += 2 * m_bytes) {
            uint32_t code = 0;
            for (int k = 0; k < 2 * m_bytes; ++k) code = code * 16 + static_cast<uint32_t>(hexValue(item[i + k]));
            glyphs.push_back({code, m_x, m_y});
            m_x += m_widthOf(code) * m_size / 1000.0;
        }
    }

    double m_size;
    int m_bytes;
    std::function<double(uint32_t)> m_widthOf;
    double m_x = 0.0;
    double m_y = 0.0;
};

CShownGlyphs shownIn(const CTextBlock& block, const TextLook& look, const CFontUse& use)
{
    const std::map<uint32_t, int32_t> widths = use.widthByCid();
    return CShownGlyphs(block.content(look, "F1"), look.fontSize, 2, [widths](uint32_t cid) { return widths.at(cid); });
}

} // namespace

// Every glyph of a shaped line where HarfBuzz puts it: kerning, marks with
// offsets up and down, Arabic joining and its marks, Indic reordering.
TEST(TextLayout, GlyphsAreWhereTheShaperPlacesThem)
{
    struct Case {
        const char* font;
        const char* text;
    };
    const Case cases[] = {
        {test::kDejaVuSans, "AVATAR Wa T.j"},
        {test::kDejaVuSans, "x\u0301 q\u0323 \u00C5"},
        {test::kDejaVuSans, "\u0644\u064E\u0627 \u0645\u0633\u0648\u062F\u0629 12"},
        {test::kLohitDevanagari, "\u0915\u093F \u0930\u094D\u0915 \u0915\u094D\u0937"},
        {test::kMicroHei, "\u673A\u5BC6 Page 7"},
    };
    for (const Case& c : cases) {
        if (!test::absentFont(c.font).empty()) continue;
        SCOPED_TRACE(c.text);
        const auto font = text::CFont::open(c.font);
        CFontUse use(*font);
        TextLook look;
        look.fontSize = 24;
        const CTextBlock block = CTextBlock::lay({c.text}, TextFace::of(use));
        ASSERT_TRUE(block.missing().empty());
        const CShownGlyphs shown = shownIn(block, look, use);
        const text::ShapedLine line = text::shapeLine(*font, std::string_view(c.text));
        const text::FontMetrics& m = font->metrics();
        const double baseline = block.height(24) - m.toThousandths(m.ascender) * 24 / 1000;
        std::vector<Drawn> expected;
        int64_t pen = 0;
        for (const text::ShapedGlyph& g : line.glyphs) {
            if (g.glyph != 0) {
                expected.push_back({g.glyph, m.toThousandths(pen + g.xOffset) * 24 / 1000,
                                    baseline + m.toThousandths(g.yOffset) * 24 / 1000});
            }
            pen += g.xAdvance;
        }
        ASSERT_EQ(shown.glyphs.size(), expected.size());
        ASSERT_GT(expected.size(), 4u);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(shown.glyphs[i].code, use.cidOf(expected[i].code)) << i;
            EXPECT_NEAR(shown.glyphs[i].x, expected[i].x, 0.001) << "glyph " << i;
            EXPECT_NEAR(shown.glyphs[i].y, expected[i].y, 0.001) << "glyph " << i;
        }
        EXPECT_NEAR(block.width(24), m.toThousandths(line.advance) * 24 / 1000, 1e-9);
    }
}

// Lines of a standard font: its codes at each line's start, aligned in the
// block; the box from the font's ascender above the first line to its
// descender below the last, lines a pitch of 1.2 ems apart.
TEST(TextLayout, LinesAreAlignedInTheBlockOfTheFontsMetrics)
{
    const text::Standard14Font helvetica = text::Standard14Font::helvetica;
    const text::Standard14Metrics m = text::standard14Metrics(helvetica);
    const CTextBlock block = CTextBlock::lay({"CONFIDENTIAL", "Page 3", ""}, TextFace::of(helvetica));
    ASSERT_TRUE(block.missing().empty());
    const double size = 30;
    const double wide = text::standard14Width(helvetica, "CONFIDENTIAL") * size / 1000;
    const double narrow = text::standard14Width(helvetica, "Page 3") * size / 1000;
    EXPECT_NEAR(block.width(size), wide, 1e-9);
    EXPECT_NEAR(block.height(size), (2 * 1.2 + (m.ascender - m.descender) / 1000.0) * size, 1e-9);
    EXPECT_NEAR(block.height(size, 2.0), (4 * 1.2 + (m.ascender - m.descender) / 1000.0) * size, 1e-9);
    EXPECT_NEAR(*block.sizeForWidth(wide), size, 1e-9);
    for (const auto& [align, shift] : {std::pair{"left", 0.0}, {"center", 0.5}, {"right", 1.0}}) {
        TextLook look;
        look.fontSize = size;
        look.align = align;
        const CShownGlyphs shown(block.content(look, "F1"), size, 1,
                                 [&](uint32_t code) { return text::standard14CodeWidth(helvetica, static_cast<unsigned char>(code)); });
        ASSERT_EQ(shown.glyphs.size(), 12u + 6u) << align;  // the empty line shows nothing
        const double top = block.height(size) - m.ascender * size / 1000;
        EXPECT_NEAR(shown.glyphs[0].x, 0.0, 1e-9) << align;
        EXPECT_NEAR(shown.glyphs[0].y, top, 1e-4) << align;
        EXPECT_EQ(shown.glyphs[0].code, uint32_t{'C'});
        EXPECT_NEAR(shown.glyphs[12].x, shift * (wide - narrow), 1e-4) << align;
        EXPECT_NEAR(shown.glyphs[12].y, top - 1.2 * size, 1e-4) << align;
        // The last line's descender is the box's bottom: the third line's baseline is m.descender above 0.
        EXPECT_NEAR(top - 2 * 1.2 * size, -m.descender * size / 1000.0, 1e-4);
    }
}

// WinAnsi text is one byte a character; what the encoding lacks is missing,
// as is what the font file lacks.
TEST(TextLayout, CharactersTheFaceCannotShowAreMissing)
{
    const CTextBlock euro = CTextBlock::lay({"\u20AC 5 \u00E9t\u00E9"}, TextFace::of(text::Standard14Font::helvetica));
    EXPECT_TRUE(euro.missing().empty());
    TextLook look;
    EXPECT_NE(euro.content(look, "F1").find("<80203520E974E9>Tj"), std::string::npos) << euro.content(look, "F1");
    const CTextBlock greek = CTextBlock::lay({"\u03A9 and \u0416", "\u03A9"}, TextFace::of(text::Standard14Font::timesRoman));
    EXPECT_EQ(greek.missing(), U"\u03A9\u0416");
    TESSARO_NEED_FONT(test::kLohitDevanagari);
    const auto font = text::CFont::open(test::kLohitDevanagari);
    CFontUse use(*font);
    EXPECT_EQ(CTextBlock::lay({"\u0915 \u4E2D"}, TextFace::of(use)).missing(), U"\u4E2D");
}

// A glyph that stands for two texts (Å precomposed and as A with a ring):
// the map gives it the first; the line that shows the other carries its
// own text as /ActualText, so readers extract each line as written.
TEST(TextLayout, AGlyphOfTwoTextsGetsActualText)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto font = text::CFont::open(test::kDejaVuSans);
    CFontUse use(*font);
    const CTextBlock first = CTextBlock::lay({"\u00C5ngstr\u00F6m"}, TextFace::of(use));
    const CTextBlock second = CTextBlock::lay({"A\u030Angstr\u00F6m", "\u00C5"}, TextFace::of(use));
    TextLook look;
    EXPECT_EQ(first.content(look, "F1").find("ActualText"), std::string::npos);
    const std::string content = second.content(look, "F1");
    // A, the combining ring, n g s t r, o with diaeresis, m.
    const std::string actual = "/Span<</ActualText<FEFF0041030A006E006700730074007200F6006D>>>BDC\n";
    EXPECT_NE(content.find(actual), std::string::npos) << content;
    EXPECT_EQ(content.find("ActualText"), content.rfind("ActualText"));  // the second line's Å is the map's own
    EXPECT_NE(content.find("EMC\n"), std::string::npos);
    const uint32_t ring = font->glyphFor(U'\u00C5');
    EXPECT_EQ(use.unicodeByCid().at(use.cidOf(ring)), U"\u00C5");
}

// The look's operators: the fill colour, or for outlined text the stroking
// colour, the outline's width, round joins and render mode 1.
TEST(TextLayout, ColourAndOutline)
{
    const CTextBlock block = CTextBlock::lay({"DRAFT"}, TextFace::of(text::Standard14Font::helveticaBold));
    TextLook look;
    look.fontSize = 48;
    std::string error;
    look.color = *readColor("#FF8000", error);
    const std::string filled = block.content(look, "F7");
    EXPECT_EQ(filled.rfind("1 0.502 0 rg\nBT\n/F7 48 Tf\n", 0), 0u) << filled;
    EXPECT_EQ(filled.find(" Tr\n"), std::string::npos);
    look.outline = 1.5;
    const std::string outlined = block.content(look, "F7");
    EXPECT_EQ(outlined.rfind("1 0.502 0 rg\n1 0.502 0 RG\n1.5 w\n1 j\nBT\n/F7 48 Tf\n1 Tr\n", 0), 0u) << outlined;
    EXPECT_EQ(outlined.substr(outlined.size() - 3), "ET\n");
}

TEST(TextLayout, LooksOutsideTheirLimitsAreNamed)
{
    EXPECT_EQ(TextLook{}.check(), "");
    struct Case {
        double fontSize;
        double outline;
        double lineSpacing;
        const char* align;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 1, "left", "the font size must be above 0 and at most 14400 points, not 0"},
        {14401, 0, 1, "left", "the font size must be above 0 and at most 14400 points, not 14401"},
        {std::nan(""), 0, 1, "left", "the font size must be above 0"},
        {12, -1, 1, "left", "the outline must be from 0 to 1000 points, not -1"},
        {12, 1001, 1, "left", "the outline must be from 0 to 1000 points"},
        {12, 0, 0, "left", "the line spacing must be above 0 and at most 100, not 0"},
        {12, 0, 1, "middle", "the alignment must be left, center or right, not 'middle'"},
    };
    for (const Case& c : cases) {
        TextLook look;
        look.fontSize = c.fontSize;
        look.outline = c.outline;
        look.lineSpacing = c.lineSpacing;
        look.align = c.align;
        EXPECT_EQ(look.check().rfind(c.why, 0), 0u) << look.check();
    }
}

TEST(TextColor, NamesAndHexadecimal)
{
    struct Case {
        const char* text;
        const char* fill;
    };
    const Case cases[] = {
        {"#000000", "0 0 0 rg"}, {"#ffffff", "1 1 1 rg"}, {"#FF0000", "1 0 0 rg"}, {"#336699", "0.2 0.4 0.6 rg"},
        {"black", "0 0 0 rg"},   {"Red", "1 0 0 rg"},     {"GREEN", "0 0.502 0 rg"}, {"gray", "0.502 0.502 0.502 rg"},
        {"grey", "0.502 0.502 0.502 rg"}, {"orange", "1 0.6471 0 rg"}, {"cyan", "0 1 1 rg"}, {"magenta", "1 0 1 rg"},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<RgbColor> color = readColor(c.text, error);
        ASSERT_TRUE(color) << c.text << ": " << error;
        EXPECT_EQ(color->fillOperator(), c.fill) << c.text;
    }
    for (const char* bad : {"", "#12345", "#1234567", "#GG0000", "redd", "rgb(1,0,0)", "#FFF"}) {
        std::string error;
        EXPECT_FALSE(readColor(bad, error)) << bad;
        EXPECT_EQ(error.rfind("bad colour '", 0), 0u) << bad;
    }
}
