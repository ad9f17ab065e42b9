/*
 * Builds PNG files in memory with libpng, and takes finished ones apart so that a test can alter
 * them. makePng packs the samples of a PngSpec into rows, sets the optional chunks on the info
 * struct and has libpng write it all through append into a string; makeTransparentPng takes the
 * same path but feeds in one row repeatedly. To alter a picture, a test finds a chunk with
 * pngChunks, edits its bytes in place and calls fixCrc to make the checksum match again.
 */
#include "tests/support/PngFixture.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaro::test {

namespace {

// The io pointer is the string handed to png_set_write_fn, which must outlive the writing.
void append(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// An empty function rather than a null pointer: given null, libpng falls back on its own flush,
// which takes the io pointer for a FILE.
void flush(png_structp) {}

// The fixtures are always well formed: a libpng error is a fault in the test.
[[noreturn]] void onError(png_structp, png_const_charp message)
{
    // libpng requires an error handler not to return. Ending the process here spares the callers a
    // setjmp.
    std::fprintf(stderr, "libpng refused a test picture: %s\n", message);
    std::abort();
}

// Samples per pixel. Grey (0) and palette (3) take the default: one grey value or one index.
int channels(int colorType)
{
    switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

// Rows packed as the file stores them: samples below eight bits share a
// byte from its high bits down; sixteen-bit samples are high byte first.
std::vector<std::vector<png_byte>> packRows(const PngSpec& spec)
{
    const size_t perRow = static_cast<size_t>(spec.width * channels(spec.colorType));
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < spec.height; ++y) {
        // Rounded up to whole bytes: three one-bit samples give (3 + 7) / 8 = 1 byte. The zeros it
        // starts with are needed by the |= below and serve as padding at the row's end.
        std::vector<png_byte> row((perRow * static_cast<size_t>(spec.depth) + 7) / 8);
        for (size_t i = 0; i < perRow; ++i) {
            // at() throws when the spec holds fewer samples than its size calls for.
            const uint16_t value = spec.samples.at(static_cast<size_t>(y) * perRow + i);
            if (spec.depth == 16) {
                row[2 * i] = static_cast<png_byte>(value >> 8);
                row[2 * i + 1] = static_cast<png_byte>(value & 0xFF);
            } else {
                const size_t bit = i * static_cast<size_t>(spec.depth);
                // At depth 2, sample 1 starts at bit 2 and is shifted by 8 - 2 - 2 = 4, into bits
                // 5 and 4. A value wider than the depth would spill into the sample before it.
                row[bit / 8] |= static_cast<png_byte>(value << (8 - spec.depth - bit % 8));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    // The unsigned cast keeps bytes from 0x80 up from being sign-extended over the higher ones.
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

std::string makePng(const PngSpec& spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.depth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& entry : spec.palette) palette.push_back({entry[0], entry[1], entry[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    std::vector<png_byte> trans(spec.paletteAlpha.begin(), spec.paletteAlpha.end());
    png_color_16 key{};
    if (!trans.empty()) png_set_tRNS(png, info, trans.data(), static_cast<int>(trans.size()), nullptr);
    // Grey and RGB fields are both filled; libpng writes those that belong to the colour type.
    if (spec.transparent) {
        key.gray = (*spec.transparent)[0];
        key.red = (*spec.transparent)[0];
        key.green = (*spec.transparent)[1];
        key.blue = (*spec.transparent)[2];
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (!spec.iccProfile.empty()) {
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(spec.iccProfile.data()),
                     static_cast<png_uint_32>(spec.iccProfile.size()));
    }
    if (spec.pixelsPerMetre) {
        png_set_pHYs(png, info, (*spec.pixelsPerMetre)[0], (*spec.pixelsPerMetre)[1], PNG_RESOLUTION_METER);
    }
    // A copy, because libpng wants a pointer to non-const bytes and spec is const.
    std::string exif = spec.exif;
    if (!exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), reinterpret_cast<png_bytep>(exif.data()));
    }
    std::vector<std::vector<png_byte>> rows = packRows(spec);
    std::vector<png_bytep> pointers;
    // These point into rows, which must stay unchanged until png_write_image is done. That call
    // also runs the passes of an interlaced picture.
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string makeTransparentPng(int width, int height, bool interlaced)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, 6,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Filter and compression level have to be set before the first row is written. Rows of zeros
    // gain nothing from a filter.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_COMPRESSION);
    png_write_info(png, info);
    // One row, written again and again (in each pass when interlaced): the
    // picture is never held whole.
    const std::vector<png_byte> row(static_cast<size_t>(width) * 8, 0);
    // Seven passes when interlaced, otherwise one. In each pass libpng is given every full-width
    // row and picks out the pixels it needs.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// colorSpace must have at least four characters, as four are copied. The profile is 128 + 16 + 20
// + 256 = 420 bytes long.
std::string minimalIccProfile(const char* colorSpace)
{
    constexpr size_t kHeader = 128;
    constexpr size_t kTagTable = 4 + 12;  // a count and one entry
    constexpr size_t kWhitePoint = 20;    // 'XYZ ', four reserved bytes, three numbers
    // Bytes that compress badly after the tags: libpng takes a profile
    // chunk shorter than its longest keyword for a cut one.
    constexpr size_t kPadding = 256;
    std::string profile(kHeader + kTagTable + kWhitePoint + kPadding, '\0');
    uint32_t noise = 12345;
    // The generator starts from a fixed value, so the profile is the same on every run.
    for (size_t i = profile.size() - kPadding; i < profile.size(); ++i) {
        noise = noise * 1103515245 + 12345;
        profile[i] = static_cast<char>(noise >> 16);
    }
    auto put32 = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i) profile[at + i] = static_cast<char>(value >> (24 - 8 * i));
    };
    // Fixed-point numbers with sixteen fraction bits: 0x00010000 is 1.0, and 0x0000F6D6 is 63190 /
    // 65536, about 0.9642.
    auto putD50 = [&](size_t at) {
        put32(at, 0x0000F6D6);
        put32(at + 4, 0x00010000);
        put32(at + 8, 0x0000D32D);
    };
    // The size field must agree with the real length, so it is taken from the string.
    put32(0, static_cast<uint32_t>(profile.size()));
    put32(8, 0x02100000);  // version 2.1
    std::memcpy(&profile[12], "mntr", 4);
    std::memcpy(&profile[16], colorSpace, 4);
    std::memcpy(&profile[20], "XYZ ", 4);
    std::memcpy(&profile[36], "acsp", 4);
    putD50(68);
    put32(kHeader, 1);
    std::memcpy(&profile[kHeader + 4], "wtpt", 4);
    // The tag's data follows the table directly, at 128 + 16 = 144.
    put32(kHeader + 8, static_cast<uint32_t>(kHeader + kTagTable));
    put32(kHeader + 12, static_cast<uint32_t>(kWhitePoint));
    std::memcpy(&profile[kHeader + kTagTable], "XYZ ", 4);
    putD50(kHeader + kTagTable + 8);
    return profile;
}

std::vector<PngChunk> pngChunks(const std::string& png)
{
    std::vector<PngChunk> chunks;
    // Starts after the eight-byte file signature. Twelve bytes are the least a chunk takes:
    // length, type and CRC. IHDR at 8 with 13 data bytes puts the next chunk at 8 + 12 + 13 = 33.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = bigEndian32(png, at);
        chunks.push_back({at, length, png.substr(at + 4, 4)});
        at += 12 + length;
    }
    return chunks;
}

// The CRC covers the type and the data but not the length field, hence the start at offset + 4 and
// the length + 4 bytes. The chunk must still describe png: after an edit that moves or resizes
// chunks, call pngChunks again first.
void fixCrc(std::string& png, const PngChunk& chunk)
{
    const auto* start = reinterpret_cast<const Bytef*>(png.data() + chunk.offset + 4);
    const uLong crc = crc32(0L, start, chunk.length + 4);
    for (size_t i = 0; i < 4; ++i) {
        png[chunk.offset + 8 + chunk.length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
}

} // namespace tessaro::test
