#pragma once

#include "reader/ByteBuffer.h"

#include <cstddef>
#include <memory>
#include <string_view>

// libdeflate's decompressor, declared here so that its header stays in
// WholeInflater.cpp alone.
struct libdeflate_decompressor;

namespace tessaro {

// Inflates FlateDecode data held whole in memory in one call, with
// libdeflate: about twice zlib's speed where all the compressed bytes are at
// hand, as the content scanner has them. libdeflate decodes into one buffer
// that must hold the whole result, and on damage it gives nothing back, so
// only a complete stream is answered here; anything else is left to the zlib
// reader (CPdfInflateStream), which yields what inflated before the damage.
// One inflater serves one thread: libdeflate's decompressor is not shared.
//
// Where the two part: libdeflate 1.14 reads a few constructs that zlib
// refuses as damage (more than 286 length or 30 distance codes declared,
// code length repeats past the count, a precode of one codeword, the unused
// codewords of a code with one codeword or none, length symbols 286 and 287
// as 258, distance symbols 30 and 31). No encoder writes them; a stream
// that uses them is whole here only if its checksum matches libdeflate's
// reading of it, and zlib gives the bytes before them, then stops as damaged.
class CWholeInflater {
public:
    // Page content and most other PDF data inflate to three to five times
    // their size, so most streams decode at the first try.
    static constexpr size_t kExpansionGuess = 4;
    // A small stream's first try gets this much room: a few hundred bytes of
    // repeated operators may inflate a hundredfold, and a retry decodes again.
    static constexpr size_t kMinimumRoom = 64 * 1024;
    // Each retry decodes from the start: doubling keeps all tries together
    // within twice the work of the last.
    static constexpr size_t kGrowth = 2;

    enum class Outcome {
        // A complete zlib stream with the right checksum: out holds its bytes.
        whole,
        // More than maxBytes would be written: the stream is that long, or it
        // is damaged and libdeflate ran out of room before it met the damage
        // (it first reads up to 8 missing bytes at the end as zeros, and the
        // constructs above). A caller that counts a damaged stream's prefix
        // reads it with zlib.
        tooLong,
        // Anything else: damaged, cut short, a wrong checksum, no zlib
        // header, no bytes at all.
        failed,
    };

    CWholeInflater();  // throws std::bad_alloc when libdeflate cannot allocate
    ~CWholeInflater();
    CWholeInflater(const CWholeInflater&) = delete;
    CWholeInflater& operator=(const CWholeInflater&) = delete;

    // Inflates one zlib stream (bytes after its end are ignored) into out,
    // replacing what out held and keeping its capacity. For whole, out holds
    // exactly what zlib's inflate gives up to its stream end (but for the
    // constructs above); otherwise out is left empty.
    Outcome inflate(std::string_view zlibData, CByteBuffer& out, size_t maxBytes);

private:
    struct CFreeDecompressor {
        void operator()(libdeflate_decompressor* decompressor) const noexcept;
    };

    // Made once and reused, as libdeflate means it to be: nothing it keeps
    // from one stream changes the next one's result, and allocating its
    // tables (some 11 KB) for each stream would cost more than inflating a
    // small one.
    std::unique_ptr<libdeflate_decompressor, CFreeDecompressor> m_decompressor;
};

} // namespace tessaro
