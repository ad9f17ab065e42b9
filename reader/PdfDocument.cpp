#include "reader/PdfDocument.h"

#include "reader/PdfArray.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfFileRangeStream.h"
#include "reader/PdfSecurityHandler.h"

#include <string_view>

namespace tessaro {

void CPdfDocument::open(const std::string& path, const std::string& password)
{
    close();
    std::shared_ptr<const CInputFile> file = CInputFile::open(path);
    if (!file) throw CPdfException("Can't open file", CPdfException::Kind::unreadable);
    open(std::move(file), password);
}

void CPdfDocument::open(std::shared_ptr<const CInputFile> file, const std::string& password)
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
        openEncryption(password);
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

void CPdfDocument::openEncryption(const std::string& password)
{
    const CPdfDict* trailer = m_xref->trailer().dictionary();
    const CPdfObject encrypt = trailer->getUnresolved("Encrypt");
    CPdfObject dict;
    int32_t number = 0;
    if (encrypt.kind() == kindReference) {
        number = encrypt.objectNumber();
        const bool inTable = number > 0 && static_cast<size_t>(number) < m_xref->entries().size();
        if (inTable) dict = m_xref->fetchBinaryObject(number, encrypt.generation());
        // Readers open a file whose encryption dictionary begins with a
        // damaged "<<": its keys are read as they stand, and the copy
        // written gets its "<<" back.
        if (inTable && !dict.dictionary()) dict = m_xref->fetchDamagedDictionary(number, encrypt.generation());
    } else if (encrypt.kind() == kindDictionary) {
        dict = encrypt;
    } else {
        return;  // no /Encrypt, or a null one: the file is not encrypted
    }
    if (!dict.dictionary()) throw CPdfException("PDF file is encrypted and its encryption dictionary is damaged");
    // The key of the revisions before AES-256 depends on the first /ID.
    const std::optional<std::vector<std::string>> ids = fileIds(*m_xref);
    const std::string firstId = ids && !ids->empty() ? ids->front() : std::string();
    CPdfCrypt::Settings settings;
    try {
        settings = CPdfSecurityHandler::open(*dict.dictionary(), firstId, password, !password.empty());
    } catch (const CPdfException& e) {
        // A rebuilt file whose trailers are all lost has no /ID left, and the
        // key of the revisions before AES-256 cannot be found without it:
        // no password would open it, and none is to blame.
        if (e.kind() != CPdfException::Kind::password || !m_xref->rebuilt() || ids) throw;
        throw CPdfException("PDF file is encrypted and damaged: the /ID its key is made from was lost with its trailer");
    }
    settings.encryptNumber = number;
    m_xref->setCrypt(std::make_shared<const CPdfCrypt>(std::move(settings)));
}

std::optional<std::vector<std::string>> CPdfDocument::fileIds(CPdfXref& xref)
{
    const CPdfDict* trailer = xref.trailer().dictionary();
    if (!trailer) return std::nullopt;
    CPdfObject ids = trailer->getUnresolved("ID");
    if (ids.kind() == kindReference) {
        // Only an object stored in the file: one in an object stream would
        // be decoded without its decryption, and kept so.
        const int32_t number = ids.objectNumber();
        const bool stored = number > 0 && static_cast<size_t>(number) < xref.entries().size()
            && xref.entries()[static_cast<size_t>(number)].kind == kXrefInUse;
        ids = stored ? xref.fetchBinaryObject(number, ids.generation()) : CPdfObject::makeNull();
    }
    const CPdfArray* array = ids.array();
    if (!array) return std::nullopt;
    std::vector<std::string> out;
    for (int32_t i = 0; i < array->count(); ++i) {
        const CPdfObject& element = array->element(i);
        out.push_back(element.kind() == kindString ? element.text() : std::string());
    }
    return out;
}

std::optional<int64_t> CPdfDocument::headerIn(std::string_view firstBytes)
{
    // The header must begin early enough for all five bytes to fit in the
    // searched bytes.
    const std::string_view head = firstBytes.substr(0, static_cast<size_t>(kHeaderSearchBytes));
    const size_t at = head.find("%PDF-");
    if (at == std::string_view::npos || at + 5 > static_cast<size_t>(kHeaderSearchBytes) - 1) return std::nullopt;
    return static_cast<int64_t>(at);
}

bool CPdfDocument::findHeader()
{
    std::string head(static_cast<size_t>(kHeaderSearchBytes), '\xFF');
    head.resize(m_baseStream->readBytes(reinterpret_cast<unsigned char*>(head.data()), head.size()));
    const std::optional<int64_t> at = headerIn(head);
    if (!at) return false;
    m_headerOffset = *at;
    m_baseStream->shiftStart(m_headerOffset);
    return true;
}

} // namespace tessaro
