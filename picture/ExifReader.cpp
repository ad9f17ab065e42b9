/*
 * Turns the TIFF block inside EXIF data into an orientation and a density in pixels per inch. A
 * bounds-aware view decodes integers in the block's byte order, and one pass over the first
 * directory picks out the wanted tags. Damaged data raises no error: what was read before the
 * damage is kept, and the rest stays at its defaults.
 */
#include "picture/ExifReader.h"

namespace tessaro {

namespace {

unsigned byteAt(std::string_view data, size_t at)
{
    return static_cast<unsigned char>(data[at]);
}

// The TIFF structure of EXIF data, in either byte order; every offset it
// names is checked against the data before it is read.
class CTiffView {
public:
    explicit CTiffView(std::string_view data) : m_data(data) {}

    bool valid() const
    {
        constexpr unsigned kTiffMagic = 42;
        return m_data.size() >= 8 && (m_data.substr(0, 2) == "II" || m_data.substr(0, 2) == "MM") && u16(2) == kTiffMagic;
    }
    // Subtracting from the size, rather than adding at and count, cannot wrap. With 20 bytes, at
    // 18 and count 8 fail because 8 > 2.
    bool has(uint64_t at, uint64_t count) const { return at <= m_data.size() && count <= m_data.size() - at; }
    uint32_t u16(size_t at) const { return bytes(at, 2); }
    uint32_t u32(size_t at) const { return bytes(at, 4); }

private:
    // Does no bounds check, so callers establish the range first. Little-endian runs from the last
    // byte back: 2A 00 gives 0x00, then 0x2A, so 42.
    uint32_t bytes(size_t at, size_t count) const
    {
        const bool little = m_data[0] == 'I';
        uint32_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t index = little ? at + count - 1 - i : at + i;
            value = value << 8 | byteAt(m_data, index);
        }
        return value;
    }
    std::string_view m_data;
};

} // namespace

ExifValues readExif(std::string_view tiffData)
{
    constexpr uint32_t kOrientation = 0x0112, kXResolution = 0x011A, kYResolution = 0x011B, kResolutionUnit = 0x0128;
    constexpr uint32_t kShort = 3, kRational = 5;
    constexpr size_t kEntrySize = 12;
    ExifValues values;
    const CTiffView tiff(tiffData);
    if (!tiff.valid()) return values;
    const uint32_t directory = tiff.u32(4);
    if (!tiff.has(directory, 2)) return values;
    const uint32_t entries = tiff.u16(directory);
    uint32_t unit = 2;
    double resolution[2] = {0.0, 0.0};
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = uint64_t{directory} + 2 + uint64_t{i} * kEntrySize;
        if (!tiff.has(entry, kEntrySize)) break;  // the data ends: the rest of the directory is not there
        const auto at = static_cast<size_t>(entry);
        const uint32_t tag = tiff.u16(at);
        const uint32_t type = tiff.u16(at + 2);
        if (tag == kOrientation && type == kShort) {
            const uint32_t value = tiff.u16(at + 8);
            if (value >= 1 && value <= 8) values.orientation = static_cast<int32_t>(value);
        } else if (tag == kResolutionUnit && type == kShort) {
            unit = tiff.u16(at + 8);
        } else if ((tag == kXResolution || tag == kYResolution) && type == kRational) {
            // Eight bytes do not fit the entry's four-byte value field, so it holds an offset to
            // numerator and denominator.
            const uint32_t value = tiff.u32(at + 8);
            if (!tiff.has(value, 8)) continue;
            const uint32_t denominator = tiff.u32(value + 4);
            if (denominator != 0) resolution[tag == kYResolution] = static_cast<double>(tiff.u32(value)) / denominator;
        }
    }
    // Converted after the loop because the unit entry may follow the resolutions. For unit 3, 100
    // per centimetre becomes 254 per inch.
    if (unit == 2) values.density = {resolution[0], resolution[1]};
    if (unit == 3) values.density = {resolution[0] * kCmPerInch, resolution[1] * kCmPerInch};
    return values;
}

} // namespace tessaro
