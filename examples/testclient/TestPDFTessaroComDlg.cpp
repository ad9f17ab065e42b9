#include "TestPDFTessaroComDlg.h"

#include "PDFTessaro_h.h"
#include "resource.h"

#include <commdlg.h>
#include <wrl/client.h>

#include <array>
#include <memory>

namespace testclient {

namespace {

// What every test run asks of the component. The output lands at the root
// of drive C and the picture is looked up in the current folder, so a run
// needs no setting up beyond an image.jpg beside where it was started.
constexpr long kStartPage = 1;
constexpr long kEndPage = 99999;
constexpr long kPosH = 50;
constexpr long kPosV = 50;
constexpr wchar_t kOutputFile[] = L"c:\\Tessaro-out.pdf";
constexpr wchar_t kImageFile[] = L"image.jpg";
constexpr wchar_t kCaption[] = L"TestPDFTessaroCom";

// The file dialog's buffers, in characters with the terminating NUL.
constexpr DWORD kPathBuffer = 255;

// Whichever server kind is registered for the class will do.
constexpr DWORD kContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

struct LocalFreeDeleter {
    void operator()(wchar_t* text) const noexcept { ::LocalFree(text); }
};

// The system's own text for a status, as a user reads it elsewhere.
std::wstring systemMessage(HRESULT status)
{
    wchar_t* raw = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreeDeleter> owned(raw);
    std::wstring text = n ? std::wstring(raw, n) : std::wstring();
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    if (text.empty()) {
        // Statuses of no system table (a server's own FACILITY_ITF codes)
        // still say which status it was.
        std::array<wchar_t, 32> code{};
        ::wsprintfW(code.data(), L"Unknown error 0x%08lX", static_cast<unsigned long>(status));
        text = code.data();
    }
    return text;
}

void showFailure(HWND owner, HRESULT status)
{
    ::MessageBoxW(owner, systemMessage(status).c_str(), kCaption, MB_OK | MB_ICONERROR);
}

INT_PTR CALLBACK aboutProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

CIcon loadIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return CIcon(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 ::GetSystemMetrics(widthMetric), ::GetSystemMetrics(heightMetric),
                                                 0)));
}

} // namespace

CTestPDFTessaroComDlg::CTestPDFTessaroComDlg(HINSTANCE instance)
    : m_instance(instance), m_icon(loadIcon(instance, SM_CXICON, SM_CYICON)),
      m_smallIcon(loadIcon(instance, SM_CXSMICON, SM_CYSMICON))
{
}

INT_PTR CTestPDFTessaroComDlg::run()
{
    return ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_TESTPDFTESSAROCOM), nullptr, dialogProc,
                             reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CTestPDFTessaroComDlg::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages before WM_INITDIALOG (WM_SETFONT among them) find no object
    // yet and get the default handling.
    auto* self = reinterpret_cast<CTestPDFTessaroComDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<CTestPDFTessaroComDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_window = window;
    }
    return self ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR CTestPDFTessaroComDlg::handle(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        onInitDialog();
        return TRUE;  // the system puts the focus on the first control
    case WM_SYSCOMMAND:
        return onSysCommand(wParam);
    case WM_PAINT:
        return onPaint();
    case WM_QUERYDRAGICON:
        // One of the few messages whose dialog-procedure result is the answer.
        return reinterpret_cast<INT_PTR>(m_icon.get());
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case IDC_TEST:
            onTest();
            return TRUE;
        case IDC_BROWSE:
            onBrowse();
            return TRUE;
        case IDCANCEL:  // Esc, the close box, Alt+F4
            ::EndDialog(m_window, IDCANCEL);
            return TRUE;
        default:
            // Enter in the field sends IDOK; the dialog stays, as the field
            // is where a user types the path before pressing the button.
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void CTestPDFTessaroComDlg::onInitDialog()
{
    // The window's own copy of the system menu, destroyed with the window.
    if (HMENU menu = ::GetSystemMenu(m_window, FALSE)) {
        std::array<wchar_t, 64> about{};
        if (::LoadStringW(m_instance, IDS_ABOUTBOX, about.data(), static_cast<int>(about.size())) > 0) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.data());
        }
    }
    ::SendMessageW(m_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon.get()));
    ::SendMessageW(m_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon.get()));
    pushFields();
}

bool CTestPDFTessaroComDlg::onSysCommand(WPARAM command)
{
    if ((command & 0xFFF0) != IDM_ABOUTBOX) return false;
    ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), m_window, aboutProc, 0);
    return true;
}

bool CTestPDFTessaroComDlg::onPaint()
{
    if (!::IsIconic(m_window)) return false;
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_window, &paint);
    ::SendMessageW(m_window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client;
    ::GetClientRect(m_window, &client);
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_icon.get());
    ::EndPaint(m_window, &paint);
    return true;
}

void CTestPDFTessaroComDlg::onBrowse()
{
    // Kept in m_file when the user cancels; pushed back below otherwise.
    pullFields();
    std::array<wchar_t, kPathBuffer> file{};
    std::array<wchar_t, kPathBuffer> title{};
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = m_window;
    open.lpstrFilter = L"File *.*\0*.*\0";  // the literal's own NUL ends the list
    open.nFilterIndex = 1;
    open.lpstrFile = file.data();
    open.nMaxFile = kPathBuffer;
    open.lpstrFileTitle = title.data();
    open.nMaxFileTitle = kPathBuffer;
    open.lpstrTitle = L"Open file";
    open.lpstrDefExt = L"DATA";
    open.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER |
                 OFN_LONGNAMES;
    if (!::GetOpenFileNameW(&open)) return;
    m_file = file.data();
    pushFields();
}

void CTestPDFTessaroComDlg::onTest()
{
    pullFields();
    // Its status is not checked: a thread already in the multithreaded
    // apartment still creates the object, and an uninitialised one makes
    // the creation below fail with a status the user is shown.
    const CComApartment apartment;
    Microsoft::WRL::ComPtr<IPDFTessaroCom> tessaro;
    const HRESULT created = ::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, kContexts, IID_IPDFTessaroCom,
                                               reinterpret_cast<void**>(tessaro.GetAddressOf()));
    if (FAILED(created)) {
        showFailure(m_window, created);
        return;
    }
    const HRESULT status = stamp(*tessaro.Get());
    if (FAILED(status)) showFailure(m_window, status);
    // The object goes before the apartment that holds it.
}

HRESULT CTestPDFTessaroComDlg::stamp(IPDFTessaroCom& tessaro)
{
    HRESULT status = tessaro.put_startPage(kStartPage);
    if (SUCCEEDED(status)) status = tessaro.put_endPage(kEndPage);
    if (SUCCEEDED(status)) status = tessaro.put_posh(kPosH);
    if (SUCCEEDED(status)) status = tessaro.put_posv(kPosV);
    if (FAILED(status)) return status;

    const CBstr input(m_file);
    const CBstr output(kOutputFile);
    const CBstr image(kImageFile);
    const CBstr params(L"");
    if (!input.get() || !output.get() || !image.get() || !params.get()) return E_OUTOFMEMORY;
    CBstr result;
    status = tessaro.getPDFTessaroFile(input.get(), output.get(), image.get(), params.get(), result.out());
    if (FAILED(status)) return status;

    // A failed stamp is not a failed call: its message is the result text.
    const std::wstring text = L"Tessaro file: " + m_file + L" to " + kOutputFile + L"\n\n" + result.text();
    ::MessageBoxW(m_window, text.c_str(), kCaption, MB_OK | MB_ICONINFORMATION);
    return S_OK;
}

void CTestPDFTessaroComDlg::pullFields()
{
    HWND field = ::GetDlgItem(m_window, IDC_FILE);
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
    m_file = std::move(text);
}

void CTestPDFTessaroComDlg::pushFields()
{
    ::SetDlgItemTextW(m_window, IDC_FILE, m_file.c_str());
}

} // namespace testclient
