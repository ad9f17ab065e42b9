#pragma once

// The fonts the text tests shape, from Debian's packages (scripts/install-deps
// installs them). A test whose font is absent skips, saying which.

#include "platform/SystemFonts.h"
#include "tests/support/TestSupport.h"
#include "text/Font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tessaro::test {

inline const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
inline const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const char* const kDejaVuOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
inline const char* const kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
inline const char* const kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";  // two faces
inline const char* const kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";  // CFF

// Why a font cannot be had, or empty when it is installed.
inline std::string absentFont(const std::string& path)
{
    return fileExists(path) ? std::string() : "the font " + path + " is not installed (scripts/install-deps installs it)";
}

} // namespace tessaro::test

// Skips the test when the font file is absent.
#define TESSARO_NEED_FONT(path)                                              \
    do {                                                                     \
        const std::string why_ = ::tessaro::test::absentFont(path);          \
        if (!why_.empty()) GTEST_SKIP() << why_;                             \
    } while (false)

// The system's own fonts: fontconfig's on Linux, the Fonts folder on
// Windows (under Wine, tests/windows/run puts test fonts there under the
// names of Windows' own).
#define TESSARO_NEED_SYSTEM_FONTS()                                                          \
    do {                                                                                     \
        if (::tessaro::platform::fontsFor(U"A").empty()) GTEST_SKIP() << "no installed fonts"; \
    } while (false)
