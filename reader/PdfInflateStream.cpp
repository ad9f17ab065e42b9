/*
 * Turns the zlib-wrapped bytes of an underlying stream into decoded bytes, one output chunk at a
 * time. Readers take what lies between m_cursor and m_fill, and a drained chunk sends them to
 * refill(), which tops up zlib's input and inflates again. When a predictor is set, public reads
 * go through it, and it is built over this same stream. Decoding only moves forward, so nothing
 * else may move the underlying stream between two refills.
 */
#include "reader/PdfInflateStream.h"

#include "reader/PdfDict.h"

#include <algorithm>

namespace tessaro {

CPdfInflateStream::CPdfInflateStream(RefPtr<CPdfStream> underlying, int32_t predictor, int32_t columns,
                                     int32_t colors, int32_t bitsPerComponent)
    : m_underlying(std::move(underlying))
{
    if (predictor != 1) {
        m_predictor = std::make_unique<CPdfPredictor>(*this, predictor, columns, colors, bitsPerComponent);
    }
}

void CPdfInflateStream::start()
{
    m_started = true;
    m_output = std::make_unique_for_overwrite<unsigned char[]>(kOutputChunk);
    m_inputLeft = m_underlying->dataLength();
    m_zlib = std::make_unique<CZlibInflater>();
    // A failing init reads as an empty stream, like any other undecodable data.
    if (!m_zlib->ready()) m_ended = true;
}

// Returns true with at least one byte in m_output, false at the end. Bytes that arrive together
// with the end are still delivered: m_ended stops the loop only at the next call.
bool CPdfInflateStream::refill()
{
    m_cursor = m_fill = 0;
    if (!m_started) start();
    while (!m_ended) {
        if (m_zlib->pending() == 0 && m_inputLeft > 0) {
            // With 100000 compressed bytes the reads are 65536 and then 34464, so the buffer made
            // for the first holds both.
            const auto want = static_cast<size_t>(std::min<int64_t>(m_inputLeft, kInputChunk));
            // Sized for the first read, which is the largest: not cleared,
            // as every byte zlib is given is read in first.
            if (!m_input) m_input = std::make_unique_for_overwrite<unsigned char[]>(want);
            const size_t got = m_underlying->readBytes(m_input.get(), want);
            // A short read means no more input will come. Keeping the old count after a read of
            // nothing could leave this loop spinning.
            m_inputLeft = got < want ? 0 : m_inputLeft - static_cast<int64_t>(got);
            m_zlib->give(m_input.get(), got);
        }
        const CZlibInflater::Status status = m_zlib->inflate(m_output.get(), kOutputChunk, m_fill);
        // Damaged data ends the stream after the bytes inflated before the damage.
        if (status != CZlibInflater::Status::more || (m_zlib->pending() == 0 && m_inputLeft == 0 && m_fill == 0)) {
            m_ended = true;
            m_damaged = status != CZlibInflater::Status::end;
        }
        if (m_fill > 0) return true;
    }
    return false;
}

int CPdfInflateStream::getRawChar()
{
    if (m_cursor >= m_fill && !refill()) return kEnd;
    return m_output[m_cursor++];
}

size_t CPdfInflateStream::readBytes(unsigned char* out, size_t count)
{
    // m_output holds bytes the predictor has not yet undone, so the block copy below serves only
    // streams without one.
    if (m_predictor) return CPdfStream::readBytes(out, count);
    size_t done = 0;
    while (done < count && (m_cursor < m_fill || refill())) {
        const size_t n = std::min(count - done, m_fill - m_cursor);
        std::copy_n(m_output.get() + m_cursor, n, out + done);
        m_cursor += n;
        done += n;
    }
    return done;
}

int CPdfInflateStream::peekRaw()
{
    if (m_cursor >= m_fill && !refill()) return kEnd;
    return m_output[m_cursor];
}

int CPdfInflateStream::readByte()
{
    return m_predictor ? m_predictor->readByte() : getRawChar();
}

int CPdfInflateStream::peekByte()
{
    return m_predictor ? m_predictor->peekByte() : peekRaw();
}

std::optional<RawExtent> CPdfInflateStream::rawExtent() const
{
    // The stored bytes can stand for this stream only while none has been consumed and inflating
    // alone restores the data. The single deflated flag cannot describe data deflated twice.
    if (m_predictor || m_started) return std::nullopt;
    std::optional<RawExtent> extent = m_underlying->rawExtent();
    if (!extent || extent->deflated) return std::nullopt;
    extent->deflated = true;
    return extent;
}

RefPtr<CPdfStream> createDecoder(std::string_view name, const RefPtr<CPdfStream>& raw, const CPdfObject& params)
{
    if (name != "FlateDecode" && name != "Fl") return nullptr;
    // These stay in force for keys that are missing or not integers: /Predictor 12 with /Columns 5
    // gives 12, 5, 1 and 8.
    int32_t predictor = 1, columns = 1, colors = 1, bitsPerComponent = 8;
    if (const CPdfDict* dict = params.dictionary()) {
        auto take = [dict](std::string_view key, int32_t& target) {
            const CPdfObject value = dict->get(key);
            if (value.kind() == kindInteger) target = value.integer();
        };
        take("Predictor", predictor);
        take("Columns", columns);
        take("Colors", colors);
        take("BitsPerComponent", bitsPerComponent);
    }
    return makeRef<CPdfInflateStream>(raw, predictor, columns, colors, bitsPerComponent);
}

} // namespace tessaro
