// The crypto floor against the published vectors, the same on every system:
// Nettle answers them on Linux and the system's CNG (RC4 written out) under
// Windows, where the Windows stage runs this program under Wine. Beyond the
// vectors: data in pieces gives what it gives whole, AES decrypts in place,
// and keys of a size the ciphers do not take are refused.

#include "crypto/Crypto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tessaro;

namespace {

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

template <size_t N>
std::string hex(const std::array<uint8_t, N>& bytes)
{
    return hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

std::string unhex(std::string_view text)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

uint8_t* bytes(std::string& s)
{
    return reinterpret_cast<uint8_t*>(s.data());
}

std::string rc4(std::string_view key, std::string data)
{
    crypto::CRc4(key).apply(bytes(data), bytes(data), data.size());
    return data;
}

// SP 800-38A, F.2: four blocks under AES-128 and AES-256 in CBC mode.
const std::string kCbcPlain = unhex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCbcIv = unhex("000102030405060708090a0b0c0d0e0f");
struct CbcCase {
    const char* key;
    const char* cipher;
};
const CbcCase kCbcCases[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

std::array<uint8_t, crypto::kAesBlock> iv(std::string_view bytes)
{
    std::array<uint8_t, crypto::kAesBlock> out{};
    std::copy_n(bytes.begin(), out.size(), out.begin());
    return out;
}

// Runs data through the cipher in pieces of the given sizes (blocks each).
std::string aes(const CbcCase& c, crypto::CAesCbc::Direction direction, std::string data,
                const std::vector<size_t>& pieces)
{
    crypto::CAesCbc cipher(unhex(c.key), direction);
    auto chain = iv(kCbcIv);
    size_t at = 0;
    for (const size_t blocks : pieces) {
        const size_t size = blocks * crypto::kAesBlock;
        cipher.apply(chain, bytes(data) + at, bytes(data) + at, size);
        at += size;
    }
    return data;
}

} // namespace

// RFC 1321's suite and FIPS 180-2's messages.
TEST(Crypto, HashesGiveThePublishedDigests)
{
    const struct {
        const char* message;
        const char* md5;
    } md5Cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : md5Cases) EXPECT_EQ(hex(crypto::md5(c.message)), c.md5) << '"' << c.message << '"';

    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string four = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
                             "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
    EXPECT_EQ(hex(crypto::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(crypto::sha256(two)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(hex(crypto::sha384("abc")),
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
    EXPECT_EQ(hex(crypto::sha384(four)),
              "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039");
    EXPECT_EQ(hex(crypto::sha512("abc")),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
    EXPECT_EQ(hex(crypto::sha512(four)),
              "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
              "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909");
}

// The key derivations feed their fields one by one, and one object hashes
// once after another.
TEST(Crypto, Md5InPiecesIsMd5Whole)
{
    crypto::CMd5 hash;
    hash.update("message");
    hash.update("");
    hash.update(" digest");
    EXPECT_EQ(hex(hash.digest()), "f96b697d7cb7938d525a2f31aaf161d0");
    hash.update("abc");
    EXPECT_EQ(hex(hash.digest()), "900150983cd24fb0d6963f7d28e17f72") << "digest starts the hash afresh";
}

// RFC 4231's cases 1, 2 and 6 (a key longer than SHA-256's block), the
// message fed in pieces, and a second message under the same key.
TEST(Crypto, HmacSha256GivesThePublishedTags)
{
    struct Case {
        std::string key;
        std::string message;
        const char* tag;
    };
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        crypto::CHmacSha256 hmac(c.key);
        hmac.update(c.message.substr(0, 3));
        hmac.update(c.message.substr(3));
        EXPECT_EQ(hex(hmac.digest()), c.tag) << c.message;
        hmac.update(c.message);
        EXPECT_EQ(hex(hmac.digest()), c.tag) << "digest starts afresh under the same key";
    }
}

// RFC 6229's key streams (offset 0 and 4096 of the 40-bit key) and the
// widely quoted short messages, whole and in pieces, at every key size PDF
// uses and at the sizes the interface admits.
TEST(Crypto, Rc4GivesThePublishedKeyStreams)
{
    const std::string zeros(32, '\0');
    EXPECT_EQ(hex(rc4(unhex("0102030405"), zeros)),
              "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
    EXPECT_EQ(hex(rc4(unhex("0102030405060708090a0b0c0d0e0f10"), zeros)),
              "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c");
    EXPECT_EQ(hex(rc4(unhex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20"), zeros)),
              "eaa6bd25880bf93d3f5d1e4ca2611d91cfa45c9f7e714b54bdfa80027cb14380");
    EXPECT_EQ(hex(rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(rc4("Secret", "Attack at dawn")), "45a01f645fc35b383552544b9bf5");

    // A stream decrypted as it arrives: 4096 bytes in uneven pieces, then
    // the key stream at offset 4096.
    crypto::CRc4 cipher(unhex("0102030405"));
    std::string stream(4112, '\0');
    for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 1000 + 1) {
        piece = std::min(piece, stream.size() - at);
        cipher.apply(bytes(stream) + at, bytes(stream) + at, piece);
    }
    EXPECT_EQ(hex(std::string_view(stream).substr(4096)), "ff25b58995996707e51fbdf08b34d875");

    EXPECT_NO_THROW(crypto::CRc4(std::string(1, 'k')));
    EXPECT_NO_THROW(crypto::CRc4(std::string(256, 'k')));
    EXPECT_THROW(crypto::CRc4(""), std::invalid_argument);
    EXPECT_THROW(crypto::CRc4(std::string(257, 'k')), std::invalid_argument);
}

TEST(Crypto, AesCbcGivesThePublishedBlocksWholeAndInPieces)
{
    using Direction = crypto::CAesCbc::Direction;
    for (const CbcCase& c : kCbcCases) {
        const std::string cipher = unhex(c.cipher);
        for (const std::vector<size_t>& pieces : {std::vector<size_t>{4}, {1, 2, 1}, {1, 0, 3}}) {
            SCOPED_TRACE(std::string(c.key).size() * 4);
            EXPECT_EQ(hex(aes(c, Direction::encrypt, kCbcPlain, pieces)), hex(cipher)) << pieces.size() << " pieces";
            EXPECT_EQ(hex(aes(c, Direction::decrypt, cipher, pieces)), hex(kCbcPlain)) << pieces.size() << " pieces";
        }
    }

    // The chaining value after a call is the last ciphertext block, both ways.
    crypto::CAesCbc encrypt(unhex(kCbcCases[0].key), Direction::encrypt);
    auto chain = iv(kCbcIv);
    std::string data = kCbcPlain.substr(0, 32);
    encrypt.apply(chain, bytes(data), bytes(data), data.size());
    EXPECT_EQ(hex(chain), "5086cb9b507219ee95db113a917678b2");
    crypto::CAesCbc decrypt(unhex(kCbcCases[0].key), Direction::decrypt);
    chain = iv(kCbcIv);
    decrypt.apply(chain, bytes(data), bytes(data), data.size());
    EXPECT_EQ(hex(chain), "5086cb9b507219ee95db113a917678b2");
    EXPECT_EQ(data, kCbcPlain.substr(0, 32));

    for (const size_t size : {0u, 15u, 24u, 33u}) {
        EXPECT_THROW(crypto::CAesCbc(std::string(size, 'k'), Direction::encrypt), std::invalid_argument) << size;
    }
    EXPECT_THROW(encrypt.apply(chain, bytes(data), bytes(data), 17), std::invalid_argument);
}
