#pragma once

#include "reader/PdfDecodeStream.h"
#include "reader/PdfObject.h"
#include "reader/PdfStream.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

namespace crypto {
class CAesCbc;
class CRc4;
} // namespace crypto

// The file key of an opened encrypted document and what it takes to turn
// each object's strings and streams into plain bytes and back: the object
// keys, the cipher each crypt filter names, and the objects left in the
// clear (the encryption dictionary, cross-reference streams, metadata when
// the file says so).
class CPdfCrypt {
public:
    struct Settings {
        std::string fileKey;
        int32_t version = 0;   // /V
        int32_t revision = 0;  // /R
        StreamCipher streams = StreamCipher::none;  // /StmF's method
        StreamCipher strings = StreamCipher::none;  // /StrF's method
        StreamCipher embeddedFiles = StreamCipher::none;  // /EFF's method (/StmF's without one)
        bool encryptMetadata = true;
        // Methods of the crypt filters /CF names, for a stream's own /Crypt filter.
        std::map<std::string, StreamCipher> filters;
        int32_t encryptNumber = 0;  // the encryption dictionary's object, never encrypted
        int32_t permissions = 0;    // /P
        bool owner = false;         // opened with the owner password
        // AES-256: /P is the one /Perms seals under the key. False: /P was
        // changed after the file was encrypted, or /Perms is missing or damaged.
        bool permissionsConfirmed = true;
    };

    explicit CPdfCrypt(Settings settings);

    const Settings& settings() const noexcept { return m_settings; }
    // The key of one object's data under a cipher: the file key for AES-256,
    // otherwise derived from the file key and the object's number.
    std::string objectKey(int32_t number, int32_t generation, StreamCipher cipher) const;
    // Whether the object's strings and streams are stored encrypted at all.
    bool encrypts(int32_t number) const noexcept { return number != m_settings.encryptNumber; }

    std::string decryptString(int32_t number, int32_t generation, std::string_view data) const;
    // iv is used by AES only (its first 16 bytes).
    std::string encryptString(int32_t number, int32_t generation, std::string_view data,
                              const std::array<uint8_t, 16>& iv) const;
    // The cipher a stream with this dictionary is stored under: the /StmF
    // method, its own /Crypt filter's, or none (metadata kept in the clear,
    // cross-reference streams).
    StreamCipher streamCipherFor(const CPdfObject& dict) const;
    // A stream over raw's plain bytes; raw itself when the stream is stored
    // in the clear.
    RefPtr<CPdfStream> decryptStream(const RefPtr<CPdfStream>& raw, int32_t number, int32_t generation,
                                     const CPdfObject& dict) const;

private:
    Settings m_settings;
};

// Decrypts a stream's data read from another stream: RC4 as it comes, AES-CBC
// block by block after the 16 bytes of its initialization vector, the last
// block's padding taken off at the end. key is the object key.
class CPdfDecryptStream : public CPdfDecodeStream {
public:
    CPdfDecryptStream(RefPtr<CPdfStream> underlying, StreamCipher cipher, std::string key);
    ~CPdfDecryptStream() override;

    std::optional<RawExtent> rawExtent() const override;

protected:
    bool decodeMore(std::vector<unsigned char>& out) override;

private:
    bool decodeAes(std::vector<unsigned char>& out);

    RefPtr<CPdfStream> m_raw;
    StreamCipher m_cipher;
    std::string m_key;
    bool m_started = false;
    std::unique_ptr<crypto::CRc4> m_rc4;
    std::unique_ptr<crypto::CAesCbc> m_aes;
    std::array<uint8_t, 16> m_iv{};
    bool m_ivRead = false;
    std::vector<unsigned char> m_pending;  // AES input not decrypted yet: the last block waits for the end
};

// Encrypts one stream's data as it is written: RC4 as it comes, AES-CBC with
// the initialization vector first and the padding last.
class CStreamEncryptor {
public:
    CStreamEncryptor(StreamCipher cipher, std::string key, const std::array<uint8_t, 16>& iv);
    ~CStreamEncryptor();
    CStreamEncryptor(const CStreamEncryptor&) = delete;
    CStreamEncryptor& operator=(const CStreamEncryptor&) = delete;

    // The bytes plainLength bytes take once encrypted.
    static int64_t encryptedLength(StreamCipher cipher, int64_t plainLength) noexcept;
    // Encrypted bytes for the next piece of data (AES keeps a partial block back).
    std::string update(std::string_view data);
    // What is left: the last AES block with its padding.
    std::string finish();

private:
    std::unique_ptr<crypto::CRc4> m_rc4;
    std::unique_ptr<crypto::CAesCbc> m_aes;
    std::array<uint8_t, 16> m_iv;
    bool m_ivWritten = false;
    std::string m_partial;
};

} // namespace tessaro
