#pragma once

#include <cstdint>
#include <string>

namespace tessaro {

// The property values one automation object holds, with the values a new
// object starts with. They persist from call to call until a put changes them.
struct CStampSettings {
    int32_t startPage = 1;
    int32_t endPage = 99999;
    int32_t startNumber = 1;  // stored for callers that set it; reaches nothing
    int32_t endNumber = 99999; // stored for callers that set it; reaches nothing
    int32_t nth = 0;
    bool noforce = true;
    int32_t posh = 20;
    int32_t posv = 10;
    bool flipv = false;
    bool fliph = false;
    std::string align = "left";
    int32_t opacity = 100;
    int32_t width = -1;
    int32_t height = -1;
    int32_t send = 0;
    int32_t eend = 0;
    bool useend = false;
};

} // namespace tessaro
