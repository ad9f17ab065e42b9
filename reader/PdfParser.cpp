#include "reader/PdfParser.h"

#include "reader/ObjectResolver.h"
#include "reader/PdfArray.h"
#include "reader/PdfCharClass.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfFilters.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace tessaro {

namespace {

constexpr int kEnd = CPdfStream::kEnd;


// Integers are kept to this magnitude: far beyond any byte offset, and
// clamped there instead of overflowing.
constexpr int64_t kMaxIntegerMagnitude = int64_t{1} << 53;

// Integer text (an optional minus and digits; a lone minus reads as 0).
int64_t toInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char ch : text) {
        if (!isPdfDigit(ch)) break;
        value = std::min(value * 10 + (ch - '0'), kMaxIntegerMagnitude);
    }
    return negative ? -value : value;
}

// The longest prefix that reads as a decimal number; nothing readable gives 0.
// from_chars does not depend on the locale's decimal point.
double toReal(std::string_view text)
{
    double value = 0.0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars wants a digit before a bare point: ".5" and "-.5" need help.
    bool negative = false;
    if (begin != end && *begin == '-') {
        negative = true;
        ++begin;
    }
    // Declared outside the branch because begin and end may point into it until from_chars is
    // done. "-.5" loses its minus above, is padded to "0.5" and comes out as -0.5.
    std::string padded;
    if (begin != end && *begin == '.') {
        padded.assign(1, '0').append(begin, end);
        begin = padded.data();
        end = begin + padded.size();
    }
    const auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
    if (result.ec != std::errc()) value = 0.0;
    return negative ? -value : value;
}

} // namespace

CPdfParser::CPdfParser(CObjectResolver* resolver, RefPtr<CPdfStream> input, StreamMode mode, std::optional<Encrypted> encrypted,
                       bool binaryStrings)
    : m_resolver(resolver)
    , m_input(std::move(input))
    , m_mode(mode)
    , m_encrypted(encrypted)
    , m_binaryStrings(binaryStrings || (resolver && resolver->keepsStringBytes()))
{
    // Most values are parsed from the file itself: its bytes are then read
    // without a virtual call each.
    m_file = dynamic_cast<CPdfFileRangeStream*>(m_input.get());
    m_current = readToken();
    m_next = readToken();
}

void CPdfParser::advance()
{
    m_current = std::move(m_next);
    m_next = readToken();
}

CPdfObject CPdfParser::readToken()
{
    int c;
    bool inComment = false;
    if (m_file) {
        // White space between tokens, passed over in the buffer at once.
        const std::string_view ahead = m_file->buffered();
        size_t white = 0;
        while (white < ahead.size() && isPdfWhite(static_cast<unsigned char>(ahead[white]))) ++white;
        m_file->consumeBuffered(white);
    }
    for (;;) {
        c = getByte();
        if (c == kEnd) {
            CPdfObject token;
            token.setEndOfInput();
            return token;
        }
        if (inComment) {
            if (c == 0x0D || c == 0x0A) inComment = false;
            continue;
        }
        if (c == '%') {
            inComment = true;
            continue;
        }
        if (!isPdfWhite(c)) break;
    }

    CPdfObject token;
    switch (c) {
    case '(':
        return readLiteralString();
    case '<':
        if (peekByte() == '<') {
            getByte();
            token.setKeyword("<<");
            return token;
        }
        return readHexString();
    case '>':
        if (peekByte() == '>') {
            getByte();
            token.setKeyword(">>");
        } else {
            token.setError();
        }
        return token;
    case ')': case '{': case '}':
        token.setError();
        return token;
    case '[':
        token.setKeyword("[");
        return token;
    case ']':
        token.setKeyword("]");
        return token;
    case '/':
        return readName();
    default:
        if (c == '-' || c == '.' || isPdfDigit(c)) return readNumber(c);
        return readWord(c);
    }
}

CPdfObject CPdfParser::readNumber(int first)
{
    std::string& text = m_scratch;
    text.assign(1, static_cast<char>(first));
    bool real = first == '.';
    if (m_file) {
        const std::string_view ahead = m_file->buffered();
        size_t length = 0;
        for (; length < ahead.size() && (isPdfDigit(ahead[length]) || ahead[length] == '.'); ++length) {
            real = real || ahead[length] == '.';
        }
        text.append(ahead.substr(0, length));
        m_file->consumeBuffered(length);
    }
    for (int c = peekByte(); isPdfDigit(c) || c == '.'; c = peekByte()) {
        getByte();
        text.push_back(static_cast<char>(c));
        real = real || c == '.';
    }
    CPdfObject token;
    if (real) token.setReal(toReal(text));
    else token.setInteger64(toInteger(text));
    return token;
}

CPdfObject CPdfParser::readName()
{
    if (m_file) {
        // A name without escapes that ends inside the buffer is taken from
        // it as it stands; any other is read byte by byte below.
        const std::string_view ahead = m_file->buffered();
        size_t length = 0;
        while (length < ahead.size() && isPdfRegular(static_cast<unsigned char>(ahead[length])) && ahead[length] != '#') {
            ++length;
        }
        if (length < ahead.size() && ahead[length] != '#') {
            CPdfObject token;
            token.setName(ahead.substr(0, length));
            m_file->consumeBuffered(length);
            return token;
        }
    }
    std::string& text = m_scratch;
    text.clear();
    for (;;) {
        const int b = peekByte();
        if (!isPdfRegular(b)) break;
        getByte();
        if (b != '#') {
            text.push_back(static_cast<char>(b));
            continue;
        }
        const int high = hexValue(peekByte());
        if (high < 0) {
            text.push_back('#');
            continue;
        }
        getByte();
        const int low = hexValue(getByte());  // consumed whatever it is
        text.push_back(static_cast<char>(high * 16 + (low < 0 ? 0 : low)));
    }
    CPdfObject token;
    token.setName(text);
    return token;
}

CPdfObject CPdfParser::readLiteralString()
{
    std::string& text = m_scratch;
    text.clear();
    int depth = 1;
    for (;;) {
        const int c = getByte();
        if (c == kEnd) break;
        if (c == '(') {
            ++depth;
            text.push_back('(');
        } else if (c == ')') {
            if (--depth == 0) break;
            text.push_back(')');
        } else if (c == '\\') {
            const int e = getByte();
            if (e == kEnd) break;
            switch (e) {
            case 'n': text.push_back('\n'); break;
            case 'r': text.push_back('\r'); break;
            case 't': text.push_back('\t'); break;
            case 'b': text.push_back('\b'); break;
            case 'f': text.push_back('\f'); break;
            case '\n': break;
            case '\r':
                if (peekByte() == '\n') getByte();
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int more = 0; more < 2; ++more) {
                        const int d = peekByte();
                        if (d < '0' || d > '7') break;
                        getByte();
                        value = value * 8 + (d - '0');
                    }
                    text.push_back(static_cast<char>(value & 0xFF));
                } else {
                    text.push_back(static_cast<char>(e));
                }
            }
        } else {
            text.push_back(static_cast<char>(c));
        }
    }
    return stringToken(text);
}

CPdfObject CPdfParser::readHexString()
{
    std::string& text = m_scratch;
    text.clear();
    int digits = 0;
    int accumulator = 0;
    for (;;) {
        const int c = getByte();
        if (c == '>' || c == kEnd) {
            if (digits == 1) text.push_back(static_cast<char>(accumulator * 16));
            break;
        }
        if (isPdfWhite(c)) continue;
        const int v = hexValue(c);
        accumulator = accumulator * 16 + (v < 0 ? 0 : v);
        if (++digits == 2) {
            text.push_back(static_cast<char>(accumulator & 0xFF));
            digits = accumulator = 0;
        }
    }
    return stringToken(text);
}

CPdfObject CPdfParser::stringToken(std::string& bytes) const
{
    if (m_encrypted) bytes = m_encrypted->crypt->decryptString(m_encrypted->number, m_encrypted->generation, bytes);
    CPdfObject token;
    if (m_binaryStrings) token.setBinaryString(bytes);
    else token.setString(bytes);
    return token;
}

CPdfObject CPdfParser::readWord(int first)
{
    std::string& text = m_scratch;
    text.assign(1, static_cast<char>(first));
    if (m_file) {
        const std::string_view ahead = m_file->buffered();
        size_t length = 0;
        while (length < ahead.size() && isPdfRegular(static_cast<unsigned char>(ahead[length]))) ++length;
        text.append(ahead.substr(0, length));
        m_file->consumeBuffered(length);
    }
    for (int c = peekByte(); isPdfRegular(c); c = peekByte()) {
        getByte();
        text.push_back(static_cast<char>(c));
    }
    CPdfObject token;
    if (text == "true") token.setBoolean(true);
    else if (text == "false") token.setBoolean(false);
    else if (text == "null") token.setNull();
    else token.setKeyword(text);
    return token;
}

namespace {

// How deep the parses in progress on this thread are nested, those of nested
// fetches included (a stream's /Length is fetched while its dictionary is
// parsed): the bound is on the stack the thread uses, not on one parse.
thread_local int t_depthInUse = 0;

// Sets the thread's depth for one scope and puts the former value back, also when openStream
// throws. Without that, later parses on the thread would start with too little depth left.
class CDepthInUse {
public:
    explicit CDepthInUse(int depth) : m_saved(t_depthInUse) { t_depthInUse = depth; }
    ~CDepthInUse() { t_depthInUse = m_saved; }
    CDepthInUse(const CDepthInUse&) = delete;
    CDepthInUse& operator=(const CDepthInUse&) = delete;

private:
    int m_saved;
};

} // namespace

CPdfObject CPdfParser::parseObject()
{
    m_tooDeep = false;
    // Starts from the depth already in use, not from 0: with 200 levels taken, a nested fetch can
    // open 56 more before kMaxNestingDepth stops it.
    CPdfObject out = parseObject(t_depthInUse);
    // A value that nests too deep is damaged as a whole, not only below the bound.
    if (m_tooDeep) out.setError();
    return out;
}

void CPdfParser::skipNested()
{
    // Without recursion: count openers and closers to the end of the value.
    int64_t open = 0;
    // The opener is still current on entry, so the test has to follow the first round. "[ [ ] ]"
    // counts 1, 2, 1, 0, and the last advance makes the token behind the value current. Both kinds
    // of bracket share one count and are not matched to each other.
    do {
        if (m_current.isKeyword("[") || m_current.isKeyword("<<")) ++open;
        else if (m_current.isKeyword("]") || m_current.isKeyword(">>")) --open;
        advance();
    } while (open > 0 && m_current.kind() != kindEndOfInput);
}

CPdfObject CPdfParser::parseObject(int depth)
{
    CPdfObject out;
    if (m_current.isKeyword("[") || m_current.isKeyword("<<")) {
        if (depth >= kMaxNestingDepth) {
            m_tooDeep = true;
            skipNested();
            out.setError();
            return out;
        }
    }
    const CDepthInUse inUse(depth + 1);

    if (m_current.isKeyword("[")) {
        advance();
        out.setNewArray(m_resolver);
        CPdfArray* array = out.array();
        while (!m_current.isKeyword("]") && m_current.kind() != kindEndOfInput) {
            array->append(parseObject(depth + 1));
        }
        if (m_current.isKeyword("]")) advance();
        return out;
    }

    if (m_current.isKeyword("<<")) {
        advance();
        out.setNewDictionary(m_resolver);
        CPdfDict* dict = out.dictionary();
        for (;;) {
            if (m_current.isKeyword(">>")) break;
            if (m_current.kind() == kindEndOfInput) return out;  // the dictionary read so far
            if (m_current.kind() != kindName) {
                advance();
                continue;
            }
            const std::string key = m_current.text();
            advance();
            if (m_current.kind() == kindError) continue;
            CPdfObject value = parseObject(depth + 1);
            if (value.kind() != kindEndOfInput) dict->add(key, std::move(value));
        }
        if (m_next.isKeyword("stream")) {
            RefPtr<CPdfStream> stream = openStream(out);
            if (stream) out.setStream(stream.get());
            else out.setError();
            return out;
        }
        advance();
        return out;
    }

    if (m_current.kind() == kindInteger) {
        const int64_t number = m_current.integer64();
        advance();
        if (m_current.kind() == kindInteger && m_next.isKeyword("R")) {
            out.setReference(static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX)), m_current.integer());
            advance();
            advance();
        } else {
            out.setInteger64(number);
        }
        return out;
    }

    out = m_current;
    advance();
    return out;
}

void CPdfParser::skipToLineEnd()
{
    for (;;) {
        const int c = getByte();
        if (c == kEnd || c == 0x0A) return;
        if (c == 0x0D) {
            if (peekByte() == 0x0A) getByte();
            return;
        }
    }
}

bool CPdfParser::keywordAt(int64_t offset, std::string_view keyword)
{
    m_input->seek(offset, 0);
    advance();
    advance();
    return m_current.isKeyword(keyword);
}

RefPtr<CPdfStream> CPdfParser::openStream(const CPdfObject& dictValue)
{
    skipToLineEnd();
    const int64_t start = m_input->position();
    const CPdfObject length = dictValue.dictionary()->get("Length");
    std::optional<int64_t> dataLength;
    if (length.kind() == kindInteger && length.integer64() >= 0) dataLength = length.integer64();
    // Only the file's own bytes can be searched: a stream inside decoded
    // data (an object stream's) has no place in the file.
    const bool inFile = m_input->subStream(start, 0, dictValue) != nullptr;
    const bool atEndstream = dataLength && keywordAt(start + *dataLength, "endstream");
    // A stream whose /Length ends in front of the "endobj" of its object
    // lacks only its "endstream": the data is what /Length says.
    if (dataLength && !atEndstream && m_current.isKeyword("endobj")) return streamOf(start, *dataLength, dictValue, false);
    if (!atEndstream) {
        // A /Length that is missing or does not end the data: the data ends
        // in front of the first "endstream" after it, as readers take it.
        const std::optional<int64_t> end = m_resolver && inFile ? m_resolver->streamDataEnd(start) : std::nullopt;
        if (end && keywordAt(*end, "endstream")) {
            dataLength = *end - start;
        } else if (end && m_current.isKeyword("endobj")) {
            return streamOf(start, *end - start, dictValue, false);
        } else if (!dataLength) {
            // The data cannot be delimited: no stream, and the input stays at
            // the first data byte.
            m_input->seek(start, 0);
            return nullptr;
        } else if (const int64_t fileEnd = m_resolver && inFile && !end ? m_input->seek(0, 2) : 0; start < fileEnd) {
            // Neither keyword after it: a file cut off inside the object. Its
            // /Length holds as far as the file reaches.
            return streamOf(start, std::min(*dataLength, fileEnd - start), dictValue, false);
        } else {
            throw CPdfException("Missing 'endstream'");
        }
    }

    return streamOf(start, *dataLength, dictValue, true);
}

RefPtr<CPdfStream> CPdfParser::streamOf(int64_t start, int64_t length, const CPdfObject& dictValue, bool atEndstream)
{
    RefPtr<CPdfStream> result;
    if (RefPtr<CPdfStream> raw = m_input->subStream(start, length, dictValue)) {
        if (m_encrypted && m_mode != StreamMode::raw) {
            raw = m_encrypted->crypt->decryptStream(raw, m_encrypted->number, m_encrypted->generation, dictValue);
        }
        result = m_mode == StreamMode::decode ? wrapFilters(raw, dictValue) : raw;
    }
    // The current token is the "endstream" keywordAt found, passed over, or
    // the "endobj" that ends the object.
    if (atEndstream) advance();
    return result;
}

} // namespace tessaro
