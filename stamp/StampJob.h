#pragma once

#include "reader/InputFile.h"
#include "reader/Limits.h"
#include "reader/PdfDocument.h"
#include "reader/PdfXref.h"
#include "stamp/OutputFile.h"
#include "stamp/StampOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class COutputWriter;
class CPageTree;
class CRawObjectSource;
struct RawObject;
struct ContentScan;
struct RawExtent;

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

    void run();
    // The /Count of the document's root page-tree node.
    int32_t countPages(const std::string& path);

    // What the last run drew and numbered.
    int32_t stampKey = 0;
    std::string gsName;
    std::string imName;
    int32_t extGStateNum = 0;
    int32_t imageNum = 0;
    int32_t pageCount = 0;     // pages the walk found in the document
    int32_t stampedPages = 0;  // of those, the ones the picture went on
    int64_t objectStreamDecodes = 0;  // object streams inflated on the way
    // Decoded object streams the reader may keep at once.
    int64_t objectStreamBudget = CPdfXref::kObjectStreamCacheBytes;
    // Whether page contents are scanned on a thread of their own (when the
    // machine has more than one processor); off, the run uses one thread.
    bool scanOnWorker = true;

private:
    void stamp();
    void drawStampKey(const CPageTree& pages);
    void writeImage(COutputWriter& writer);

    // Saves in the page's opening stream and restores at the start of its
    // stamp stream: one each for a page whose content is balanced.
    struct StateBalance {
        int32_t saves = 1;
        int32_t restores = 1;
    };
    // Decoded content looked at for its saves and restores; beyond this
    // the page is taken as balanced rather than decoded on and on.
    static constexpr int64_t kMaxContentScanBytes = fuzzableLimit(256LL << 20, kFuzzByteLimit);
    // Saves and restores added for one page at most: far deeper than readers
    // nest the graphics state.
    static constexpr int64_t kMaxStateNesting = 4096;
    // Pages fetched and queued for the scanner ahead of their turn: enough to
    // keep its thread busy, few enough that their dictionaries cost little.
    static constexpr size_t kPagesAhead = 64;
    std::vector<CPdfObject> contentStreams(const CPdfObject& page);
    std::optional<std::vector<RawExtent>> contentExtents(const CPdfObject& page);
    static StateBalance balanceOf(const ContentScan& scan);
    StateBalance contentBalance(const CPdfObject& page);
    bool selected(int32_t pageNumber) const;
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
    int m_progressCounter = 0;
    std::string m_contentChunk;  // decoded content read into it, reused page after page
};

} // namespace tessaro
