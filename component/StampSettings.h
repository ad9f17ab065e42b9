#pragma once

#include "stamp/StampOptions.h"

#include <cstdint>

namespace tessaro {

// The property values one automation object holds, with the values a new
// object starts with. They persist from call to call until a put changes
// them, except the password, which lasts one call. Every setting the engine
// reads is a field of its options, so a new setting is one field there and
// reaches the job without a line here.
struct CStampSettings : StampOptions {
    int32_t startNumber = 1;   // stored for callers that set it; reaches nothing
    int32_t endNumber = 99999; // stored for callers that set it; reaches nothing
    bool quiet = false;        // no progress texts, wherever they would go
    // Lines of a list stamped at once, each job on a thread of its own; 1,
    // one after another, unless the caller asks for more.
    int32_t jobs = 1;
};

} // namespace tessaro
