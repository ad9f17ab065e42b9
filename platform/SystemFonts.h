#pragma once

// The fonts installed on this system, for a text stamp that needs a font
// and was given none: fontconfig on Linux (SystemFontsPosix.cpp, the one
// file that includes it), the Fonts folder on Windows (SystemFontsWin32.cpp).
// What a font can show is told by text/, which reads fonts; Windows cannot
// ask its Fonts folder for coverage, so it names the usual fonts of each
// script and the caller tries them in turn.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::platform {

struct InstalledFont {
    std::string path;   // UTF-8
    unsigned index = 0; // the face in a collection
    std::string name;   // "DejaVu Sans", for the progress text
};

// Installed TrueType and OpenType fonts that may show every one of the
// characters, best first: on Linux those of fontconfig's sorted choice for a
// sans-serif font that have them all (none when no font has them all); on
// Windows the fonts of its Fonts folder that commonly serve Latin, then CJK,
// Arabic, Devanagari and other scripts, where present, for the caller to
// check.
std::vector<InstalledFont> fontsFor(std::u32string_view characters);

// The installed font of a family and style (a TrueType or OpenType face,
// not a Type 1 file): on Linux fontconfig's match whose family is the one
// asked for; on Windows windowsFile in the Fonts folder, if given and there.
std::optional<InstalledFont> findFont(const std::string& family, bool bold, bool italic, const char* windowsFile);

} // namespace tessaro::platform
