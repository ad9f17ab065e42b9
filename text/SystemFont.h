#pragma once

// Fonts the system has, for texts given without a font file: the platform's
// default font for the characters of a text, and the free stand-ins of the
// standard 14 fonts where a font must be embedded.

#include "text/Font.h"
#include "text/Standard14.h"

#include <memory>
#include <string>
#include <string_view>

namespace tessaro::text {

struct SystemFont {
    std::unique_ptr<CFont> font;
    // "DejaVu Sans (/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)": what
    // the progress text names.
    std::string description;
};

// The first installed font that shows every character of text (fontconfig's
// order on Linux; Segoe UI, Arial, then fonts of other scripts on Windows).
// CTextError (noFont) naming the characters when none does.
SystemFont defaultFontFor(std::u32string_view text);

// The metric-compatible free font that stands in for a standard font where
// every font must be embedded (PDF/A). The Latin ones give glyphs by
// character (glyphFor); those of Symbol and ZapfDingbats by code: the code
// of the built-in encoding (encodeStandard14) read as the character of the
// same number, as their character maps were made. CTextError (noFont) when the system
// has none (Windows has none for Symbol and ZapfDingbats; Linux needs
// fonts-urw-base35).
SystemFont standard14StandIn(Standard14Font font);

} // namespace tessaro::text
