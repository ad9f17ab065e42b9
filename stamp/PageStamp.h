#pragma once

#include "platform/FileSystem.h"
#include "reader/PdfDocument.h"
#include "reader/PdfObject.h"
#include "stamp/ObjectImporter.h"
#include "stamp/PageTree.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaro {

class CInputFile;
class COutputWriter;
class CPdfException;

// Whether the file is a PDF, told as the reader tells it: "%PDF-" where the
// reader looks for its header, whatever the file is called. A JPEG or PNG
// picture is known by its first bytes; the job asks after those kinds.
bool isPdf(const CInputFile& file);

// What stamps share a stamp file by: the same file, however it is named,
// opened with the same password. One file of one key is opened once a run,
// and the objects its pages reach are copied once.
struct StampFileKey {
    platform::FileIdentity file;
    std::string password;
    friend bool operator==(const StampFileKey&, const StampFileKey&) = default;
};

// A page of it: stamps of one key draw one form.
struct PageStampKey {
    StampFileKey file;
    int32_t page = 1;
    friend bool operator==(const PageStampKey&, const PageStampKey&) = default;
};

struct StampKeyHash {
    size_t operator()(const StampFileKey& key) const noexcept;
    size_t operator()(const PageStampKey& key) const noexcept;
};

// The part of a stamp file's page the form shows, as readers show the
// page: its crop box cut to its media box, in the page's user space,
// turned by its /Rotate and measured in units of its /UserUnit.
struct StampPageBox {
    double llx = 0.0;
    double lly = 0.0;
    double urx = 612.0;
    double ury = 792.0;
    int32_t rotate = 0;  // 0, 90, 180 or 270, clockwise as displayed
    double unit = 1.0;   // points per unit

    // The size the page is displayed at, in points: a quarter turn swaps
    // the sides.
    double width() const noexcept;
    double height() const noexcept;
    // The form's /Matrix: the box, turned as displayed and scaled by the
    // unit, onto [0, width()] x [0, height()], so that the form stands
    // upright as the page does, its lower-left corner at the origin, at the
    // page's size in points: a stamp's own box, as placement and
    // StampGeometry take it.
    std::array<double, 6> matrix() const noexcept;
};

// A PDF opened as the source of page stamps: each page asked for becomes
// one Form XObject of the output (its content, in one stream; its
// resources and everything they reach; its box; its turn; its
// transparency group), and the objects pages share are copied once.
// Annotations, outlines and the structure tree are not copied: a form
// draws content only.
class CPageStampFile {
public:
    // Levels of /Parent followed for a page's inherited entries: real trees
    // have a handful, and a chain past this is a damaged one.
    static constexpr int32_t kMaxParentLevels = 1024;
    // A box side below this (in units) shows nothing, and would make the
    // form's /Matrix a division by almost nothing.
    static constexpr double kMinBoxSide = 0.001;
    // Coordinates beyond this (a thousand times the largest page the PDF
    // reference allows) are no page's, and would leave the /Matrix with
    // scales too small for any reader's numbers.
    static constexpr double kMaxCoordinate = 14400.0 * 1000.0;
    // Pieces of one page's content: real pages have a few, and each is a
    // fetch.
    static constexpr int32_t kMaxContentParts = 1 << 16;

    // Opens file as the job opens its input (a damaged file is read with
    // the rebuild, an encrypted one with password or else the empty one)
    // and reads its page tree. Throws CPdfException naming path, which
    // names the file in messages; a missing or wrong password, or
    // permissions that withhold copying the content, name --stamp-password.
    CPageStampFile(std::shared_ptr<const CInputFile> file, std::string path, std::string password);
    CPageStampFile(const CPageStampFile&) = delete;
    CPageStampFile& operator=(const CPageStampFile&) = delete;

    const StampFileKey& key() const noexcept { return m_key; }
    PageStampKey keyFor(int32_t page) const { return PageStampKey{m_key, page}; }
    const std::string& path() const noexcept { return m_path; }
    int32_t pageCount() const noexcept { return static_cast<int32_t>(m_tree->pageTable.size()); }

    // Page page's box (one-based); throws for a page the file lacks.
    StampPageBox box(int32_t page);
    // Writes page's form into the output, with the objects it reaches that
    // no earlier form of this file wrote, and returns its object number;
    // the same page asked again gives the same number and writes nothing.
    // Every call writes into the one output of the first.
    int32_t writeForm(int32_t page, COutputWriter& writer);

    // The copier of this file's objects, once a form was written.
    const CObjectImporter* importer() const noexcept { return m_importer.get(); }

private:
    // What a page's content becomes in the form: its filter entries and data.
    struct Content {
        std::string filterEntries;
        std::string data;
    };

    [[noreturn]] void refuse(const CPdfException& e) const;
    void checkPermissions() const;
    // The page's dictionary; throws for a page the file lacks.
    CPdfObject pageObject(int32_t page);
    // An entry of the page, else of its nearest ancestor along /Parent, as
    // stored (a reference stays one); null when none has it.
    CPdfObject inherited(const CPdfObject& page, const char* key);
    std::optional<std::array<double, 4>> readBox(const CPdfObject& value);
    // The references of the page's content streams, in order.
    std::vector<CPdfObject> contentParts(const CPdfDict& page);
    // One stream as stored; several decoded, joined and compressed.
    Content content(const CPdfDict& page);
    Content joinedContent(const std::vector<CPdfObject>& parts);
    std::string formEntries(int32_t page, const CPdfObject& pageValue);
    CObjectImporter& importerFor(COutputWriter& writer);

    std::string m_path;
    StampFileKey m_key;
    CPdfDocument m_document;
    std::unique_ptr<CPageTree> m_tree;
    std::unique_ptr<CObjectImporter> m_importer;
    std::map<int32_t, int32_t> m_forms;  // form object by page
};

} // namespace tessaro
