#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>

namespace tessaro::win {

// Automation strings are UTF-16; the core's texts are UTF-8. Converting
// through the ANSI code page instead would turn every character outside it
// into '?' and make such paths impossible to open.
//
// A null BSTR is an absent text; an empty one is the empty text (the job
// tells the two apart for the picture's path).
std::optional<std::string> utf8FromBstr(BSTR text);
// A new automation string for the caller to free; null when out of memory.
BSTR bstrFromUtf8(std::string_view text);

} // namespace tessaro::win
