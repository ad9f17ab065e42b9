// The Flate decoder and the predictors. The first bytes choose the
// predictor's parameters; the rest is either given to zlib as it is or
// compressed first, so that the predictor sees every kind of row. The same
// data goes through the whole-buffer inflater, which must agree with the
// zlib reader: whole wherever the reader reaches the stream's end undamaged
// within the limit, and then with the reader's bytes; whole elsewhere only
// where zlib refused one of the few constructs libdeflate reads
// (reader/WholeInflater.h), and then beginning with the bytes zlib gave.
#include "fuzz/Drain.h"
#include "fuzz/FuzzFile.h"
#include "reader/PdfDict.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfInflateStream.h"
#include "reader/WholeInflater.h"

#include <zlib.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

using namespace tessaro;

namespace {

// Whether zlib stops the data at one of the constructs libdeflate reads and
// zlib refuses: the messages zlib gives for them.
bool zlibRefusesWhatLibdeflateReads(const std::vector<uint8_t>& body)
{
    static constexpr std::array<std::string_view, 5> lenient = {
        "too many length or distance symbols", "invalid bit length repeat", "invalid code lengths set",
        "invalid literal/length code", "invalid distance code"};
    static std::vector<uint8_t> scratch(16 * 1024);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) abort();
    z.next_in = const_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_NO_FLUSH);
    }
    const std::string_view message = z.msg ? z.msg : "";
    inflateEnd(&z);
    return rc == Z_DATA_ERROR && std::find(lenient.begin(), lenient.end(), message) != lenient.end();
}

// The zlib reader without a predictor against the whole-buffer inflater,
// both limited to kMaxDrainBytes.
void compareInflaters(const std::shared_ptr<const CInputFile>& input, const std::vector<uint8_t>& body)
{
    constexpr size_t kLimit = static_cast<size_t>(kMaxDrainBytes);
    // Kept from input to input, as the content scanner keeps them.
    static CWholeInflater inflater;
    static CByteBuffer whole;
    static std::vector<uint8_t> streamed(kLimit + 1);

    const auto raw = makeRef<CPdfFileRangeStream>(input, 0, static_cast<int64_t>(body.size()), CPdfObject::makeNull());
    const RefPtr<CPdfStream> reader = createDecoder("FlateDecode", raw, CPdfObject::makeNull());
    // One byte past the limit tells a stream that ends at it from a longer one.
    size_t got = 0;
    for (size_t n; got < streamed.size() && (n = reader->readBytes(streamed.data() + got, streamed.size() - got)) > 0;) {
        got += n;
    }
    const bool readerWhole = got <= kLimit && !reader->damaged();

    const std::string_view data(reinterpret_cast<const char*>(body.data()), body.size());
    const CWholeInflater::Outcome outcome = inflater.inflate(data, whole, kLimit);
    if (outcome != CWholeInflater::Outcome::whole) {
        if (readerWhole) __builtin_trap();
        return;
    }
    if (readerWhole ? whole.size() != got : got > whole.size() || !zlibRefusesWhatLibdeflateReads(body)) {
        __builtin_trap();
    }
    if (got > 0 && std::memcmp(whole.data(), streamed.data(), got) != 0) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) return 0;
    static CFuzzFile file("flate");
    static const int32_t predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 0, -1};
    const int32_t predictor = predictors[data[0] % 10];
    const int32_t columns = static_cast<int8_t>(data[1]);      // negative and zero too
    const int32_t colors = static_cast<int8_t>(data[2]) % 8;
    const int32_t bits = data[3] % 40;
    const bool compressFirst = data[4] & 1;
    std::vector<uint8_t> body(data + 5, data + size);
    if (compressFirst) {
        uLongf length = compressBound(static_cast<uLong>(body.size()));
        std::vector<uint8_t> packed(length);
        if (compress(packed.data(), &length, body.data(), static_cast<uLong>(body.size())) != Z_OK) return 0;
        packed.resize(length);
        body.swap(packed);
    }
    const auto input = CInputFile::open(file.write(body.data(), body.size()));
    CPdfObject params;
    params.setNewDictionary(nullptr);
    params.dictionary()->add("Predictor", CPdfObject::makeInteger(predictor));
    params.dictionary()->add("Columns", CPdfObject::makeInteger(columns));
    params.dictionary()->add("Colors", CPdfObject::makeInteger(colors));
    params.dictionary()->add("BitsPerComponent", CPdfObject::makeInteger(bits));
    const auto raw = makeRef<CPdfFileRangeStream>(input, 0, static_cast<int64_t>(body.size()), CPdfObject::makeNull());
    const RefPtr<CPdfStream> decoded = createDecoder("FlateDecode", raw, params);
    drain(*decoded);
    compareInflaters(input, body);
    return 0;
}
