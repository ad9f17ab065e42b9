// The PNG reader on any bytes: a picture it accepts is whole (a size, its
// data in the file or decoded), and anything else is refused by a message.
#include "fuzz/FuzzFile.h"
#include "picture/PngReader.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile file("png");
    const auto input = CInputFile::open(file.write(data, size));
    if (!input || !isPng(*input)) return 0;
    try {
        const PngPicture png = readPng(*input);
        if (png.info.width <= 0 || png.info.height <= 0) __builtin_trap();
        if (!png.passThrough() && png.samples.empty()) __builtin_trap();
        for (const FileRange& range : png.idat) {
            if (range.offset < 8 || range.length <= 0 || range.length > input->size() - range.offset) __builtin_trap();
        }
    } catch (const CPdfException& e) {
        if (e.message().empty()) __builtin_trap();
    }
    return 0;
}
