#pragma once

// PNG pictures for the tests, written with libpng from readable samples.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaro::test {

struct PngSpec {
    int width = 2;
    int height = 2;
    int colorType = 2;  // as in the file: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int depth = 8;
    bool interlaced = false;
    // Each pixel's samples, row after row from the top, in the colour type's
    // order (a palette index for type 3), each within the depth.
    std::vector<uint16_t> samples;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> paletteAlpha;                   // tRNS of a palette picture
    std::optional<std::array<uint16_t, 3>> transparent;  // tRNS of grey (the first) or RGB
    std::string iccProfile;                              // iCCP, written compressed by libpng
    std::optional<std::array<uint32_t, 2>> pixelsPerMetre;  // pHYs in metres
    std::string exif;                                       // eXIf: the TIFF structure
};

std::string makePng(const PngSpec& spec);

// A picture of width x height RGBA pixels of sixteen bits a sample, all
// wholly transparent black: a small file that decodes to eight bytes a pixel.
std::string makeTransparentPng(int width, int height, bool interlaced = false);

// A colour profile libpng accepts: a header and a white point. "RGB " or "GRAY".
std::string minimalIccProfile(const char* colorSpace);

// The file's chunks by type, at the offset of their length field.
struct PngChunk {
    size_t offset = 0;
    uint32_t length = 0;
    std::string type;
};
std::vector<PngChunk> pngChunks(const std::string& png);
// The chunk's CRC recomputed after its bytes were changed.
void fixCrc(std::string& png, const PngChunk& chunk);

} // namespace tessaro::test
