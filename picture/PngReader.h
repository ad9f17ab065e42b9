#pragma once

#include "picture/PictureInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {

class CInputFile;

// A stretch of the picture file.
struct FileRange {
    int64_t offset = 0;
    int64_t length = 0;
};

// A PNG picture, read whole and checked, in the form its image object takes.
struct PngPicture {
    PictureInfo info;
    int32_t colors = 1;            // colour samples per pixel: 1 (grey or a palette index) or 3 (RGB)
    int32_t bitsPerComponent = 8;  // of the colour samples and of the alpha alike
    std::string palette;           // the RGB triples of an indexed picture; empty otherwise
    std::string iccProfile;        // the embedded colour profile, Flate-compressed; empty when there is none
    // The file's own compressed data (its IDAT chunks in order), for a
    // picture readers can take as it is: Flate with the PNG predictors.
    std::vector<FileRange> idat;
    // Otherwise the decoded colour samples, rows padded to whole bytes,
    // Flate-compressed without predictors.
    std::string samples;
    // The opacity of each pixel, Flate-compressed; empty when every pixel is opaque.
    std::string alpha;

    bool passThrough() const { return !idat.empty(); }
};

// Whether the file begins with the PNG signature.
bool isPng(const CInputFile& file);

// The file's bytes, refused (CPdfException) when it is too large to read.
std::vector<unsigned char> readPngFile(const CInputFile& file);
// Checks the whole picture: every chunk's CRC, the compressed data to its
// end. A damaged picture, or one too large to draw, is a CPdfException whose
// message says what is wrong (the caller adds the file's name); running out
// of memory is std::bad_alloc. The rows are decoded and compressed one at a
// time (an interlaced picture is held decoded once), so that the picture is
// never held decoded twice.
PngPicture decodePng(const std::vector<unsigned char>& bytes);
// Both of the above.
PngPicture readPng(const CInputFile& file);

} // namespace tessaro
