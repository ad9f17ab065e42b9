#include "stamp/StampSeed.h"

#include "platform/Random.h"
#include "reader/PdfException.h"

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
    // The system's generator (getrandom, BCryptGenRandom): the IVs of the
    // output's encryption must be unpredictable, which a CPU instruction
    // behind std::random_device does not promise everywhere.
    if (!platform::systemRandom(bytes, count)) {
        throw CPdfException("The system's random generator gave no bytes", CPdfException::Kind::internal);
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
