/*
 * Decodes filtered stream data a chunk at a time. A read that finds m_output used up calls refill,
 * which has the subclass's decodeMore pull encoded bytes through inputByte and append decoded
 * ones; a predictor, when set, sits between those and the reader. The four decoders here set
 * m_done at the end marker, at the input's end or on damage. They return true with their last
 * bytes and false on the call after.
 */
#include "reader/PdfDecodeStream.h"

#include "reader/PdfCharClass.h"

#include <algorithm>

namespace tessaro {

CPdfDecodeStream::CPdfDecodeStream(RefPtr<CPdfStream> underlying)
    : m_underlying(std::move(underlying))
{
}

// Call it before the first read: bytes already handed out have bypassed the predictor.
void CPdfDecodeStream::setPredictor(int32_t predictor, int32_t columns, int32_t colors, int32_t bitsPerComponent)
{
    if (predictor == 1) return;
    m_predictor = std::make_unique<CPdfPredictor>(*this, predictor, columns, colors, bitsPerComponent);
}

int CPdfDecodeStream::inputByte()
{
    if (m_inputCursor >= m_inputFill) {
        if (m_inputEnded) return kEnd;
        m_inputCursor = 0;
        m_inputFill = m_underlying->readBytes(m_input.data(), m_input.size());
        // A short read is taken as the end, so 5000 bytes come as 4096 and 904 and the underlying
        // stream is not asked again.
        if (m_inputFill < m_input.size()) m_inputEnded = true;
        if (m_inputFill == 0) return kEnd;
    }
    return m_input[m_inputCursor++];
}

bool CPdfDecodeStream::refill()
{
    m_output.clear();
    m_cursor = 0;
    while (!m_ended && m_output.empty()) {
        // False may come together with last bytes, as from the AES decryption, so m_output is
        // checked separately below.
        if (!decodeMore(m_output)) m_ended = true;
    }
    return !m_output.empty();
}

int CPdfDecodeStream::getRawChar()
{
    if (m_cursor >= m_output.size() && !refill()) return kEnd;
    return m_output[m_cursor++];
}

int CPdfDecodeStream::peekRaw()
{
    if (m_cursor >= m_output.size() && !refill()) return kEnd;
    return m_output[m_cursor];
}

int CPdfDecodeStream::readByte()
{
    return m_predictor ? m_predictor->readByte() : getRawChar();
}

int CPdfDecodeStream::peekByte()
{
    return m_predictor ? m_predictor->peekByte() : peekRaw();
}

// Without a predictor, fewer than count bytes come back only at the data's end, which inputByte of
// a decoder stacked on this one relies on. With one, m_output holds bytes not yet predicted and
// cannot be copied out.
size_t CPdfDecodeStream::readBytes(unsigned char* out, size_t count)
{
    if (m_predictor) return CPdfStream::readBytes(out, count);
    size_t done = 0;
    while (done < count && (m_cursor < m_output.size() || refill())) {
        const size_t n = std::min(count - done, m_output.size() - m_cursor);
        std::copy_n(m_output.data() + m_cursor, n, out + done);
        m_cursor += n;
        done += n;
    }
    return done;
}

// A missing '>' ends the data too: readers take what came before it.
bool CPdfAsciiHexStream::decodeMore(std::vector<unsigned char>& out)
{
    while (!m_done && out.size() < kOutputChunk) {
        const int c = inputByte();
        if (c == kEnd || c == '>') {
            m_done = true;
            break;
        }
        if (isPdfWhite(c)) continue;
        const int digit = hexValue(c);
        if (digit < 0) {
            markDamaged();
            m_done = true;
            break;
        }
        if (m_high < 0) {
            m_high = digit;
        } else {
            out.push_back(static_cast<unsigned char>(m_high * 16 + digit));
            m_high = -1;
        }
    }
    // An odd last digit stands for its pair with a 0 after it.
    if (m_done && m_high >= 0) {
        // The input "48 6>" thus gives 0x48 and 0x60.
        out.push_back(static_cast<unsigned char>(m_high * 16));
        m_high = -1;
    }
    return !m_done || !out.empty();
}

bool CPdfAscii85Stream::decodeMore(std::vector<unsigned char>& out)
{
    while (!m_done && out.size() < kOutputChunk) {
        // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the group is
        // summed in 64 bits and checked below.
        uint64_t value = 0;
        int digits = 0;
        while (digits < 5) {
            const int c = inputByte();
            if (c == kEnd || c == '~') {
                m_done = true;  // "~>" or the data's end closes the last group
                break;
            }
            if (isPdfWhite(c)) continue;
            if (c == 'z' && digits == 0) {
                out.insert(out.end(), 4, 0);
                // -1 marks a group already written; a 'z' after other digits falls through to the
                // range check and counts as damage.
                digits = -1;
                break;
            }
            if (c < '!' || c > 'u') {
                markDamaged();
                m_done = true;
                break;
            }
            value = value * 85 + static_cast<uint64_t>(c - '!');
            ++digits;
        }
        if (digits < 0 || digits == 0) continue;
        if (digits == 1) {
            markDamaged();  // one digit cannot stand for a byte
            m_done = true;
            break;
        }
        // A short last group is completed with the highest digit and gives
        // one byte fewer than it has digits.
        for (int i = digits; i < 5; ++i) value = value * 85 + 84;
        if (value > 0xFFFFFFFFu) {
            markDamaged();
            m_done = true;
            break;
        }
        // The digits "5l" (20 and 75) are filled up to 1090685999, whose top byte, 65, is the one
        // byte written.
        for (int i = 0; i < digits - 1; ++i) out.push_back(static_cast<unsigned char>(value >> (24 - 8 * i)));
    }
    return !m_done || !out.empty();
}

bool CPdfRunLengthStream::decodeMore(std::vector<unsigned char>& out)
{
    while (!m_done && out.size() < kOutputChunk) {
        const int length = inputByte();
        if (length == kEnd || length == 128) {
            m_done = true;
            break;
        }
        if (length < 128) {
            for (int i = 0; i <= length; ++i) {
                const int c = inputByte();
                if (c == kEnd) {
                    markDamaged();
                    // The break leaves only the copy loop; m_done ends the outer one, and the
                    // bytes copied so far are kept.
                    m_done = true;
                    break;
                }
                out.push_back(static_cast<unsigned char>(c));
            }
        } else {
            const int c = inputByte();
            if (c == kEnd) {
                markDamaged();
                m_done = true;
                break;
            }
            // Length 255 repeats the byte twice, 129 repeats it 128 times.
            out.insert(out.end(), static_cast<size_t>(257 - length), static_cast<unsigned char>(c));
        }
    }
    return !m_done || !out.empty();
}

CPdfLzwStream::CPdfLzwStream(RefPtr<CPdfStream> underlying, bool earlyChange)
    : CPdfDecodeStream(std::move(underlying))
    , m_earlyChange(earlyChange)
{
    // The 256 one-byte strings are set once, as no later step overwrites codes below 258.
    for (int i = 0; i < 256; ++i) m_table[static_cast<size_t>(i)] = Entry{0, 1, static_cast<uint8_t>(i)};
}

void CPdfLzwStream::clearTable()
{
    // Old entries stay in the table but cannot be reached: a code above m_nextCode is rejected,
    // and one equal to it is made anew before use.
    m_nextCode = kFirstFreeCode;
    m_codeBits = 9;
    m_previous = -1;
}

int CPdfLzwStream::readCode()
{
    // The first 9-bit code takes two bytes and leaves 7 bits, so the next needs only one more
    // byte.
    while (m_bitCount < m_codeBits) {
        const int c = inputByte();
        if (c == kEnd) return -1;
        m_bitBuffer = (m_bitBuffer << 8) | static_cast<uint32_t>(c);
        m_bitCount += 8;
    }
    m_bitCount -= m_codeBits;
    return static_cast<int>((m_bitBuffer >> m_bitCount) & ((1u << m_codeBits) - 1));
}

bool CPdfLzwStream::decodeMore(std::vector<unsigned char>& out)
{
    while (!m_done && out.size() < kOutputChunk) {
        const int code = readCode();
        if (code < 0 || code == kEndCode) {
            m_done = true;  // data that stops without its end code ends there, as readers take it
            break;
        }
        if (code == kClearCode) {
            clearTable();
            continue;
        }
        int string = code;
        if (m_previous < 0) {
            if (code > 255) {
                markDamaged();  // only a single byte may follow a clear
                m_done = true;
                break;
            }
        } else if (code > m_nextCode || (code == m_nextCode && m_nextCode >= kTableSize)) {
            markDamaged();
            m_done = true;
            break;
        }
        // The new string is the previous one and the first byte of this one
        // (of the previous one itself when this code is the one being made).
        if (m_previous >= 0 && m_nextCode < kTableSize) {
            // After code 65, code 258 is the one being made: its string is 65 and 65 again, so
            // three bytes of 65 come out in all.
            int first = code == m_nextCode ? m_previous : code;
            while (m_table[static_cast<size_t>(first)].length > 1) first = m_table[static_cast<size_t>(first)].prefix;
            Entry& made = m_table[static_cast<size_t>(m_nextCode)];
            made.prefix = static_cast<uint16_t>(m_previous);
            made.length = static_cast<uint16_t>(m_table[static_cast<size_t>(m_previous)].length + 1);
            made.last = m_table[static_cast<size_t>(first)].last;
            ++m_nextCode;
            // Codes widen to 10 bits once m_nextCode reaches 511 with early change, or 512
            // without. At 12 bits the width stays, and a full table takes no more strings until a
            // clear.
            if (m_nextCode + (m_earlyChange ? 1 : 0) >= (1 << m_codeBits) && m_codeBits < kMaxCodeBits) ++m_codeBits;
        }
        // Written back to front from the string's last byte.
        const size_t length = m_table[static_cast<size_t>(string)].length;
        const size_t at = out.size();
        out.resize(at + length);
        for (size_t i = length; i > 0; --i) {
            out[at + i - 1] = m_table[static_cast<size_t>(string)].last;
            string = m_table[static_cast<size_t>(string)].prefix;
        }
        m_previous = code;
    }
    return !m_done || !out.empty();
}

} // namespace tessaro
