#pragma once

#include <cstdint>
#include <string>

namespace tessaro {

// The settings of one stamping job, with the values a new job holds.
struct StampOptions {
    int32_t startPage = 1;   // first page number that may be stamped
    int32_t endPage = 99999; // last page number that may be stamped
    bool useend = false;     // a startPage or endPage of 0 counts from the document's end
    int32_t send = 0;        // with useend: a startPage of 0 becomes pageCount - send
    int32_t eend = 0;        // with useend: an endPage of 0 becomes pageCount - eend
    int32_t nth = 0;         // page-skip modulus; 0 skips nothing
    int32_t opacity = 100;   // percent
    bool noforce = true;     // follow the page's /Rotate
    bool flipv = false;      // measure posv down from the top
    bool fliph = false;      // measure posh in from the right
    std::string align = "left";
    int32_t posh = 20;
    int32_t posv = 10;
    int32_t width = -1;      // -1: the picture's width in pixels
    int32_t height = -1;     // -1: the picture's height in pixels
};

} // namespace tessaro
