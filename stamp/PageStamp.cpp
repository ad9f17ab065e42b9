#include "stamp/PageStamp.h"

#include "reader/InputFile.h"
#include "reader/PdfArray.h"
#include "reader/PdfCrypt.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfSecurityHandler.h"
#include "reader/PdfStream.h"
#include "reader/PdfXref.h"
#include "stamp/FlateData.h"
#include "stamp/OutputWriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

namespace tessaro {

namespace {

using Kind = CPdfException::Kind;

std::string_view withoutLineEnds(std::string_view text)
{
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

bool isNumber(const CPdfObject& value)
{
    return value.kind() == kindInteger || value.kind() == kindReal;
}

double numberOf(const CPdfObject& value)
{
    return value.kind() == kindInteger ? static_cast<double>(value.integer64()) : value.real();
}

// Readers turn a page by quarter turns only; any other /Rotate they take
// for none.
int32_t quarterTurn(const CPdfObject& value)
{
    if (value.kind() != kindInteger) return 0;
    const int64_t turn = (value.integer64() % 360 + 360) % 360;
    return turn % 90 == 0 ? static_cast<int32_t>(turn) : 0;
}

} // namespace

bool isPdf(const CInputFile& file)
{
    std::string head(static_cast<size_t>(CPdfDocument::kHeaderSearchBytes), '\0');
    head.resize(file.read(0, head.data(), head.size()));
    return CPdfDocument::headerIn(head).has_value();
}

size_t StampKeyHash::operator()(const StampFileKey& key) const noexcept
{
    const size_t file = std::hash<uint64_t>()(key.file.volume) * 31 + std::hash<uint64_t>()(key.file.index);
    return file * 31 + std::hash<std::string>()(key.password);
}

size_t StampKeyHash::operator()(const PageStampKey& key) const noexcept
{
    return (*this)(key.file) * 31 + std::hash<int32_t>()(key.page);
}

double StampPageBox::width() const noexcept
{
    return (rotate % 180 == 0 ? urx - llx : ury - lly) * unit;
}

double StampPageBox::height() const noexcept
{
    return (rotate % 180 == 0 ? ury - lly : urx - llx) * unit;
}

// Form space (the page's user space) to the page as displayed, in points:
// x across from the left edge, y up from the bottom. A page turned 90
// degrees clockwise shows its left edge at the top, so x follows the
// page's y and y falls as the page's x grows.
std::array<double, 6> StampPageBox::matrix() const noexcept
{
    const double u = unit;
    switch (rotate) {
    case 90: return {0.0, -u, u, 0.0, -lly * u, urx * u};
    case 180: return {-u, 0.0, 0.0, -u, urx * u, ury * u};
    case 270: return {0.0, u, -u, 0.0, ury * u, -llx * u};
    default: return {u, 0.0, 0.0, u, -llx * u, -lly * u};
    }
}

CPageStampFile::CPageStampFile(std::shared_ptr<const CInputFile> file, std::string path, std::string password)
    : m_path(std::move(path))
{
    if (!file) throw CPdfException("\nStamp file cannot be opened: '" + m_path + "'\n", Kind::unreadable);
    m_key = StampFileKey{file->identity(), password};
    try {
        m_document.open(std::move(file), password);
        CPdfXref& xref = m_document.xref();
        m_tree = std::make_unique<CPageTree>(xref);
        m_tree->load(xref.rootNum, xref.rootGen);
    } catch (const CPdfException& e) {
        refuse(e);
    }
    checkPermissions();
}

// The reader's message, said of the stamp file; the password's in words of
// the option that gives it.
void CPageStampFile::refuse(const CPdfException& e) const
{
    if (e.kind() == Kind::password) {
        const std::string why = m_key.password.empty() ? "needs a password: give it with --stamp-password"
                                                       : "the password given with --stamp-password is wrong";
        throw CPdfException("\nStamp file is encrypted and " + why + ": '" + m_path + "'\n", Kind::password);
    }
    // The file was told a PDF by its header: the reader's "no PDF" is damage.
    const Kind kind = e.kind() == Kind::notPdf ? Kind::damaged : e.kind();
    throw CPdfException("\nStamp file cannot be read: " + std::string(withoutLineEnds(e.message())) + ": '" + m_path
                            + "'\n",
                        kind);
}

// Drawing a page of the file into another is copying its content: a file
// whose permissions withhold that, opened with the user password only, is
// left alone, as its readers leave it.
void CPageStampFile::checkPermissions() const
{
    const CPdfCrypt* crypt = m_document.xref().crypt();
    if (!crypt || crypt->settings().owner) return;
    const CPdfCrypt::Settings& s = crypt->settings();
    if (s.permissionsConfirmed && (s.permissions & CPdfSecurityHandler::kCopyContents) != 0) return;
    throw CPdfException("\nStamp file is encrypted and its permissions do not allow copying its content; its owner "
                        "password (--stamp-password) allows it: '" + m_path + "'\n",
                        Kind::unsupported);
}

CPdfObject CPageStampFile::pageObject(int32_t page)
{
    if (page < 1 || page > pageCount()) {
        throw CPdfException("\nStamp page " + std::to_string(page) + " is not in the stamp file, which has "
                                + std::to_string(pageCount()) + (pageCount() == 1 ? " page" : " pages") + ": '"
                                + m_path + "'\n",
                            Kind::unsupported);
    }
    const int32_t number = m_tree->pageTable[static_cast<size_t>(page - 1)].objectNumber;
    CPdfObject value = m_document.xref().fetchObject(number, m_tree->generationOf(number));
    if (!value.dictionary()) {
        throw CPdfException("\nStamp file cannot be read: its page " + std::to_string(page) + " is damaged: '" + m_path
                                + "'\n",
                            Kind::damaged);
    }
    return value;
}

CPdfObject CPageStampFile::inherited(const CPdfObject& page, const char* key)
{
    CPdfXref& xref = m_document.xref();
    std::unordered_set<int32_t> seen;
    CPdfObject node = page;
    for (int32_t level = 0; level < kMaxParentLevels && node.dictionary(); ++level) {
        const CPdfObject value = node.dictionary()->getUnresolved(key);
        // A null entry, or one naming no object, counts as none.
        if (value.resolve(&xref).kind() != kindNull) return value;
        const CPdfObject parent = node.dictionary()->getUnresolved("Parent");
        if (parent.kind() != kindReference || !seen.insert(parent.objectNumber()).second) break;
        node = parent.resolve(&xref);
    }
    return CPdfObject::makeNull();
}

// Four numbers, any two opposite corners; anything else is no box.
std::optional<std::array<double, 4>> CPageStampFile::readBox(const CPdfObject& value)
{
    const CPdfObject resolved = value.resolve(&m_document.xref());
    const CPdfArray* array = resolved.array();
    if (!array || array->count() < 4) return std::nullopt;
    std::array<double, 4> box{};
    for (int32_t i = 0; i < 4; ++i) {
        const CPdfObject element = array->get(i);
        if (!isNumber(element) || !std::isfinite(numberOf(element))) return std::nullopt;
        box[static_cast<size_t>(i)] = numberOf(element);
    }
    if (box[0] > box[2]) std::swap(box[0], box[2]);
    if (box[1] > box[3]) std::swap(box[1], box[3]);
    return box;
}

StampPageBox CPageStampFile::box(int32_t page)
{
    const CPdfObject pageValue = pageObject(page);
    std::array<double, 4> media = readBox(inherited(pageValue, "MediaBox")).value_or(std::array<double, 4>{0, 0, 612, 792});
    std::array<double, 4> shown = media;
    // Readers show the crop box where it overlaps the media box.
    if (const auto crop = readBox(inherited(pageValue, "CropBox"))) {
        const std::array<double, 4> cut = {std::max((*crop)[0], media[0]), std::max((*crop)[1], media[1]),
                                           std::min((*crop)[2], media[2]), std::min((*crop)[3], media[3])};
        if (cut[0] < cut[2] && cut[1] < cut[3]) shown = cut;
    }
    for (const double c : shown) {
        if (std::fabs(c) > kMaxCoordinate) {
            throw CPdfException("\nStamp page " + std::to_string(page) + " has a box beyond any page's size: '" + m_path
                                    + "'\n",
                                Kind::unsupported);
        }
    }
    if (shown[2] - shown[0] < kMinBoxSide || shown[3] - shown[1] < kMinBoxSide) {
        throw CPdfException("\nStamp page " + std::to_string(page) + " is empty (its box has no area): '" + m_path + "'\n",
                            Kind::unsupported);
    }
    StampPageBox box{shown[0], shown[1], shown[2], shown[3]};
    box.rotate = quarterTurn(inherited(pageValue, "Rotate").resolve(&m_document.xref()));
    // /UserUnit is the page's own, as the page tree takes it.
    const CPdfObject unit = pageValue.dictionary()->get("UserUnit");
    if (isNumber(unit) && std::isfinite(numberOf(unit)) && numberOf(unit) > 0.0) {
        box.unit = std::clamp(numberOf(unit), double{CPageTree::kMinUserUnit}, double{CPageTree::kMaxUserUnit});
    }
    return box;
}

std::vector<CPdfObject> CPageStampFile::contentParts(const CPdfDict& page)
{
    const CPdfObject contents = page.getUnresolved("Contents");
    const CPdfObject resolved = contents.resolve(&m_document.xref());
    if (resolved.kind() == kindStream) return {contents};
    std::vector<CPdfObject> parts;
    const CPdfArray* array = resolved.array();
    if (!array) return parts;
    if (array->count() > kMaxContentParts) {
        throw CPdfException("\nStamp file's page has its content in more than " + std::to_string(kMaxContentParts)
                                + " pieces: '" + m_path + "'\n",
                            Kind::unsupported);
    }
    for (int32_t i = 0; i < array->count(); ++i) {
        if (array->element(i).kind() == kindReference) parts.push_back(array->element(i));
    }
    return parts;
}

// One stream keeps its filters and stored bytes. A stream that cannot be
// read (its data cannot be delimited) draws nothing, as in readers.
CPageStampFile::Content CPageStampFile::content(const CPdfDict& page)
{
    const std::vector<CPdfObject> parts = contentParts(page);
    if (parts.size() != 1) return joinedContent(parts);
    const CPdfObject& part = parts.front();
    const CPdfObject stored = m_document.xref().fetchStoredObject(part.objectNumber(), part.generation());
    if (stored.kind() != kindStream) return {};
    return Content{m_importer->filterEntries(*stored.stream()->dictionary()),
                   m_importer->streamData(stored, part.objectNumber())};
}

// Readers read a page's streams as one: each is decoded, and a line end
// between them keeps the last token of one from running into the first of
// the next.
CPageStampFile::Content CPageStampFile::joinedContent(const std::vector<CPdfObject>& parts)
{
    std::string joined;
    for (const CPdfObject& part : parts) {
        const CPdfObject stream = m_document.xref().fetchObject(part.objectNumber(), part.generation());
        if (stream.kind() != kindStream) continue;
        if (!joined.empty()) joined += '\n';
        joined += m_importer->streamData(stream, part.objectNumber());
        if (static_cast<int64_t>(joined.size()) > CObjectImporter::kMaxBytes) {
            throw CPdfException("\nStamp file's page holds more than " + std::to_string(CObjectImporter::kMaxBytes)
                                    + " bytes of content (the most a stamp copies): '" + m_path + "'\n",
                                Kind::unsupported);
        }
    }
    if (joined.empty()) return {};
    return Content{"/Filter /FlateDecode", flateData(joined)};
}

CObjectImporter& CPageStampFile::importerFor(COutputWriter& writer)
{
    if (!m_importer) m_importer = std::make_unique<CObjectImporter>(m_document.xref(), writer, m_path);
    if (&m_importer->writer() != &writer) {
        throw CPdfException("Internal: a stamp file's forms written into two outputs", Kind::internal);
    }
    return *m_importer;
}

std::string CPageStampFile::formEntries(int32_t page, const CPdfObject& pageValue)
{
    const StampPageBox b = box(page);
    const std::array<double, 6> m = b.matrix();
    std::string entries = "/Type /XObject /Subtype /Form /FormType 1 /BBox [" + pdfReal(b.llx) + " " + pdfReal(b.lly)
        + " " + pdfReal(b.urx) + " " + pdfReal(b.ury) + "] /Matrix [";
    for (size_t i = 0; i < m.size(); ++i) entries += (i > 0 ? " " : "") + pdfReal(m[i]);
    entries += "] /Resources ";
    const CPdfObject resources = inherited(pageValue, "Resources");
    entries += resources.resolve(&m_document.xref()).dictionary() ? m_importer->valueText(resources) : "<<>>";
    // The page's transparency group makes the form a group of its own, as
    // the page is composited.
    const CPdfObject group = pageValue.dictionary()->getUnresolved("Group");
    if (group.resolve(&m_document.xref()).dictionary()) entries += " /Group " + m_importer->valueText(group);
    return entries;
}

int32_t CPageStampFile::writeForm(int32_t page, COutputWriter& writer)
{
    if (const auto it = m_forms.find(page); it != m_forms.end()) return it->second;
    CObjectImporter& importer = importerFor(writer);
    const CPdfObject pageValue = pageObject(page);
    const std::string entries = formEntries(page, pageValue);
    const Content body = content(*pageValue.dictionary());
    const int32_t form = writer.dealNumber();
    importer.writeStream(form, " " + entries + (body.filterEntries.empty() ? "" : " " + body.filterEntries), body.data);
    importer.writePending();
    m_forms.emplace(page, form);
    return form;
}

} // namespace tessaro
