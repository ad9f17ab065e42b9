// The one file that uses libpng. libpng reports errors by longjmp: every
// call into it happens in a function below that sets the jump point and holds
// only values without destructors, so the jump skips nothing C++ must undo.
#include "picture/PngReader.h"

#include "picture/ExifReader.h"
#include "reader/InputFile.h"
#include "reader/Limits.h"
#include "reader/PdfException.h"
#include "reader/ZlibCodec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace tessaro {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The whole file is read into memory before it is decoded; a picture file is
// a few megabytes, a page-sized scan some tens.
constexpr int64_t kMaxFileBytes = fuzzableLimit<int64_t>(int64_t{256} << 20, kFuzzByteLimit);
// Pixels a picture may have: a full page scanned at 600 dpi has 34 million;
// past this a header claims memory (up to eight bytes a pixel) no stamp needs.
constexpr int64_t kMaxPixels = fuzzableLimit<int64_t>(int64_t{1} << 26, int64_t{1} << 20);
constexpr double kInchesPerMetre = 0.0254;
constexpr size_t kMessageSize = 200;  // of libpng's error text kept; its messages are a line

// What libpng's callbacks reach: the file in memory and the first error.
// Trivially destructible, as everything a longjmp may skip must be.
struct ReadState {
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::array<char, kMessageSize> message{};
};

void readData(png_structp png, png_bytep out, size_t length)
{
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > state->size - state->pos) png_error(png, "the file ends early");
    std::memcpy(out, state->data + state->pos, length);
    state->pos += length;
}

[[noreturn]] void onError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    // The first error is the one to tell; the text stays within the buffer
    // and ends with its zero byte.
    if (state->message[0] == '\0') {
        for (size_t i = 0; message[i] != '\0' && i + 1 < state->message.size(); ++i) state->message[i] = message[i];
    }
    png_longjmp(png, 1);
}

// Warnings are problems libpng mends or ignores in chunks the picture does
// not need (a misplaced gamma, an unknown profile); they refuse nothing.
void onWarning(png_structp, png_const_charp) {}

// The read structures, destroyed however the reading ends.
class CPngRead {
public:
    explicit CPngRead(ReadState& state)
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning))
    {
        if (!m_png) throw std::bad_alloc();
        m_info = png_create_info_struct(m_png);
        if (!m_info) {
            png_destroy_read_struct(&m_png, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(m_png, &state, readData);
    }
    CPngRead(const CPngRead&) = delete;
    CPngRead& operator=(const CPngRead&) = delete;
    ~CPngRead() { png_destroy_read_struct(&m_png, &m_info, nullptr); }

    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// Any damaged chunk, ancillary or not, refuses the picture: a bad CRC means
// the bytes are not the ones written. The size is ours to limit.
bool readHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    return true;
}

// How the decoded rows are laid out. A palette is kept as one byte an index;
// a transparent colour (tRNS) becomes an alpha channel; grey below eight
// bits with such a colour is widened to eight bits first.
bool setTransforms(png_structp png, png_infop info, int colorType, int depth, bool keyedTransparency)
{
    if (setjmp(png_jmpbuf(png))) return false;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_packing(png);
    if (keyedTransparency) {
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_tRNS_to_alpha(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Decodes the next row of a picture that is not interlaced.
bool readRow(png_structp png, png_bytep row)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Decodes every row of an interlaced picture, whose passes each fill part
// of every row.
bool readImage(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

// Reads on to the end, which checks the chunks after the image data too.
bool readEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_end(png, info);
    return true;
}

// libpng's texts when it, or zlib under it, could get no memory.
bool outOfMemory(std::string_view message)
{
    for (const std::string_view text : {"Out of memory", "out of memory", "insufficient memory", "zlib memory"}) {
        if (message.find(text) != std::string_view::npos) return true;
    }
    return false;
}

[[noreturn]] void fail(const ReadState& state)
{
    const std::string message(state.message.data());
    // Memory is no damage of the picture's: the caller says it ran out.
    if (outOfMemory(message)) throw std::bad_alloc();
    throw CPdfException("damaged PNG picture (" + message + ")", CPdfException::Kind::damaged);
}

// zlib's compressing, with the picture's messages for a failure.
class CDeflater {
public:
    void add(const unsigned char* data, size_t size)
    {
        if (!m_zlib.add(data, size)) fail();
    }
    // The compressed data of all that was added.
    std::string finish()
    {
        std::optional<std::string> out = m_zlib.finish();
        if (!out) fail();
        return std::move(*out);
    }

private:
    [[noreturn]] static void fail()
    {
        throw CPdfException("PNG picture that cannot be compressed", CPdfException::Kind::internal);
    }

    CZlibDeflater m_zlib;
};

std::string deflateBytes(const unsigned char* data, size_t size)
{
    CDeflater deflater;
    deflater.add(data, size);
    return deflater.finish();
}

uint32_t bigEndian32(const unsigned char* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The IDAT chunks' data, found by walking the chunks libpng has checked.
std::vector<FileRange> idatRanges(const std::vector<unsigned char>& file)
{
    constexpr size_t kChunkFrame = 12;  // length, type and CRC around a chunk's data
    std::vector<FileRange> ranges;
    for (size_t at = kSignature.size(); file.size() - at >= kChunkFrame;) {
        const uint32_t length = bigEndian32(&file[at]);
        if (length > file.size() - at - kChunkFrame) break;
        const std::string_view type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (type == "IDAT" && length > 0) ranges.push_back({static_cast<int64_t>(at + 8), length});
        if (type == "IEND") break;
        at += kChunkFrame + length;
    }
    return ranges;
}

// The decoded rows, taken one at a time, compressed as the image's colour
// samples and its opacity: no more than a row is held decoded here. The
// opacity is compressed from the first row that is not wholly opaque on
// (the rows before it are all 0xFF bytes) and dropped when no such row comes.
class CSampleSplitter {
public:
    // A pixel of the row holds colorBytes of colour, then alphaBytes of
    // opacity; or, with paletteAlpha, one palette index whose entry tells its
    // opacity.
    CSampleSplitter(size_t colorBytes, size_t alphaBytes, const std::array<unsigned char, 256>* paletteAlpha)
        : m_colorBytes(colorBytes)
        , m_alphaBytes(paletteAlpha ? 1 : alphaBytes)
        , m_paletteAlpha(paletteAlpha)
    {
    }

    void row(const unsigned char* row, size_t pixels)
    {
        if (m_alphaBytes == 0) {
            m_color.add(row, pixels * m_colorBytes);
            return;
        }
        m_alphaRow.resize(pixels * m_alphaBytes);
        bool opaque = true;
        if (m_paletteAlpha) {
            for (size_t i = 0; i < pixels; ++i) {
                m_alphaRow[i] = (*m_paletteAlpha)[row[i]];
                opaque = opaque && m_alphaRow[i] == 0xFF;
            }
            m_color.add(row, pixels);
        } else {
            const size_t pixelBytes = m_colorBytes + m_alphaBytes;
            m_colorRow.resize(pixels * m_colorBytes);
            for (size_t i = 0; i < pixels; ++i) {
                const unsigned char* pixel = row + i * pixelBytes;
                std::memcpy(&m_colorRow[i * m_colorBytes], pixel, m_colorBytes);
                for (size_t b = 0; b < m_alphaBytes; ++b) {
                    m_alphaRow[i * m_alphaBytes + b] = pixel[m_colorBytes + b];
                    opaque = opaque && pixel[m_colorBytes + b] == 0xFF;
                }
            }
            m_color.add(m_colorRow.data(), m_colorRow.size());
        }
        if (opaque && !m_alpha) {
            m_opaqueBefore += m_alphaRow.size();
            return;
        }
        if (!m_alpha) {
            m_alpha = std::make_unique<CDeflater>();
            const std::vector<unsigned char> opaqueRow(m_alphaRow.size(), 0xFF);
            while (m_opaqueBefore > 0) {
                const size_t count = static_cast<size_t>(std::min<uint64_t>(m_opaqueBefore, opaqueRow.size()));
                m_alpha->add(opaqueRow.data(), count);
                m_opaqueBefore -= count;
            }
        }
        m_alpha->add(m_alphaRow.data(), m_alphaRow.size());
    }

    void finish(PngPicture& picture)
    {
        picture.samples = m_color.finish();
        if (m_alpha) picture.alpha = m_alpha->finish();
    }

private:
    size_t m_colorBytes;
    size_t m_alphaBytes;
    const std::array<unsigned char, 256>* m_paletteAlpha;
    CDeflater m_color;
    std::unique_ptr<CDeflater> m_alpha;  // made at the first row that is not wholly opaque
    uint64_t m_opaqueBefore = 0;         // opacity bytes of the rows before it, all 0xFF
    std::vector<unsigned char> m_colorRow;
    std::vector<unsigned char> m_alphaRow;
};

} // namespace

bool isPng(const CInputFile& file)
{
    std::array<unsigned char, kSignature.size()> head{};
    return file.readExact(0, head.data(), head.size()) && head == kSignature;
}

std::vector<unsigned char> readPngFile(const CInputFile& file)
{
    if (file.size() > kMaxFileBytes) {
        throw CPdfException("PNG picture of " + std::to_string(file.size()) + " bytes; at most "
                            + std::to_string(kMaxFileBytes) + " can be read",
                            CPdfException::Kind::unsupported);
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(file.size()));
    if (!file.readExact(0, bytes.data(), bytes.size())) {
        throw CPdfException("PNG picture that cannot be read", CPdfException::Kind::unreadable);
    }
    return bytes;
}

PngPicture readPng(const CInputFile& file)
{
    return decodePng(readPngFile(file));
}

PngPicture decodePng(const std::vector<unsigned char>& bytes)
{
    ReadState state;
    state.data = bytes.data();
    state.size = bytes.size();
    CPngRead read(state);
    png_structp png = read.png();
    png_infop info = read.info();
    if (!readHeader(png, info)) fail(state);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (int64_t{width} * height > kMaxPixels) {
        throw CPdfException("PNG picture of " + std::to_string(width) + " x " + std::to_string(height)
                            + " pixels; at most " + std::to_string(kMaxPixels) + " pixels can be drawn",
                            CPdfException::Kind::unsupported);
    }
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;

    PngPicture picture;
    picture.info.width = static_cast<int32_t>(width);
    picture.info.height = static_cast<int32_t>(height);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX > 0 && resY > 0) {
        picture.info.dpiX = resX * kInchesPerMetre;
        picture.info.dpiY = resY * kInchesPerMetre;
    }
    picture.colors = (colorType & PNG_COLOR_MASK_COLOR) && !indexed ? 3 : 1;
    if (indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count)) {
            for (int i = 0; i < count; ++i) {
                picture.palette += {static_cast<char>(entries[i].red), static_cast<char>(entries[i].green),
                                    static_cast<char>(entries[i].blue)};
            }
        }
    }
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &profileName, &compression, &profile, &profileLength) && profileLength > 0) {
        picture.iccProfile = deflateBytes(profile, profileLength);
    }
    // Indexed transparency keeps the indices and takes each pixel's opacity
    // from its palette entry; a transparent colour becomes an alpha channel.
    std::array<unsigned char, 256> paletteAlpha{};
    paletteAlpha.fill(0xFF);
    if (indexed && keyed) {
        png_bytep trans = nullptr;
        int count = 0;
        png_color_16p unused = nullptr;
        png_get_tRNS(png, info, &trans, &count, &unused);
        for (int i = 0; i < std::min(count, 256); ++i) paletteAlpha[static_cast<size_t>(i)] = trans[i];
    }
    if (!setTransforms(png, info, colorType, depth, keyed && !indexed)) fail(state);

    // As it is: 8-bit grey, RGB or palette, opaque and not interlaced. The
    // rows are still decoded, to check them, but kept nowhere.
    if (depth == 8 && !interlaced && !keyed && !(colorType & PNG_COLOR_MASK_ALPHA)) picture.idat = idatRanges(bytes);
    const bool asItIs = picture.passThrough();
    const int channels = png_get_channels(png, info);
    const int outDepth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // An alpha channel has eight or sixteen bits (grey below eight with a
    // transparent colour was widened); a row without one is taken as bytes.
    const bool alphaChannel = channels == 2 || channels == 4;
    const bool paletteKeyed = indexed && keyed;
    const size_t sampleBytes = static_cast<size_t>(std::max(outDepth, 8)) / 8;
    CSampleSplitter splitter(alphaChannel ? sampleBytes * static_cast<size_t>(channels - 1) : 1,
                             alphaChannel ? sampleBytes : 0, paletteKeyed ? &paletteAlpha : nullptr);
    const size_t rowUnits = alphaChannel || paletteKeyed ? width : rowBytes;
    const auto take = [&](const unsigned char* row) {
        if (!asItIs) splitter.row(row, rowUnits);
    };
    if (!interlaced) {
        std::vector<unsigned char> row(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            if (!readRow(png, row.data())) fail(state);
            take(row.data());
        }
    } else {
        // Each pass fills part of every row: the whole picture is held
        // decoded once, and split row by row.
        std::vector<unsigned char> pixels(rowBytes * height);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
        if (!readImage(png, rows.data())) fail(state);
        for (png_uint_32 y = 0; y < height; ++y) take(rows[y]);
    }
    if (!readEnd(png, info)) fail(state);
    // An eXIf chunk may come after the image data: read once the end is.
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif) {
        picture.info.orientation = readExif({reinterpret_cast<const char*>(exif), exifLength}).orientation;
    }
    if (asItIs) return picture;
    picture.bitsPerComponent = outDepth;
    splitter.finish(picture);
    return picture;
}

} // namespace tessaro
