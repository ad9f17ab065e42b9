#pragma once

#include "picture/JpegReader.h"
#include "picture/PngReader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessaro {

class CInputFile;
class COutputWriter;
class CStreamEncryptor;

// The JPEG image object's text from the blank after its number through the
// line end after "stream". The colour space follows the component count (1,
// 3 or 4); Adobe CMYK pictures are stored inverted and get a /Decode array.
std::string makeImageObject(int64_t length, const JpegInfo& info);

// The transparency state's whole text after its number: the fill alpha is
// the percentage divided by 100, with two decimals.
std::string makeExtGStateObject(float opacity);

// Writes the picture's objects into the output. The image object comes last,
// after the objects it refers to (a PNG's colour profile and soft mask), so
// that its number is the highest of them.
class CImageWriter {
public:
    // path names the picture in messages.
    CImageWriter(COutputWriter& writer, const CInputFile& file, std::string path);

    // The JPEG file's bytes as they are, as the image's data. Returns the
    // image's object number.
    int32_t writeJpeg(const JpegInfo& info);
    // A PNG: its compressed data as it is where readers can take it, its
    // decoded samples otherwise, and its opacity as a soft mask, so that the
    // page shows where the picture is transparent.
    int32_t writePng(const PngPicture& png);

private:
    // A stream object with data from memory, encrypted when the output is;
    // returns its number.
    int32_t writeStream(const std::string& dictionary, const std::string& data);
    // The same with length bytes of data that writeData writes, through
    // sealer when the output is encrypted.
    int32_t writeStream(const std::string& dictionary, int64_t length,
                        const std::function<void(CStreamEncryptor* sealer)>& writeData);
    // Copies length bytes of the picture file from offset into the output,
    // through sealer when the output is encrypted.
    void copyRange(int64_t offset, int64_t length, CStreamEncryptor* sealer);
    std::string colorSpace(const PngPicture& png, int32_t iccNum) const;

    COutputWriter& m_writer;
    const CInputFile& m_file;
    std::string m_path;
};

} // namespace tessaro
