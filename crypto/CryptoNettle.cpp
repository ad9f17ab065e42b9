/*
 * Hands each hash, HMAC and cipher operation to Nettle, which keeps running state in plain context
 * structs. The one-shot digests share a template that runs init, update and digest on a local
 * context. The classes hold their context in a heap-allocated State instead: the constructor
 * prepares it and later calls advance it. AES settles key size and direction at construction, so
 * apply only has to pick the chaining routine.
 */
#include "crypto/Crypto.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <stdexcept>

namespace tessaro::crypto {

namespace {

const uint8_t* bytes(std::string_view data)
{
    return reinterpret_cast<const uint8_t*>(data.data());
}

// The Nettle functions are template arguments, so a mismatched context type fails to compile. N is
// both the array's size and the number of bytes Digest is asked to write.
template <typename Ctx, size_t N, void (*Init)(Ctx*), void (*Update)(Ctx*, size_t, const uint8_t*),
          void (*Digest)(Ctx*, size_t, uint8_t*)>
std::array<uint8_t, N> hash(std::string_view data)
{
    Ctx ctx;
    Init(&ctx);
    Update(&ctx, data.size(), bytes(data));
    std::array<uint8_t, N> out{};
    Digest(&ctx, N, out.data());
    return out;
}

// The block functions with the untyped context CBC mode passes them.
void aes128Encrypt(const void* ctx, size_t n, uint8_t* out, const uint8_t* in)
{
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), n, out, in);
}
void aes128Decrypt(const void* ctx, size_t n, uint8_t* out, const uint8_t* in)
{
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), n, out, in);
}
void aes256Encrypt(const void* ctx, size_t n, uint8_t* out, const uint8_t* in)
{
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), n, out, in);
}
void aes256Decrypt(const void* ctx, size_t n, uint8_t* out, const uint8_t* in)
{
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), n, out, in);
}

} // namespace

std::array<uint8_t, 16> md5(std::string_view data)
{
    return hash<md5_ctx, MD5_DIGEST_SIZE, md5_init, md5_update, md5_digest>(data);
}

std::array<uint8_t, 32> sha256(std::string_view data)
{
    return hash<sha256_ctx, SHA256_DIGEST_SIZE, sha256_init, sha256_update, sha256_digest>(data);
}

std::array<uint8_t, 48> sha384(std::string_view data)
{
    // SHA-384 is SHA-512 with other starting values, cut to 48 bytes, so it borrows that context
    // and update; only init and digest are its own.
    return hash<sha512_ctx, SHA384_DIGEST_SIZE, sha384_init, sha512_update, sha384_digest>(data);
}

std::array<uint8_t, 64> sha512(std::string_view data)
{
    return hash<sha512_ctx, SHA512_DIGEST_SIZE, sha512_init, sha512_update, sha512_digest>(data);
}

struct CMd5::State {
    md5_ctx ctx;
};

CMd5::CMd5() : m_state(std::make_unique<State>())
{
    md5_init(&m_state->ctx);
}

// Defined here, where State is complete, as unique_ptr needs for deleting it.
CMd5::~CMd5() = default;

void CMd5::update(std::string_view data)
{
    md5_update(&m_state->ctx, data.size(), bytes(data));
}

std::array<uint8_t, 16> CMd5::digest()
{
    std::array<uint8_t, 16> out{};
    // Nettle re-initialises the context after writing the digest, so the next update begins a new
    // message without another md5_init.
    md5_digest(&m_state->ctx, out.size(), out.data());
    return out;
}

struct CHmacSha256::State {
    hmac_sha256_ctx ctx;
};

CHmacSha256::CHmacSha256(std::string_view key) : m_state(std::make_unique<State>())
{
    hmac_sha256_set_key(&m_state->ctx, key.size(), bytes(key));
}

CHmacSha256::~CHmacSha256() = default;

void CHmacSha256::update(std::string_view data)
{
    hmac_sha256_update(&m_state->ctx, data.size(), bytes(data));
}

std::array<uint8_t, 32> CHmacSha256::digest()
{
    std::array<uint8_t, 32> out{};
    // The context also holds the states derived from the key, and Nettle resets to them here; the
    // key itself need not be kept.
    hmac_sha256_digest(&m_state->ctx, out.size(), out.data());
    return out;
}

struct CRc4::State {
    arcfour_ctx ctx;
};

CRc4::CRc4(std::string_view key) : m_state(std::make_unique<State>())
{
    // Checked before the call because arcfour_set_key asserts on its key length instead of
    // reporting an error.
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) {
        throw std::invalid_argument("RC4 key size");
    }
    arcfour_set_key(&m_state->ctx, key.size(), bytes(key));
}

CRc4::~CRc4() = default;

void CRc4::apply(const uint8_t* in, uint8_t* out, size_t count)
{
    // The context carries the key stream's position: 10 bytes applied as 4 and then 6 give the
    // same output as one call.
    arcfour_crypt(&m_state->ctx, count, out, in);
}

struct CAesCbc::State {
    // One key schedule exists at a time, and both members start at the same address.
    union {
        aes128_ctx narrow;
        aes256_ctx wide;
    };
    nettle_cipher_func* cipher = nullptr;
    Direction direction = Direction::encrypt;
};

CAesCbc::CAesCbc(std::string_view key, Direction direction) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.direction = direction;
    const bool encrypting = direction == Direction::encrypt;
    if (key.size() == AES128_KEY_SIZE) {
        // Nettle's decryption schedule differs from its encryption one, so the schedule and the
        // cipher function must be chosen for the same direction.
        if (encrypting) aes128_set_encrypt_key(&s.narrow, bytes(key));
        else aes128_set_decrypt_key(&s.narrow, bytes(key));
        s.cipher = encrypting ? aes128Encrypt : aes128Decrypt;
    } else if (key.size() == AES256_KEY_SIZE) {
        if (encrypting) aes256_set_encrypt_key(&s.wide, bytes(key));
        else aes256_set_decrypt_key(&s.wide, bytes(key));
        s.cipher = encrypting ? aes256Encrypt : aes256Decrypt;
    } else {
        throw std::invalid_argument("AES key size");
    }
}

CAesCbc::~CAesCbc() = default;

void CAesCbc::apply(std::array<uint8_t, kAesBlock>& iv, const uint8_t* in, uint8_t* out, size_t count)
{
    // 32 bytes pass as two blocks; 40 leave a remainder of 8 and throw before iv or out is
    // touched.
    if (count % kAesBlock != 0) throw std::invalid_argument("AES data is not whole blocks");
    State& s = *m_state;
    // The address of narrow is also that of wide, and s.cipher casts it back to the type the
    // constructor filled. Nettle updates iv in place, which lets the next call continue the chain.
    if (s.direction == Direction::encrypt) cbc_encrypt(&s.narrow, s.cipher, kAesBlock, iv.data(), count, out, in);
    else cbc_decrypt(&s.narrow, s.cipher, kAesBlock, iv.data(), count, out, in);
}

} // namespace tessaro::crypto
