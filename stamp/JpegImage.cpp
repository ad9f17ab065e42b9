#include "stamp/JpegImage.h"

#include "reader/InputFile.h"

#include <algorithm>
#include <array>
#include <charconv>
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

std::string fixed(double value, int decimals)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return std::string(text.data(), result.ptr);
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

} // namespace

std::optional<JpegInfo> readJpegInfo(const CInputFile& file)
{
    CByteReader in(file);
    if (in.next() != 0xFF || in.next() != 0xD8) return std::nullopt;
    JpegInfo info;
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
            return info;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        const int length = in.next16();
        if (length < 2) return std::nullopt;
        int64_t rest = length - 2;
        if (marker == kApp14 && rest >= static_cast<int64_t>(kAdobe.size())) {
            std::string tag;
            for (size_t i = 0; i < kAdobe.size(); ++i) tag.push_back(static_cast<char>(in.next()));
            info.adobe = info.adobe || tag == kAdobe;
            rest -= static_cast<int64_t>(kAdobe.size());
        }
        in.skip(rest);
    }
}

std::string makeImageObject(int64_t length, const JpegInfo& info)
{
    std::string colorSpace;
    switch (info.components) {
    case 1: colorSpace = "/ColorSpace/DeviceGray"; break;
    case 4: colorSpace = info.adobe ? "/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]" : "/ColorSpace/DeviceCMYK"; break;
    default: colorSpace = "/ColorSpace/DeviceRGB"; break;
    }
    return " 0 obj<</Subtype/Image/Length " + std::to_string(length) + "/Filter/DCTDecode/Name/X/BitsPerComponent 8"
        + colorSpace + "/Width " + std::to_string(info.width) + "/Height " + std::to_string(info.height)
        + "/Type/XObject>>stream\n";
}

std::string makeExtGStateObject(float opacity)
{
    // The product is formed in single precision and printed in double, which
    // prints every whole percentage divided by 100 exactly.
    // An alpha outside 0 to 1 is no opacity: readers clamp it or refuse it.
    const float alpha = std::clamp(opacity * 0.01f, 0.0f, 1.0f);
    return " 0 obj<</Type/ExtGState/ca " + fixed(static_cast<double>(alpha), 2) + ">>\nendobj\n";
}

} // namespace tessaro
