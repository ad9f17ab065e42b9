#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

    // Settings beyond the original interface. Each is wired through the
    // command line, the library and the extended automation interface under
    // the same name.
    std::string password;            // tried as owner, then user password; empty: the empty user password
    bool incremental = false;        // append the changes to the input's bytes instead of rewriting the file
    bool fullRewrite = false;        // rewrite the whole file even when it carries signatures
    bool allowCertifiedChange = false; // stamp a certified document whose permissions forbid it (append-only)
    std::string pages;               // a page list ("1-3,7,r2-z", "1-z:even"); when given it replaces the page rules above
    std::string valign = "bottom";   // the picture's edge at the placed point: "bottom", "middle" or "top"
    bool under = false;              // draw the picture before the page's content instead of after it
    bool reproducible = false;       // the run's unpredictable bytes follow from its input and settings, as with SOURCE_DATE_EPOCH
};

// The settings as a reproducible run's seed takes them (CStampSeed::derived):
// every setting that can change a byte of the output, the numbers (flags as
// 0 or 1) in a fixed order, then the texts. Each field of StampOptions is
// named once where this is defined (StampOptions.cpp), in the seed or as
// left out with its reason; a field named nowhere fails the build there, so
// that a new setting cannot be forgotten.
void forEachSeededSetting(const StampOptions& options, const std::function<void(int64_t)>& number,
                          const std::function<void(std::string_view)>& text);

} // namespace tessaro
