// Resource and control identifiers of TestPDFTessaroCom, shared by the
// resource script and the code. The numbers are what the user and the tests
// see (menu command, dialog ids), so they stay as they are.
#pragma once

#define IDD_ABOUTBOX            100
#define IDS_ABOUTBOX            101
#define IDD_TESTPDFTESSAROCOM   102
#define IDR_MAINFRAME           128
#define IDC_TEST                1000
#define IDC_FILE                1001
#define IDC_BROWSE              1003
// Labels and the about box's icon are never addressed.
#define IDC_STATIC              (-1)

// The About entry of the system menu. System commands keep their low four
// bits for the system, so ours is a multiple of 16 below SC_SIZE (0xF000).
#define IDM_ABOUTBOX            0x0010
