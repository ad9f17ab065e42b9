#include "reader/WholeInflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <new>

namespace tessaro {

namespace {

// The first try's room: the guess from the compressed size, or all the room
// the buffer already has where that is more (it costs nothing), within the
// limit.
size_t firstRoom(size_t compressedSize, size_t capacity, size_t maxBytes)
{
    const size_t guess = compressedSize > std::numeric_limits<size_t>::max() / CWholeInflater::kExpansionGuess
                             ? std::numeric_limits<size_t>::max()
                             : compressedSize * CWholeInflater::kExpansionGuess;
    return std::min(std::max({guess, CWholeInflater::kMinimumRoom, capacity}), maxBytes);
}

} // namespace

void CWholeInflater::CFreeDecompressor::operator()(libdeflate_decompressor* decompressor) const noexcept
{
    libdeflate_free_decompressor(decompressor);
}

CWholeInflater::CWholeInflater() : m_decompressor(libdeflate_alloc_decompressor())
{
    if (!m_decompressor) throw std::bad_alloc();
}

CWholeInflater::~CWholeInflater() = default;

CWholeInflater::Outcome CWholeInflater::inflate(std::string_view zlibData, CByteBuffer& out, size_t maxBytes)
{
    out.clear();
    // An empty view may have no address at all to hand on.
    if (zlibData.empty()) return Outcome::failed;
    for (size_t room = firstRoom(zlibData.size(), out.capacity(), maxBytes);;) {
        // At least a byte, so that libdeflate always writes to a real buffer.
        out.reserve(std::max<size_t>(room, 1));
        room = std::min(out.capacity(), maxBytes);
        size_t consumed = 0;
        size_t produced = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(
            m_decompressor.get(), zlibData.data(), zlibData.size(), out.data(), room, &consumed, &produced);
        // libdeflate's counts are checked before one of them sizes the result.
        if (result == LIBDEFLATE_SUCCESS && consumed <= zlibData.size() && produced <= room) {
            out.resize(produced);
            return Outcome::whole;
        }
        // Out of room means more than room bytes: at the limit, too many.
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) return Outcome::failed;
        if (room == maxBytes) return Outcome::tooLong;
        room = room > maxBytes / kGrowth ? maxBytes : room * kGrowth;
    }
}

} // namespace tessaro
