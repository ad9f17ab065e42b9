#include "stamp/StampSeed.h"

#include "crypto/Crypto.h"
#include "platform/Random.h"
#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "stamp/StampOptions.h"

#include <algorithm>
#include <vector>

namespace tessaro {

namespace {

// Files are hashed in pieces of this size.
constexpr size_t kFileChunk = 1 << 20;
// Names the derivation, so that a change to it gives other streams.
constexpr std::string_view kDerivationName = "PDFTessaro stamp seed 2";

// Each field goes in with its length first: no two different lists of
// fields hash the same bytes.
void addField(crypto::CHmacSha256& hash, std::string_view bytes)
{
    const uint64_t length = bytes.size();
    char prefix[8];
    for (size_t i = 0; i < sizeof prefix; ++i) prefix[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    hash.update(std::string_view(prefix, sizeof prefix));
    hash.update(bytes);
}

void addNumber(crypto::CHmacSha256& hash, int64_t value)
{
    addField(hash, std::to_string(value));
}

// The size, then every byte, as far as the file can be read: a file that
// cannot be read whole fails when it is read for the output.
void addFile(crypto::CHmacSha256& hash, const CInputFile* file)
{
    if (!file) {
        addNumber(hash, -1);
        return;
    }
    addNumber(hash, file->size());
    std::vector<char> chunk(kFileChunk);
    for (int64_t at = 0; at < file->size();) {
        const size_t got = file->read(at, chunk.data(), chunk.size());
        if (got == 0) break;
        hash.update(std::string_view(chunk.data(), got));
        at += static_cast<int64_t>(got);
    }
}

// Every setting that can change the output (StampOptions.cpp names them).
void addOptions(crypto::CHmacSha256& hash, const StampOptions& o)
{
    forEachSeededSetting(o, [&](int64_t value) { addNumber(hash, value); },
                         [&](std::string_view text) { addField(hash, text); });
}

} // namespace

CStampSeed CStampSeed::derived(const Material& material)
{
    crypto::CHmacSha256 hash(material.fileKey);
    addField(hash, kDerivationName);
    addField(hash, material.epoch);
    addFile(hash, material.input);
    addFile(hash, material.picture);
    if (material.options) addOptions(hash, *material.options);
    CStampSeed seed;
    seed.m_key = hash.digest();
    return seed;
}

void CStampSeed::refill()
{
    const std::array<uint8_t, kBlockBytes>& key = *m_key;
    crypto::CHmacSha256 block(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    char counter[8];
    for (size_t i = 0; i < sizeof counter; ++i) counter[i] = static_cast<char>((m_counter >> (8 * i)) & 0xFF);
    block.update(std::string_view(counter, sizeof counter));
    m_block = block.digest();
    ++m_counter;
    m_used = 0;
}

void CStampSeed::fill(void* out, size_t count)
{
    auto* bytes = static_cast<unsigned char*>(out);
    if (m_key) {
        for (size_t done = 0; done < count;) {
            if (m_used == m_block.size()) refill();
            const size_t take = std::min(count - done, m_block.size() - m_used);
            std::copy_n(m_block.begin() + static_cast<std::ptrdiff_t>(m_used), take, bytes + done);
            m_used += take;
            done += take;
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
    // Byte by byte, lowest first: the same number on every system.
    unsigned char bytes[4];
    fill(bytes, sizeof bytes);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

} // namespace tessaro
