#include "stamp/ImageWriter.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "reader/TextUtil.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/OutputWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <memory>
#include <string_view>

namespace tessaro {

namespace {

constexpr size_t kImageCopyChunk = 1 << 20;  // the picture is copied in pieces of this size
constexpr const char* kStreamEnd = "\nendstream\nendobj\n";

std::string fixed(double value, int decimals)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    return std::string(text.data(), result.ptr);
}

std::string number(int64_t value)
{
    return std::to_string(value);
}

} // namespace

std::string makeImageObject(int64_t length, const JpegInfo& info)
{
    std::string colorSpace;
    switch (info.components) {
    case 1: colorSpace = "/ColorSpace/DeviceGray"; break;
    case 4: colorSpace = info.adobe ? "/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]" : "/ColorSpace/DeviceCMYK"; break;
    default: colorSpace = "/ColorSpace/DeviceRGB"; break;
    }
    return " 0 obj<</Subtype/Image/Length " + number(length) + "/Filter/DCTDecode/Name/X/BitsPerComponent 8"
        + colorSpace + "/Width " + number(info.width) + "/Height " + number(info.height) + "/Type/XObject>>stream\n";
}

std::string makeExtGStateObject(float opacity)
{
    // The product is formed in single precision and printed in double, which
    // prints every whole percentage divided by 100 exactly.
    // An alpha outside 0 to 1 is no opacity: readers clamp it or refuse it.
    const float alpha = std::clamp(opacity * 0.01f, 0.0f, 1.0f);
    return " 0 obj<</Type/ExtGState/ca " + fixed(static_cast<double>(alpha), 2) + ">>\nendobj\n";
}

CImageWriter::CImageWriter(COutputWriter& writer, const CInputFile& file, std::string path)
    : m_writer(writer)
    , m_file(file)
    , m_path(std::move(path))
{
}

void CImageWriter::copyRange(int64_t offset, int64_t length, CStreamEncryptor* sealer)
{
    std::string chunk;
    for (int64_t done = 0; done < length;) {
        const auto count = static_cast<size_t>(std::min<int64_t>(length - done, kImageCopyChunk));
        chunk.resize(count);
        if (!m_file.readExact(offset + done, chunk.data(), count)) {
            throw CPdfException("\nInput image file error: '" + m_path + "'\n", CPdfException::Kind::unreadable);
        }
        m_writer.file().write(sealer ? sealer->update(chunk) : chunk);
        done += static_cast<int64_t>(count);
    }
}

// The file is copied in pieces, encrypted on the way when the output is: a
// photo may be larger than is worth holding in memory.
int32_t CImageWriter::writeJpeg(const JpegInfo& info)
{
    const int64_t length = m_file.size();
    const int32_t imageNum = m_writer.addObject();
    const COutputEncryptor* encryptor = m_writer.encryptor;
    const std::unique_ptr<CStreamEncryptor> sealer = encryptor ? encryptor->streamEncryptor(imageNum) : nullptr;
    m_writer.file().write(makeImageObject(encryptor ? encryptor->storedLength(length) : length, info));
    copyRange(0, length, sealer.get());
    if (sealer) m_writer.file().write(sealer->finish());
    m_writer.file().write(kStreamEnd);
    return imageNum;
}

// An encrypted output gets the data and the dictionary's strings (an
// indexed picture's palette) encrypted with the object's key. The data is
// written in pieces, never copied whole: the jobs of a list share it.
int32_t CImageWriter::writeStream(const std::string& dictionary, const std::string& data)
{
    return writeStream(dictionary, static_cast<int64_t>(data.size()), [&](CStreamEncryptor* sealer) {
        for (size_t at = 0; at < data.size(); at += kImageCopyChunk) {
            const std::string_view piece = std::string_view(data).substr(at, kImageCopyChunk);
            if (sealer) m_writer.file().write(sealer->update(piece));
            else m_writer.file().write(piece);
        }
    });
}

int32_t CImageWriter::writeStream(const std::string& dictionary, int64_t length,
                                  const std::function<void(CStreamEncryptor* sealer)>& writeData)
{
    const int32_t num = m_writer.addObject();
    const COutputEncryptor* encryptor = m_writer.encryptor;
    const std::string head =
        " 0 obj<<" + dictionary + "/Length " + number(encryptor ? encryptor->storedLength(length) : length) + ">>";
    m_writer.file().write(encryptor ? encryptor->sealNew(num, head) : head);
    m_writer.file().write("stream\n");
    const std::unique_ptr<CStreamEncryptor> sealer = encryptor ? encryptor->streamEncryptor(num) : nullptr;
    writeData(sealer.get());
    if (sealer) m_writer.file().write(sealer->finish());
    m_writer.file().write(kStreamEnd);
    return num;
}

// The profile's colour space, or the device space it stands for; an
// indexed picture looks its palette up in it.
std::string CImageWriter::colorSpace(const PngPicture& png, int32_t iccNum) const
{
    const bool indexed = !png.palette.empty();
    const int32_t components = indexed ? 3 : png.colors;
    std::string base = components == 3 ? "/DeviceRGB" : "/DeviceGray";
    if (iccNum > 0) base = "[/ICCBased " + number(iccNum) + " 0 R]";
    if (!indexed) return base;
    const auto entries = static_cast<int64_t>(png.palette.size() / 3);
    return "[/Indexed" + base + " " + number(entries - 1) + "<" + hexDigits(png.palette) + ">]";
}

int32_t CImageWriter::writePng(const PngPicture& png)
{
    const std::string size = "/Width " + number(png.info.width) + "/Height " + number(png.info.height);
    int32_t iccNum = 0;
    if (!png.iccProfile.empty()) {
        const int32_t components = png.palette.empty() ? png.colors : 3;
        iccNum = writeStream("/N " + number(components) + "/Alternate" + (components == 3 ? "/DeviceRGB" : "/DeviceGray")
                                 + "/Filter/FlateDecode",
                             png.iccProfile);
    }
    int32_t maskNum = 0;
    if (!png.alpha.empty()) {
        maskNum = writeStream("/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray/BitsPerComponent "
                                  + number(png.bitsPerComponent) + "/Filter/FlateDecode",
                              png.alpha);
    }
    std::string dictionary = "/Subtype/Image/Filter/FlateDecode";
    if (png.passThrough()) {
        dictionary += "/DecodeParms<</Predictor 15/Colors " + number(png.colors) + "/BitsPerComponent "
            + number(png.bitsPerComponent) + "/Columns " + number(png.info.width) + ">>";
    }
    dictionary += "/Name/X/BitsPerComponent " + number(png.bitsPerComponent) + "/ColorSpace" + colorSpace(png, iccNum)
        + size;
    if (maskNum > 0) dictionary += "/SMask " + number(maskNum) + " 0 R";
    dictionary += "/Type/XObject";
    if (!png.passThrough()) return writeStream(dictionary, png.samples);
    // The compressed data as the file holds it, its chunks joined.
    int64_t length = 0;
    for (const FileRange& range : png.idat) length += range.length;
    return writeStream(dictionary, length, [&](CStreamEncryptor* sealer) {
        for (const FileRange& range : png.idat) copyRange(range.offset, range.length, sealer);
    });
}

} // namespace tessaro
