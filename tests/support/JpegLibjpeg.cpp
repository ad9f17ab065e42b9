// makeJpeg through libjpeg, where it is installed.

#include "tests/support/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace tessaro::test {

// Colour needs at least as many values as components, because the row below is filled by cycling
// through them; a count other than 1 or 4 is taken as RGB.
std::string makeJpeg(int width, int height, int components, const std::vector<uint8_t>& colour)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may replace it as the output grows, so buffer and size are
    // final only after jpeg_finish_compress, and the caller frees the memory.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first; quality comes after,
    // since the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components);
    for (size_t i = 0; i < row.size(); ++i) row[i] = colour[i % components];
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

} // namespace tessaro::test
