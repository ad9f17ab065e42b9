#pragma once

#include <windows.h>

namespace tessaro::win {

// Register and unregister the class: the registry script in resource 102
// (the one source of its keys), applied by the system's registrar object,
// then the type library in resource 1. Each answers the status of the first
// step that fails; nothing done before it is undone.
HRESULT registerServer();
HRESULT unregisterServer();

} // namespace tessaro::win
