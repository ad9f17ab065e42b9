#include "picture/PictureCache.h"

#include "crypto/Crypto.h"

#include <string_view>
#include <utility>

namespace tessaro {

std::shared_ptr<const PngPicture> CPictureCache::png(const CInputFile& file)
{
    // One job at a time reads the file: while one decodes, the others wait
    // for its picture rather than hold a decoded copy of their own.
    const std::lock_guard lock(m_mutex);
    std::vector<unsigned char> bytes = readPngFile(file);
    const std::array<uint8_t, 32> digest =
        crypto::sha256(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if ((!m_picture && !m_failure) || digest != m_digest) {
        m_picture.reset();
        m_failure = nullptr;
        m_digest = digest;
        ++m_decodes;
        try {
            m_picture = std::make_shared<const PngPicture>(decodePng(bytes));
        } catch (...) {
            m_failure = std::current_exception();
        }
    }
    if (m_failure) std::rethrow_exception(m_failure);
    return m_picture;
}

int64_t CPictureCache::decodes() const
{
    const std::lock_guard lock(m_mutex);
    return m_decodes;
}

} // namespace tessaro
