#pragma once

#include <cstdint>
#include <optional>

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
    bool hasEnd = false;       // the scans' data ends in an end-of-image marker (the file is not cut short)
    double dpiX = 0.0;         // from the JFIF density, else the EXIF resolution; 0 when neither names one
    double dpiY = 0.0;
    int32_t orientation = 1;   // the EXIF orientation, 1 to 8; 1 when absent or out of range
};

// Whether the file begins with a JPEG's start-of-image marker.
bool isJpeg(const CInputFile& file);

// Reads markers from the file's start to the first frame header and on to
// the first scan; nothing when the file is not a JPEG or ends before its
// frame header. Reads the tables and the JFIF and EXIF segments before the
// frame; after it, the markers only, stepping over the scans' data to the
// end-of-image marker (one pass over a file that is embedded whole anyway).
std::optional<JpegInfo> readJpegInfo(const CInputFile& file);

} // namespace tessaro
