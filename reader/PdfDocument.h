#pragma once

#include "reader/InputFile.h"
#include "reader/PdfStream.h"
#include "reader/PdfXref.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The opened input PDF: its file, the one stream over the whole file that
// every other stream is made from, and its cross-reference data.
class CPdfDocument {
public:
    // "%PDF-" is looked for in the file's first bytes; offsets the file
    // states count from it.
    static constexpr int64_t kHeaderSearchBytes = 1023;
    // Where "%PDF-" stands in a file's first kHeaderSearchBytes bytes, as
    // this reader looks for its header; nothing when it does not.
    static std::optional<int64_t> headerIn(std::string_view firstBytes);

    CPdfDocument() = default;
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;
    ~CPdfDocument() { close(); }

    // Throws CPdfException; a failed open leaves the document closed. An
    // encrypted file is opened with password, tried as the owner's and then
    // as the user's; an empty one stands for none given, and opens files
    // whose user password is empty.
    void open(const std::string& path, const std::string& password = {});
    // The same over a file its caller opened already, so that the caller's
    // reads and the document's reach one file.
    void open(std::shared_ptr<const CInputFile> file, const std::string& password = {});
    void close() noexcept;

    bool opened() const noexcept { return m_opened; }
    CPdfXref& xref() { return *m_xref; }
    const CPdfXref& xref() const { return *m_xref; }
    // Offset of the "%" of the header from the file's first byte (0 without one).
    int64_t headerOffset() const noexcept { return m_headerOffset; }
    const std::shared_ptr<const CInputFile>& file() const noexcept { return m_file; }

    // The strings of the trailer's /ID with every byte, as readers take them:
    // an indirect array stored in the file is fetched, never decrypted (the
    // key is made from it); an element that is no string reads as empty.
    // Nothing when the trailer has no array there.
    static std::optional<std::vector<std::string>> fileIds(CPdfXref& xref);

private:
    // Whether the input has a header within the searched bytes.
    bool findHeader();
    // Finds the file key of an encrypted file and hands the decryption to the table.
    void openEncryption(const std::string& password);

    bool m_opened = false;
    std::shared_ptr<const CInputFile> m_file;
    RefPtr<CPdfStream> m_baseStream;
    std::unique_ptr<CPdfXref> m_xref;
    int64_t m_headerOffset = 0;
};

} // namespace tessaro
