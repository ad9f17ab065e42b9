#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaro {

class CInputFile;

// What the picture's frame header tells.
struct JpegInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t components = 0;
    bool adobe = false;  // an Adobe APP14 segment came before the frame header
    int32_t precision = 8;     // bits per sample
    bool arithmetic = false;   // entropy-coded arithmetically rather than with Huffman tables
    bool lossless = false;     // the lossless process (frame codes 0xC3, 0xC7, 0xCB, 0xCF)
    bool hierarchical = false; // a differential frame of the hierarchical process (0xC5 to 0xC7, 0xCD to 0xCF)
    bool hasScan = false;      // a start-of-scan marker follows the frame header
};

// Reads markers from the file's start to the first frame header and on to
// the first scan; nothing when the file is not a JPEG or ends before its
// frame header. Reads only what it must: the tables, never the scan's data.
std::optional<JpegInfo> readJpegInfo(const CInputFile& file);

// The image object's text from the blank after its number through the line
// end after "stream". The colour space follows the component count (1, 3
// or 4); Adobe CMYK pictures are stored inverted and get a /Decode array.
std::string makeImageObject(int64_t length, const JpegInfo& info);

// The transparency state's whole text after its number: the fill alpha is
// the percentage divided by 100, with two decimals.
std::string makeExtGStateObject(float opacity);

} // namespace tessaro
