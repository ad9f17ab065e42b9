// The Fonts folder of Windows. The system tells no coverage without GDI or
// DirectWrite, which a command and an in-process server should not start:
// the usual fonts of each script are named here, and text/ checks each.
#include "platform/SystemFonts.h"

#include "platform/FileSystem.h"

#include <windows.h>

namespace tessaro::platform {

namespace {

struct KnownFont {
    const char* file;
    const char* name;
};

// Latin, Greek, Cyrillic, Arabic and Hebrew first (the interface fonts),
// then the fonts of Chinese, Japanese and Korean, of Indic scripts, and the
// larger fallbacks.
constexpr KnownFont kKnownFonts[] = {
    {"segoeui.ttf", "Segoe UI"},
    {"arial.ttf", "Arial"},
    {"tahoma.ttf", "Tahoma"},
    {"msyh.ttc", "Microsoft YaHei"},
    {"msjh.ttc", "Microsoft JhengHei"},
    {"YuGothM.ttc", "Yu Gothic"},
    {"meiryo.ttc", "Meiryo"},
    {"msgothic.ttc", "MS Gothic"},
    {"malgun.ttf", "Malgun Gothic"},
    {"simsun.ttc", "SimSun"},
    {"Nirmala.ttf", "Nirmala UI"},
    {"mangal.ttf", "Mangal"},
    {"LeelawUI.ttf", "Leelawadee UI"},
    {"ebrima.ttf", "Ebrima"},
    {"seguisym.ttf", "Segoe UI Symbol"},
    {"ARIALUNI.TTF", "Arial Unicode MS"},
};

std::string fontsFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    // The shared Windows folder, not a Terminal Services user's own.
    const UINT n = ::GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n > MAX_PATH) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string text(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(n), text.data(), size, nullptr, nullptr);
    return text + "\\Fonts\\";
}

} // namespace

std::vector<InstalledFont> fontsFor(std::u32string_view)
{
    std::vector<InstalledFont> fonts;
    const std::string folder = fontsFolder();
    if (folder.empty()) return fonts;
    for (const KnownFont& known : kKnownFonts) {
        const std::string path = folder + known.file;
        if (isRegularFile(path)) fonts.push_back({path, 0, known.name});
    }
    return fonts;
}

std::optional<InstalledFont> findFont(const std::string&, bool, bool, const char* windowsFile)
{
    const std::string folder = fontsFolder();
    if (!windowsFile || folder.empty()) return std::nullopt;
    const std::string path = folder + windowsFile;
    if (!isRegularFile(path)) return std::nullopt;
    return InstalledFont{path, 0, windowsFile};
}

} // namespace tessaro::platform
