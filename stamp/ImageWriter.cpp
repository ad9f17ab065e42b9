#include "stamp/ImageWriter.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/OutputWriter.h"

#include <algorithm>
#include <array>
#include <charconv>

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

} // namespace tessaro
