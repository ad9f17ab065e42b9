#pragma once

#include "reader/PdfStream.h"

#include <cstdint>

namespace tessaro {

// Decoded bytes read from one stream at most. A few kilobytes of Flate data
// decode to megabytes, and reading those would make such inputs the
// slowest a run meets without reaching code the first bytes did not: the
// decoders refill every 16 KB, so four refills show every path.
inline constexpr int64_t kMaxDrainBytes = 64 << 10;
// Of those, the first are read byte by byte, each peeked at first; the rest
// in pieces, as the job reads content, at a fraction of the cost a byte.
inline constexpr int64_t kDrainByteByByte = 4 << 10;
inline constexpr size_t kDrainPiece = 4 << 10;

// Reads the stream to its end or kMaxDrainBytes: byte by byte first, where
// a peek must give the byte that is then read, then in pieces.
inline void drain(CPdfStream& stream)
{
    int64_t n = 0;
    for (; n < kDrainByteByByte; ++n) {
        const int next = stream.peekByte();
        if (stream.readByte() != next) __builtin_trap();
        if (next == CPdfStream::kEnd) return;
    }
    unsigned char piece[kDrainPiece];
    for (; n < kMaxDrainBytes; n += static_cast<int64_t>(kDrainPiece)) {
        if (stream.readBytes(piece, kDrainPiece) < kDrainPiece) return;
    }
}

} // namespace tessaro
