#include "stamp/StampJob.h"

#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"
#include "reader/PdfArray.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfSecurityHandler.h"
#include "picture/PictureCache.h"
#include "stamp/AppendWriter.h"
#include "stamp/ContentScanner.h"
#include "stamp/ImageWriter.h"
#include "stamp/InputTrailer.h"
#include "stamp/ObjectCopier.h"
#include "stamp/OutputEncryptor.h"
#include "stamp/PageList.h"
#include "stamp/RewriteWriter.h"
#include "stamp/SignatureCheck.h"
#include "stamp/PageRewriter.h"
#include "stamp/PageTree.h"
#include "stamp/RawObjectSource.h"
#include "stamp/StampPlacement.h"
#include "platform/Console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tessaro {

namespace {

constexpr int kMaxKeyDraws = 64;             // random draws before the key is searched for
// Keys drawn lie below this: the C library's rand() range plus the
// milliseconds that earlier keys added, so names stay as short as they were.
constexpr uint32_t kKeyDrawRange = 32768 + 999;
// Kinds of page whose stamp text is kept for the next page of the kind: a
// file has a few boxes and turns, and a page beyond these draws its own.
constexpr size_t kDrawnStampsKept = 32;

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
    // Settings the engine cannot use fail before any file is touched.
    if (!CStampPlacement::valignShare(valign)) {
        throw CPdfException("\nvalign must be bottom, middle or top, not '" + valign + "'\n");
    }
    // A page list replaces the range, the skip rule and the counts from the end.
    m_pageList.reset();
    if (!pages.empty()) {
        std::string error;
        m_pageList = CPageList::read(pages, error);
        if (!m_pageList) throw CPdfException("\n" + error + "\n");
    } else if (useend) {
        int32_t pages = 0;
        try {
            pages = countPages(inputPath);
        } catch (...) {
            throw CPdfException("\nProblem with -send or -eend parameters/processing.\n");
        }
        if (startPage == 0) startPage = clamp32(int64_t{pages} - send);
        if (endPage == 0) endPage = clamp32(int64_t{pages} - eend);
    }
    try {
        stamp();
    } catch (...) {
        cleanUp();
        throw;
    }
}

int32_t CStampJob::countPages(const std::string& path)
{
    std::shared_ptr<const CInputFile> file = CInputFile::open(path);
    if (!file) throw CPdfException("\nInput file open error\n", CPdfException::Kind::unreadable);
    say("Parsing file: " + path);
    m_document.open(std::move(file), password);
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

bool CStampJob::selected(int32_t pageNumber) const
{
    if (m_pageList) return m_pageList->contains(pageNumber);
    if (pageNumber < startPage || pageNumber > endPage) return false;
    return nth == 0 || (int64_t{startPage} + pageNumber - 1) % nth != 0;
}

void CStampJob::progress()
{
    // A dot at the sixth page met and at every sixth after it.
    if (++m_progressCounter > 10) {
        say(".");
        m_progressCounter = 0;
    }
    ++m_progressCounter;
    if (pageSteps) pageSteps(std::min(++m_pagesMet, pageCount), pageCount);
}

// Object streams are left out (what they hold comes out as plain objects),
// and so is the linearization dictionary: the output is not linearized.
// That dictionary is the object stored first in the file; a /Linearized key
// in any other object (a page's, say) is no more than a key, and dropping
// its object would lose what it holds.
bool CStampJob::dropped(int32_t number, int32_t generation, const RawObject& object)
{
    if (object.objectStream) return true;
    // Its key stands in its first bytes, not in some stream's data.
    if (object.text.substr(0, kLinearizedHead).find("/Linearized") == std::string::npos) return false;
    if (!m_firstObject) {
        // The in-use row with the smallest offset inside the file: what
        // comes after the header first.
        const auto& entries = m_document.xref().entries();
        const int64_t fileEnd = m_inputFile ? m_inputFile->size() - m_document.headerOffset() : 0;
        int64_t firstOffset = fileEnd;
        m_firstObject = -1;
        for (size_t n = 1; n < entries.size(); ++n) {
            const int64_t offset = entries[n].offset;
            if (entries[n].kind == kXrefInUse && offset > 0 && offset < firstOffset) {
                firstOffset = offset;
                m_firstObject = static_cast<int32_t>(n);
            }
        }
    }
    if (number != *m_firstObject) return false;
    const CPdfObject value = m_document.xref().fetchObject(number, generation);
    // It has no /Type: a catalog or a page stored first keeps its object
    // whatever stray key it carries.
    const CPdfDict* dict = value.dictionary();
    return dict && dict->has("Linearized") && !dict->has("Type");
}

namespace {

uint64_t streamKey(const CPdfObject& reference)
{
    return (uint64_t{static_cast<uint32_t>(reference.objectNumber())} << 32) | static_cast<uint32_t>(reference.generation());
}

} // namespace

// The values of the page's /Contents, resolved, each with the stream object
// it names. Values that are not streams are among them: errors stand for
// streams the reader could not open (a filter it cannot decode, say).
std::vector<CStampJob::ContentPart> CStampJob::contentParts(const CPdfObject& page)
{
    std::vector<ContentPart> parts;
    const CPdfDict* dict = page.dictionary();
    if (!dict) return parts;
    CPdfXref& xref = m_document.xref();
    // A reference past the table names no object, which readers take for null.
    auto resolve = [&](const CPdfObject& value) {
        const bool dangling = value.kind() == kindReference
            && (value.objectNumber() < 0 || static_cast<size_t>(value.objectNumber()) >= xref.entries().size());
        return dangling ? CPdfObject::makeNull() : value.resolve(&xref);
    };
    auto add = [&](const CPdfObject& value) {
        ContentPart part{resolve(value), std::nullopt};
        if (value.kind() == kindReference) part.key = streamKey(value);
        parts.push_back(std::move(part));
    };
    const CPdfObject contents = dict->getUnresolved("Contents");
    // Fetched once: a stream is the page's one part, an array lists them.
    const CPdfObject resolved = resolve(contents);
    if (const CPdfArray* array = resolved.array()) {
        for (int32_t i = 0; i < array->count(); ++i) add(array->element(i));
    } else if (contents.kind() == kindReference) {
        parts.push_back(ContentPart{resolved, streamKey(contents)});
    }
    return parts;
}

// One save for the stamp, and one for each restore the content makes beyond
// its own saves; the stamp then restores all that stay open, and never
// more: a reader that meets a restore with nothing saved stops drawing the
// page's content there. Around content not known to its end, the opening
// stream saves twice the margin more and the stamp restores the margin
// more: the stamp then starts from a save of ours however the unknown part
// differs, up to the margin of restores or of saves left open.
CStampJob::StateBalance CStampJob::balanceOf(const ContentScan& scan)
{
    const int64_t margin = scan.tooLong || scan.undecodable ? kUnknownContentMargin : 0;
    const int64_t extra = std::min<int64_t>(-scan.lowest, kMaxStateNesting);
    const int64_t open = std::clamp<int64_t>(1 + extra + scan.depth, 1, kMaxStateNesting);
    return {static_cast<int32_t>(1 + extra + 2 * margin), static_cast<int32_t>(open + margin), scan.end,
            scan.openParens, scan.damaged};
}

CStampJob::StateBalance CStampJob::contentBalance(const std::vector<ContentPart>& parts)
{
    ContentScan page;
    for (const ContentPart& part : parts) {
        CPdfStream* stream = part.value.kind() == kindStream ? part.value.stream() : nullptr;
        if (!stream) {
            // A stream that could not be opened may still be drawn by a
            // reader that opens it; nulls and other values draw nothing.
            if (part.value.kind() == kindError) page.undecodable = true;
            continue;
        }
        if (part.key) {
            if (const auto known = m_contentScans.find(*part.key); known != m_contentScans.end()) {
                page = joinScans(page, known->second);
                continue;
            }
        }
        const ContentScan scan = scanContent(*stream, kMaxContentScanBytes, m_contentChunk);
        ++contentScans;
        if (part.key) m_contentScans.emplace(*part.key, scan);
        page = joinScans(page, scan);
    }
    return balanceOf(page);
}

void CStampJob::writeImage(COutputWriter& writer)
{
    const std::string& path = *imagePath;
    CImageWriter images(writer, *m_imageFile, path);
    // The kind is told by the first bytes, whatever the file is called.
    if (isPng(*m_imageFile)) {
        std::shared_ptr<const PngPicture> png;
        try {
            png = pictures ? pictures->png(*m_imageFile) : std::make_shared<const PngPicture>(readPng(*m_imageFile));
        } catch (const CPdfException& e) {
            throw CPdfException("\nImage file is a " + e.message() + ": '" + path + "'\n", e.kind());
        } catch (const std::bad_alloc&) {
            throw CPdfException("\nMemory ran out decoding the image file: '" + path + "'\n",
                                CPdfException::Kind::internal);
        }
        imageNum = images.writePng(*png);
        picture = png->info;
    } else if (!isJpeg(*m_imageFile)) {
        throw CPdfException("\nImage file is neither a JPEG nor a PNG picture: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    } else {
        const JpegInfo info = checkedJpeg();
        imageNum = images.writeJpeg(info);
        picture = PictureInfo{info.width, info.height, info.dpiX, info.dpiY, info.orientation};
    }
}

JpegInfo CStampJob::checkedJpeg() const
{
    const std::string& path = *imagePath;
    const std::optional<JpegInfo> info = readJpegInfo(*m_imageFile);
    if (!info || info->width <= 0 || info->height <= 0) {
        throw CPdfException("\nImage file has no usable JPEG frame header: '" + path + "'\n",
                            CPdfException::Kind::damaged);
    }
    // PDF readers decode 8-bit, Huffman-coded JPEG data; anything else would
    // be embedded as such and drawn as noise or not at all.
    if (info->precision != 8) {
        throw CPdfException("\nImage file has " + std::to_string(info->precision)
                            + "-bit samples; only 8-bit JPEG pictures can be drawn: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    }
    if (info->arithmetic) {
        throw CPdfException("\nImage file is arithmetic-coded; only Huffman-coded JPEG pictures can be drawn: '" + path
                            + "'\n", CPdfException::Kind::unsupported);
    }
    // Readers decode the sequential and progressive processes only: a
    // lossless or hierarchical picture shows as nothing.
    if (info->lossless) {
        throw CPdfException("\nImage file is lossless-coded; only baseline and progressive JPEG pictures can be drawn: '"
                            + path + "'\n", CPdfException::Kind::unsupported);
    }
    if (info->hierarchical) {
        throw CPdfException("\nImage file is hierarchical; only baseline and progressive JPEG pictures can be drawn: '"
                            + path + "'\n", CPdfException::Kind::unsupported);
    }
    if (info->components != 1 && info->components != 3 && info->components != 4) {
        throw CPdfException("\nImage file has " + std::to_string(info->components)
                            + " colour components; 1, 3 or 4 can be drawn: '" + path + "'\n",
                            CPdfException::Kind::unsupported);
    }
    if (!info->hasScan) {
        throw CPdfException("\nImage file has no scan after its frame header; there is no picture to draw: '" + path
                            + "'\n", CPdfException::Kind::damaged);
    }
    // A picture cut short draws as far as its data goes, and the rest as
    // grey or not at all, depending on the reader.
    if (!info->hasEnd) {
        throw CPdfException("\nImage file is damaged: its JPEG data stops before the end-of-image marker (the file is cut "
                            "short)\n", CPdfException::Kind::damaged);
    }
    return *info;
}

// One key names both of the stamp's resources for the whole job, and it
// changes from job to job (unless the run is to be reproducible). A key
// whose names a page already uses for resources of its own is drawn again:
// the page would get a second entry under the same name, and readers would
// draw one or the other.
void CStampJob::drawStampKey(const CPageTree& pages)
{
    auto taken = [&](int32_t key) { return pages.imageKeysInUse.count(key) > 0 || pages.stateKeysInUse.count(key) > 0; };

    auto draw = [&] { return static_cast<int32_t>(m_seed.next32() % kKeyDrawRange); };
    stampKey = draw();
    for (int tries = 1; taken(stampKey) && tries < kMaxKeyDraws; ++tries) stampKey = draw();
    // Pages that use nearly every name the draws can give: the first free
    // key above them.
    for (int32_t key = static_cast<int32_t>(kKeyDrawRange) + 1; taken(stampKey); ++key) stampKey = key;
    gsName = "GS" + std::to_string(stampKey);
    imName = "Im" + std::to_string(stampKey);
}

void CStampJob::warn(const std::string& text)
{
    warnings.push_back(text);
    say("warning: " + text + "\n");
}

std::unique_ptr<COutputWriter> CStampJob::chooseWriter(CPdfXref& xref, const CInputTrailer& trailer)
{
    appended = false;
    const SignatureState signatures = SignatureState::of(xref);
    if (signatures.forbidsStamp() && !allowCertifiedChange) {
        throw CPdfException("\nPDF file is certified (DocMDP, permissions " + std::to_string(*signatures.certification)
                            + ") and its certification allows no change to its pages; a stamp would break it\n",
                            CPdfException::Kind::unsupported);
    }
    const bool append = !fullRewrite && (incremental || signatures.signedBytes);
    if (incremental && !append) {
        warn("a full rewrite was asked for too: the file is rewritten whole, not appended to as an incremental update");
    }
    if (signatures.signedBytes && !append) {
        warn("the file carries signatures, which no longer validate once it is rewritten whole");
    } else if (signatures.signedBytes && !incremental) {
        say("the file carries signatures: the stamp is appended as an update, which leaves them valid\n");
    }
    if (!append) return std::make_unique<CRewriteWriter>(m_outputFile);
    appended = true;
    if (trailer.form() == CInputTrailer::Form::unknown) {
        // No section of the input's can be led back to (the table was
        // rebuilt): the update lists every object, and objects held in
        // object streams need a stream to be listed.
        bool compressed = false;
        xref.entries().forEachPresent([&](size_t, const XrefEntry& entry) { compressed |= entry.kind == kXrefCompressed; });
        const auto form = compressed ? CAppendWriter::Form::stream : CAppendWriter::Form::table;
        return std::make_unique<CAppendWriter>(m_outputFile, form, std::nullopt, xref.namedSize());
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
        if (!reproducible) return CStampSeed::system();
        epoch = "";
    }
    const CPdfCrypt* crypt = m_document.xref().crypt();
    return CStampSeed::derived(CStampSeed::Material{epoch, &raw.file(), m_imageFile.get(), this,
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

// The reference to the encryption dictionary, for an input whose trailer
// cannot be read as written (a rebuilt table): the output must name it, or
// its encrypted objects could not be read.
std::string CStampJob::encryptReference(CPdfXref& xref)
{
    const CPdfObject value = xref.trailer().dictionary()->getUnresolved("Encrypt");
    if (value.kind() != kindReference) {
        throw CPdfException("PDF file is encrypted, its cross-reference data is damaged and its encryption dictionary "
                            "stands in the trailer: its protection could not be kept",
                            CPdfException::Kind::unsupported);
    }
    return std::to_string(value.objectNumber()) + " " + std::to_string(value.generation()) + " R";
}

void CStampJob::stamp()
{
    m_inputFile = CInputFile::open(inputPath);
    say("Input file: '" + inputPath + "'");
    if (!m_inputFile) throw CPdfException("Input file open error\n", CPdfException::Kind::unreadable);

    // Every read of the input, the parser's, the copier's and the content
    // thread's, goes to this one open file: a file put in the path's place
    // meanwhile is never mixed with it.
    m_document.open(m_inputFile, password);
    CPdfXref& xref = m_document.xref();
    xref.setObjectStreamBudget(objectStreamBudget);
    const XrefTable& entries = xref.entries();
    checkPermissions(xref);

    // New objects are numbered from the size the input's sections name, as
    // always; a size named far past the objects there are gives way to the
    // first number after them, so the output's table does not span the gap.
    const auto present = static_cast<int64_t>(entries.size());
    const int64_t named = std::max<int64_t>(xref.namedSize(), present);
    const auto firstNew = static_cast<int32_t>(
        std::max<int64_t>(1, named - present < static_cast<int64_t>(CRewriteWriter::kMaxFreeRun) ? named : present));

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

    CRawObjectSource raw(m_inputFile, inputPath, m_document.headerOffset(), xref);
    const CInputTrailer trailer(raw, xref);
    m_seed = seedFor(raw);
    const std::unique_ptr<COutputWriter> output = chooseWriter(xref, trailer);
    COutputWriter& writer = *output;
    // An encrypted input's output keeps its protection: the same key, and
    // every object written encrypted as the input's would be.
    std::optional<COutputEncryptor> encryptor;
    std::string encrypt = trailer.value("Encrypt").value_or("");
    if (xref.crypt()) {
        encryptor.emplace(xref.sharedCrypt(), entries, m_seed);
        writer.encryptor = &*encryptor;
        if (encrypt.empty()) encrypt = encryptReference(xref);
    }
    auto sealed = [&](int32_t number, std::string text) {
        return encryptor ? encryptor->sealNew(number, text) : text;
    };
    writer.startNewObjectsAt(firstNew);
    say("Processing");
    m_progressCounter = 0;
    writer.begin(raw, entries);

    CPageTree pages(xref);
    pages.load(xref.rootNum, xref.rootGen);
    pageCount = pages.filledPages;
    std::vector<std::string> listWarnings;  // said once the pages are done, after the dots
    if (m_pageList) {
        m_pageList->resolve(pageCount);
        listWarnings = m_pageList->outsideWarnings(inputPath, pageCount);
    }
    m_pagesMet = 0;
    if (pageSteps) pageSteps(0, pageCount);
    stampedPages = 0;
    contentScans = 0;
    m_contentScans.clear();
    if (!raw.extractRawObject(xref.rootNum) || !raw.extractRawObject(pages.pagesNum)) {
        throw CPdfException("PDF file was damaged");
    }

    // New objects keep clear of numbers the input refers to without having
    // them, the trailer's /Info above all: a reader would find ours there.
    pages.noteReferences(xref.trailer());
    writer.reservedNumbers = pages.danglingReferences;

    drawStampKey(pages);

    extGStateNum = writer.addObject();
    m_outputFile.write(sealed(extGStateNum, makeExtGStateObject(static_cast<float>(opacity))));
    writeImage(writer);

    const CStampPlacement placement(*this, gsName, imName, picture);
    CPageRewriter rewriter(raw, xref, pages, writer, StampResources{imName, imageNum, gsName, extGStateNum});

    const size_t inputObjects = entries.size();
    // Objects are copied once each: those the page rewriter writes ahead of
    // their turn, and those of an object stream copied as a group, are
    // skipped when their turn comes; rows added meanwhile are new objects.
    std::vector<bool> handled(inputObjects, false);

    // Pages to stamp are fetched a little ahead of their turn, in the order
    // the copy meets them, and their contents handed to the scanner's thread,
    // which inflates and scans them while the objects before them are copied.
    std::vector<int32_t> stampOrder;
    for (size_t row = 0; row < pages.pageTable.size(); ++row) {
        const int32_t number = pages.pageTable[row].objectNumber;
        // Only numbers of the table ever come up in the copy below.
        if (number > 0 && static_cast<size_t>(number) < inputObjects
            && pages.pageIndexOf(number) == static_cast<int32_t>(row) && selected(static_cast<int32_t>(row) + 1)) {
            stampOrder.push_back(number);
        }
    }
    std::sort(stampOrder.begin(), stampOrder.end());
    m_contentScans.reserve(stampOrder.size());  // most pages draw one stream of their own
    // A run given no pool makes one of its own for its pages (declared first,
    // so that it outlives the scanner).
    std::optional<CWorkerPool> ownPool;
    std::optional<CContentScanner> scanner;
    if (scanOnWorker && !under && stampOrder.size() > 1) {
        CWorkerPool* pool = workers;
        if (!pool) pool = &ownPool.emplace();
        if (pool->maxThreads() > 0) scanner.emplace(m_inputFile, kMaxContentScanBytes, *pool);
    }
    struct AheadPage {
        int32_t number;
        CPdfObject page;
        std::vector<ContentPart> parts;
        std::optional<CContentScanner::Ticket> ticket;
        std::vector<uint64_t> submitted;  // the streams of the ticket, in its order
    };
    std::deque<AheadPage> ahead;
    size_t nextAhead = 0;
    // Streams handed to the scanner: a page that shares one finds its scan
    // kept by the time its turn comes, or scans it then.
    std::unordered_set<uint64_t> queuedStreams;
    // The page's dictionary, parsed once for both the scan and the edit, and
    // what its content leaves open.
    auto pageToStamp = [&](int32_t number) -> std::pair<CPdfObject, StateBalance> {
        while (scanner && ahead.size() < kPagesAhead && nextAhead < stampOrder.size()) {
            const int32_t next = stampOrder[nextAhead++];
            if (handled[static_cast<size_t>(next)] && next != number) continue;
            try {
                AheadPage entry{next, xref.fetchObject(next, pages.generationOf(next)), {}, std::nullopt, {}};
                entry.parts = contentParts(entry.page);
                // Only streams that need nothing but a plain inflate go to the
                // thread; the rest are scanned here in the page's turn.
                std::vector<RawExtent> extents;
                for (const ContentPart& part : entry.parts) {
                    const CPdfStream* stream = part.value.kind() == kindStream ? part.value.stream() : nullptr;
                    if (!stream || !part.key || m_contentScans.count(*part.key) > 0 || queuedStreams.count(*part.key) > 0) {
                        continue;
                    }
                    if (const std::optional<RawExtent> extent = stream->rawExtent()) {
                        extents.push_back(*extent);
                        entry.submitted.push_back(*part.key);
                        queuedStreams.insert(*part.key);
                    }
                }
                if (!extents.empty()) {
                    contentScans += static_cast<int64_t>(extents.size());
                    entry.ticket = scanner->submit(std::move(extents));
                }
                ahead.push_back(std::move(entry));
            } catch (const CPdfException&) {
                // A page that cannot be read is left to its own turn, which
                // fails the run as it always did, or never comes when the
                // page is not copied.
            }
        }
        // Pages passed over were copied out of turn, and scanned here then.
        while (!ahead.empty() && ahead.front().number < number) {
            if (ahead.front().ticket) scanner->discard(*ahead.front().ticket);
            for (const uint64_t key : ahead.front().submitted) queuedStreams.erase(key);
            ahead.pop_front();
        }
        if (!ahead.empty() && ahead.front().number == number) {
            AheadPage entry = std::move(ahead.front());
            ahead.pop_front();
            if (entry.ticket) {
                if (const std::optional<std::vector<ContentScan>> scans = scanner->wait(*entry.ticket)) {
                    for (size_t i = 0; i < scans->size() && i < entry.submitted.size(); ++i) {
                        m_contentScans.emplace(entry.submitted[i], (*scans)[i]);
                    }
                }
                for (const uint64_t key : entry.submitted) queuedStreams.erase(key);
            }
            const StateBalance balance = contentBalance(entry.parts);
            return {std::move(entry.page), balance};
        }
        CPdfObject page = xref.fetchObject(number, pages.generationOf(number));
        const StateBalance balance = contentBalance(contentParts(page));
        return {std::move(page), balance};
    };
    // Stamp streams drawn, and what each was drawn for.
    struct DrawnStamp {
        int32_t boxRow = -1;
        int32_t rotate = 0;
        int32_t restores = 0;
        std::string lead;  // the line that ends the token the page's content stops inside
        std::string text;
        bool outside = false;
    };
    std::vector<DrawnStamp> drawnStamps;
    int32_t outsidePages = 0;  // stamped pages that show nothing of the picture
    int32_t firstOutside = 0;
    int32_t hiddenPages = 0;  // stamped pages whose content readers may read on into the stamp
    int32_t firstHidden = 0;
    auto copyObject = [&](int32_t number) {
        handled[static_cast<size_t>(number)] = true;
        if (writer.objectTable[static_cast<size_t>(number)].written()) return;
        std::optional<RawObject> object = raw.extractRawObject(number);
        if (!object || object->text.empty() || dropped(number, pages.generationOf(number), *object)) return;

        if (const std::optional<int32_t> row = pages.pageIndexOf(number)) {
            const int32_t pageNumber = *row + 1;
            progress();
            if (selected(pageNumber)) {
                const PageEntry& entry = pages.pageTable[static_cast<size_t>(*row)];
                if (under) {
                    // Drawn first with its saves and restores balanced, the
                    // stamp needs nothing of the content's: no scan, no
                    // opening stream.
                    const CPdfObject page = xref.fetchObject(number, pages.generationOf(number));
                    const int32_t stampStream = writer.addObject();
                    m_outputFile.write(sealed(stampStream, placement.makeUnderObject(pages.boxOf(entry), entry.rotate)));
                    rewriter.rewritePage(object->text, number, page, stampStream, 0);
                    ++stampedPages;
                    return;
                }
                auto [page, balance] = pageToStamp(number);
                // Content drawn is scanned: the last /Contents of a page giving two.
                if (std::optional<CPdfObject> readers = CPageRewriter::readersPage(object->text, page, xref)) {
                    page = std::move(*readers);
                    balance = contentBalance(contentParts(page));
                }
                // Pages of one box, turn and balance get the same stamp: it
                // is drawn once for each such kind of page.
                const int32_t restores = balance.restores;
                const std::optional<std::string> closing =
                    CStampPlacement::closingLine(balance.end, balance.openParens);
                if ((!closing || balance.damaged) && hiddenPages++ == 0) firstHidden = pageNumber;
                const std::string lead = closing.value_or("");
                auto drawn = std::find_if(drawnStamps.begin(), drawnStamps.end(), [&](const DrawnStamp& d) {
                    return d.boxRow == entry.boxRow && d.rotate == entry.rotate && d.restores == restores
                        && d.lead == lead;
                });
                DrawnStamp fresh;
                if (drawn == drawnStamps.end()) {
                    fresh = {entry.boxRow, entry.rotate, restores, lead,
                             placement.makeStampObject(pages.boxOf(entry), entry.rotate, restores, lead),
                             placement.fallsOutside(pages.boxOf(entry), entry.rotate)};
                    if (drawnStamps.size() < kDrawnStampsKept) drawn = drawnStamps.insert(drawnStamps.end(), std::move(fresh));
                }
                const DrawnStamp& stamp = drawn == drawnStamps.end() ? fresh : *drawn;
                const std::string& stampText = stamp.text;
                if (stamp.outside && outsidePages++ == 0) firstOutside = pageNumber;
                const int32_t opening = writer.addObject();
                m_outputFile.write(sealed(opening, CStampPlacement::openingStream(balance.saves)));
                const int32_t stampStream = writer.addObject();
                m_outputFile.write(sealed(stampStream, stampText));
                rewriter.rewritePage(object->text, number, page, opening, stampStream);
                ++stampedPages;
                return;
            }
        }
        writer.writeInputObject(number, object->text);
    };

    if (appended) {
        // Only what the stamp changes follows the input: each page stamped,
        // with the objects its edit needs; the rest stays where it is.
        for (const int32_t number : stampOrder) {
            if (!handled[static_cast<size_t>(number)]) copyObject(number);
        }
    } else {
        CObjectCopier::copyInOrder(xref, handled, copyObject);
    }

    if (outsidePages > 0) say(CStampPlacement::outsideWarning(outsidePages, firstOutside));
    // Warnings said once the pages are done; the first starts a line of
    // its own after the dots (the off-page one ends its line itself).
    bool lineStarted = outsidePages > 0;
    auto warnAfterPages = [&](const std::string& text) {
        warnings.push_back(text);
        say((lineStarted ? "warning: " : "\nwarning: ") + text + "\n");
        lineStarted = true;
    };
    if (hiddenPages > 0) warnAfterPages(CStampPlacement::hiddenWarning(hiddenPages, firstHidden));
    for (const std::string& warning : listWarnings) warnAfterPages(warning);
    objectStreamDecodes = xref.objectStreamDecodes();
    // /Info only names an object the output has: one copied, or one the
    // appended update leaves in place.
    const auto info = static_cast<size_t>(xref.infoNum);
    const bool infoKept = xref.infoNum > 0 && info < entries.size()
        && (appended ? entries[info].kind != kXrefFree : writer.objectTable[info].written());
    OutputTrailer ends{xref.rootNum, xref.rootGen, infoKept ? xref.infoNum : 0, xref.infoGen, trailer.outputId(m_seed),
                       encrypt};
    writer.finish(entries, ends);
    m_outputFile.close();
    m_inputFile.reset();
    m_imageFile.reset();
    m_document.close();
}

} // namespace tessaro
