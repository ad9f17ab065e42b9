#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

class CInputFile;
struct StampOptions;

// Where a run's unpredictable bytes come from: the stamp's resource names,
// the new element of the trailer's /ID and the output encryption's IVs.
// Normally the system's generator; for reproducible output, a stream
// determined by what the run was given alone, so that two runs on the same
// input with the same picture and settings write the same bytes, and two
// runs given anything different draw unrelated streams (an IV is never
// used again for other data).
class CStampSeed {
public:
    // What a reproducible run's bytes follow from.
    struct Material {
        std::string_view epoch;       // SOURCE_DATE_EPOCH as given (may be empty)
        const CInputFile* input = nullptr;
        const CInputFile* picture = nullptr;
        const StampOptions* options = nullptr;
        // An encrypted input's file key (empty for another): the stream is
        // keyed by it, so that what it gives away (the /ID, the IVs) tells
        // nothing of the rest to whoever lacks the key.
        std::string_view fileKey;
    };
    // Bytes fresh from the system's generator.
    static CStampSeed system() { return CStampSeed(); }
    // Bytes that follow from material alone: an HMAC-SHA256 under the file
    // key of every byte of the input and of the picture and every setting,
    // then HMAC-SHA256 blocks of a counter under that digest. Inputs that
    // differ anywhere (a page's box, say, and with it the stamp's stream)
    // draw unrelated streams.
    static CStampSeed derived(const Material& material);

    bool reproducible() const noexcept { return m_key.has_value(); }
    void fill(void* out, size_t count);
    std::string bytes(size_t count);
    uint32_t next32();

private:
    CStampSeed() = default;
    void refill();

    static constexpr size_t kBlockBytes = 32;  // one HMAC-SHA256 digest
    std::optional<std::array<uint8_t, kBlockBytes>> m_key;  // the derived stream's key; none: the system's
    uint64_t m_counter = 0;                                  // blocks of the derived stream made
    std::array<uint8_t, kBlockBytes> m_block{};
    size_t m_used = kBlockBytes;                             // bytes of m_block handed out
};

} // namespace tessaro
