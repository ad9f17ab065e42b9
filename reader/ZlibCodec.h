#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// zlib's inflating in pieces, for data read a piece at a time (the reader's
// Flate streams). This, CZlibDeflater and deflateWhole are the whole of
// zlib the sources use, so that <zlib.h> is included by one file.
class CZlibInflater {
public:
    // What one call of inflate did: more may follow, the data's end marker
    // was met, or the data cannot be inflated on (damaged, or no progress).
    enum class Status { more, end, failed };

    CZlibInflater();
    CZlibInflater(const CZlibInflater&) = delete;
    CZlibInflater& operator=(const CZlibInflater&) = delete;
    ~CZlibInflater();

    // Whether zlib could start (it allocates its window).
    bool ready() const noexcept;
    // The next compressed bytes; they must stay where they are until taken.
    void give(const unsigned char* data, size_t size) noexcept;
    // Compressed bytes given and not yet taken.
    size_t pending() const noexcept;
    // Inflates what it has into out, up to capacity bytes; produced is the
    // count written.
    Status inflate(unsigned char* out, size_t capacity, size_t& produced) noexcept;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// zlib's compressing, fed piece by piece, at the default level, for data
// written as FlateDecode streams (a PNG's decoded rows).
class CZlibDeflater {
public:
    // Throws std::bad_alloc when zlib cannot start.
    CZlibDeflater();
    CZlibDeflater(const CZlibDeflater&) = delete;
    CZlibDeflater& operator=(const CZlibDeflater&) = delete;
    ~CZlibDeflater();

    // false when zlib fails (it does not for arguments it takes).
    [[nodiscard]] bool add(const unsigned char* data, size_t size);
    // The compressed data of all that was added; none when zlib failed.
    std::optional<std::string> finish();

private:
    bool run(const unsigned char* data, size_t size, bool last);

    struct State;
    std::unique_ptr<State> m_state;
    std::string m_out;
};

// The bytes compressed in one call, as zlib's compress2 makes them at the
// default level. failure says why there are none: data longer than zlib
// can count, or zlib's own status (out of memory, say), kept in status.
struct WholeDeflate {
    enum class Failure { none, tooLarge, zlib };
    std::string bytes;
    Failure failure = Failure::none;
    int status = 0;
};
WholeDeflate deflateWhole(std::string_view bytes);

} // namespace tessaro
