#include "stamp/StampJob.h"

#include "reader/PdfCrypt.h"
#include "reader/PdfException.h"
#include "reader/PdfSecurityHandler.h"
#include "platform/Console.h"
#include "stamp/AppendWriter.h"
#include "stamp/InputTrailer.h"
#include "stamp/PageTree.h"
#include "stamp/PictureStamp.h"
#include "stamp/RawObjectSource.h"
#include "stamp/RewriteWriter.h"
#include "stamp/SignatureCheck.h"
#include "stamp/StampPlacement.h"
#include "stamp/StampingPass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace tessaro {

namespace {

constexpr int kMaxKeyDraws = 64;             // random draws before the key is searched for
// Keys drawn lie below this: the C library's rand() range plus the
// milliseconds that earlier keys added, so names stay as short as they were.
constexpr uint32_t kKeyDrawRange = 32768 + 999;

int32_t clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

CStampJob::CStampJob() = default;

void CStampJob::say(const std::string& text) const
{
    if (progressSink) {
        progressSink(text);
    } else {
        platform::writeText(stdout, text);
    }
}

CStampJob::~CStampJob()
{
    cleanUp();
}

void CStampJob::run()
{
    m_result = StampResult{};
    checkSettings();
    try {
        stamp();
    } catch (...) {
        cleanUp();
        throw;
    }
}

void CStampJob::checkSettings()
{
    if (!CStampPlacement::valignShare(options.valign)) {
        throw CPdfException("\nvalign must be bottom, middle or top, not '" + options.valign + "'\n");
    }
    // A page list replaces the range, the skip rule and the counts from the end.
    m_pageList.reset();
    if (!options.pages.empty()) {
        std::string error;
        m_pageList = CPageList::read(options.pages, error);
        if (!m_pageList) throw CPdfException("\n" + error + "\n");
    } else if (options.useend) {
        int32_t pages = 0;
        try {
            pages = countPages(inputPath);
        } catch (...) {
            throw CPdfException("\nProblem with -send or -eend parameters/processing.\n");
        }
        if (options.startPage == 0) options.startPage = clamp32(int64_t{pages} - options.send);
        if (options.endPage == 0) options.endPage = clamp32(int64_t{pages} - options.eend);
    }
}

// The steps of one run, each a function of its own.
void CStampJob::stamp()
{
    CPdfXref& xref = openInput();
    const int32_t firstNew = firstNewNumber(xref);
    openOutput(xref);
    CRawObjectSource raw(m_inputFile, inputPath, m_document.headerOffset(), xref);
    const CInputTrailer trailer(raw, xref);
    m_seed = seedFor(raw);
    Output output;
    prepareOutput(output, xref, trailer);
    COutputWriter& writer = *output.writer;
    writer.startNewObjectsAt(firstNew);
    say("Processing");
    m_progressCounter = 0;
    writer.begin(raw, xref.entries());

    CPageTree pages(xref);
    const CPageSelection selection = walkPages(pages, raw, writer);
    const std::vector<std::unique_ptr<CStamp>> stamps = prepareStamps(pages, writer);
    stampPages(raw, pages, writer, selection, stamps);
    finish(trailer, output);
}

int32_t CStampJob::countPages(const std::string& path)
{
    std::shared_ptr<const CInputFile> file = CInputFile::open(path);
    if (!file) throw CPdfException("\nInput file open error\n", CPdfException::Kind::unreadable);
    say("Parsing file: " + path);
    m_document.open(std::move(file), options.password);
    CPdfXref& xref = m_document.xref();
    CPageTree pages(xref);
    pages.load(xref.rootNum, xref.rootGen, false);
    return pages.pageCount;
}

void CStampJob::cleanUp() noexcept
{
    m_inputFile.reset();
    m_outputFile.abandon();
    m_imageFile.reset();
    m_document.close();
}

void CStampJob::progress()
{
    // A dot at the sixth page met and at every sixth after it.
    if (++m_progressCounter > 10) {
        say(".");
        m_progressCounter = 0;
    }
    ++m_progressCounter;
    if (pageSteps) pageSteps(std::min(++m_pagesMet, m_result.pageCount), m_result.pageCount);
}

CPdfXref& CStampJob::openInput()
{
    m_inputFile = CInputFile::open(inputPath);
    say("Input file: '" + inputPath + "'");
    if (!m_inputFile) throw CPdfException("Input file open error\n", CPdfException::Kind::unreadable);

    // Every read of the input, the parser's, the copier's and the content
    // thread's, goes to this one open file: a file put in the path's place
    // meanwhile is never mixed with it.
    m_document.open(m_inputFile, options.password);
    CPdfXref& xref = m_document.xref();
    xref.setObjectStreamBudget(tuning.objectStreamBudget);
    checkPermissions(xref);
    return xref;
}

int32_t CStampJob::firstNewNumber(const CPdfXref& xref)
{
    const auto present = static_cast<int64_t>(xref.entries().size());
    const int64_t named = std::max<int64_t>(xref.namedSize(), present);
    return static_cast<int32_t>(
        std::max<int64_t>(1, named - present < static_cast<int64_t>(CRewriteWriter::kMaxFreeRun) ? named : present));
}

void CStampJob::openOutput(const CPdfXref& xref)
{
    // Neither the input nor the picture may be overwritten by the output.
    m_imageFile = imagePath ? CInputFile::open(*imagePath) : nullptr;
    std::vector<platform::FileIdentity> keep = otherInputs;
    keep.push_back(m_inputFile->identity());
    if (m_imageFile) keep.push_back(m_imageFile->identity());
    m_outputFile.open(outputPath, keep);

    if (!imagePath) throw CPdfException("-j parameter missing");
    if (!m_imageFile) {
        throw CPdfException("\nInput image file error: '" + *imagePath + "'\n", CPdfException::Kind::unreadable);
    }

    say(", image file: '" + *imagePath + "'");
    say(", output file: '" + outputPath + "'\n");
    if (xref.rebuilt()) warn("the file's cross-reference data was damaged and has been rebuilt");
}

void CStampJob::prepareOutput(Output& output, CPdfXref& xref, const CInputTrailer& trailer)
{
    output.writer = chooseWriter(xref, trailer);
    output.encrypt = trailer.value("Encrypt").value_or("");
    if (xref.crypt()) {
        output.encryptor.emplace(xref.sharedCrypt(), xref.entries(), m_seed);
        output.writer->encryptor = &*output.encryptor;
        if (output.encrypt.empty()) output.encrypt = COutputEncryptor::encryptReference(xref);
    }
}

CPageSelection CStampJob::walkPages(CPageTree& pages, CRawObjectSource& raw, COutputWriter& writer)
{
    CPdfXref& xref = m_document.xref();
    pages.load(xref.rootNum, xref.rootGen);
    m_result.pageCount = pages.filledPages;
    CPageSelection selection(options, std::move(m_pageList));
    selection.resolve(m_result.pageCount);
    m_listWarnings = selection.outsideWarnings(inputPath, m_result.pageCount);
    m_pagesMet = 0;
    if (pageSteps) pageSteps(0, m_result.pageCount);
    tuning.contentScans = 0;
    if (!raw.extractRawObject(xref.rootNum) || !raw.extractRawObject(pages.pagesNum)) {
        throw CPdfException("PDF file was damaged");
    }
    // New objects keep clear of numbers the input refers to without having
    // them, the trailer's /Info above all: a reader would find ours there.
    pages.noteReferences(xref.trailer());
    writer.reservedNumbers = pages.danglingReferences;
    return selection;
}

std::vector<std::unique_ptr<CStamp>> CStampJob::prepareStamps(const CPageTree& pages, COutputWriter& writer)
{
    m_result.stampKey = drawStampKey(pages);
    auto picture = std::make_unique<CPictureStamp>(options, m_imageFile, *imagePath, pictures);
    picture->writeResources(writer, m_result.stampKey);
    m_result.gsName = picture->gsName();
    m_result.imName = picture->imName();
    m_result.extGStateNum = picture->extGStateNum();
    m_result.imageNum = picture->imageNum();
    m_result.picture = picture->picture();
    std::vector<std::unique_ptr<CStamp>> stamps;
    stamps.push_back(std::move(picture));
    return stamps;
}

void CStampJob::stampPages(CRawObjectSource& raw, const CPageTree& pages, COutputWriter& writer,
                           const CPageSelection& selection, const std::vector<std::unique_ptr<CStamp>>& stamps)
{
    CStampingPass::Setup setup{raw, m_document.xref(), pages, writer, selection, {}, m_inputFile,
                               m_inputFile->size() - m_document.headerOffset()};
    for (const std::unique_ptr<CStamp>& stamp : stamps) setup.stamps.push_back(stamp.get());
    CStampingPass pass(std::move(setup), [this] { progress(); });
    pass.run(m_result.appended, tuning.scanOnWorker, workers, tuning.contentScans);
    m_result.stampedPages = pass.stampedPages();
    if (pass.pagesShowingNothing() > 0) {
        say(CStampPlacement::outsideWarning(pass.pagesShowingNothing(), pass.firstShowingNothing()));
    }
    // Warnings said once the pages are done; the first starts a line of
    // its own after the dots (the off-page one ends its line itself).
    bool lineStarted = pass.pagesShowingNothing() > 0;
    auto warnAfterPages = [&](const std::string& text) {
        m_result.warnings.push_back(text);
        say((lineStarted ? "warning: " : "\nwarning: ") + text + "\n");
        lineStarted = true;
    };
    if (pass.pagesHidden() > 0) {
        warnAfterPages(CStampPlacement::hiddenWarning(pass.pagesHidden(), pass.firstHidden()));
    }
    for (const std::string& warning : m_listWarnings) warnAfterPages(warning);
}

void CStampJob::finish(const CInputTrailer& trailer, Output& output)
{
    CPdfXref& xref = m_document.xref();
    const XrefTable& entries = xref.entries();
    tuning.objectStreamDecodes = xref.objectStreamDecodes();
    // /Info only names an object the output has: one copied, or one the
    // appended update leaves in place.
    const auto info = static_cast<size_t>(xref.infoNum);
    const bool infoKept = xref.infoNum > 0 && info < entries.size()
        && (m_result.appended ? entries[info].kind != kXrefFree : output.writer->objectTable[info].written());
    OutputTrailer ends{xref.rootNum, xref.rootGen, infoKept ? xref.infoNum : 0, xref.infoGen, trailer.outputId(m_seed),
                       output.encrypt};
    output.writer->finish(entries, ends);
    m_outputFile.close();
    m_inputFile.reset();
    m_imageFile.reset();
    m_document.close();
}

// One key names the stamps' resources for the whole job, and it changes
// from job to job (unless the run is to be reproducible). A key
// whose names a page already uses for resources of its own is drawn again:
// the page would get a second entry under the same name, and readers would
// draw one or the other.
int32_t CStampJob::drawStampKey(const CPageTree& pages)
{
    auto taken = [&](int32_t key) { return pages.imageKeysInUse.count(key) > 0 || pages.stateKeysInUse.count(key) > 0; };

    auto draw = [&] { return static_cast<int32_t>(m_seed.next32() % kKeyDrawRange); };
    int32_t key = draw();
    for (int tries = 1; taken(key) && tries < kMaxKeyDraws; ++tries) key = draw();
    // Pages that use nearly every name the draws can give: the first free
    // key above them.
    for (int32_t next = static_cast<int32_t>(kKeyDrawRange) + 1; taken(key); ++next) key = next;
    return key;
}

void CStampJob::warn(const std::string& text)
{
    m_result.warnings.push_back(text);
    say("warning: " + text + "\n");
}

std::unique_ptr<COutputWriter> CStampJob::chooseWriter(CPdfXref& xref, const CInputTrailer& trailer)
{
    m_result.appended = false;
    const SignatureState signatures = SignatureState::of(xref);
    if (signatures.forbidsStamp() && !options.allowCertifiedChange) {
        throw CPdfException("\nPDF file is certified (DocMDP, permissions " + std::to_string(*signatures.certification)
                            + ") and its certification allows no change to its pages; a stamp would break it\n",
                            CPdfException::Kind::unsupported);
    }
    const bool append = !options.fullRewrite && (options.incremental || signatures.signedBytes);
    if (options.incremental && !append) {
        warn("a full rewrite was asked for too: the file is rewritten whole, not appended to as an incremental update");
    }
    if (signatures.signedBytes && !append) {
        warn("the file carries signatures, which no longer validate once it is rewritten whole");
    } else if (signatures.signedBytes && !options.incremental) {
        say("the file carries signatures: the stamp is appended as an update, which leaves them valid\n");
    }
    if (!append) return std::make_unique<CRewriteWriter>(m_outputFile);
    m_result.appended = true;
    if (trailer.form() == CInputTrailer::Form::unknown) {
        // No section of the input's can be led back to (the table was
        // rebuilt): the update lists every object.
        return std::make_unique<CAppendWriter>(m_outputFile, CAppendWriter::completeForm(xref.entries()), std::nullopt,
                                               xref.namedSize());
    }
    // A hybrid file's table is followed by a table: every reader reads one,
    // and readers of streams still find the hidden stream through /Prev.
    const auto form = trailer.form() == CInputTrailer::Form::stream ? CAppendWriter::Form::stream : CAppendWriter::Form::table;
    return std::make_unique<CAppendWriter>(m_outputFile, form, trailer.offset(), xref.namedSize());
}

CStampSeed CStampJob::seedFor(CRawObjectSource& raw) const
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!epoch || !*epoch) {
        if (!options.reproducible) return CStampSeed::system();
        epoch = "";
    }
    const CPdfCrypt* crypt = m_document.xref().crypt();
    return CStampSeed::derived(CStampSeed::Material{epoch, &raw.file(), m_imageFile.get(), &options,
                                                    crypt ? std::string_view(crypt->settings().fileKey) : std::string_view()});
}

// Stamping changes the pages' content: a file whose permissions withhold
// that, opened with the user password only, is left as it is.
void CStampJob::checkPermissions(CPdfXref& xref) const
{
    const CPdfCrypt* crypt = xref.crypt();
    if (!crypt || crypt->settings().owner) return;
    // A /P changed after encryption says nothing of what the writer allowed.
    if (!crypt->settings().permissionsConfirmed) {
        throw CPdfException("PDF file is encrypted and its permissions (/P) are not the ones its encryption seals "
                            "(/Perms); the owner password allows changing its content",
                            CPdfException::Kind::unsupported);
    }
    if ((crypt->settings().permissions & CPdfSecurityHandler::kModifyContents) != 0) return;
    throw CPdfException("PDF file is encrypted and its permissions do not allow changing its content; "
                        "the owner password allows it", CPdfException::Kind::unsupported);
}

} // namespace tessaro
