/*
 * Encrypts the strings and stream data of objects that go into an encrypted output in the clear.
 * sealCopied handles text taken from the input and sealNew whole new objects; both pass their
 * values through encryptStrings, which writes each string back as hex. Large streams can be sealed
 * by the caller, with storedLength for the /Length written ahead and streamEncryptor for the data.
 * Keys depend on the object number with generation 0, so the number passed must be the one the
 * object is written under.
 */
#include "stamp/OutputEncryptor.h"

#include "reader/PdfCharClass.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/TextUtil.h"
#include "stamp/StampSeed.h"

namespace tessaro {

namespace {

// A literal string's bytes from just after its "(" ; at is left after its ")".
std::string literalString(std::string_view text, size_t& at)
{
    std::string out;
    // Counts the opening parenthesis already consumed. Balanced inner pairs belong to the string,
    // so "a(b)c)" yields "a(b)c".
    int depth = 1;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) break;
        } else if (c == '\\' && at < text.size()) {
            const char e = text[at++];
            // Every branch ends in continue, which resumes the outer loop and so passes over the
            // append below that would add the backslash itself.
            switch (e) {
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            // A backslash before a line end joins the two lines and adds no byte; a carriage
            // return and line feed count as one line end.
            case '\n': continue;
            case '\r':
                if (at < text.size() && text[at] == '\n') ++at;
                continue;
            default:
                if (e >= '0' && e <= '7') {
                    // Takes up to three octal digits: "\101" goes 1, 8, 65 and gives "A", and in
                    // "\0533" the last 3 is an ordinary character. The mask keeps the low eight
                    // bits of values above 255.
                    int value = e - '0';
                    for (int more = 0; more < 2 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++more) {
                        value = value * 8 + (text[at++] - '0');
                    }
                    out += static_cast<char>(value & 0xFF);
                } else {
                    // Covers escaped parentheses and backslashes, which are added without touching
                    // depth.
                    out += e;
                }
                continue;
            }
        }
        out += c;
    }
    return out;
}

// A hex string's bytes from just after its "<"; at is left after its ">".
std::string hexString(std::string_view text, size_t& at)
{
    std::string out;
    int digits = 0;
    int value = 0;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '>') break;
        const int v = hexValue(c);
        // White space between digits is skipped, and so is anything else that is not a digit.
        if (v < 0) continue;
        value = value * 16 + v;
        if (++digits == 2) {
            out += static_cast<char>(value);
            digits = value = 0;
        }
    }
    // An odd last digit counts as if a 0 followed: "<901FA>" gives the bytes 90, 1F and A0.
    if (digits == 1) out += static_cast<char>(value * 16);
    return out;
}

} // namespace

// The table and the seed are held by reference and must outlive this object; the crypt is shared.
COutputEncryptor::COutputEncryptor(std::shared_ptr<const CPdfCrypt> crypt, const XrefTable& entries, CStampSeed& seed)
    : m_crypt(std::move(crypt))
    , m_entries(entries)
    , m_seed(seed)
{
}

std::array<uint8_t, 16> COutputEncryptor::freshIv() const
{
    std::array<uint8_t, 16> iv{};
    // AES needs a new initial vector for each string and stream, or equal texts under one key
    // would look equal. Where neither uses AES the seed is left alone.
    if (m_crypt->settings().strings == StreamCipher::aes || m_crypt->settings().streams == StreamCipher::aes) {
        m_seed.fill(iv.data(), iv.size());
    }
    return iv;
}

// No value means there is nothing to encrypt and the text can go out as it stands.
std::optional<std::string> COutputEncryptor::sealCopied(int32_t number, std::string_view text) const
{
    // Objects stored in the file are copied with their encrypted bytes; only
    // those an object stream held were in the clear.
    if (number <= 0 || static_cast<size_t>(number) >= m_entries.size()) return std::nullopt;
    if (m_entries[static_cast<size_t>(number)].kind != kXrefCompressed) return std::nullopt;
    if (!m_crypt->encrypts(number) || m_crypt->settings().strings == StreamCipher::none) return std::nullopt;
    // Strings are enough here, since an object stream cannot hold stream objects.
    return encryptStrings(number, text);
}

// Tokens are followed only as far as telling strings from names, comments
// and the rest; "stream" ends the part that holds values.
std::string COutputEncryptor::encryptStrings(int32_t number, std::string_view text) const
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '%') {
            // A parenthesis inside a comment must not open a string, so the comment is copied
            // whole up to its line end.
            const size_t end = text.find_first_of("\r\n", at);
            const size_t stop = end == std::string_view::npos ? text.size() : end;
            out.append(text.substr(at, stop - at));
            at = stop;
        } else if (c == '/') {
            // Starts after the slash, itself a delimiter. Taking the name whole keeps one such as
            // /stream from being read as the keyword.
            size_t end = at + 1;
            while (end < text.size() && !isPdfWhite(text[end]) && !isPdfDelimiter(text[end])) ++end;
            out.append(text.substr(at, end - at));
            at = end;
        } else if (c == '(') {
            ++at;
            // literalString moves at past the closing parenthesis. The result is written in hex
            // because encrypted bytes can be anything, parentheses and line ends included.
            out += "<" + hexDigits(m_crypt->encryptString(number, 0, literalString(text, at), freshIv())) + ">";
        } else if (c == '<' && at + 1 < text.size() && text[at + 1] == '<') {
            // Tested ahead of the single "<", or a dictionary's opening would be read as a hex
            // string.
            out += "<<";
            at += 2;
        } else if (c == '<') {
            ++at;
            out += "<" + hexDigits(m_crypt->encryptString(number, 0, hexString(text, at), freshIv())) + ">";
        } else if (text.substr(at, 6) == "stream" && (at == 0 || isPdfWhite(text[at - 1]) || isPdfDelimiter(text[at - 1]))) {
            // Everything from the keyword on is copied untouched, as stream data may hold bytes
            // that look like strings. The test on the preceding character keeps "endstream" from
            // matching.
            out.append(text.substr(at));
            break;
        } else {
            out += c;
            ++at;
        }
    }
    return out;
}

std::string COutputEncryptor::sealNew(int32_t number, std::string_view text) const
{
    // Our own objects: a dictionary with a direct /Length, "stream" and a
    // line end, the data, and the end of the object.
    const size_t streamAt = text.find("stream\n");
    if (streamAt == std::string_view::npos) return encryptStrings(number, text);
    const std::string_view head = text.substr(0, streamAt);
    const size_t lengthKey = head.find("/Length ");
    if (lengthKey == std::string_view::npos) throw CPdfException("Internal: a new stream without its /Length");
    // Skips the eight characters of "/Length ".
    const size_t digitsAt = lengthKey + 8;
    size_t digitsEnd = digitsAt;
    int64_t length = 0;
    while (digitsEnd < head.size() && head[digitsEnd] >= '0' && head[digitsEnd] <= '9') {
        length = length * 10 + (head[digitsEnd++] - '0');
    }
    const size_t dataAt = streamAt + 7;
    // substr would quietly return fewer bytes, and the object's tail would be lost with them.
    if (dataAt + static_cast<size_t>(length) > text.size()) throw CPdfException("Internal: a new stream shorter than its /Length");
    const std::unique_ptr<CStreamEncryptor> sealer = streamEncryptor(number);
    // The data is encrypted before the dictionary is put together because /Length must give the
    // encrypted size. Under AES, 5 bytes become 32: the 16-byte initial vector and one padded
    // block.
    std::string data = sealer->update(text.substr(dataAt, static_cast<size_t>(length)));
    data += sealer->finish();
    // The head is cut around the old digits and the new length set between the parts; the cut
    // follows a key, so it splits no string.
    std::string out = encryptStrings(number, head.substr(0, digitsAt));
    out += std::to_string(data.size());
    out += encryptStrings(number, head.substr(digitsEnd));
    out += "stream\n";
    out += data;
    out.append(text.substr(dataAt + static_cast<size_t>(length)));
    return out;
}

std::unique_ptr<CStreamEncryptor> COutputEncryptor::streamEncryptor(int32_t number) const
{
    const StreamCipher cipher = m_crypt->settings().streams;
    // Each call draws its own initial vector, so an encryptor serves one stream.
    return std::make_unique<CStreamEncryptor>(cipher, m_crypt->objectKey(number, 0, cipher), freshIv());
}

int64_t COutputEncryptor::storedLength(int64_t plainLength) const noexcept
{
    // Must use the same cipher as streamEncryptor, or a /Length written ahead would not match the
    // data.
    return CStreamEncryptor::encryptedLength(m_crypt->settings().streams, plainLength);
}

std::string COutputEncryptor::encryptReference(CPdfXref& xref)
{
    // Read unresolved because the reference itself is wanted, not the dictionary it leads to; a
    // dictionary standing directly in the trailer has no number to refer to.
    const CPdfObject value = xref.trailer().dictionary()->getUnresolved("Encrypt");
    if (value.kind() != kindReference) {
        throw CPdfException("PDF file is encrypted, its cross-reference data is damaged and its encryption dictionary "
                            "stands in the trailer: its protection could not be kept",
                            CPdfException::Kind::unsupported);
    }
    return std::to_string(value.objectNumber()) + " " + std::to_string(value.generation()) + " R";
}

} // namespace tessaro
