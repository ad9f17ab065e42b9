// TestPDFTessaroCom: a dialog program that drives the PDFTessaro automation
// component once per button press. It knows the component only by the
// interface header and identifiers generated from its IDL, and creates it
// by class identifier, so it tests the component as registered, not as
// built beside it.

#include "TestPDFTessaroComDlg.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    testclient::CTestPDFTessaroComDlg dialog(instance);
    dialog.run();
    return 0;
}
