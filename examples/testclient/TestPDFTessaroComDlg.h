// The test client's main dialog: one input path, Browse, the test button,
// and the About box on the system menu.
#pragma once

#include "WinHandles.h"

#include <windows.h>

#include <string>

struct IPDFTessaroCom;

namespace testclient {

class CTestPDFTessaroComDlg {
public:
    explicit CTestPDFTessaroComDlg(HINSTANCE instance);

    // Runs the dialog modally; returns when the user closes it.
    INT_PTR run();

private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);

    void onInitDialog();
    bool onSysCommand(WPARAM command);
    bool onPaint();
    void onBrowse();
    void onTest();
    HRESULT stamp(IPDFTessaroCom& tessaro);

    // The input field and m_file, in either direction.
    void pullFields();
    void pushFields();

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    std::wstring m_file = L"../5pages.pdf";
    CIcon m_icon;
    CIcon m_smallIcon;
};

} // namespace testclient
