#include "reader/PdfDocument.h"

#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"

#include <string_view>

namespace tessaro {

void CPdfDocument::open(const std::string& path)
{
    close();
    std::shared_ptr<const CInputFile> file = CInputFile::open(path);
    if (!file) throw CPdfException("Can't open file", CPdfException::Kind::unreadable);
    open(std::move(file));
}

void CPdfDocument::open(std::shared_ptr<const CInputFile> file)
{
    close();
    if (!file) throw CPdfException("Can't open file", CPdfException::Kind::unreadable);
    m_file = std::move(file);
    m_baseStream = makeRef<CPdfFileRangeStream>(m_file, 0, CPdfFileRangeStream::kUnbounded, CPdfObject::makeNull());
    bool headerFound = false;
    try {
        headerFound = findHeader();
        m_xref = std::make_unique<CPdfXref>();
        m_xref->load(m_baseStream);
    } catch (const CPdfException& e) {
        close();
        // A file without a header that cannot be read either is most likely
        // no PDF at all (a picture, a text): say so rather than "damaged".
        if (!headerFound && e.kind() == CPdfException::Kind::damaged) {
            throw CPdfException(e.message(), CPdfException::Kind::notPdf);
        }
        throw;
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

bool CPdfDocument::findHeader()
{
    std::string head(static_cast<size_t>(kHeaderSearchBytes), '\xFF');
    head.resize(m_baseStream->readBytes(reinterpret_cast<unsigned char*>(head.data()), head.size()));
    // The header must begin early enough for all five bytes to fit in the
    // searched bytes.
    const size_t at = head.find("%PDF-");
    if (at != std::string::npos && at + 5 <= static_cast<size_t>(kHeaderSearchBytes) - 1) {
        m_headerOffset = static_cast<int64_t>(at);
        m_baseStream->shiftStart(m_headerOffset);
        return true;
    }
    return false;
}

} // namespace tessaro
