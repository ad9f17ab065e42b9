#include "stamp/StampSeed.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace tessaro {

namespace {

constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

} // namespace

uint64_t CStampSeed::hash(std::string_view bytes, uint64_t start) noexcept
{
    uint64_t value = start;
    for (const char c : bytes) {
        value ^= static_cast<unsigned char>(c);
        value *= kFnvPrime;
    }
    return value;
}

CStampSeed CStampSeed::derived(std::string_view material)
{
    return CStampSeed(hash(material));
}

// SplitMix64: every state gives a well-mixed word, and the sequence is the
// same on every system and compiler.
uint64_t CStampSeed::nextDerived() noexcept
{
    uint64_t z = (*m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void CStampSeed::fill(void* out, size_t count)
{
    auto* bytes = static_cast<unsigned char*>(out);
    if (m_state) {
        for (size_t done = 0; done < count;) {
            // Byte by byte, lowest first: the same bytes on every system.
            const uint64_t word = nextDerived();
            for (size_t i = 0; i < sizeof word && done < count; ++i) bytes[done++] = static_cast<unsigned char>(word >> (8 * i));
        }
        return;
    }
    // The system's generator (getrandom, or the Windows crypto provider).
    std::random_device device;
    for (size_t done = 0; done < count;) {
        const auto word = static_cast<uint32_t>(device());
        const size_t take = std::min(count - done, sizeof word);
        std::memcpy(bytes + done, &word, take);
        done += take;
    }
}

std::string CStampSeed::bytes(size_t count)
{
    std::string out(count, '\0');
    fill(out.data(), count);
    return out;
}

uint32_t CStampSeed::next32()
{
    uint32_t value = 0;
    fill(&value, sizeof value);
    return value;
}

} // namespace tessaro
