#pragma once

// The hashes and ciphers encrypted PDFs use. This floor is the one place
// that includes a crypto library's headers; everything above it sees byte
// strings only. One implementation per system, picked by the build: Nettle
// (CryptoNettle.cpp) on Linux, the system's own CNG in bcrypt.dll
// (CryptoCng.cpp) on Windows, so that what ships there carries no crypto
// library of ours. Both answer the same vectors (tests/crypto).

#include <array>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::crypto {

inline constexpr size_t kAesBlock = 16;

std::array<uint8_t, 16> md5(std::string_view data);
std::array<uint8_t, 32> sha256(std::string_view data);
std::array<uint8_t, 48> sha384(std::string_view data);
std::array<uint8_t, 64> sha512(std::string_view data);

// An MD5 fed in pieces: the key derivations hash several fields in turn.
// digest() starts the hash afresh.
class CMd5 {
public:
    CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;
    ~CMd5();
    void update(std::string_view data);
    std::array<uint8_t, 16> digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// HMAC-SHA256 (RFC 2104) fed in pieces: a keyed hash of long data, such as
// a file read a piece at a time. Any key length, the empty key included.
class CHmacSha256 {
public:
    explicit CHmacSha256(std::string_view key);
    CHmacSha256(const CHmacSha256&) = delete;
    CHmacSha256& operator=(const CHmacSha256&) = delete;
    ~CHmacSha256();
    void update(std::string_view data);
    // The digest; the hash then starts again under the same key.
    std::array<uint8_t, 32> digest();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// RC4 over a key of 1 to 256 bytes (others throw std::invalid_argument);
// encrypting and decrypting are the same operation, applied in pieces as
// data arrives.
class CRc4 {
public:
    explicit CRc4(std::string_view key);
    CRc4(const CRc4&) = delete;
    CRc4& operator=(const CRc4&) = delete;
    ~CRc4();
    void apply(const uint8_t* in, uint8_t* out, size_t count);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// AES in CBC mode over whole blocks, without padding (callers pad as PDF
// asks); the key is 16 or 32 bytes (others throw std::invalid_argument). iv
// is updated to the last ciphertext block, so calls continue one stream of
// blocks. A failure of the system's crypto throws std::runtime_error.
class CAesCbc {
public:
    enum class Direction { encrypt, decrypt };
    CAesCbc(std::string_view key, Direction direction);
    CAesCbc(const CAesCbc&) = delete;
    CAesCbc& operator=(const CAesCbc&) = delete;
    ~CAesCbc();
    // count is a multiple of kAesBlock; in and out may be the same buffer.
    void apply(std::array<uint8_t, kAesBlock>& iv, const uint8_t* in, uint8_t* out, size_t count);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tessaro::crypto
