#pragma once

#include "reader/InputFile.h"
#include "reader/Limits.h"
#include "reader/PdfDocument.h"
#include "reader/PdfXref.h"
#include "picture/JpegReader.h"
#include "picture/PictureInfo.h"
#include "stamp/ContentScanner.h"
#include "stamp/OutputFile.h"
#include "stamp/PageList.h"
#include "stamp/StampOptions.h"
#include "stamp/StampSeed.h"
#include "stamp/WorkerPool.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaro {

class CInputTrailer;
class CPictureCache;
class COutputWriter;
class CPageTree;
class CRawObjectSource;
struct RawObject;

// One stamping run: one JPEG onto the selected pages of one input PDF,
// written as a complete new PDF. The input is never changed. Every failure is
// a CPdfException whose message is what the caller sees; a failed run leaves
// no output behind.
class CStampJob : public StampOptions {
public:
    CStampJob();
    CStampJob(const CStampJob&) = delete;
    CStampJob& operator=(const CStampJob&) = delete;
    ~CStampJob();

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

    void run();
    // The /Count of the document's root page-tree node.
    int32_t countPages(const std::string& path);

    // What the last run drew and numbered.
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
    int64_t objectStreamDecodes = 0;  // object streams inflated on the way
    int64_t contentScans = 0;         // content streams decoded and followed for their saves and restores
    // Decoded object streams the reader may keep at once.
    int64_t objectStreamBudget = CPdfXref::kObjectStreamCacheBytes;
    // Whether page contents are scanned on the threads of a pool (when the
    // machine has more than one processor); off, the run uses one thread.
    bool scanOnWorker = true;
    // The pool whose threads scan page contents, lent by whoever runs the
    // jobs so that its threads serve them all; none: the run makes its own.
    CWorkerPool* workers = nullptr;
    // The decoded PNG pictures that the jobs of a list share, lent by
    // whoever runs them; none: the run decodes its own.
    CPictureCache* pictures = nullptr;

private:
    void stamp();
    // The output's way of writing: an update appended to the input when
    // asked for or when the input is signed, a whole new file otherwise.
    // Refuses a certified document whose certification forbids the stamp.
    std::unique_ptr<COutputWriter> chooseWriter(CPdfXref& xref, const CInputTrailer& trailer);
    // The system's generator, or with SOURCE_DATE_EPOCH set or reproducible
    // on one derived from the input, the picture, the settings and the file
    // key (CStampSeed::derived), so that the run's output is reproducible.
    CStampSeed seedFor(CRawObjectSource& raw) const;
    void warn(const std::string& text);
    void drawStampKey(const CPageTree& pages);
    void writeImage(COutputWriter& writer);
    void checkPermissions(CPdfXref& xref) const;
    static std::string encryptReference(CPdfXref& xref);
    // The JPEG's frame, refused with a message when readers cannot draw it.
    JpegInfo checkedJpeg() const;

    // Saves in the page's opening stream and restores at the start of its
    // stamp stream: one each for a page whose content is balanced.
    struct StateBalance {
        int32_t saves = 1;
        int32_t restores = 1;
        // Where the content stops, for readers that read on into the stamp.
        ContentEnd end = ContentEnd::clean;
        int64_t openParens = 0;
        bool damaged = false;
    };
    // Decoded data of one content stream looked at for its saves and
    // restores; beyond this the stream counts as unknown, like one that
    // cannot be decoded, rather than decoded on and on.
    static constexpr int64_t kMaxContentScanBytes = fuzzableLimit(256LL << 20, kFuzzByteLimit);
    // Saves a page's content leaves open that the stamp restores, at most:
    // every save costs a reader a copy of the graphics state (hundreds of
    // bytes), so content deeper than this is past drawing already, while the
    // stamp stream stays within two megabytes.
    static constexpr int64_t kMaxStateNesting = 1 << 20;
    // Around content whose saves and restores are not known (data that
    // cannot be decoded, or too long to follow): how far its unknown part
    // may differ either way, in restores beyond its saves or in saves left
    // open. The opening stream then saves 25 times, within the 28 levels of
    // nesting the PDF reference names as a reader's implementation limit.
    static constexpr int64_t kUnknownContentMargin = 12;
    // Pages fetched and queued for the scanner ahead of their turn: enough to
    // keep its thread busy, few enough that their dictionaries cost little.
    static constexpr size_t kPagesAhead = 64;
    // One value of a page's /Contents, resolved, and the stream object's
    // number and generation (as one key) when it is one.
    struct ContentPart {
        CPdfObject value;
        std::optional<uint64_t> key;
    };
    std::vector<ContentPart> contentParts(const CPdfObject& page);
    static StateBalance balanceOf(const ContentScan& scan);
    // The page's balance from the scans of its parts, scanning here those
    // not scanned yet in this run.
    StateBalance contentBalance(const std::vector<ContentPart>& parts);
    bool selected(int32_t pageNumber) const;
    std::optional<CPageList> m_pageList;  // read from `pages` when it is given
    bool dropped(int32_t number, int32_t generation, const RawObject& object);
    static constexpr size_t kLinearizedHead = 1024;  // of an object's text, where /Linearized is looked for
    std::optional<int32_t> m_firstObject;  // stored first in the input (-1: none), found when first asked for
    void progress();
    void say(const std::string& text) const;
    void cleanUp() noexcept;

    std::shared_ptr<const CInputFile> m_inputFile;
    std::shared_ptr<const CInputFile> m_imageFile;
    COutputFile m_outputFile;
    CPdfDocument m_document;
    // The run's unpredictable bytes: resource names, /ID, and what the output
    // encryption needs.
    CStampSeed m_seed = CStampSeed::system();
    int m_progressCounter = 0;
    int32_t m_pagesMet = 0;  // pages copied so far, for pageSteps
    std::string m_contentChunk;  // decoded content read into it, reused page after page
    // The scan of each content stream object met in this run, by number and
    // generation: a stream that pages share is decoded once.
    std::unordered_map<uint64_t, ContentScan> m_contentScans;
};

} // namespace tessaro
