// The standard 14 fonts: widths as Adobe's AFM files give them, the texts
// their encodings can show, and the free fonts that stand in for them.
#include "tests/text/TextFonts.h"
#include "text/Standard14.h"
#include "text/SystemFont.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::text;

// Three steps are tested as a chain: the name gives the font, the decoded text becomes that font's
// one-byte codes, and the widths of those codes are added up.
TEST(Standard14, WidthsOfKnownStringsAreAdobes)
{
    struct Case {
        const char* font;
        const char* text;
        int64_t width;  // summed from Adobe's AFM files of the fonts
    };
    // Widths are in thousandths of the font size and written as one term per character, so a slip
    // shows which letter is off. They are plain sums with no kerning: "ABC-000123" is 611 + 611 +
    // 667 + 333 + 3000 = 5222.
    const Case cases[] = {
        {"Helvetica", "Hello", 722 + 556 + 222 + 222 + 556},
        {"Helvetica-Bold", "DRAFT", 722 + 722 + 722 + 611 + 611},
        {"Times-Roman", "Page 3 of 17", 556 + 444 + 500 + 444 + 250 + 500 + 250 + 500 + 333 + 250 + 500 + 500},
        {"Courier", "CONFIDENTIAL", 12 * 600},
        {"Courier-BoldOblique", "\u00C9t\u00E9", 3 * 600},
        {"Helvetica", "Caf\u00E9 \u20AC5", 722 + 556 + 278 + 556 + 278 + 556 + 556},
        {"Times-Italic", "ABC-000123", 611 + 611 + 667 + 333 + 6 * 500},
        {"Symbol", "\u03B1\u03B2\u03B3", 631 + 549 + 411},
        {"Helvetica", "a\u00A0b", 556 + 278 + 556},  // the no-break space is a space
    };
    for (const Case& c : cases) {
        const std::optional<Standard14Font> font = standard14ByName(c.font);
        // ASSERT rather than EXPECT, because the next line dereferences the optional; the same
        // holds for the codes below.
        ASSERT_TRUE(font) << c.font;
        const std::optional<std::string> codes = encodeStandard14(*font, decodeUtf8(c.text));
        ASSERT_TRUE(codes) << c.font << ": " << c.text;
        EXPECT_EQ(standard14Width(*font, *codes), c.width) << c.font << ": " << c.text;
    }
}

// Encoding is all or nothing: one character outside the font's encoding refuses the whole text, as
// in the Polish word whose ó and d could be shown.
TEST(Standard14, EncodingsShowOnlyTheirCharacters)
{
    struct Case {
        const char* font;
        const char* text;
        std::optional<std::string> codes;
    };
    // The expected strings hold the font's own codes, not UTF-8. In Symbol the capital omega is
    // code 0x57, which is written here as the letter W.
    const Case cases[] = {
        {"Helvetica", "\u20AC \u00FF \u2122 \u0178", std::string("\x80 \xFF \x99 \x9F")},
        {"Helvetica", "\u0141\u00F3d\u017A", std::nullopt},  // Ł and ź are not in WinAnsiEncoding
        {"Helvetica", "\u4E2D", std::nullopt},
        {"Helvetica", "a\tb", std::nullopt},                   // controls show nothing
        {"Symbol", "\u03A9 \u2211\u2192", std::string("W \xE5\xAE")},
        {"Symbol", "A", std::nullopt},                         // Latin letters are not Symbol's
        {"ZapfDingbats", "\u2713\u2605\u2460", std::string("\x33\x48\xAC")},
    };
    for (const Case& c : cases) {
        const Standard14Font font = *standard14ByName(c.font);
        // Comparing the optionals whole covers both outcomes: a refusal equals only nullopt, and a
        // text that is shown must match byte for byte.
        EXPECT_EQ(encodeStandard14(font, decodeUtf8(c.text)), c.codes) << c.font << ": " << c.text;
    }
}

TEST(Standard14, NamesAreThePdfsOwn)
{
    EXPECT_EQ(standard14ByName("Times-BoldItalic"), Standard14Font::timesBoldItalic);
    EXPECT_STREQ(standard14Name(Standard14Font::zapfDingbats), "ZapfDingbats");
    // The lookup is exact: a change of case, another font's name, an unknown style, a bare family
    // name and an empty name all find nothing.
    for (const char* other : {"helvetica", "Arial", "Helvetica-Black", "Times", ""}) {
        EXPECT_FALSE(standard14ByName(other)) << other;
    }
    const Standard14Metrics helvetica = standard14Metrics(Standard14Font::helvetica);
    EXPECT_EQ(helvetica.ascender, 718);
    EXPECT_EQ(helvetica.descender, -207);
    EXPECT_EQ(standard14Metrics(Standard14Font::timesItalic).italicAngle, -15.5);
}

// The stand-ins have the standard fonts' widths, glyph by glyph.
TEST(Standard14, StandInsHaveTheSameWidths)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' stand-ins are Arial, Times New Roman and Courier New, not in a Wine prefix";
#endif
    TESSARO_NEED_FONT(test::kNimbusSans);
    const char* const text = "Page 3 of 17 \u2014 CONFIDENTIAL draft, \u00E9t\u00E9";
    for (const char* name : {"Helvetica", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold", "Courier",
                             "Courier-Oblique"}) {
        const Standard14Font standard = *standard14ByName(name);
        const SystemFont standIn = standard14StandIn(standard);
        SCOPED_TRACE(standIn.description);
        EXPECT_NE(standIn.description.find(".otf"), std::string::npos);
        const std::u32string characters = decodeUtf8(text);
        const std::string codes = *encodeStandard14(standard, characters);
        // The loop reads both strings with one index, so each character must have exactly one
        // code. The é is two bytes in UTF-8 but one character and one code here.
        ASSERT_EQ(codes.size(), characters.size());
        for (size_t i = 0; i < characters.size(); ++i) {
            const uint32_t glyph = standIn.font->glyphFor(characters[i]);
            EXPECT_EQ(standIn.font->metrics().toThousandths(standIn.font->advance(glyph)),
                      standard14CodeWidth(standard, static_cast<unsigned char>(codes[i])))
                << name << " " << describeCharacters(characters.substr(i, 1));
        }
    }
}

// The stand-ins of Symbol and ZapfDingbats give their glyphs by code (the
// code's number read as a character), with the standard fonts' widths.
TEST(Standard14, SymbolStandInsAreReadByCode)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' stand-ins are Arial, Times New Roman and Courier New, not in a Wine prefix";
#endif
    TESSARO_NEED_FONT(test::kNimbusSans);
    struct Case {
        Standard14Font font;
        const char* text;
    };
    for (const Case& c : {Case{Standard14Font::symbol, "\u03A9\u2211\u2192\u03B1 \u221E"},
                          Case{Standard14Font::zapfDingbats, "\u2713\u2605\u2460\u275D"}}) {
        const SystemFont standIn = standard14StandIn(c.font);
        const std::string codes = *encodeStandard14(c.font, decodeUtf8(c.text));
        for (const char code : codes) {
            // Without the cast, a signed char of 0xE5 would widen to 0xFFFFFFE5 and ask for a
            // character that does not exist.
            const auto byte = static_cast<unsigned char>(code);
            // The lookup takes the code, not the Unicode character: for the omega it asks for
            // 0x57, not U+03A9.
            const uint32_t glyph = standIn.font->glyphFor(byte);
            // Glyph 0 means the font has no glyph for the code, so its width would say nothing.
            // The byte is printed as unsigned to show a number instead of a raw character.
            ASSERT_NE(glyph, 0u) << standIn.description << " code " << unsigned{byte};
            EXPECT_EQ(standIn.font->metrics().toThousandths(standIn.font->advance(glyph)),
                      standard14CodeWidth(c.font, byte))
                << standIn.description << " code " << unsigned{byte};
        }
    }
}

