#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// Where a run's unpredictable bytes come from: the stamp's resource names,
// the new element of the trailer's /ID and the output encryption's IVs.
// Normally the system's generator; for reproducible output (SOURCE_DATE_EPOCH
// set), a stream determined by what the run was given alone, so that two runs
// on the same input with the same settings write the same bytes.
class CStampSeed {
public:
    // Bytes fresh from the system's generator.
    static CStampSeed system() { return CStampSeed(std::nullopt); }
    // Bytes that follow from material alone (the input, the settings).
    static CStampSeed derived(std::string_view material);

    bool reproducible() const noexcept { return m_state.has_value(); }
    void fill(void* out, size_t count);
    std::string bytes(size_t count);
    uint32_t next32();

    // A 64-bit FNV-1a hash: names and /ID need uniqueness, not secrecy, and
    // the derived stream must be the same on every system.
    static uint64_t hash(std::string_view bytes, uint64_t start = kHashBasis) noexcept;
    static constexpr uint64_t kHashBasis = 0xcbf29ce484222325ULL;

private:
    explicit CStampSeed(std::optional<uint64_t> state) : m_state(state) {}
    uint64_t nextDerived() noexcept;

    std::optional<uint64_t> m_state;  // the derived stream's position; none: the system's
};

} // namespace tessaro
