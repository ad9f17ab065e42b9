// The picture's frame reader on any bytes, and the image object made from
// what it finds.
#include "fuzz/FuzzFile.h"
#include "stamp/ImageWriter.h"

#include "reader/InputFile.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("jpeg");
    const auto input = CInputFile::open(file.write(data, size));
    if (!input) return 0;
    if (const auto info = readJpegInfo(*input)) {
        const std::string text = makeImageObject(input->size(), *info);
        if (text.empty()) __builtin_trap();
    }
    return 0;
}
