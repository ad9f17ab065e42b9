#pragma once

// Encrypts test PDFs with the standard security handler of revisions 2 to 4
// (RC4 of 40 and 128 bits, AES-128), for a first /ID element the test
// chooses: the empty one of a writer that gives its file no /ID, which
// neither qpdf nor mutool makes (both always write one). The files are
// judged by qpdf, poppler and mupdf, which open them with the passwords.

#include "crypto/Crypto.h"
#include "tests/support/PdfBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro::test {

class TestEncryption {
public:
    // revision 2 (RC4, 40 bits), 3 (RC4, 128 bits) or 4 (AES-128).
    TestEncryption(int revision, std::string user, std::string owner, std::string firstId)
        : m_revision(revision), m_keyBytes(revision == 2 ? 5 : 16), m_firstId(std::move(firstId))
    {
        m_owner = ownerEntry(owner, user);
        m_key = fileKey(user);
        m_user = userEntry();
    }

    // The encryption dictionary's text.
    std::string dictionary() const
    {
        std::string text = "<< /Filter /Standard /P " + std::to_string(kPermissions) + " /O " + hex(m_owner) + " /U "
            + hex(m_user);
        if (m_revision == 2) return text + " /V 1 /R 2 >>";
        if (m_revision == 3) return text + " /V 2 /R 3 /Length 128 >>";
        return text + " /V 4 /R 4 /Length 128 /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV2 /Length 16 >> >> "
                      "/StmF /StdCF /StrF /StdCF >>";
    }
    // A string of object number's, written in hex.
    std::string string(int number, std::string_view plain) const { return hex(encrypt(number, plain)); }
    // Stream data of object number's.
    std::string streamData(int number, std::string_view plain) const { return encrypt(number, plain); }

private:
    static constexpr int32_t kPermissions = -4;  // everything allowed
    static constexpr int kRounds = 50;          // MD5 rounds from revision 3 on

    static std::string text(const std::array<uint8_t, 16>& digest, size_t count = 16)
    {
        return std::string(reinterpret_cast<const char*>(digest.data()), count);
    }
    static std::string padded(std::string_view password)
    {
        static constexpr unsigned char kPadding[32] = {
            0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
            0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
        std::string out(password.substr(0, 32));
        out.append(reinterpret_cast<const char*>(kPadding), 32 - out.size());
        return out;
    }
    static std::string rc4(std::string_view key, std::string data)
    {
        auto* p = reinterpret_cast<uint8_t*>(data.data());
        crypto::CRc4(key).apply(p, p, data.size());
        return data;
    }
    // Revision 3 on: RC4 again under the key XOR 1 to 19.
    std::string rc4Rounds(std::string_view key, std::string data) const
    {
        data = rc4(key, std::move(data));
        if (m_revision == 2) return data;
        for (int round = 1; round < 20; ++round) {
            std::string varied(key);
            for (char& c : varied) c = static_cast<char>(c ^ round);
            data = rc4(varied, std::move(data));
        }
        return data;
    }
    static std::string hex(std::string_view bytes)
    {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string out = "<";
        for (const char c : bytes) {
            out += kDigits[static_cast<unsigned char>(c) >> 4];
            out += kDigits[static_cast<unsigned char>(c) & 15];
        }
        return out + ">";
    }

    std::string ownerEntry(std::string_view owner, std::string_view user) const
    {
        std::string hash = text(crypto::md5(padded(owner)));
        if (m_revision >= 3) {
            for (int i = 0; i < kRounds; ++i) hash = text(crypto::md5(hash));
        }
        return rc4Rounds(hash.substr(0, m_keyBytes), padded(user));
    }
    std::string fileKey(std::string_view user) const
    {
        crypto::CMd5 hash;
        hash.update(padded(user));
        hash.update(m_owner);
        const auto p = static_cast<uint32_t>(kPermissions);
        const char pBytes[4] = {static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                                static_cast<char>((p >> 16) & 0xFF), static_cast<char>(p >> 24)};
        hash.update(std::string_view(pBytes, 4));
        hash.update(m_firstId);
        std::string key = text(hash.digest(), m_keyBytes);
        if (m_revision >= 3) {
            for (int i = 0; i < kRounds; ++i) key = text(crypto::md5(key), m_keyBytes);
        }
        return key;
    }
    std::string userEntry() const
    {
        if (m_revision == 2) return rc4(m_key, padded(""));
        crypto::CMd5 hash;
        hash.update(padded(""));
        hash.update(m_firstId);
        return rc4Rounds(m_key, text(hash.digest())) + std::string(16, '\0');
    }
    std::string encrypt(int number, std::string_view plain) const
    {
        crypto::CMd5 hash;
        hash.update(m_key);
        const char id[5] = {static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
                            static_cast<char>((number >> 16) & 0xFF), 0, 0};
        hash.update(std::string_view(id, 5));
        if (m_revision == 4) hash.update("sAlT");
        const std::string key = text(hash.digest(), std::min<size_t>(m_keyBytes + 5, 16));
        if (m_revision < 4) return rc4(key, std::string(plain));
        // AES-CBC after a vector of the test's own, padded to whole blocks.
        std::array<uint8_t, crypto::kAesBlock> iv{};
        for (size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<uint8_t>(number * 7 + i);
        std::string data(plain);
        data.append(crypto::kAesBlock - plain.size() % crypto::kAesBlock,
                    static_cast<char>(crypto::kAesBlock - plain.size() % crypto::kAesBlock));
        const std::string vector(iv.begin(), iv.end());
        auto* p = reinterpret_cast<uint8_t*>(data.data());
        crypto::CAesCbc(key, crypto::CAesCbc::Direction::encrypt).apply(iv, p, p, data.size());
        return vector + data;
    }

    int m_revision;
    size_t m_keyBytes;
    std::string m_firstId;
    std::string m_owner;
    std::string m_key;
    std::string m_user;
};

} // namespace tessaro::test
