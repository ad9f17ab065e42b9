#include "crypto/Crypto.h"

// The Windows implementation: the system's CNG (bcrypt.dll, which every
// Windows since Vista has and which the DLL imports for its random bytes
// anyway). The one file that includes <bcrypt.h> for ciphers and hashes.

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

namespace tessaro::crypto {

namespace {

// CNG takes 32-bit counts; longer data goes in pieces of at most this many
// bytes, a whole number of AES blocks.
constexpr size_t kMaxPiece = ULONG_MAX - ULONG_MAX % kAesBlock;

enum class Algorithm { md5, sha256, sha384, sha512, aesCbc };
constexpr size_t kAlgorithms = 5;

void check(NTSTATUS status, const char* what)
{
    if (!BCRYPT_SUCCESS(status)) {
        throw std::runtime_error(std::string("the system's crypto failed: ") + what + " (status "
                                 + std::to_string(static_cast<unsigned long>(status)) + ")");
    }
}

BCRYPT_ALG_HANDLE open(const wchar_t* name, bool cbc)
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0))) return nullptr;
    if (cbc) {
        // The mode is the provider's: every key made from it chains blocks.
        static constexpr wchar_t kCbc[] = BCRYPT_CHAIN_MODE_CBC;
        auto* mode = reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(kCbc));
        if (!BCRYPT_SUCCESS(::BCryptSetProperty(handle, BCRYPT_CHAINING_MODE, mode, sizeof(kCbc), 0))) {
            ::BCryptCloseAlgorithmProvider(handle, 0);
            return nullptr;
        }
    }
    return handle;
}

// The providers are opened once, at the first use, and shared by every
// thread (CNG allows that; hash and key objects are each thread's own).
// They stay open for the process's life: closing them as the DLL unloads
// would call into the providers under the loader lock, which is not safe,
// and the system reclaims them at exit.
BCRYPT_ALG_HANDLE provider(Algorithm which)
{
    static const std::array<BCRYPT_ALG_HANDLE, kAlgorithms> providers = {
        open(BCRYPT_MD5_ALGORITHM, false), open(BCRYPT_SHA256_ALGORITHM, false),
        open(BCRYPT_SHA384_ALGORITHM, false), open(BCRYPT_SHA512_ALGORITHM, false),
        open(BCRYPT_AES_ALGORITHM, true)};
    const BCRYPT_ALG_HANDLE handle = providers[static_cast<size_t>(which)];
    if (!handle) throw std::runtime_error("the system's crypto lacks an algorithm this file needs");
    return handle;
}

// CNG reads input through non-const pointers; it never writes them.
PUCHAR input(const void* data)
{
    return static_cast<PUCHAR>(const_cast<void*>(data));
}

// One running hash, destroyed with this object.
class CHash {
public:
    explicit CHash(Algorithm algorithm) : m_algorithm(algorithm) { start(); }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;
    ~CHash() { ::BCryptDestroyHash(m_handle); }

    void update(std::string_view data)
    {
        for (size_t done = 0; done < data.size();) {
            const auto piece = static_cast<ULONG>(std::min(data.size() - done, kMaxPiece));
            check(::BCryptHashData(m_handle, input(data.data() + done), piece, 0), "hashing");
            done += piece;
        }
    }

    // Ends this hash and starts the next, as Nettle's digest does.
    template <size_t N>
    std::array<uint8_t, N> finish()
    {
        std::array<uint8_t, N> out{};
        check(::BCryptFinishHash(m_handle, out.data(), static_cast<ULONG>(N), 0), "finishing a hash");
        ::BCryptDestroyHash(std::exchange(m_handle, nullptr));
        start();
        return out;
    }

private:
    void start()
    {
        // Without a buffer of ours CNG keeps the hash's state itself.
        check(::BCryptCreateHash(provider(m_algorithm), &m_handle, nullptr, 0, nullptr, 0, 0), "starting a hash");
    }

    Algorithm m_algorithm;
    BCRYPT_HASH_HANDLE m_handle = nullptr;
};

template <size_t N>
std::array<uint8_t, N> hash(Algorithm algorithm, std::string_view data)
{
    CHash h(algorithm);
    h.update(data);
    return h.finish<N>();
}

} // namespace

std::array<uint8_t, 16> md5(std::string_view data)
{
    return hash<16>(Algorithm::md5, data);
}

std::array<uint8_t, 32> sha256(std::string_view data)
{
    return hash<32>(Algorithm::sha256, data);
}

std::array<uint8_t, 48> sha384(std::string_view data)
{
    return hash<48>(Algorithm::sha384, data);
}

std::array<uint8_t, 64> sha512(std::string_view data)
{
    return hash<64>(Algorithm::sha512, data);
}

struct CMd5::State {
    CHash hash{Algorithm::md5};
};

CMd5::CMd5() : m_state(std::make_unique<State>()) {}

CMd5::~CMd5() = default;

void CMd5::update(std::string_view data)
{
    m_state->hash.update(data);
}

std::array<uint8_t, 16> CMd5::digest()
{
    return m_state->hash.finish<16>();
}

// HMAC (RFC 2104) over the system's SHA-256, spelled out rather than asked
// of CNG with BCRYPT_ALG_HANDLE_HMAC_FLAG: it is two hashes, and it then
// runs the same under Wine, where the Windows build is tested.
struct CHmacSha256::State {
    static constexpr size_t kBlock = 64;  // SHA-256's block
    std::array<uint8_t, kBlock> key{};
    CHash inner{Algorithm::sha256};

    void begin()
    {
        std::array<uint8_t, kBlock> pad{};
        for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<uint8_t>(key[i] ^ 0x36);
        inner.update(std::string_view(reinterpret_cast<const char*>(pad.data()), pad.size()));
    }
};

CHmacSha256::CHmacSha256(std::string_view key) : m_state(std::make_unique<State>())
{
    // A key longer than a block is its hash; a shorter one is padded with zeros.
    if (key.size() > State::kBlock) {
        const std::array<uint8_t, 32> hashed = sha256(key);
        std::copy(hashed.begin(), hashed.end(), m_state->key.begin());
    } else {
        std::copy(key.begin(), key.end(), m_state->key.begin());
    }
    m_state->begin();
}

CHmacSha256::~CHmacSha256() = default;

void CHmacSha256::update(std::string_view data)
{
    m_state->inner.update(data);
}

std::array<uint8_t, 32> CHmacSha256::digest()
{
    const std::array<uint8_t, 32> inner = m_state->inner.finish<32>();
    std::array<uint8_t, State::kBlock> pad{};
    for (size_t i = 0; i < State::kBlock; ++i) pad[i] = static_cast<uint8_t>(m_state->key[i] ^ 0x5c);
    CHash outer(Algorithm::sha256);
    outer.update(std::string_view(reinterpret_cast<const char*>(pad.data()), pad.size()));
    outer.update(std::string_view(reinterpret_cast<const char*>(inner.data()), inner.size()));
    // The next message starts again under the same key, as Nettle's does.
    m_state->begin();
    return outer.finish<32>();
}

// RC4 is written out here: Windows has it in CNG, but Wine (where the
// Windows build is tested) does not, and an implementation that no test
// here could run would ship unchecked. The cipher is the whole of its
// definition, and both systems answer the same published vectors.
struct CRc4::State {
    std::array<uint8_t, 256> s{};
    uint8_t i = 0;
    uint8_t j = 0;
};

CRc4::CRc4(std::string_view key) : m_state(std::make_unique<State>())
{
    if (key.empty() || key.size() > 256) throw std::invalid_argument("RC4 key size");
    std::array<uint8_t, 256>& s = m_state->s;
    for (size_t n = 0; n < s.size(); ++n) s[n] = static_cast<uint8_t>(n);
    uint8_t j = 0;
    for (size_t n = 0; n < s.size(); ++n) {
        j = static_cast<uint8_t>(j + s[n] + static_cast<uint8_t>(key[n % key.size()]));
        std::swap(s[n], s[j]);
    }
}

CRc4::~CRc4()
{
    // The state gives the key stream away: it goes with the object.
    ::SecureZeroMemory(m_state.get(), sizeof(State));
}

void CRc4::apply(const uint8_t* in, uint8_t* out, size_t count)
{
    State& st = *m_state;
    for (size_t n = 0; n < count; ++n) {
        st.i = static_cast<uint8_t>(st.i + 1);
        st.j = static_cast<uint8_t>(st.j + st.s[st.i]);
        std::swap(st.s[st.i], st.s[st.j]);
        out[n] = static_cast<uint8_t>(in[n] ^ st.s[static_cast<uint8_t>(st.s[st.i] + st.s[st.j])]);
    }
}

struct CAesCbc::State {
    BCRYPT_KEY_HANDLE key = nullptr;
    Direction direction = Direction::encrypt;
    ~State()
    {
        if (key) ::BCryptDestroyKey(key);
    }
};

CAesCbc::CAesCbc(std::string_view key, Direction direction) : m_state(std::make_unique<State>())
{
    if (key.size() != 16 && key.size() != 32) throw std::invalid_argument("AES key size");
    m_state->direction = direction;
    check(::BCryptGenerateSymmetricKey(provider(Algorithm::aesCbc), &m_state->key, nullptr, 0, input(key.data()),
                                       static_cast<ULONG>(key.size()), 0),
          "making an AES key");
}

CAesCbc::~CAesCbc() = default;

// The chaining value is kept here rather than left to CNG: Windows writes
// the last block back into the vector it is given, Wine does not, and a
// vector passed anew with each call chains the same way on both.
void CAesCbc::apply(std::array<uint8_t, kAesBlock>& iv, const uint8_t* in, uint8_t* out, size_t count)
{
    if (count % kAesBlock != 0) throw std::invalid_argument("AES data is not whole blocks");
    const bool encrypting = m_state->direction == Direction::encrypt;
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min(count - done, kMaxPiece);
        const auto size = static_cast<ULONG>(piece);
        std::array<uint8_t, kAesBlock> vector = iv;
        // Decrypting in place overwrites the ciphertext the next piece chains from.
        std::array<uint8_t, kAesBlock> last{};
        std::copy_n(in + done + piece - kAesBlock, kAesBlock, last.begin());
        ULONG written = 0;
        const NTSTATUS status = encrypting
            ? ::BCryptEncrypt(m_state->key, input(in + done), size, nullptr, vector.data(), kAesBlock, out + done,
                              size, &written, 0)
            : ::BCryptDecrypt(m_state->key, input(in + done), size, nullptr, vector.data(), kAesBlock, out + done,
                              size, &written, 0);
        check(status, encrypting ? "AES encryption" : "AES decryption");
        if (written != size) throw std::runtime_error("the system's crypto failed: AES wrote a short block");
        if (encrypting) std::copy_n(out + done + piece - kAesBlock, kAesBlock, last.begin());
        iv = last;
        done += piece;
    }
}

} // namespace tessaro::crypto
