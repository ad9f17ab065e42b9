#pragma once

// The library's public interface. This header and PDFTessaroExport.h beside
// it are all a program needs; they use the standard library only (C++17).

#include "PDFTessaroExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro {

class CAutomationObject;

// The automation object: keeps the stamping settings between calls and stamps
// one PDF, or every PDF named in a ".txt" list, per call. No failure escapes a
// call: the answer is the empty text on success and the failure message
// otherwise. Texts are byte strings (paths in UTF-8); an absent text is a
// null pointer.
//
// Threads: separate objects share no state, so each thread may stamp with an
// object of its own at the same time. One object serves one call at a time.
// On a machine with more than one processor a call decodes page content on
// a second thread of its own, which ends before the call returns; callbacks
// are always heard on the calling thread.
class PDFTESSARO_EXPORT PDFTessaroCom {
public:
    PDFTessaroCom();
    ~PDFTessaroCom();
    // A moved-from object may only be assigned to or destroyed.
    PDFTessaroCom(PDFTessaroCom&&) noexcept;
    PDFTessaroCom& operator=(PDFTessaroCom&&) noexcept;
    PDFTessaroCom(const PDFTessaroCom&) = delete;
    PDFTessaroCom& operator=(const PDFTessaroCom&) = delete;

    // Stamps imagePath (a JPEG) onto inputPath and writes outputPath. An
    // inputPath ending in ".txt" is a list of PDF paths, one per line; the
    // second character of outputPath then picks a folder ('f': the rest of
    // outputPath, a separator and the line) or one file ('o': the rest).
    // params is accepted and not read. In list mode the answer is the
    // message of the last line that failed.
    std::string getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                  const char* imagePath, const char* params);

    // Property puts; each setting persists until the next put. The four
    // flags store true for any non-zero value.
    void put_startPage(int32_t value);    // first page number stamped; default 1
    void put_endPage(int32_t value);      // last page number stamped; default 99999
    void put_startNumber(int32_t value);  // stored only; default 1
    void put_endNumber(int32_t value);    // stored only; default 99999
    void put_nth(int32_t value);          // leaves out every nth page from startPage; 0 (default) none
    void put_noforce(int32_t value);      // non-zero (default): the picture stands upright on turned pages
    void put_posh(int32_t value);         // points across from the left edge; -1 the middle; default 20
    void put_posv(int32_t value);         // points up from the bottom edge; -1 the middle; default 10
    void put_flipv(int32_t value);        // non-zero: posv measures down from the top edge
    void put_fliph(int32_t value);        // non-zero: posh measures in from the right edge
    void put_align(const char* value);    // "left" (default), "center"; any other text: right
    void put_opacity(int32_t value);      // percent; default 100
    void put_width(int32_t value);        // drawn width in points; -1 (default) the picture's pixels
    void put_height(int32_t value);       // drawn height in points; -1 (default) the picture's pixels
    void put_send(int32_t value);         // with useend: a startPage of 0 is the page count minus this
    void put_eend(int32_t value);         // with useend: an endPage of 0 is the page count minus this
    void put_useend(int32_t value);       // non-zero: page numbers of 0 count from the end

    // Where the progress texts go ("Input file: '...'", ", image file:
    // '...'", ", output file: '...'" and a line end, "Processing", a "." every
    // sixth page). A new object writes them to standard output. A callback
    // hears each text as the job writes it, on the calling thread; an empty
    // callback sends them nowhere. An exception thrown by the callback fails
    // that file's job with "Unexpected exception".
    using ProgressCallback = std::function<void(std::string_view text)>;
    void setProgressCallback(ProgressCallback callback);
    void setProgressToStandardOutput();

    // What one file of a call came to.
    struct FileOutcome {
        std::string_view input;
        std::string_view output;
        std::string_view result;   // empty on success, else that file's message
        int32_t pageCount = 0;     // pages the document has (0 when it failed)
        int32_t stampedPages = 0;  // pages the picture went on (0 when it failed)
    };
    // Heard once per file, after its job, on the calling thread: once for a
    // single PDF, once per line of a list in order (a line that fails before
    // its job is heard too). It does not change the call's answer. The views
    // are valid during the callback only; exceptions it throws are ignored.
    using FileCallback = std::function<void(const FileOutcome& outcome)>;
    void setFileCallback(FileCallback callback);

private:
    friend CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept;

    std::unique_ptr<CAutomationObject> m_object;
};

} // namespace tessaro
