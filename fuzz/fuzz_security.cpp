// The standard security handler: encryption dictionaries and passwords to
// file keys. The first byte chooses how the rest is read:
//  - even: choices for a dictionary made here the way writers make them
//    (revision 2 to 6, key length, /P, /EncryptMetadata, /CF, the /ID, both
//    passwords, salts and the file key). The handler must find that key for
//    the user's and the owner's password, tell which it was given, and
//    refuse a third password as a password's fault;
//  - odd: a password up to the first line end, then an encryption
//    dictionary and the first /ID element as the file would write them.
// Whatever key is found must decrypt what it encrypted: strings and
// streams, under every cipher the dictionary names, for any object.
#include "crypto/Crypto.h"
#include "fuzz/FuzzBytes.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfParser.h"
#include "reader/PdfSecurityHandler.h"
#include "reader/PdfWindowStream.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace tessaro;

namespace {

// Plain bytes encrypted and decrypted again at most: every cipher's paths
// (partial blocks, padding, several chunks of the decrypting stream) show
// well within it.
constexpr size_t kMaxRoundTripBytes = 4096;
// Longest password made here: past both the 32 bytes the older revisions pad
// or cut to and the 127 of AES-256.
constexpr size_t kMaxMadePassword = 140;
constexpr size_t kMaxShortPassword = 16;

// Choices of the dictionary's kind from this on make revision 6.
constexpr uint8_t kRevision6Choices = 248;
// Revision 6 hashes kept for the inputs to come: a mutation mostly changes
// other bytes than the passwords and salts, and its hashes are then known.
constexpr size_t kKeptHashes = 64;

const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void check(bool holds)
{
    if (!holds) abort();
}

template <size_t N>
std::string asString(const std::array<uint8_t, N>& digest)
{
    return std::string(reinterpret_cast<const char*>(digest.data()), N);
}

std::string hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out + ">";
}

std::string rc4(std::string_view key, std::string data)
{
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    crypto::CRc4(key).apply(p, p, data.size());
    return data;
}

std::string aes(std::string_view key, std::string data, crypto::CAesCbc::Direction direction)
{
    std::array<uint8_t, crypto::kAesBlock> iv{};
    auto* p = reinterpret_cast<uint8_t*>(data.data());
    crypto::CAesCbc(key, direction).apply(iv, p, p, data.size());
    return data;
}

// ---- Writing a dictionary, as in the standard's algorithms 2 to 10 ----

struct Kind {
    int version, revision;
};
constexpr Kind kRevision6 = {5, 6};

// Which password an input opens the dictionary with.
enum class Opening { user, owner, wrong };

struct Made {
    Opening opening = Opening::user;
    int version = 0;
    int revision = 0;
    std::string fileKey;
    std::string user;   // the passwords as given
    std::string owner;
    std::string firstId;
    int32_t permissions = 0;
    bool encryptMetadata = true;
    StreamCipher streams = StreamCipher::rc4;
    StreamCipher strings = StreamCipher::rc4;
    std::string dictionary;
};

std::string padded(std::string_view password)
{
    std::string out(password.substr(0, 32));
    return out.append(reinterpret_cast<const char*>(kPadding), 32 - out.size());
}

std::string littleEndian(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// An RC4 pass, then from revision 3 on nineteen more with the key's bytes
// XORed with the pass number.
std::string rc4Passes(const Made& m, std::string_view key, std::string data)
{
    data = rc4(key, std::move(data));
    for (int pass = 1; m.revision >= 3 && pass <= 19; ++pass) {
        std::string varied(key);
        for (char& c : varied) c = static_cast<char>(c ^ pass);
        data = rc4(varied, std::move(data));
    }
    return data;
}

// Algorithm 3: /O, the user's padded password under a key from the owner's.
std::string ownerEntry(const Made& m)
{
    std::string hash = asString(crypto::md5(padded(m.owner.empty() ? m.user : m.owner)));
    for (int i = 0; m.revision >= 3 && i < 50; ++i) hash = asString(crypto::md5(hash));
    return rc4Passes(m, hash.substr(0, m.fileKey.size()), padded(m.user));
}

// Algorithm 2: the file key, from the user's password and /O.
std::string fileKeyOf(const Made& m, const std::string& owner)
{
    crypto::CMd5 md5;
    md5.update(padded(m.user));
    md5.update(owner);
    md5.update(littleEndian(m.permissions));
    md5.update(m.firstId);
    if (m.revision >= 4 && !m.encryptMetadata) md5.update("\xFF\xFF\xFF\xFF");
    std::string key = asString(md5.digest());
    const size_t bytes = m.fileKey.size();
    for (int i = 0; m.revision >= 3 && i < 50; ++i) key = asString(crypto::md5(key.substr(0, bytes)));
    return key.substr(0, bytes);
}

// Algorithms 4 and 5: /U.
std::string userEntry(const Made& m)
{
    if (m.revision == 2) return rc4(m.fileKey, std::string(reinterpret_cast<const char*>(kPadding), 32));
    crypto::CMd5 md5;
    md5.update(std::string_view(reinterpret_cast<const char*>(kPadding), 32));
    md5.update(m.firstId);
    return rc4Passes(m, m.fileKey, asString(md5.digest())) + std::string(16, '\x5A');
}

std::string hash2bOnce(std::string_view password, std::string_view salt, std::string_view userData);

// Algorithm 2.B; revision 5 takes the first SHA-256 alone.
std::string hash2b(const Made& m, std::string_view password, std::string_view salt, std::string_view userData)
{
    const std::string pw(password.substr(0, 127));
    if (m.revision == 5) return asString(crypto::sha256(pw + std::string(salt) + std::string(userData)));
    static std::map<std::string, std::string> kept;
    std::string key = pw + '\0' + std::string(salt) + std::string(userData);
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
    if (kept.size() >= kKeptHashes) kept.erase(kept.begin());
    return kept[std::move(key)] = hash2bOnce(pw, salt, userData);
}

std::string hash2bOnce(std::string_view password, std::string_view salt, std::string_view userData)
{
    const std::string pw(password);
    std::string k = asString(crypto::sha256(pw + std::string(salt) + std::string(userData)));
    for (int rounds = 1;; ++rounds) {
        std::string block = pw + k + std::string(userData);
        std::string k1;
        for (int i = 0; i < 64; ++i) k1 += block;
        std::array<uint8_t, crypto::kAesBlock> iv{};
        std::copy_n(k.begin() + 16, 16, iv.begin());
        auto* p = reinterpret_cast<uint8_t*>(k1.data());
        crypto::CAesCbc(std::string_view(k).substr(0, 16), crypto::CAesCbc::Direction::encrypt).apply(iv, p, p, k1.size());
        int remainder = 0;  // the first 16 bytes as a big number, mod 3
        for (int i = 0; i < 16; ++i) remainder = (remainder * 256 + static_cast<unsigned char>(k1[i])) % 3;
        k = remainder == 0 ? asString(crypto::sha256(k1))
            : remainder == 1 ? asString(crypto::sha384(k1))
                             : asString(crypto::sha512(k1));
        if (rounds >= 64 && static_cast<unsigned char>(k1.back()) <= rounds - 32) break;
    }
    return k.substr(0, 32);
}

// The cipher name a crypt filter's /CFM gives.
const char* methodName(StreamCipher cipher, int version)
{
    if (cipher == StreamCipher::rc4) return "/V2";
    return version == 5 ? "/AESV3" : "/AESV2";
}

// A dictionary from choices; the fields of m stand for what a reader must find.
Made make(CFuzzBytes& in)
{
    static constexpr Kind kKinds[] = {{1, 2}, {2, 3}, {2, 3}, {4, 4}, {5, 5}};
    // Revision 6 costs a hundred inputs of the others (each of its hashes is
    // 64 rounds or more of AES and SHA-2 over kilobytes): one choice in 32.
    const uint8_t choice = in.byte();
    const auto& kind = choice >= kRevision6Choices ? kRevision6 : kKinds[choice % std::size(kKinds)];
    const uint8_t flags = in.byte();
    Made m;
    m.version = kind.version;
    m.revision = kind.revision;
    m.opening = static_cast<Opening>((flags >> 4) % 3);
    m.permissions = static_cast<int32_t>(in.word32());
    m.encryptMetadata = m.revision < 4 || (flags & 8) == 0;
    m.firstId = in.bytes(in.byte() % 33);
    // Revision 6 hashes 64 copies of the password a round: its passwords stay
    // short, and revision 5, which cuts them the same way, takes the long ones.
    const size_t passwordBytes = m.revision == 6 ? kMaxShortPassword : m.revision == 5 ? kMaxMadePassword : 40;
    m.user = in.printable(in.byte() % (passwordBytes + 1));
    m.owner = in.printable(in.byte() % (passwordBytes + 1));

    std::string entries;
    size_t keyBytes = 5;
    if (m.revision == 3) {
        // With a /Length, 40 to 128 bits; without, 40 bits, or 128 as some writers meant.
        keyBytes = (flags & 2) ? 5 + in.byte() % 12 : ((flags & 4) ? 16 : 5);
        if (flags & 2) entries += "/Length " + std::to_string(keyBytes * 8) + " ";
    } else if (m.revision >= 4) {
        keyBytes = m.revision == 4 ? 16 : 32;
        m.streams = m.revision >= 5 || (flags & 2) ? StreamCipher::aes : StreamCipher::rc4;
        m.strings = (flags & 4) ? StreamCipher::none : m.streams;
        entries += "/CF << /StdCF << /CFM " + std::string(methodName(m.streams, m.version)) + " /AuthEvent /DocOpen /Length "
            + std::to_string(keyBytes) + " >> >> /StmF /StdCF /StrF " + (m.strings == StreamCipher::none ? "/Identity" : "/StdCF")
            + " ";
        if (m.revision >= 4 && !m.encryptMetadata) entries += "/EncryptMetadata false ";
    }

    std::string owner, user;
    if (m.revision <= 4) {
        m.fileKey.assign(keyBytes, '\0');  // its size is what the entries below use
        owner = ownerEntry(m);
        m.fileKey = fileKeyOf(m, owner);
        user = userEntry(m);
    } else {
        m.fileKey = in.bytes(32);
        m.fileKey.resize(32, '\x33');
        std::string salts = in.bytes(32);
        salts.resize(32, '\x44');
        // Each hash of revision 6 costs milliseconds: what the opening to
        // come does not read is left as bytes of no meaning. The owner's
        // entries are read by every opening (the owner's password is tried
        // first), but their key only opening as the owner unwraps; the
        // user's key only the user's password does.
        const std::string filler(32, '\x5A');
        user = (m.opening == Opening::owner ? filler : hash2b(m, m.user, salts.substr(0, 8), "")) + salts.substr(0, 16);
        const bool userOpensAsOwner = m.opening == Opening::user && m.user.substr(0, 127) == m.owner.substr(0, 127);
        const std::string userKey = m.opening == Opening::user && !userOpensAsOwner
            ? aes(hash2b(m, m.user, salts.substr(8, 8), ""), m.fileKey, crypto::CAesCbc::Direction::encrypt)
            : filler;
        owner = (m.opening == Opening::user && !userOpensAsOwner ? filler : hash2b(m, m.owner, salts.substr(16, 8), user))
            + salts.substr(16, 16);
        const std::string ownerKey = m.opening == Opening::owner || userOpensAsOwner
            ? aes(hash2b(m, m.owner, salts.substr(24, 8), user), m.fileKey, crypto::CAesCbc::Direction::encrypt)
            : filler;
        std::string perms = littleEndian(m.permissions) + "\xFF\xFF\xFF\xFF" + (m.encryptMetadata ? "T" : "F") + "adb" + in.bytes(4);
        perms.resize(16, '\0');
        entries += "/OE " + hex(ownerKey) + " /UE " + hex(userKey) + " /Perms "
            + hex(aes(m.fileKey, perms, crypto::CAesCbc::Direction::encrypt)) + " ";
    }
    m.dictionary = "<< /Filter /Standard /V " + std::to_string(m.version) + " /R " + std::to_string(m.revision) + " /O "
        + hex(owner) + " /U " + hex(user) + " /P " + std::to_string(m.permissions) + " " + entries + ">>";
    return m;
}

// ---- Reading ----

// The values of text: the dictionary and, when one follows, the /ID element.
std::optional<std::pair<CPdfObject, std::string>> parse(std::string text)
{
    const auto data = std::make_shared<const std::string>(std::move(text));
    try {
        CPdfParser parser(nullptr, makeRef<CPdfWindowStream>(data, 0, static_cast<int64_t>(data->size())),
                          CPdfParser::StreamMode::raw, std::nullopt, true);
        CPdfObject dict = parser.parseObject();
        if (!dict.dictionary()) return std::nullopt;
        const CPdfObject id = parser.parseObject();
        return std::make_pair(std::move(dict), id.kind() == kindString ? id.text() : std::string());
    } catch (const CPdfException&) {
        return std::nullopt;
    }
}

std::string readAll(CPdfStream& stream)
{
    std::string out;
    for (int c; (c = stream.readByte()) != CPdfStream::kEnd;) out += static_cast<char>(c);
    return out;
}

// What the key encrypts decrypts to itself, as a string and as a stream
// written in pieces, under each cipher the file names.
void expectRoundTrips(const CPdfCrypt::Settings& settings, CFuzzBytes& in)
{
    const CPdfCrypt crypt(settings);
    const auto number = static_cast<int32_t>(in.word32() & 0x7FFFFF);
    const auto generation = static_cast<int32_t>(in.byte());
    std::array<uint8_t, 16> iv{};
    const std::string ivBytes = in.bytes(16);
    std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());
    const size_t piece = 1 + in.byte();
    const std::string plain = in.bytes(std::min(kMaxRoundTripBytes, in.left()));

    check(crypt.decryptString(number, generation, crypt.encryptString(number, generation, plain, iv)) == plain);
    (void)crypt.decryptString(number, generation, plain);  // any bytes, as a damaged file holds

    std::vector<StreamCipher> ciphers = {settings.streams, settings.embeddedFiles};
    for (const auto& [name, cipher] : settings.filters) ciphers.push_back(cipher);
    for (const StreamCipher cipher : ciphers) {
        if (cipher == StreamCipher::none) continue;
        CStreamEncryptor encryptor(cipher, crypt.objectKey(number, generation, cipher), iv);
        std::string sealed;
        for (size_t at = 0; at < plain.size(); at += piece) sealed += encryptor.update(std::string_view(plain).substr(at, piece));
        sealed += encryptor.finish();
        check(static_cast<int64_t>(sealed.size()) == CStreamEncryptor::encryptedLength(cipher, static_cast<int64_t>(plain.size())));
        const auto data = std::make_shared<const std::string>(std::move(sealed));
        CPdfDecryptStream opened(makeRef<CPdfWindowStream>(data, 0, static_cast<int64_t>(data->size())), cipher,
                                 crypt.objectKey(number, generation, cipher));
        check(readAll(opened) == plain);
    }
}

std::optional<CPdfCrypt::Settings> tryOpen(const CPdfObject& dict, const std::string& id, const std::string& password)
{
    try {
        return CPdfSecurityHandler::open(*dict.dictionary(), id, password, !password.empty());
    } catch (const CPdfException& e) {
        if (e.message().empty()) abort();  // every refusal tells the caller why
        return std::nullopt;
    }
}

bool refusedForPassword(const CPdfObject& dict, const std::string& id, const std::string& password)
{
    try {
        CPdfSecurityHandler::open(*dict.dictionary(), id, password, !password.empty());
        return false;
    } catch (const CPdfException& e) {
        return e.kind() == CPdfException::Kind::password;
    }
}

// The passwords as the handler compares them: the older revisions pad or cut to 32 bytes.
std::string compared(const Made& m, const std::string& password)
{
    return m.revision >= 5 ? password.substr(0, 127) : padded(password);
}

void madeDictionary(CFuzzBytes& in)
{
    const Made m = make(in);
    const auto parsed = parse(m.dictionary);
    check(parsed.has_value());
    const CPdfObject& dict = parsed->first;
    const std::string owner = m.owner.empty() && m.revision <= 4 ? m.user : m.owner;
    // One password an input: each opening of an AES-256 file costs milliseconds.
    std::optional<CPdfCrypt::Settings> settings;
    switch (m.opening) {
    case Opening::user:
        settings = tryOpen(dict, m.firstId, m.user);
        check(settings && settings->owner == (compared(m, m.user) == compared(m, owner)));
        break;
    case Opening::owner:
        settings = tryOpen(dict, m.firstId, owner);
        check(settings && settings->owner);
        break;
    case Opening::wrong: {
        const std::string wrong = m.user + "!";
        if (compared(m, wrong) != compared(m, m.user) && compared(m, wrong) != compared(m, owner)) {
            check(refusedForPassword(dict, m.firstId, wrong));
        }
        return;
    }
    }
    check(settings->fileKey == m.fileKey);
    check(settings->permissions == m.permissions && settings->encryptMetadata == m.encryptMetadata);
    check(settings->streams == m.streams && settings->strings == m.strings);
    expectRoundTrips(*settings, in);
}

void givenDictionary(CFuzzBytes& in)
{
    const std::string rest = in.bytes(in.left());
    const size_t line = rest.find('\n');
    if (line == std::string::npos) return;
    const auto parsed = parse(rest.substr(line + 1));
    if (!parsed) return;
    const std::optional<CPdfCrypt::Settings> settings = tryOpen(parsed->first, parsed->second, rest.substr(0, line));
    if (!settings) return;
    CFuzzBytes again(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
    expectRoundTrips(*settings, again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzBytes in(data, size);
    if (in.byte() % 2 == 0) madeDictionary(in);
    else givenDictionary(in);
    return 0;
}
