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
// a second thread of its own, and a list call with jobs above 1 stamps its
// lines on threads of its own; all of them end before the call returns, and
// callbacks are always heard on the calling thread.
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

    // The settings beyond the original interface. The flags store true for
    // any non-zero value; a put that answers a text answers the empty text
    // when it stored the value, else why not, and then keeps the old value.
    //
    // The password opens an encrypted input (tried as the owner password,
    // then as the user password; none: the empty user password). It lasts
    // one call: getPDFTessaroFile overwrites and forgets it before it
    // returns, and it is never printed or logged. A null text forgets it.
    void put_password(const char* value);
    void put_incremental(int32_t value);          // non-zero: append the changes to the input's bytes
    void put_fullRewrite(int32_t value);          // non-zero: rewrite the whole file even when it is signed
    void put_allowCertifiedChange(int32_t value); // non-zero: stamp a certified file that forbids it (append-only)
    // A page list ("1-3,7,r2-z", "1-z:even"); empty (default): none. Answers
    // the empty text when stored, else what is wrong with it (the old list stays).
    std::string put_pages(const char* value);
    std::string put_valign(const char* value);    // "bottom" (default), "middle" or "top" in any case
    void put_under(int32_t value);                // non-zero: the picture goes under the page's content
    void put_quiet(int32_t value);                // non-zero: no progress texts at all
    // Lines of a list stamped at once, each on a thread of its own; default
    // 1, one after another. Whatever the number, the callbacks hear every
    // line in list order, with the progress texts one after another gives,
    // and the outputs and the answer are the same. The lines run one after
    // another anyway when their order matters: in the file form (every line
    // writes one file) and when a line reads, or needs as a folder, what
    // another line writes. At most 32 run at once. Answers the empty text
    // when stored, else why not (below 1), keeping the old number.
    std::string put_jobs(int32_t value);
    // Non-zero: the same input and settings give the same output bytes, as
    // with SOURCE_DATE_EPOCH set (the stamp's names and the new /ID element
    // follow from the input and the settings instead of the system's
    // generator; the first /ID element is the input's either way).
    void put_reproducible(int32_t value);

    // Checked puts of four original settings, with the extended automation
    // interface's rules: align is "left", "center" (or "centre") or "right"
    // in any case, opacity 0 to 100, width and height -1 or more. Each
    // answers the empty text when it stored the value, else why not, and
    // then keeps the old value. The unchecked puts above keep taking any
    // value, as callers built against them expect.
    std::string put_align_checked(const char* value);
    std::string put_opacity_checked(int32_t value);
    std::string put_width_checked(int32_t value);
    std::string put_height_checked(int32_t value);

    // Property gets, one for every setting; flags answer 1 or 0, align the
    // text as stored. get_password never gives the secret back: it answers
    // the empty text whether a password is set or not.
    int32_t get_startPage() const;
    int32_t get_endPage() const;
    int32_t get_startNumber() const;
    int32_t get_endNumber() const;
    int32_t get_nth() const;
    int32_t get_noforce() const;
    int32_t get_posh() const;
    int32_t get_posv() const;
    int32_t get_flipv() const;
    int32_t get_fliph() const;
    std::string get_align() const;
    int32_t get_opacity() const;
    int32_t get_width() const;
    int32_t get_height() const;
    int32_t get_send() const;
    int32_t get_eend() const;
    int32_t get_useend() const;
    std::string get_password() const;
    int32_t get_incremental() const;
    int32_t get_fullRewrite() const;
    int32_t get_allowCertifiedChange() const;
    std::string get_pages() const;
    std::string get_valign() const;
    int32_t get_under() const;
    int32_t get_quiet() const;
    int32_t get_jobs() const;
    int32_t get_reproducible() const;

    // What the last call came to, beyond its answer, worded as the command
    // words it. lastWarnings: its warnings, one a line, in the order they
    // came ("warning: no page was stamped in 'in.pdf', which has 1 page");
    // empty when there were none. lastError: its failure with the file and,
    // where the system says, the cause ("'in.pdf': Input file open error: No
    // such file or directory"; for a list, the last failed line's, "line 2,
    // ..."); empty when the call succeeded. Both are kept whatever quiet
    // says, until the next call.
    std::string get_lastWarnings() const;
    std::string get_lastError() const;

    // Where the progress texts go ("Input file: '...'", ", image file:
    // '...'", ", output file: '...'" and a line end, "Processing", a "." every
    // sixth page, the job's warnings, and a line end when the job ends, so
    // that whatever is written next starts a line of its own). A new object
    // writes them to standard output; put_quiet
    // turns them off whatever this chose. A callback
    // hears each text as the job writes it, on the calling thread; an empty
    // callback sends them nowhere. An exception thrown by the callback fails
    // that file's job with "Unexpected exception". With jobs above 1 a list
    // line that runs before its turn keeps its texts until the turn comes:
    // an exception thrown for one of them fails the line's job at its next
    // text, and cannot once the job has ended (its output is written then;
    // the line's later texts are left unheard).
    using ProgressCallback = std::function<void(std::string_view text)>;
    void setProgressCallback(ProgressCallback callback);
    void setProgressToStandardOutput();

    // What kind of failure a file met, for callers that word or count
    // failures themselves; the result text is still the message to show.
    enum class Failure : int32_t {
        none,
        unreadable,   // the input or the picture cannot be opened or read
        notPdf,       // the input has no PDF header and could not be read as one
        damaged,      // a PDF whose structure cannot be used
        password,     // a password is needed, or the one given is wrong
        unsupported,  // the input uses something the engine does not handle
        output,       // the output cannot be made or written
        list,         // a list line that names no file the list may write (outside the folder)
        internal,     // anything else
    };

    // What one file of a call came to.
    struct FileOutcome {
        std::string_view input;
        std::string_view output;
        std::string_view result;   // empty on success, else that file's message
        int32_t pageCount = 0;     // pages the document has (0 when it failed)
        int32_t stampedPages = 0;  // pages the picture went on (0 when it failed)
        Failure failure = Failure::none;
        int32_t line = 0;          // its line in the list file, counted from 1; 0 for a single file
        // The failure as lastError words it (for a list line, "line 2, ...");
        // empty on success.
        std::string_view message;
    };
    // Heard once per file, after its job, on the calling thread: once for a
    // single PDF, once per line of a list in order (a line that fails before
    // its job is heard too). It does not change the call's answer. The views
    // are valid during the callback only; exceptions it throws are ignored.
    using FileCallback = std::function<void(const FileOutcome& outcome)>;
    void setFileCallback(FileCallback callback);

    // How far a call has come, for a progress display: for a single PDF the
    // pages met of the document's (first heard with 0 once they are counted,
    // then after each page), for a list the files done of the list's (first
    // with 0 before its first line). Heard on the calling thread, whatever
    // quiet says; exceptions it throws are ignored.
    using StepCallback = std::function<void(int32_t done, int32_t total)>;
    void setStepCallback(StepCallback callback);

private:
    friend CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept;
    friend const CAutomationObject& automationObjectOf(const PDFTessaroCom& com) noexcept;

    std::unique_ptr<CAutomationObject> m_object;
};

} // namespace tessaro
