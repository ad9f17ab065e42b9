#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string_view>

namespace tessaro::win {

// Answers a refused call: the thread's error object (IErrorInfo) gets the
// description, which the system's dispatch hands to a script as its error
// message, with the extended interface as its origin. Returns status.
HRESULT refuse(HRESULT status, std::string_view description) noexcept;

} // namespace tessaro::win
