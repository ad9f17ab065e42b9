#pragma once

#include <cstdint>

namespace tessaro {

// What placement needs to know of the picture, whatever its kind: the
// stored pixel grid, the resolution its file names and how a viewer turns it.
struct PictureInfo {
    int32_t width = 0;   // pixels, as stored
    int32_t height = 0;  // pixels, as stored
    double dpiX = 0.0;   // pixels per inch across; 0 when the file names none
    double dpiY = 0.0;   // pixels per inch up; 0 when the file names none
    // The EXIF orientation, 1 to 8: how the stored grid is turned or
    // mirrored for display (1 upright as stored; 6 turned a quarter clockwise,
    // 8 a quarter counter-clockwise, 3 half; 2, 4, 5, 7 their mirror images).
    int32_t orientation = 1;
};

} // namespace tessaro
