// The Flate decoder and the predictors. The first bytes choose the
// predictor's parameters; the rest is either given to zlib as it is or
// compressed first, so that the predictor sees every kind of row.
#include "fuzz/Drain.h"
#include "fuzz/FuzzFile.h"
#include "reader/PdfDict.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfInflateStream.h"

#include <zlib.h>
#include <vector>

using namespace tessaro;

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
    return 0;
}
