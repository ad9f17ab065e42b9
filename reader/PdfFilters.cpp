#include "reader/PdfFilters.h"

#include "reader/PdfArray.h"
#include "reader/PdfDecodeStream.h"
#include "reader/PdfDict.h"
#include "reader/PdfInflateStream.h"

namespace tessaro {

namespace {

// Filters applied to one stream at most: real files use one or two, and each
// layer holds buffers of its own.
constexpr int32_t kMaxFilterChain = 8;

int32_t integerParam(const CPdfObject& params, std::string_view key, int32_t fallback)
{
    const CPdfDict* dict = params.dictionary();
    if (!dict) return fallback;
    const CPdfObject value = dict->get(key);
    return value.kind() == kindInteger ? value.integer() : fallback;
}

// One layer: the decoder for the filter name over the stream beneath it, or
// null when the reader cannot decode that filter.
RefPtr<CPdfStream> decoderFor(std::string_view name, const RefPtr<CPdfStream>& under, const CPdfObject& params)
{
    if (name == "FlateDecode" || name == "Fl") return createDecoder("FlateDecode", under, params);
    // The parser decrypted the data already, under the crypt filter named.
    if (name == "Crypt") return under;
    if (name == "ASCIIHexDecode" || name == "AHx") return makeRef<CPdfAsciiHexStream>(under);
    if (name == "ASCII85Decode" || name == "A85") return makeRef<CPdfAscii85Stream>(under);
    if (name == "RunLengthDecode" || name == "RL") return makeRef<CPdfRunLengthStream>(under);
    if (name == "LZWDecode" || name == "LZW") {
        auto lzw = makeRef<CPdfLzwStream>(under, integerParam(params, "EarlyChange", 1) != 0);
        lzw->setPredictor(integerParam(params, "Predictor", 1), integerParam(params, "Columns", 1),
                          integerParam(params, "Colors", 1), integerParam(params, "BitsPerComponent", 8));
        return lzw;
    }
    return nullptr;
}

} // namespace

RefPtr<CPdfStream> wrapFilters(const RefPtr<CPdfStream>& raw, const CPdfObject& dictValue)
{
    const CPdfDict* dict = dictValue.dictionary();
    if (!dict) return raw;
    CPdfObject filter = dict->get("Filter");
    if (filter.kind() == kindNull) filter = dict->get("F");
    CPdfObject params = dict->get("DecodeParms");
    if (params.kind() == kindNull) params = dict->get("DP");

    switch (filter.kind()) {
    case kindName:
        // A one-element array of parameters goes with a lone filter name too.
        if (const CPdfArray* paramList = params.array()) {
            params = paramList->count() > 0 ? paramList->get(0) : CPdfObject::makeNull();
        }
        return decoderFor(filter.text(), raw, params);
    case kindArray: {
        // Filters apply in the order listed, the first to the stored bytes.
        const CPdfArray* filters = filter.array();
        if (filters->count() > kMaxFilterChain) return nullptr;
        const CPdfArray* paramList = params.array();
        RefPtr<CPdfStream> stream = raw;
        for (int32_t i = 0; i < filters->count(); ++i) {
            const CPdfObject name = filters->get(i);
            if (name.kind() != kindName) return nullptr;
            const CPdfObject layerParams = paramList ? (i < paramList->count() ? paramList->get(i) : CPdfObject::makeNull())
                                                     : (filters->count() == 1 ? params : CPdfObject::makeNull());
            stream = decoderFor(name.text(), stream, layerParams);
            if (!stream) return nullptr;
        }
        return stream;
    }
    case kindNull:
        return raw;
    default:
        return nullptr;
    }
}

} // namespace tessaro
