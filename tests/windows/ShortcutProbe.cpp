// shortcut_probe: what a shortcut starts, as the system's shell reads it,
// for the installer's test.
//
//   shortcut_probe LINK OUT   writes the program and the folder it starts
//                             in, a line each, to OUT as UTF-8
//
// Exits 1 when the shortcut cannot be read.

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
    if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

bool read(const wchar_t* link, std::string& out)
{
    ComPtr<IShellLinkW> shortcut;
    ComPtr<IPersistFile> file;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shortcut)))
        || FAILED(shortcut.As(&file)) || FAILED(file->Load(link, STGM_READ))) {
        return false;
    }
    wchar_t target[MAX_PATH] = {};
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(shortcut->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH))
        || FAILED(shortcut->GetWorkingDirectory(folder, MAX_PATH))) {
        return false;
    }
    out = utf8(target) + "\n" + utf8(folder) + "\n";
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) return 2;
    if (FAILED(::CoInitialize(nullptr))) return 1;
    std::string text;
    const bool ok = read(argv[1], text);
    ::CoUninitialize();
    if (!ok) return 1;
    FILE* out = _wfopen(argv[2], L"wb");
    if (!out) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
