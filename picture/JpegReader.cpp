#include "picture/JpegReader.h"

#include "picture/ExifReader.h"

#include "reader/InputFile.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace tessaro {

namespace {

// Reads the file front to back through a small buffer; skips cost nothing.
class CByteReader {
public:
    explicit CByteReader(const CInputFile& file) : m_file(file) {}

    int next()
    {
        if (m_pos >= m_bufferEnd || m_pos < m_bufferStart) {
            if (m_pos >= m_file.size()) return -1;
            m_bufferStart = m_pos;
            m_bufferEnd = m_pos + static_cast<int64_t>(m_file.read(m_pos, m_buffer.data(), m_buffer.size()));
            if (m_bufferEnd <= m_pos) return -1;
        }
        return m_buffer[static_cast<size_t>(m_pos++ - m_bufferStart)];
    }
    int next16()
    {
        const int high = next();
        const int low = next();
        return (high < 0 || low < 0) ? -1 : high * 256 + low;
    }
    void skip(int64_t count) { m_pos += count; }

private:
    const CInputFile& m_file;
    std::array<unsigned char, 4096> m_buffer{};
    int64_t m_pos = 0;
    int64_t m_bufferStart = 0;
    int64_t m_bufferEnd = 0;
};

bool isStartOfFrame(int marker)
{
    switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return true;
    default:
        return false;
    }
}

constexpr int kApp14 = 0xEE;
constexpr int kFrameHeaderRead = 8;  // a frame segment's length, precision, size and component count
constexpr std::string_view kAdobe = "Adobe";

constexpr int kApp0 = 0xE0;  // JFIF: the density
constexpr int kApp1 = 0xE1;  // EXIF: the orientation and the resolution
constexpr std::string_view kJfif{"JFIF\0", 5};
constexpr std::string_view kExif{"Exif\0\0", 6};

unsigned byteAt(std::string_view data, size_t at)
{
    return static_cast<unsigned char>(data[at]);
}

// JFIF: "JFIF\0", the version (two bytes), the unit (0 for an aspect ratio
// only, 1 dots per inch, 2 dots per centimetre), then the densities across
// and up, two bytes each, high byte first.
Density jfifDensity(std::string_view segment)
{
    constexpr size_t kDensityEnd = 12;
    if (segment.size() < kDensityEnd || segment.substr(0, kJfif.size()) != kJfif) return {};
    const unsigned unit = byteAt(segment, 7);
    const double x = byteAt(segment, 8) * 256 + byteAt(segment, 9);
    const double y = byteAt(segment, 10) * 256 + byteAt(segment, 11);
    if (unit == 1) return {x, y};
    if (unit == 2) return {x * kCmPerInch, y * kCmPerInch};
    return {};
}

// After the frame header: bytes up to the next marker are skipped, as
// decoders skip extraneous bytes, and only a start of scan tells that the
// picture has data.
bool findScan(CByteReader& in)
{
    for (int c = in.next(); c >= 0;) {
        if (c != 0xFF) {
            c = in.next();
            continue;
        }
        int marker;
        do {
            marker = in.next();
        } while (marker == 0xFF);
        if (marker < 0 || marker == 0xD9) return false;
        if (marker == 0xDA) return true;
        // Markers that stand alone: stuffed zero, TEM, restarts, a second SOI.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            c = in.next();
            continue;
        }
        const int length = in.next16();
        if (length < 2) return false;
        in.skip(length - 2);
        c = in.next();
    }
    return false;
}

// From just after a start-of-scan marker: over the scan's header and its
// entropy-coded data, where a 0xFF byte is followed by a stuffed zero, a
// restart marker or fill, and over any tables and further scans (a
// progressive picture has several), to the end-of-image marker.
bool findEnd(CByteReader& in)
{
    for (;;) {
        const int length = in.next16();
        if (length < 2) return false;
        in.skip(length - 2);
        int marker = 0;
        while (marker == 0) {
            int c = in.next();
            while (c >= 0 && c != 0xFF) c = in.next();
            if (c < 0) return false;
            do {
                marker = in.next();
            } while (marker == 0xFF);
            if (marker < 0) return false;
            // A restart or TEM stands alone and the data goes on (as it
            // does after a stuffed zero, which leaves marker 0).
            if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) marker = 0;
        }
        if (marker == 0xD9) return true;
        // Any other marker starts a segment with a length: a table, a
        // comment, the next scan's header.
    }
}

// An EXIF segment: its tag, then the TIFF structure.
ExifValues exifSegment(std::string_view segment)
{
    if (segment.substr(0, kExif.size()) != kExif) return {};
    return readExif(segment.substr(kExif.size()));
}

} // namespace

bool isJpeg(const CInputFile& file)
{
    std::array<unsigned char, 2> head{};
    return file.readExact(0, head.data(), head.size()) && head[0] == 0xFF && head[1] == 0xD8;
}

std::optional<JpegInfo> readJpegInfo(const CInputFile& file)
{
    CByteReader in(file);
    if (in.next() != 0xFF || in.next() != 0xD8) return std::nullopt;
    JpegInfo info;
    Density jfif;
    std::optional<ExifValues> exif;
    for (;;) {
        if (in.next() != 0xFF) return std::nullopt;  // anything but a marker here: not a JPEG we can read
        int marker;
        do {
            marker = in.next();
        } while (marker == 0xFF);
        if (marker < 0) return std::nullopt;
        if (isStartOfFrame(marker)) {
            const int length = in.next16();
            info.precision = in.next();
            // Frame codes 0xC9 to 0xCF (but 0xCC, a table) are the arithmetic-coded kinds;
            // in each group of four the last is lossless, and the second group of
            // each coding (0xC5 to 0xC7, 0xCD to 0xCF) is hierarchical.
            info.arithmetic = marker >= 0xC9;
            info.lossless = (marker & 0x03) == 0x03;
            info.hierarchical = (marker & 0x04) != 0;
            info.height = in.next16();
            info.width = in.next16();
            info.components = in.next();
            if (info.precision < 0 || info.height < 0 || info.width < 0 || info.components < 0) return std::nullopt;
            in.skip(std::max(length, kFrameHeaderRead) - kFrameHeaderRead);
            info.hasScan = findScan(in);
            info.hasEnd = info.hasScan && findEnd(in);
            // A JFIF density counts first: it is what the file's writer set
            // for this very picture; an EXIF resolution is often the camera's.
            const Density density = jfif.named() ? jfif : exif ? exif->density : Density{};
            if (density.named()) {
                info.dpiX = density.x;
                info.dpiY = density.y;
            }
            if (exif) info.orientation = exif->orientation;
            return info;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const int length = in.next16();
        if (length < 2) return std::nullopt;
        int64_t rest = length - 2;
        // The first JFIF and EXIF segments count, as viewers read them.
        if ((marker == kApp0 && !jfif.named()) || (marker == kApp1 && !exif)) {
            std::string segment;
            for (int64_t i = 0; i < rest; ++i) {
                const int c = in.next();
                if (c < 0) return std::nullopt;
                segment.push_back(static_cast<char>(c));
            }
            if (marker == kApp0) jfif = jfifDensity(segment);
            if (marker == kApp1 && segment.substr(0, kExif.size()) == kExif) exif = exifSegment(segment);
            continue;
        }
        if (marker == kApp14 && rest >= static_cast<int64_t>(kAdobe.size())) {
            std::string tag;
            for (size_t i = 0; i < kAdobe.size(); ++i) tag.push_back(static_cast<char>(in.next()));
            info.adobe = info.adobe || tag == kAdobe;
            rest -= static_cast<int64_t>(kAdobe.size());
        }
        in.skip(rest);
    }
}

} // namespace tessaro
