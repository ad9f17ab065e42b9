#pragma once

#include "reader/PdfStream.h"

#include <cstdint>

namespace tessaro {

// Decoded bytes read from one stream at most. A few kilobytes of Flate data
// decode to megabytes, and reading those byte by byte would make such inputs
// the slowest a run meets without reaching code the first bytes did not: the
// decoders refill every 16 KB, so four refills show every path.
inline constexpr int64_t kMaxDrainBytes = 64 << 10;

// Reads the stream byte by byte to its end or kMaxDrainBytes; peeks first,
// which must give the byte that is then read.
inline void drain(CPdfStream& stream)
{
    for (int64_t n = 0; n < kMaxDrainBytes; ++n) {
        const int next = stream.peekByte();
        if (stream.readByte() != next) __builtin_trap();
        if (next == CPdfStream::kEnd) return;
    }
}

} // namespace tessaro
