// The tokenizer and the parser over any bytes: every value is parsed until
// the end of the input, with and without stream decoding.
#include "fuzz/Drain.h"
#include "fuzz/FuzzFile.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfParser.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("parser");
    const auto input = CInputFile::open(file.write(data, size));
    if (!input) return 0;
    for (auto mode : {CPdfParser::StreamMode::decode, CPdfParser::StreamMode::raw}) {
        try {
            CPdfParser parser(nullptr, makeRef<CPdfFileRangeStream>(input, 0, CPdfFileRangeStream::kUnbounded,
                                                                    CPdfObject::makeNull()), mode);
            for (int values = 0; parser.currentToken().kind() != kindEndOfInput && values < 100000; ++values) {
                const CPdfObject value = parser.parseObject();
                if (CPdfStream* stream = value.stream()) {
                    drain(*stream);
                }
            }
        } catch (const CPdfException&) {
            // "Missing 'endstream'" is a message, not a fault.
        }
    }
    return 0;
}
