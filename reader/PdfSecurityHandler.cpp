/*
 * Turns an encryption dictionary, the first file identifier and a password into the settings that
 * decrypt a file. open() copies the entries into a Dictionary, refuses version and revision pairs
 * it does not know, picks the ciphers, then tries the password's byte forms until one fits, as
 * owner before user. Up to revision 4 the file key is computed from the password and proved by
 * recomputing /U; from revision 5 the password is proved by a salted hash and unlocks a key stored
 * encrypted in /OE or /UE. The helpers share no state but the Dictionary passed to them, whose
 * sizes open() must have checked and whose keyBytes must be set before a key is derived.
 */
#include "reader/PdfSecurityHandler.h"

#include "crypto/Crypto.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfPassword.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace tessaro {

namespace {

// What the revisions before AES-256 pad every password with (Algorithm 2).
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr int kKeyRehashes = 50;   // MD5 rounds over the key from revision 3 on
constexpr int kRc4Rounds = 20;     // RC4 passes with varied keys from revision 3 on
constexpr size_t kHashBytes = 32;  // /U and /O hashes of AES-256
constexpr size_t kSaltBytes = 8;   // each of their two salts
constexpr int kMinHashRounds = 64; // Algorithm 2.B: rounds before its end test
constexpr int32_t kFileKeyBytes256 = 32;
constexpr size_t kMaxRc4KeyBytes = 16;  // 128 bits, the longest key before AES-256

const std::string kNeeded = "PDF file is encrypted and needs a password to open it";
const std::string kWrong = "PDF file is encrypted and the password given is wrong";

// The first count bytes of a digest, and never more than it holds: an MD5 digest with count 5
// gives a 40-bit key.
template <size_t N>
std::string text(const std::array<uint8_t, N>& digest, size_t count = N)
{
    return std::string(reinterpret_cast<const char*>(digest.data()), std::min(count, N));
}

// Gives exactly 32 bytes: "abc" is followed by the first 29 bytes of kPadding, the empty password
// becomes the whole of kPadding, and 32 bytes or more leave no room for padding.
std::string padded(std::string_view password)
{
    std::string out(password.substr(0, CPdfSecurityHandler::kPaddedPassword));
    out.append(reinterpret_cast<const char*>(kPadding), CPdfSecurityHandler::kPaddedPassword - out.size());
    return out;
}

// RC4 XORs the data with a key stream, so this one function both encrypts and decrypts. The data
// is a copy changed in place.
std::string rc4(std::string_view key, std::string data)
{
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    crypto::CRc4(key).apply(p, p, data.size());
    return data;
}

// Revision 3 on: nineteen more passes, each key the file key XOR the pass.
std::string rc4Rounds(std::string_view key, std::string data, bool down)
{
    // Pass 0 XORs the key with 0, so the loop also covers the plain first pass. Each pass starts a
    // fresh key stream from the original key, not from the key of the pass before.
    for (int k = 0; k < kRc4Rounds; ++k) {
        const int round = down ? kRc4Rounds - 1 - k : k;
        std::string varied(key);
        for (char& c : varied) c = static_cast<char>(c ^ round);
        data = rc4(varied, std::move(data));
    }
    return data;
}

// The entries of the encryption dictionary that key derivation needs. The default of 5 key bytes
// is the 40-bit key used where no other length applies.
struct Dictionary {
    int32_t version = 0;
    int32_t revision = 0;
    size_t keyBytes = 5;
    std::string owner;
    std::string user;
    std::string ownerKey;  // /OE
    std::string userKey;   // /UE
    int32_t permissions = 0;
    bool encryptMetadata = true;
};

// Algorithm 2: the file key from a user password (padded).
std::string fileKey(const Dictionary& d, std::string_view padded, std::string_view firstId)
{
    // The order of these updates is part of the algorithm; a change gives another key and no
    // password would match.
    crypto::CMd5 hash;
    hash.update(padded);
    hash.update(d.owner.substr(0, kHashBytes));
    const auto p = static_cast<uint32_t>(d.permissions);
    // /P is hashed as four bytes, lowest first, whatever the machine's byte order: -44 is
    // 0xFFFFFFD4 and gives D4 FF FF FF.
    const char pBytes[4] = {static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF), static_cast<char>((p >> 16) & 0xFF),
                            static_cast<char>((p >> 24) & 0xFF)};
    hash.update(std::string_view(pBytes, 4));
    hash.update(firstId);
    if (d.revision >= 4 && !d.encryptMetadata) hash.update("\xFF\xFF\xFF\xFF");
    std::string key = text(hash.digest(), d.keyBytes);
    if (d.revision >= 3) {
        // Each round hashes just the keyBytes bytes kept from the round before. ownerKey differs
        // here: it rehashes the full 16 bytes and cuts at the end.
        for (int i = 0; i < kKeyRehashes; ++i) key = text(crypto::md5(key), d.keyBytes);
    }
    return key;
}

// Algorithms 4 to 6: whether the password is the user password, and the key.
std::optional<std::string> userKey(const Dictionary& d, std::string_view password, std::string_view firstId)
{
    const std::string key = fileKey(d, padded(password), firstId);
    if (d.revision == 2) {
        // In revision 2, /U is the padding string encrypted with the file key, so encrypting it
        // again proves the key. A /U shorter than 32 bytes cannot match.
        if (rc4(key, std::string(reinterpret_cast<const char*>(kPadding), sizeof kPadding)) == d.user.substr(0, 32)) return key;
        return std::nullopt;
    }
    crypto::CMd5 hash;
    hash.update(std::string_view(reinterpret_cast<const char*>(kPadding), sizeof kPadding));
    hash.update(firstId);
    // From revision 3 on, /U holds the encrypted MD5 of padding and file identifier. That is 16
    // bytes, so whatever follows them in /U is ignored.
    const std::string check = rc4Rounds(key, text(hash.digest()), false);
    if (d.user.size() >= 16 && check == d.user.substr(0, 16)) return key;
    return std::nullopt;
}

// Algorithm 7: the owner password opens the user password kept in /O.
std::optional<std::string> ownerKey(const Dictionary& d, std::string_view password, std::string_view firstId)
{
    std::string key = text(crypto::md5(padded(password)), d.keyBytes);
    if (d.revision >= 3) {
        // The key for /O comes from the owner password alone; neither the file identifier nor /P
        // enters it.
        std::string full = text(crypto::md5(padded(password)));
        for (int i = 0; i < kKeyRehashes; ++i) full = text(crypto::md5(full));
        key = full.substr(0, d.keyBytes);
    }
    std::string user = d.owner.substr(0, kHashBytes);
    // A wrong owner password still yields 32 bytes here, only meaningless ones. Nothing shows the
    // error until the key made from them fails the check against /U below.
    user = d.revision == 2 ? rc4(key, std::move(user)) : rc4Rounds(key, std::move(user), true);
    // The recovered user password is already padded: it is hashed as it is.
    const std::string fileKeyValue = fileKey(d, user, firstId);
    if (d.revision == 2) {
        if (rc4(fileKeyValue, std::string(reinterpret_cast<const char*>(kPadding), sizeof kPadding)) != d.user.substr(0, 32)) {
            return std::nullopt;
        }
        return fileKeyValue;
    }
    crypto::CMd5 hash;
    hash.update(std::string_view(reinterpret_cast<const char*>(kPadding), sizeof kPadding));
    hash.update(firstId);
    if (d.user.size() < 16 || rc4Rounds(fileKeyValue, text(hash.digest()), false) != d.user.substr(0, 16)) return std::nullopt;
    return fileKeyValue;
}

// Algorithm 2.B (revision 6), or one SHA-256 (revision 5).
std::string hash256(const Dictionary& d, std::string_view password, std::string_view salt, std::string_view userData)
{
    // The starting hash, always 32 bytes. userData is the first 48 bytes of /U for an owner
    // password and empty for a user password.
    std::string k = text(crypto::sha256(std::string(password).append(salt).append(userData)));
    if (d.revision == 5) return k;
    for (int round = 0;; ++round) {
        std::string once = std::string(password).append(k).append(userData);
        std::string k1;
        k1.reserve(once.size() * 64);
        // Sixty-four copies make the length a multiple of 64, hence of the 16-byte AES block, so
        // CBC needs no padding.
        for (int i = 0; i < 64; ++i) k1 += once;
        std::array<uint8_t, crypto::kAesBlock> iv{};
        // The first 16 bytes of k are the AES key and the next 16 the vector. k has 32, 48 or 64
        // bytes depending on the last hash, so both are there.
        std::copy_n(k.begin() + 16, 16, iv.begin());
        auto* p = reinterpret_cast<uint8_t*>(k1.data());
        crypto::CAesCbc(std::string_view(k).substr(0, 16), crypto::CAesCbc::Direction::encrypt).apply(iv, p, p, k1.size());
        // The algorithm takes the first 16 bytes as one big-endian number modulo 3. Since 256
        // leaves remainder 1 when divided by 3, the sum of the bytes has the same remainder.
        unsigned sum = 0;
        for (size_t i = 0; i < 16; ++i) sum += static_cast<unsigned char>(k1[i]);
        switch (sum % 3) {
        case 0: k = text(crypto::sha256(k1)); break;
        case 1: k = text(crypto::sha384(k1)); break;
        default: k = text(crypto::sha512(k1)); break;
        }
        const auto last = static_cast<unsigned char>(k1.back());
        // round counts from 0, so round + 1 is the number of rounds done. After 64 rounds the loop
        // ends if the last encrypted byte is at most 32, after 70 if it is at most 38; after 287
        // any byte passes, so it must end.
        if (round + 1 >= kMinHashRounds && last <= round + 1 - 32) break;
    }
    return k.substr(0, 32);
}

// Decrypts the 32-byte file key held in /OE or /UE, with a zero vector and no padding. Input that
// is too short gives an empty string, which open() treats as no match.
std::string unwrapKey(std::string_view key, std::string_view wrapped)
{
    if (wrapped.size() < static_cast<size_t>(kFileKeyBytes256)) return {};
    std::string out(wrapped.substr(0, kFileKeyBytes256));
    std::array<uint8_t, crypto::kAesBlock> iv{};
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    crypto::CAesCbc(key, crypto::CAesCbc::Direction::decrypt).apply(iv, p, p, out.size());
    return out;
}

// Algorithms 2.A, 11 and 12: the owner password is checked against /O with
// /U as its data, the user password against /U.
std::optional<std::pair<std::string, bool>> key256(const Dictionary& d, std::string password)
{
    if (password.size() > CPdfSecurityHandler::kMaxUtf8Password) password.resize(CPdfSecurityHandler::kMaxUtf8Password);
    const std::string_view o(d.owner), u(d.user);
    // /O and /U are each a 32-byte hash, an 8-byte salt for checking the password and an 8-byte
    // salt for the key. Owner hashes also cover these 48 bytes of /U, which ties /O to it. open()
    // has checked the lengths; substr would throw on a start past the end.
    const std::string_view userData = u.substr(0, kHashBytes + 2 * kSaltBytes);
    if (hash256(d, password, o.substr(kHashBytes, kSaltBytes), userData) == o.substr(0, kHashBytes)) {
        // The check used the salt at byte 32. The same password hashed with the salt at byte 40
        // gives the key that unwraps the file key.
        return std::make_pair(unwrapKey(hash256(d, password, o.substr(kHashBytes + kSaltBytes, kSaltBytes), userData), d.ownerKey),
                              true);
    }
    if (hash256(d, password, u.substr(kHashBytes, kSaltBytes), "") == u.substr(0, kHashBytes)) {
        return std::make_pair(unwrapKey(hash256(d, password, u.substr(kHashBytes + kSaltBytes, kSaltBytes), ""), d.userKey), false);
    }
    return std::nullopt;
}

// Algorithm 13: /Perms holds /P sealed under the file key (AES-256 of one
// block: /P's four bytes, lowest first, four 0xFF, T or F, "adb", four
// more). A /P that differs was changed after the file was encrypted, by
// someone who had no owner password: what the writer allowed is unknown.
// Revision 6 always seals it; a revision 5 file without /Perms has only /P.
bool permissionsSealed(const Dictionary& d, std::string_view perms, std::string_view fileKey)
{
    if (perms.empty() && d.revision == 5) return true;
    if (perms.size() < crypto::kAesBlock || fileKey.size() != static_cast<size_t>(kFileKeyBytes256)) return false;
    std::array<uint8_t, crypto::kAesBlock> block{};
    std::copy_n(perms.begin(), block.size(), block.begin());
    // One block of CBC from a zero vector is that block's plain AES.
    std::array<uint8_t, crypto::kAesBlock> iv{};
    crypto::CAesCbc(fileKey, crypto::CAesCbc::Direction::decrypt).apply(iv, block.data(), block.data(), block.size());
    // The fixed letters show that the block was decrypted with the right key, before its
    // permission bytes are compared.
    if (block[9] != 'a' || block[10] != 'd' || block[11] != 'b') return false;
    const auto p = static_cast<uint32_t>(d.permissions);
    for (int i = 0; i < 4; ++i) {
        if (block[static_cast<size_t>(i)] != ((p >> (8 * i)) & 0xFF)) return false;
    }
    return true;
}

// Being noreturn lets methodOf end in a call to this without returning a value.
[[noreturn]] void unsupported(const std::string& what)
{
    throw CPdfException("PDF file is encrypted with " + what + ", which this program cannot open",
                        CPdfException::Kind::unsupported);
}

// Resolves a crypt filter name through /CF. A missing name or /Identity means no encryption, while
// any other name must be defined there, so without a /CF it is refused. AESV2 is accepted only in
// version 4 and AESV3 only in version 5.
StreamCipher methodOf(const CPdfDict* cf, const CPdfObject& name, int32_t version)
{
    if (name.kind() != kindName || name.text() == "Identity") return StreamCipher::none;
    const CPdfObject filter = cf ? cf->get(name.text()) : CPdfObject::makeNull();
    const CPdfDict* dict = filter.dictionary();
    if (!dict) unsupported("the undefined crypt filter /" + name.text());
    const CPdfObject method = dict->get("CFM");
    if (method.isName("V2")) return StreamCipher::rc4;
    if (method.isName("AESV2") && version == 4) return StreamCipher::aes;
    if (method.isName("AESV3") && version == 5) return StreamCipher::aes;
    if (method.kind() == kindNull || method.isName("None")) return StreamCipher::none;
    unsupported("the crypt filter method /" + method.text());
}

} // namespace

CPdfCrypt::Settings CPdfSecurityHandler::open(const CPdfDict& encrypt, std::string_view firstId, const std::string& password,
                                              bool passwordGiven)
{
    const CPdfObject filter = encrypt.get("Filter");
    if (!filter.isName("Standard")) {
        const CPdfObject sub = encrypt.get("SubFilter");
        std::string name = filter.kind() == kindName ? "the security handler /" + filter.text() : "a security handler of no name";
        if (sub.kind() == kindName) name += " (" + sub.text() + ")";
        throw CPdfException("PDF file is encrypted with " + name
                            + ", which this program cannot open; it opens files protected by passwords (the standard handler)",
                            CPdfException::Kind::unsupported);
    }
    Dictionary d;
    d.version = encrypt.get("V").integer();
    d.revision = encrypt.get("R").integer();
    d.owner = encrypt.get("O").text();
    d.user = encrypt.get("U").text();
    d.ownerKey = encrypt.get("OE").text();
    d.userKey = encrypt.get("UE").text();
    // /P is read as 64 bits and cut to 32 because it may be written unsigned: 4294967252 and -44
    // both become -44.
    d.permissions = static_cast<int32_t>(static_cast<uint32_t>(encrypt.get("P").integer64()));
    const CPdfObject metadata = encrypt.get("EncryptMetadata");
    // Metadata counts as encrypted unless the entry is a boolean false.
    d.encryptMetadata = metadata.kind() != kindBoolean || metadata.boolean();

    // Besides the usual pairs, version 1 with revision 3 and version 2 with revision 4 are
    // accepted; both take the RC4 path without crypt filters.
    const bool knownPair = (d.version == 1 && d.revision == 2) || (d.version == 2 && (d.revision == 2 || d.revision == 3))
        || (d.version == 4 && d.revision == 4) || (d.version == 5 && (d.revision == 5 || d.revision == 6))
        || (d.version == 1 && d.revision == 3) || (d.version == 2 && d.revision == 4);
    if (!knownPair) {
        unsupported("the standard handler's version " + std::to_string(d.version) + ", revision " + std::to_string(d.revision));
    }
    // The helpers cut fixed ranges out of these strings and rely on this check. Before revision 5,
    // 16 bytes of /U are enough, as the check from revision 3 on compares no more.
    const size_t hashSize = d.revision >= 5 ? kHashBytes + 2 * kSaltBytes : kHashBytes;
    if (d.owner.size() < hashSize || d.user.size() < (d.revision >= 5 ? hashSize : 16)
        || (d.revision >= 5 && (d.ownerKey.size() < 32 || d.userKey.size() < 32))) {
        throw CPdfException("PDF file is encrypted and its encryption dictionary is damaged");
    }

    CPdfCrypt::Settings s;
    s.version = d.version;
    s.revision = d.revision;
    s.permissions = d.permissions;
    s.encryptMetadata = d.encryptMetadata;
    if (d.version >= 4) {
        const CPdfObject cfValue = encrypt.get("CF");
        const CPdfDict* cf = cfValue.dictionary();
        s.streams = methodOf(cf, encrypt.get("StmF"), d.version);
        s.strings = methodOf(cf, encrypt.get("StrF"), d.version);
        const CPdfObject eff = encrypt.get("EFF");
        // Without an /EFF name, embedded files use the cipher of ordinary streams.
        s.embeddedFiles = eff.kind() == kindName ? methodOf(cf, eff, d.version) : s.streams;
        if (cf) {
            // Each filter in /CF is resolved now, so an unsupported method refuses the file here
            // even if neither /StmF nor /StrF names it.
            cf->forEach([&](std::string_view name, const CPdfObject&) {
                s.filters[std::string(name)] = methodOf(cf, CPdfObject::makeName(name), d.version);
            });
        }
        // Version 4 keys are 16 bytes whatever /Length says. Version 5 ignores this value, since
        // its key comes unwrapped from /OE or /UE.
        d.keyBytes = kMaxRc4KeyBytes;
    } else {
        s.streams = s.strings = s.embeddedFiles = StreamCipher::rc4;
        const CPdfObject length = encrypt.get("Length");
        // Revision 2 keeps its 5 bytes even when /Length is present. From revision 3 on, 128 bits
        // give 16 bytes, which is as much as an MD5 digest can supply.
        if (d.revision >= 3 && length.kind() == kindInteger) {
            const int32_t bits = length.integer();
            if (bits < 40 || bits > 128 || bits % 8 != 0) unsupported("a key of " + std::to_string(bits) + " bits");
            d.keyBytes = static_cast<size_t>(bits / 8);
        }
    }

    // The password in the form the revision hashes first, then as given:
    // a file whose writer hashed the bytes it was given still opens.
    const std::vector<std::string> forms = CPdfPassword::forms(password, d.revision);
    if (d.revision >= 5) {
        for (const std::string& form : forms) {
            const auto found = key256(d, form);
            if (!found || found->first.empty()) continue;
            s.fileKey = found->first;
            s.owner = found->second;
            // The seal can be opened only with the file key, so this has to follow the unwrapping.
            // A failed check does not refuse the file; it is only recorded in the settings.
            s.permissionsConfirmed = permissionsSealed(d, encrypt.get("Perms").text(), s.fileKey);
            return s;
        }
        throw CPdfException(passwordGiven ? kWrong : kNeeded, CPdfException::Kind::password);
    }
    // Without a /Length a revision 3 key is 40 bits by the standard; some
    // writers meant 128, which is tried after it.
    std::vector<size_t> keySizes = {d.keyBytes};
    // With no integer /Length the sizes tried are 5 and then 16 bytes.
    if (d.revision == 3 && encrypt.get("Length").kind() != kindInteger) keySizes.push_back(kMaxRc4KeyBytes);
    for (const size_t size : keySizes) {
        d.keyBytes = size;
        for (const std::string& form : forms) {
            // Owner comes first, so a password that fits both roles is reported as the owner's.
            if (std::optional<std::string> key = ownerKey(d, form, firstId)) {
                s.fileKey = *key;
                s.owner = true;
                return s;
            }
            if (std::optional<std::string> key = userKey(d, form, firstId)) {
                s.fileKey = *key;
                return s;
            }
        }
    }
    // passwordGiven changes only the message; the empty password has been tried like any other.
    throw CPdfException(passwordGiven ? kWrong : kNeeded, CPdfException::Kind::password);
}

} // namespace tessaro
