/*
 * Drives zlib's streaming inflate and deflate over state kept in private State structs, and wraps
 * compress2 for data held whole. To inflate, a caller gives input and then calls inflate until it
 * answers end or failed, giving more once pending falls to zero. To compress, add and finish share
 * one loop that gathers output in m_out, and finish ends the stream and hands that output over.
 */
#include "reader/ZlibCodec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <limits>
#include <new>
#include <zlib.h>

namespace tessaro {

namespace {

// zlib counts its input and output in 32 bits: larger data is handed over
// in pieces of this size.
constexpr size_t kMaxPiece = 1u << 30;

} // namespace

// The zeroed stream leaves zalloc, zfree and opaque null, so zlib uses its own allocator. ready
// tells the destructor whether there is anything for inflateEnd to free.
struct CZlibInflater::State {
    z_stream stream{};
    bool ready = false;
};

CZlibInflater::CZlibInflater()
    : m_state(std::make_unique<State>())
{
    m_state->ready = inflateInit(&m_state->stream) == Z_OK;
}

CZlibInflater::~CZlibInflater()
{
    if (m_state->ready) inflateEnd(&m_state->stream);
}

bool CZlibInflater::ready() const noexcept
{
    return m_state->ready;
}

void CZlibInflater::give(const unsigned char* data, size_t size) noexcept
{
    m_state->stream.next_in = const_cast<unsigned char*>(data);
    m_state->stream.avail_in = static_cast<uInt>(std::min(size, kMaxPiece));
}

size_t CZlibInflater::pending() const noexcept
{
    return m_state->stream.avail_in;
}

CZlibInflater::Status CZlibInflater::inflate(unsigned char* out, size_t capacity, size_t& produced) noexcept
{
    z_stream& stream = m_state->stream;
    const auto room = static_cast<uInt>(std::min(capacity, kMaxPiece));
    stream.next_out = out;
    stream.avail_out = room;
    const int rc = ::inflate(&stream, Z_NO_FLUSH);
    // Set before the result is judged, so bytes inflated ahead of damage are still counted when
    // the answer is failed.
    produced = room - stream.avail_out;
    if (rc == Z_OK) return Status::more;
    return rc == Z_STREAM_END ? Status::end : Status::failed;
}

struct CZlibDeflater::State {
    z_stream stream{};
};

CZlibDeflater::CZlibDeflater()
    : m_state(std::make_unique<State>())
{
    // A throw here leaves the destructor unrun, so deflateEnd never meets a stream that did not
    // start.
    if (deflateInit(&m_state->stream, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::bad_alloc();
}

CZlibDeflater::~CZlibDeflater()
{
    deflateEnd(&m_state->stream);
}

bool CZlibDeflater::add(const unsigned char* data, size_t size)
{
    return run(data, size, false);
}

std::optional<std::string> CZlibDeflater::finish()
{
    if (!run(nullptr, 0, true)) return std::nullopt;
    return std::move(m_out);
}

bool CZlibDeflater::run(const unsigned char* data, size_t size, bool last)
{
    z_stream& stream = m_state->stream;
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    std::array<unsigned char, 1 << 16> buffer{};
    for (;;) {
        if (stream.avail_in == 0 && size > 0) {
            const size_t piece = std::min(size, kMaxPiece);
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = static_cast<uInt>(piece);
            data += piece;
            size -= piece;
        }
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int result = deflate(&stream, size == 0 ? flush : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR) return false;
        m_out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        // Finishing repeats until Z_STREAM_END, as the tail may fill several buffers. Adding stops
        // once all input is taken and the buffer has room left: a full buffer may mean that more
        // output waits inside zlib.
        if (last ? result == Z_STREAM_END : size == 0 && stream.avail_in == 0 && stream.avail_out > 0) return true;
    }
}

WholeDeflate deflateWhole(std::string_view bytes)
{
    WholeDeflate result;
    // compress2 takes a length of its own type.
    if (bytes.size() > std::numeric_limits<uLong>::max() / 2) {
        result.failure = WholeDeflate::Failure::tooLarge;
        return result;
    }
    const auto size = static_cast<uLong>(bytes.size());
    // The bound is a little above size; the limit of half uLong's range keeps that sum from
    // wrapping.
    uLongf room = compressBound(size);
    result.bytes.assign(static_cast<size_t>(room), '\0');
    result.status = compress2(reinterpret_cast<Bytef*>(result.bytes.data()), &room,
                              reinterpret_cast<const Bytef*>(bytes.data()), size, Z_DEFAULT_COMPRESSION);
    if (result.status != Z_OK) {
        result.failure = WholeDeflate::Failure::zlib;
        result.bytes.clear();
        return result;
    }
    result.bytes.resize(static_cast<size_t>(room));
    return result;
}

} // namespace tessaro
