// The system's default font for a text (fontconfig here), for Latin and for
// CJK text, and the refusal when no installed font shows a text.
#include "tests/text/TextFonts.h"
#include "text/SystemFont.h"
#include "text/TextError.h"
#include "text/Unicode.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::text;

TEST(SystemFont, DefaultFontShowsTheText)
{
    TESSARO_NEED_SYSTEM_FONTS();
    struct Case {
        const char* text;
        const char* needs;  // a font known to show it, installed by scripts/install-deps
    };
    const Case cases[] = {
        {"Confidential", test::kDejaVuSans},
        {"\u0395\u03BC\u03C0\u03B9\u03C3\u03C4\u03B5\u03C5\u03C4\u03B9\u03BA\u03CC \u0441\u0435\u043A\u0440\u0435\u0442", test::kDejaVuSans},
        {"\u673A\u5BC6\u6587\u4EF6 1/17", test::kMicroHei},
        {"\u0917\u094B\u092A\u0928\u0940\u092F", test::kLohitDevanagari},
    };
    for (const Case& c : cases) {
        if (!test::absentFont(c.needs).empty()) continue;
        const std::u32string text = decodeUtf8(c.text);
        const SystemFont chosen = defaultFontFor(text);
        ASSERT_TRUE(chosen.font);
        EXPECT_TRUE(chosen.font->missingCharacters(text).empty()) << chosen.description;
        EXPECT_NE(chosen.description.find(chosen.font->path()), std::string::npos) << chosen.description;
    }
}

TEST(SystemFont, NoInstalledFontIsRefusedNamingTheCharacters)
{
    TESSARO_NEED_SYSTEM_FONTS();
    // Plane 16's private use: no font of a Debian system has it.
    try {
        defaultFontFor(U"ok \U0010FFFD");
        ADD_FAILURE() << "a font was found";
    } catch (const CTextError& e) {
        EXPECT_EQ(e.kind(), CTextError::Kind::noFont);
        EXPECT_EQ(e.message(), "No installed font shows U+10FFFD \U0010FFFD");
    }
}
