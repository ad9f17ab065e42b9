#pragma once

#include "reader/PdfObject.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

class CPdfCrypt;
class CObjectResolver;

// Turns the bytes of one stream into PDF values: a tokenizer under a
// recursive-descent parser with a look-ahead of two tokens. Framing keywords
// ("obj", "endobj", "xref", ...) reach the caller as keyword values.
class CPdfParser {
public:
    // Arrays and dictionaries nested deeper than this are errors: real files
    // stay within a few dozen levels, and the bound keeps the stack safe. It
    // counts the nesting of every parse in progress on the thread, so that
    // objects fetched while another is parsed add up to it.
    static constexpr int kMaxNestingDepth = 256;

    enum class StreamMode {
        decode,  // stream values decode their filters (FlateDecode)
        raw,     // stream values are the raw bytes; filters are not looked at
        stored,  // stream values are the bytes under their filters, decrypted
    };

    // The object whose strings and streams an encrypted file stores under
    // its key.
    struct Encrypted {
        const CPdfCrypt* crypt;
        int32_t number;
        int32_t generation;
    };

    // Takes the input and reads the first two tokens at once. With
    // encrypted, strings are decrypted as they are read and streams (in
    // decode mode) before their filters. With binaryStrings (trailers,
    // whose /ID is binary) strings keep their NUL bytes.
    CPdfParser(CObjectResolver* resolver, RefPtr<CPdfStream> input, StreamMode mode = StreamMode::decode,
               std::optional<Encrypted> encrypted = std::nullopt, bool binaryStrings = false);
    CPdfParser(const CPdfParser&) = delete;
    CPdfParser& operator=(const CPdfParser&) = delete;
    ~CPdfParser() = default;

    // Parses one complete value starting at the current token.
    CPdfObject parseObject();

    const CPdfObject& currentToken() const noexcept { return m_current; }
    const CPdfObject& nextToken() const noexcept { return m_next; }

private:
    CPdfObject parseObject(int depth);
    CPdfObject readToken();
    CPdfObject readNumber(int first);
    CPdfObject readName();
    CPdfObject readLiteralString();
    CPdfObject readHexString();
    CPdfObject readWord(int first);
    CPdfObject stringToken(std::string& bytes) const;
    void advance();
    void skipToLineEnd();
    void skipNested();
    RefPtr<CPdfStream> openStream(const CPdfObject& dictValue);
    // Whether keyword is the token at offset; the parser's tokens are then
    // those at offset.
    bool keywordAt(int64_t offset, std::string_view keyword);
    // The stream value's data, decrypted and decoded as the mode says; the
    // parser then passes over the "endstream" it stands at, if it does.
    RefPtr<CPdfStream> streamOf(int64_t start, int64_t length, const CPdfObject& dictValue, bool atEndstream);

    int getByte() { return m_file ? m_file->readByte() : m_input->readByte(); }
    int peekByte() { return m_file ? m_file->peekByte() : m_input->peekByte(); }

    CObjectResolver* m_resolver;
    RefPtr<CPdfStream> m_input;
    CPdfFileRangeStream* m_file = nullptr;  // m_input, when it is a range of the file
    StreamMode m_mode;
    CPdfObject m_current;
    CPdfObject m_next;
    std::string m_scratch;
    bool m_tooDeep = false;
    std::optional<Encrypted> m_encrypted;
    bool m_binaryStrings;  // strings keep NUL bytes: binary keys and identifiers
};

} // namespace tessaro
