#pragma once

#include "reader/InputFile.h"
#include "reader/PdfDocument.h"
#include "reader/PdfXref.h"
#include "picture/PictureInfo.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/OutputFile.h"
#include "stamp/PageList.h"
#include "stamp/PageSelection.h"
#include "stamp/Stamp.h"
#include "stamp/StampOptions.h"
#include "stamp/StampSeed.h"
#include "stamp/WorkerPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CInputTrailer;
class CPictureCache;
class COutputWriter;
class CPageTree;
class CRawObjectSource;

// A run's test seams: knobs that change how it works and never what it
// writes, and counts of the work it did, for the tests that compare the ways.
struct JobTuningForTesting {
    // Whether page contents are scanned on the threads of a pool (when the
    // machine has more than one processor); off, the run uses one thread.
    bool scanOnWorker = true;
    // Decoded object streams the reader may keep at once.
    int64_t objectStreamBudget = CPdfXref::kObjectStreamCacheBytes;
    int64_t objectStreamDecodes = 0;  // object streams inflated on the way
    int64_t contentScans = 0;         // content streams decoded and followed for their saves and restores
};

// What a run drew, numbered and met.
struct StampResult {
    int32_t stampKey = 0;
    std::string gsName;
    std::string imName;
    int32_t extGStateNum = 0;
    int32_t imageNum = 0;
    PictureInfo picture;       // the picture's pixel size, resolution and orientation
    int32_t pageCount = 0;     // pages the walk found in the document
    int32_t stampedPages = 0;  // of those, the ones the picture went on
    bool appended = false;     // the output is the input with an update appended
    // What the run warns of (a signed file rewritten whole); each is said in
    // the progress text too.
    std::vector<std::string> warnings;
};

// One stamping run: one JPEG onto the selected pages of one input PDF,
// written as a complete new PDF. The input is never changed. Every failure is
// a CPdfException whose message is what the caller sees; a failed run leaves
// no output behind.
class CStampJob {
public:
    CStampJob();
    CStampJob(const CStampJob&) = delete;
    CStampJob& operator=(const CStampJob&) = delete;
    ~CStampJob();

    // The run's settings. A range counted from the document's end (useend)
    // is settled here when the run starts: startPage and endPage then hold
    // the pages it came to, as the run takes them.
    StampOptions options;
    std::string inputPath;
    std::string outputPath;
    std::optional<std::string> imagePath;  // absent: "-j parameter missing"
    // Files of the caller's that the output must not replace besides the
    // input and the picture (a list file, say).
    std::vector<platform::FileIdentity> otherInputs;
    // Where the progress texts go; standard output when unset.
    std::function<void(std::string_view)> progressSink;
    // Hears the pages met of the document's as they are copied (first 0,
    // once they are counted); unset: nothing hears them.
    std::function<void(int32_t done, int32_t total)> pageSteps;

    // The pool whose threads scan page contents, lent by whoever runs the
    // jobs so that its threads serve them all; none: the run makes its own.
    CWorkerPool* workers = nullptr;
    // The decoded PNG pictures that the jobs of a list share, lent by
    // whoever runs them; none: the run decodes its own.
    CPictureCache* pictures = nullptr;
    JobTuningForTesting tuning;

    void run();
    // What the last run drew, numbered and met (as far as it came).
    const StampResult& result() const noexcept { return m_result; }
    // The /Count of the document's root page-tree node.
    int32_t countPages(const std::string& path);

private:
    // What the steps after the writer's choice share of the output.
    struct Output {
        std::unique_ptr<COutputWriter> writer;
        // An encrypted input's output keeps its protection: the same key, and
        // every object written encrypted as the input's would be.
        std::optional<COutputEncryptor> encryptor;
        std::string encrypt;  // the trailer's /Encrypt as written; empty: none
    };

    // The settings the engine cannot use fail before any file is touched,
    // and a range counted from the end is settled.
    void checkSettings();
    // The run's steps, in order.
    void stamp();
    CPdfXref& openInput();
    // Opens the output, never over the input or the picture, and the picture.
    void openOutput(const CPdfXref& xref);
    void prepareOutput(Output& output, CPdfXref& xref, const CInputTrailer& trailer);
    // Walks the page tree and settles which pages are stamped.
    CPageSelection walkPages(CPageTree& pages, CRawObjectSource& raw, COutputWriter& writer);
    // Draws the stamp key and writes every stamp's shared objects.
    std::vector<std::unique_ptr<CStamp>> prepareStamps(const CPageTree& pages, COutputWriter& writer);
    void stampPages(CRawObjectSource& raw, const CPageTree& pages, COutputWriter& writer,
                    const CPageSelection& selection, const std::vector<std::unique_ptr<CStamp>>& stamps);
    void finish(const CInputTrailer& trailer, Output& output);

    // New objects are numbered from the size the input's sections name, as
    // always; a size named far past the objects there are gives way to the
    // first number after them, so the output's table does not span the gap.
    static int32_t firstNewNumber(const CPdfXref& xref);
    // The output's way of writing: an update appended to the input when
    // asked for or when the input is signed, a whole new file otherwise.
    // Refuses a certified document whose certification forbids the stamp.
    std::unique_ptr<COutputWriter> chooseWriter(CPdfXref& xref, const CInputTrailer& trailer);
    // The system's generator, or with SOURCE_DATE_EPOCH set or reproducible
    // on one derived from the input, the picture, the settings and the file
    // key (CStampSeed::derived), so that the run's output is reproducible.
    CStampSeed seedFor(CRawObjectSource& raw) const;
    void warn(const std::string& text);
    // One key names the stamps' resources for the whole run; no page uses
    // its names already.
    int32_t drawStampKey(const CPageTree& pages);
    void checkPermissions(CPdfXref& xref) const;
    std::optional<CPageList> m_pageList;  // read from `pages` when it is given
    // Parts of the page list that name pages the document lacks, said once
    // the pages are done.
    std::vector<std::string> m_listWarnings;
    void progress();
    void say(const std::string& text) const;
    void cleanUp() noexcept;

    StampResult m_result;
    std::shared_ptr<const CInputFile> m_inputFile;
    std::shared_ptr<const CInputFile> m_imageFile;
    COutputFile m_outputFile;
    CPdfDocument m_document;
    // The run's unpredictable bytes: resource names, /ID, and what the output
    // encryption needs.
    CStampSeed m_seed = CStampSeed::system();
    int m_progressCounter = 0;
    int32_t m_pagesMet = 0;  // pages copied so far, for pageSteps
};

} // namespace tessaro
