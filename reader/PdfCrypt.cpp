/*
 * Decrypts the strings and streams of an encrypted document, and encrypts data to be written back.
 * CPdfCrypt picks an object's cipher, derives its key and either converts a string whole or wraps
 * the raw stream in a CPdfDecryptStream, which decrypts as it is read. CStreamEncryptor goes the
 * other way: update for each piece of data, then finish; encryptString uses the same pair. AES
 * data is laid out as vector, blocks and padding in both directions, so a change to one must be
 * matched in the other.
 */
#include "reader/PdfCrypt.h"

#include "crypto/Crypto.h"
#include "reader/PdfArray.h"
#include "reader/PdfDict.h"

#include <algorithm>

namespace tessaro {

namespace {

using crypto::kAesBlock;

// Object keys of the revisions before AES-256 are the file key and five
// bytes more, at most this long (Algorithm 1 of the standard handler).
constexpr size_t kMaxObjectKey = 16;
constexpr size_t kDecryptChunk = 16 * 1024;  // stream bytes decrypted per refill, whole AES blocks

std::string_view asText(const std::array<uint8_t, kAesBlock>& block)
{
    return {reinterpret_cast<const char*>(block.data()), block.size()};
}

uint8_t* bytes(std::string& text)
{
    return reinterpret_cast<uint8_t*>(text.data());
}

// PKCS#5 padding as PDF writes it: one to sixteen bytes, each the count.
// Data whose last block is not padded that way keeps every byte.
size_t unpaddedSize(const unsigned char* data, size_t size)
{
    if (size == 0) return 0;
    const unsigned pad = data[size - 1];
    if (pad == 0 || pad > kAesBlock || pad > size) return size;
    for (size_t i = size - pad; i < size; ++i) {
        if (data[i] != pad) return size;
    }
    // Sixteen bytes ending in 03 03 03 give 13; ending in 02 03 03 they fail the loop above and
    // stay 16.
    return size - pad;
}

} // namespace

CPdfCrypt::CPdfCrypt(Settings settings) : m_settings(std::move(settings)) {}

// Cuts an MD5 digest of the file key and the object's numbers to length. Reading and writing both
// take their keys from here.
std::string CPdfCrypt::objectKey(int32_t number, int32_t generation, StreamCipher cipher) const
{
    const std::string& fileKey = m_settings.fileKey;
    if (m_settings.version >= 5) return fileKey;
    crypto::CMd5 hash;
    hash.update(fileKey);
    const auto n = static_cast<uint32_t>(number);
    const auto g = static_cast<uint32_t>(generation);
    // Low byte first: object 258, generation 0, gives 02 01 00 00 00.
    const char salt[5] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                          static_cast<char>(g & 0xFF), static_cast<char>((g >> 8) & 0xFF)};
    hash.update(std::string_view(salt, sizeof salt));
    // The extra four bytes give an object different keys under AES and RC4.
    if (cipher == StreamCipher::aes) hash.update("sAlT");
    const auto digest = hash.digest();
    // A 5-byte file key gives 10 bytes of digest; 11 bytes or more give the full 16.
    return std::string(reinterpret_cast<const char*>(digest.data()), std::min(fileKey.size() + 5, kMaxObjectKey));
}

std::string CPdfCrypt::decryptString(int32_t number, int32_t generation, std::string_view data) const
{
    const StreamCipher cipher = m_settings.strings;
    if (cipher == StreamCipher::none || !encrypts(number)) return std::string(data);
    const std::string key = objectKey(number, generation, cipher);
    std::string out(data);
    if (cipher == StreamCipher::rc4) {
        crypto::CRc4(key).apply(bytes(out), bytes(out), out.size());
        return out;
    }
    // A string shorter than its vector and one block, or not whole blocks,
    // is damaged: readers show it empty.
    if (out.size() < 2 * kAesBlock || out.size() % kAesBlock != 0) return {};
    // 48 bytes, for instance, are the vector and two blocks, which decrypt to 32 bytes less their
    // padding.
    std::array<uint8_t, kAesBlock> iv{};
    std::copy_n(out.begin(), kAesBlock, iv.begin());
    std::string plain = out.substr(kAesBlock);
    crypto::CAesCbc(key, crypto::CAesCbc::Direction::decrypt).apply(iv, bytes(plain), bytes(plain), plain.size());
    plain.resize(unpaddedSize(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
    return plain;
}

std::string CPdfCrypt::encryptString(int32_t number, int32_t generation, std::string_view data,
                                     const std::array<uint8_t, 16>& iv) const
{
    const StreamCipher cipher = m_settings.strings;
    if (cipher == StreamCipher::none || !encrypts(number)) return std::string(data);
    // With AES even empty data yields 32 bytes, the vector and one block of padding, so the result
    // passes decryptString's length check.
    CStreamEncryptor encryptor(cipher, objectKey(number, generation, cipher), iv);
    std::string out = encryptor.update(data);
    return out + encryptor.finish();
}

StreamCipher CPdfCrypt::streamCipherFor(const CPdfObject& dictValue) const
{
    const CPdfDict* dict = dictValue.dictionary();
    if (!dict) return m_settings.streams;
    if (dict->get("Type").isName("XRef")) return StreamCipher::none;
    if (!m_settings.encryptMetadata && dict->get("Type").isName("Metadata")) return StreamCipher::none;
    if (dict->get("Type").isName("EmbeddedFile")) return m_settings.embeddedFiles;
    // A /Crypt filter first in the chain names the stream's own crypt
    // filter (/Identity unless its parameters say otherwise).
    const CPdfObject filter = dict->get("Filter");
    // The filter may be one name or an array; a Crypt entry later in the array does not count.
    const bool crypt = filter.isName("Crypt")
        || (filter.array() && filter.array()->count() > 0 && filter.array()->get(0).isName("Crypt"));
    if (!crypt) return m_settings.streams;
    CPdfObject params = dict->get("DecodeParms");
    // Parameters in an array pair up with the filters, so the first entry is the Crypt filter's;
    // an empty array counts as no parameters.
    if (const CPdfArray* list = params.array()) params = list->count() > 0 ? list->get(0) : CPdfObject::makeNull();
    const CPdfObject name = params.dictionary() ? params.dictionary()->get("Name") : CPdfObject::makeNull();
    if (name.kind() != kindName || name.text() == "Identity") return StreamCipher::none;
    const auto found = m_settings.filters.find(name.text());
    // A filter name the settings do not list falls back to the default stream method.
    return found != m_settings.filters.end() ? found->second : m_settings.streams;
}

RefPtr<CPdfStream> CPdfCrypt::decryptStream(const RefPtr<CPdfStream>& raw, int32_t number, int32_t generation,
                                            const CPdfObject& dict) const
{
    const StreamCipher cipher = encrypts(number) ? streamCipherFor(dict) : StreamCipher::none;
    if (cipher == StreamCipher::none) return raw;
    return makeRef<CPdfDecryptStream>(raw, cipher, objectKey(number, generation, cipher));
}

// The base is initialized first and takes a copy, so underlying can still be moved into m_raw.
CPdfDecryptStream::CPdfDecryptStream(RefPtr<CPdfStream> underlying, StreamCipher cipher, std::string key)
    : CPdfDecodeStream(underlying)
    , m_raw(std::move(underlying))
    , m_cipher(cipher)
    , m_key(std::move(key))
{
}

// Defined here because unique_ptr needs the complete cipher classes to delete them, and the header
// only declares them.
CPdfDecryptStream::~CPdfDecryptStream() = default;

// Describes the still encrypted bytes by adding this cipher and key to the extent underneath.
// There is none to give once reading has begun or when that extent is already deflated or
// encrypted.
std::optional<RawExtent> CPdfDecryptStream::rawExtent() const
{
    if (m_started) return std::nullopt;
    std::optional<RawExtent> extent = m_raw->rawExtent();
    if (!extent || extent->deflated || extent->cipher != StreamCipher::none) return std::nullopt;
    extent->cipher = m_cipher;
    extent->key = m_key;
    return extent;
}

bool CPdfDecryptStream::decodeMore(std::vector<unsigned char>& out)
{
    // Made once and kept, since RC4's keystream must run on from one refill to the next.
    if (!m_started) {
        m_started = true;
        if (m_cipher == StreamCipher::rc4) m_rc4 = std::make_unique<crypto::CRc4>(m_key);
        else m_aes = std::make_unique<crypto::CAesCbc>(m_key, crypto::CAesCbc::Direction::decrypt);
    }
    if (m_aes) return decodeAes(out);
    const size_t old = out.size();
    for (int c; out.size() - old < kDecryptChunk && (c = inputByte()) != kEnd;) out.push_back(static_cast<unsigned char>(c));
    m_rc4->apply(out.data() + old, out.data() + old, out.size() - old);
    // A short last chunk still returns true; the next call finds no input and returns false.
    return out.size() > old;
}

// The vector comes first; every block is decrypted as soon as one more has
// arrived, so that the last, which carries the padding, is known to be last.
bool CPdfDecryptStream::decodeAes(std::vector<unsigned char>& out)
{
    bool ended = false;
    // The first pass gathers 16400 bytes: the vector and 1024 blocks, of which 1023 are decrypted
    // and one waits. A later full pass adds 16384 bytes to that block and decrypts 1024.
    while (m_pending.size() < kDecryptChunk + kAesBlock) {
        const int c = inputByte();
        if (c == kEnd) {
            ended = true;
            break;
        }
        m_pending.push_back(static_cast<unsigned char>(c));
    }
    if (ended) {
        // Bytes beyond whole blocks cannot be decrypted: the data is damaged there.
        if (m_pending.size() % kAesBlock != 0) {
            markDamaged();
            m_pending.resize(m_pending.size() - m_pending.size() % kAesBlock);
        }
    }
    size_t from = 0;
    if (!m_ivRead && m_pending.size() >= kAesBlock) {
        std::copy_n(m_pending.begin(), kAesBlock, m_iv.begin());
        m_ivRead = true;
        from = kAesBlock;
    }
    size_t blocks = m_pending.size() > from ? (m_pending.size() - from) / kAesBlock : 0;
    if (!ended && blocks > 0) --blocks;  // the last block waits: it may be the padded one
    const size_t count = blocks * kAesBlock;
    const size_t old = out.size();
    out.resize(old + count);
    if (count > 0) m_aes->apply(m_iv, m_pending.data() + from, out.data() + old, count);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(from + count));
    if (ended) {
        // The last bytes go back together with false; refill in the base class still serves what
        // was appended.
        out.resize(old + unpaddedSize(out.data() + old, count));
        m_pending.clear();
        return false;
    }
    return true;
}

CStreamEncryptor::CStreamEncryptor(StreamCipher cipher, std::string key, const std::array<uint8_t, 16>& iv)
    : m_iv(iv)
{
    if (cipher == StreamCipher::rc4) m_rc4 = std::make_unique<crypto::CRc4>(key);
    if (cipher == StreamCipher::aes) m_aes = std::make_unique<crypto::CAesCbc>(key, crypto::CAesCbc::Direction::encrypt);
}

CStreamEncryptor::~CStreamEncryptor() = default;

// AES adds the vector and one to sixteen bytes of padding: 0 and 15 bytes both take 32, 16 bytes
// take 48.
int64_t CStreamEncryptor::encryptedLength(StreamCipher cipher, int64_t plainLength) noexcept
{
    if (cipher != StreamCipher::aes) return plainLength;
    const auto block = static_cast<int64_t>(kAesBlock);
    return block + (plainLength / block + 1) * block;
}

std::string CStreamEncryptor::update(std::string_view data)
{
    if (m_rc4) {
        std::string out(data);
        m_rc4->apply(bytes(out), bytes(out), out.size());
        return out;
    }
    if (!m_aes) return std::string(data);
    std::string out;
    if (!m_ivWritten) {
        out.assign(asText(m_iv));
        m_ivWritten = true;
    }
    m_partial.append(data);
    const size_t whole = m_partial.size() - m_partial.size() % kAesBlock;
    const size_t old = out.size();
    out.append(m_partial, 0, whole);
    m_aes->apply(m_iv, bytes(out) + old, bytes(out) + old, whole);
    // A first piece of 20 bytes returns the vector and one block, and 4 bytes stay in m_partial
    // for the next call.
    m_partial.erase(0, whole);
    return out;
}

// Call it once, after the last update: with AES a second call would write another block of
// padding.
std::string CStreamEncryptor::finish()
{
    if (!m_aes) return {};
    std::string out = m_ivWritten ? std::string() : std::string(asText(m_iv));
    m_ivWritten = true;
    // Four leftover bytes get twelve bytes of value 12; with none left over, a whole block of
    // padding is added.
    const size_t pad = kAesBlock - m_partial.size() % kAesBlock;
    m_partial.append(pad, static_cast<char>(pad));
    const size_t old = out.size();
    out += m_partial;
    m_aes->apply(m_iv, bytes(out) + old, bytes(out) + old, m_partial.size());
    m_partial.clear();
    return out;
}

} // namespace tessaro
