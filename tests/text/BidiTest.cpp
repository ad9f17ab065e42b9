// The order of lines that mix directions, as the Unicode bidirectional
// algorithm (UAX #9) gives it: the same runs from FriBidi on Linux and from
// the system's Uniscribe on Windows (this file runs under Wine too), and
// the glyphs of a shaped line in that order.
#include "tests/text/TextFonts.h"
#include "text/Bidi.h"
#include "text/Font.h"
#include "text/Shaper.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaro;
using namespace tessaro::text;

namespace {

// The runs left to right as laid out, each "L" (left to right) or "R",
// then its first code point and its length: "L0+7 R7+6".
std::string describe(const LineOrder& order)
{
    std::string out;
    for (const DirectionRun& run : order.runs) {
        if (!out.empty()) out += ' ';
        out += (run.rightToLeft ? "R" : "L") + std::to_string(run.start) + "+" + std::to_string(run.length);
    }
    return out;
}

std::vector<uint32_t> clusters(const ShapedLine& line)
{
    std::vector<uint32_t> out;
    for (const ShapedGlyph& g : line.glyphs) out.push_back(g.cluster);
    return out;
}

} // namespace

// Each case's order worked out by the rules of UAX #9 named beside it.
TEST(Bidi, LinesAreOrderedByTheBidiAlgorithm)
{
    struct Case {
        const char* what;
        const char* text;
        bool rightToLeft;
        const char* runs;
    };
    const Case cases[] = {
        {"one direction, numbers inside, is one run", "Page 1 of 2", false, "L0+11"},
        // The Arabic word and the number after it form one right-to-left
        // stretch (N1), inside which the number reads left to right.
        {"Arabic and a number in a Latin line", "Total: مرحبا 42", false, "L0+7 L13+2 R7+6"},
        {"a right-to-left line from its first letter (P2)", "مرحبا abc", true, "L6+3 R0+6"},
        {"brackets keep the line's direction (N0)", "a (שלום) b", false, "L0+3 R3+4 L7+3"},
        {"brackets of Latin in a Hebrew line go with the line (N0)", "אב (cd) גד", true, "R6+4 L4+2 R0+4"},
        // Digits after a Latin word take its direction (W7), even when an
        // Arabic word follows at once.
        {"digits between Latin and Arabic", "abc 12مرح", false, "L0+6 R6+3"},
        {"a number in a Hebrew line", "שלום 123 עולם", true, "R8+5 L5+3 R0+5"},
        {"Arabic digits alone: no strong character, left to right", "١٢٣", false, "L0+3"},
        {"no strong character at all", "123 - 456", false, "L0+9"},
        // The Hebrew inside RLI ... PDI does not decide the line's direction.
        {"an isolate is skipped for the first strong character", "\u2067שלום\u2069 abc", false,
         "L0+1 R1+4 L5+5"},
        {"a mark before the first letter goes with the line (W1)", "\u0301שלום", true, "R0+5"},
        // A tab and the whitespace before it fall back to the line's level (L1).
        {"a tab between Hebrew letters", "a אב \tג", false, "L0+2 R2+2 L4+2 R6+1"},
        // Characters past U+FFFF are one code point each, two UTF-16 units.
        {"letters past U+FFFF in a Hebrew line", "שלום 𝐀𝐁 abc", true, "L5+6 R0+5"},
        {"a letter past U+FFFF is the first strong character", "𝐀 مرحبا b", false, "L0+2 R2+5 L7+2"},
    };
    for (const Case& c : cases) {
        const LineOrder order = orderLine(decodeUtf8(c.text));
        EXPECT_EQ(order.rightToLeft, c.rightToLeft) << c.what;
        EXPECT_EQ(describe(order), c.runs) << c.what;
    }
    EXPECT_EQ(describe(orderLine(U"")), "");
    EXPECT_FALSE(orderLine(U"").rightToLeft);
}

// Code points that are no character (a lone surrogate, one past U+10FFFF),
// which the shaper's code-point entry lets through, are a replacement
// character to both libraries: a neutral, here between two Hebrew letters.
TEST(Bidi, NonCharactersCountAsReplacementCharacters)
{
    const std::u32string line = {U'א', char32_t{0xD800}, char32_t{0x110000}, U'ב'};
    const LineOrder order = orderLine(line);
    EXPECT_TRUE(order.rightToLeft);
    EXPECT_EQ(describe(order), "R0+4");
}

// Lines that mix directions: the runs are laid out as the bidirectional
// algorithm orders them. Indices name the characters of the text.
TEST(Shaping, MixedDirectionsFollowTheBidiAlgorithm)
{
    TESSARO_NEED_FONT(test::kDejaVuSans);
    const auto sans = CFont::open(test::kDejaVuSans);
    struct Case {
        const char* text;
        bool rightToLeft;
        std::vector<uint32_t> clusters;
    };
    const Case cases[] = {
        // A left-to-right line: the Arabic word and the number after it form
        // one right-to-left stretch, inside which the number reads left to right.
        {"Total: مرحبا 42", false, {0, 1, 2, 3, 4, 5, 6, 13, 14, 12, 11, 10, 9, 8, 7}},
        // A right-to-left line (its first strong letter is Arabic): the Latin
        // word sits at its left end.
        {"مرحبا abc", true, {6, 7, 8, 5, 4, 3, 2, 1, 0}},
        // Hebrew in brackets in a Latin line: the brackets keep the line's direction.
        {"a (שלום) b", false, {0, 1, 2, 6, 5, 4, 3, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        const ShapedLine line = shapeLine(*sans, c.text);
        EXPECT_EQ(line.rightToLeft, c.rightToLeft) << c.text;
        EXPECT_EQ(clusters(line), c.clusters) << c.text;
    }
}
