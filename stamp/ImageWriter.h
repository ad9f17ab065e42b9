#pragma once

#include "picture/JpegReader.h"

#include <cstdint>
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

// Writes the picture's image object into the output.
class CImageWriter {
public:
    // path names the picture in messages.
    CImageWriter(COutputWriter& writer, const CInputFile& file, std::string path);

    // The JPEG file's bytes as they are, as the image's data. Returns the
    // image's object number.
    int32_t writeJpeg(const JpegInfo& info);

private:
    // Copies length bytes of the picture file from offset into the output,
    // through sealer when the output is encrypted.
    void copyRange(int64_t offset, int64_t length, CStreamEncryptor* sealer);

    COutputWriter& m_writer;
    const CInputFile& m_file;
    std::string m_path;
};

} // namespace tessaro
