#pragma once

#include <cstdint>
#include <string_view>

namespace tessaro {

constexpr double kCmPerInch = 2.54;

// A resolution a picture file names, in pixels per inch; 0 for none.
struct Density {
    double x = 0.0;
    double y = 0.0;
    bool named() const { return x > 0.0 && y > 0.0; }
};

// What the EXIF data of a picture tells placement.
struct ExifValues {
    int32_t orientation = 1;  // 1 to 8; 1 when absent or out of range
    Density density;
};

// The first directory of EXIF data (the TIFF structure, from its byte-order
// mark on): its orientation, resolution and resolution unit (2 inches, the
// default; 3 centimetres; 1 none). Offsets outside the data are not followed.
ExifValues readExif(std::string_view tiffData);

} // namespace tessaro
