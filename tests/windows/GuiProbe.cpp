// gui_probe: the test client's windows as another program on the same
// desktop sees them. The GUI tests press keys and click through the X
// server (xdotool); this reads back what is on the screen, exactly as the
// windows hold it, instead of guessing from pixels.
//
//   gui_probe wait    CAPTION ID            a window titled CAPTION with a control ID is up
//   gui_probe gone    CAPTION ID            ... is no longer up
//   gui_probe locate  CAPTION ID            screen centre "x y" of the control
//   gui_probe frame   CAPTION ID            the whole window, "x y width height" on the screen
//   gui_probe text    CAPTION ID OTHER OUT  the text of control OTHER there, written to OUT as UTF-8
//   gui_probe settext CAPTION ID TEXT       sets the control's text
//
// IDs are decimal or 0x hex. A message box carries its owner's caption; it
// is told apart by its OK button (IDOK, 1), which the test client's main
// dialog lacks, and its text is control 0xFFFF, as on Windows.
// Every command waits for its window with a deadline (GUI_PROBE_TIMEOUT_MS,
// default 20000) and exits 1 when it passes.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    std::wstring caption;
    unsigned id = 0;
    HWND window = nullptr;
    std::vector<HWND> controls;
};

std::wstring windowText(HWND window)
{
    // WM_GETTEXT itself: GetWindowTextW does not send it to another
    // process's windows and answers with the text they were created with.
    const auto length = static_cast<size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<size_t>(::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// Dialog templates store ids as 16 bits (DIALOG) or 32 (DIALOGEX): -1 comes
// back as 0xFFFF or 0xFFFFFFFF, so only the low word is compared.
BOOL CALLBACK collectControl(HWND control, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*>(data);
    if ((static_cast<unsigned>(::GetDlgCtrlID(control)) & 0xFFFF) == (search.id & 0xFFFF)) search.controls.push_back(control);
    return TRUE;
}

BOOL CALLBACK findWindow(HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*>(data);
    if (!::IsWindowVisible(window) || windowText(window) != search.caption) return TRUE;
    search.controls.clear();
    ::EnumChildWindows(window, collectControl, data);
    if (search.controls.empty()) return TRUE;
    search.window = window;
    return FALSE;
}

Search find(const std::wstring& caption, unsigned id)
{
    Search search{caption, id, nullptr, {}};
    ::EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    return search;
}

DWORD timeoutMs()
{
    const char* value = std::getenv("GUI_PROBE_TIMEOUT_MS");
    return value ? static_cast<DWORD>(std::strtoul(value, nullptr, 10)) : 20000;
}

// Polls until the window is there (or gone), or the deadline passes.
bool poll(const std::wstring& caption, unsigned id, bool present, Search& found)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs();
    for (;;) {
        found = find(caption, id);
        if ((found.window != nullptr) == present) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(50);
    }
}

// The visible text of a control, or of all controls with that id (static
// labels share -1); icons, whose text is their resource name, are skipped.
std::wstring controlText(const Search& found)
{
    std::wstring text;
    for (HWND control : found.controls) {
        const LONG style = ::GetWindowLongW(control, GWL_STYLE);
        std::wstring className(64, L'\0');
        className.resize(static_cast<size_t>(::GetClassNameW(control, className.data(), 64)));
        if (_wcsicmp(className.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) continue;
        if (!text.empty()) text += L'\n';
        text += windowText(control);
    }
    return text;
}

bool writeUtf8(const wchar_t* path, const std::wstring& text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    FILE* out = _wfopen(path, L"wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

int usage()
{
    std::fputs("usage: gui_probe wait|gone|locate|frame|text|settext CAPTION ID [OTHER OUT|TEXT]\n", stderr);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) return usage();
    const std::wstring command = argv[1];
    const std::wstring caption = argv[2];
    const auto id = static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 0));
    Search found;
    const bool present = command != L"gone";
    if (!poll(caption, id, present, found)) {
        std::fwprintf(stderr, L"gui_probe: no window \"%ls\" with control %u %ls\n", caption.c_str(), id,
                      present ? L"appeared" : L"went away");
        return 1;
    }
    if (command == L"wait" || command == L"gone") return 0;
    if (command == L"locate") {
        RECT r;
        ::GetWindowRect(found.controls.front(), &r);
        std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return 0;
    }
    if (command == L"frame") {
        RECT r;
        ::GetWindowRect(found.window, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (command == L"text" && argc == 6) {
        Search other{caption, static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 0)), found.window, {}};
        ::EnumChildWindows(found.window, collectControl, reinterpret_cast<LPARAM>(&other));
        return writeUtf8(argv[5], controlText(other)) ? 0 : 1;
    }
    if (command == L"settext" && argc == 5)
        return ::SendMessageW(found.controls.front(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4])) ? 0 : 1;
    return usage();
}
