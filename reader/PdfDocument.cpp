#include "reader/PdfDocument.h"

#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"

#include <string_view>

namespace tessaro {

void CPdfDocument::open(const std::string& path)
{
    close();
    std::shared_ptr<const CInputFile> file = CInputFile::open(path);
    if (!file) throw CPdfException("Can't open file");
    open(std::move(file));
}

void CPdfDocument::open(std::shared_ptr<const CInputFile> file)
{
    close();
    if (!file) throw CPdfException("Can't open file");
    m_file = std::move(file);
    m_baseStream = makeRef<CPdfFileRangeStream>(m_file, 0, CPdfFileRangeStream::kUnbounded, CPdfObject::makeNull());
    try {
        findHeader();
        m_xref = std::make_unique<CPdfXref>();
        m_xref->load(m_baseStream);
    } catch (...) {
        close();
        throw;
    }
    m_opened = true;
}

void CPdfDocument::close() noexcept
{
    m_xref.reset();
    m_baseStream.reset();
    m_file.reset();
    m_headerOffset = 0;
    m_opened = false;
}

void CPdfDocument::findHeader()
{
    std::string head(static_cast<size_t>(kHeaderSearchBytes), '\xFF');
    head.resize(m_baseStream->readBytes(reinterpret_cast<unsigned char*>(head.data()), head.size()));
    // The header must begin early enough for all five bytes to fit in the
    // searched bytes.
    const size_t at = head.find("%PDF-");
    if (at != std::string::npos && at + 5 <= static_cast<size_t>(kHeaderSearchBytes) - 1) {
        m_headerOffset = static_cast<int64_t>(at);
        m_baseStream->shiftStart(m_headerOffset);
    }
}

} // namespace tessaro
