#pragma once

#include "picture/PngReader.h"

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace tessaro {

class CInputFile;

// The decoded PNG picture that the jobs of one list share, whichever threads
// they run on: decoded by the first job that asks, while the others wait,
// and handed to each of them read-only. So a list's picture is decoded once
// however many lines use it, and never twice at the same time. A picture
// that fails to decode fails every job that asks for it, with the same
// exception, and is not decoded again. A file whose bytes differ from the
// kept picture's (changed meanwhile) is decoded anew.
class CPictureCache {
public:
    // The picture in file's bytes; the exceptions of readPngFile and
    // decodePng.
    std::shared_ptr<const PngPicture> png(const CInputFile& file);

    // Pictures decoded so far.
    int64_t decodes() const;

private:
    mutable std::mutex m_mutex;  // held while a picture is read and decoded
    std::array<uint8_t, 32> m_digest{};  // SHA-256 of the kept picture's file
    std::shared_ptr<const PngPicture> m_picture;
    std::exception_ptr m_failure;  // of its decoding, instead of the picture
    int64_t m_decodes = 0;
};

} // namespace tessaro
