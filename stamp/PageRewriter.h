#pragma once

#include "reader/PdfObject.h"
#include "stamp/RawDictScanner.h"
#include "stamp/Stamp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

class CPdfDict;
class CPdfXref;
class CPageTree;
class CRawObjectSource;

// An input object as an edit writes it: its number and its whole new text.
struct EditedObject {
    int32_t number = 0;
    std::string text;
};

// Where a page's resources are: the object whose text holds the resource
// dictionary, and that dictionary parsed.
struct PageResources {
    enum class Place {
        page,        // a dictionary in the page itself
        reference,   // an object of their own, which the holder is
        node,        // a dictionary in a page-tree node above the page
        none,        // neither the page nor a node above it has any
    };
    Place place = Place::none;
    int32_t holder = 0;     // object number of the holder
    CPdfObject dictionary;  // kindNull with Place::none

    // The page's own or inherited resources; own is the page's /Resources
    // as readers take it. A null one, or a reference to an object the file
    // does not have, is no /Resources, as readers take it: the page inherits.
    // Throws "\nCan't stamp page object N: ...\n" when /Resources is
    // neither a dictionary nor a reference to one.
    // Resources objects are fetched through cache when one is given: many
    // pages share one. It holds this many at most.
    static constexpr size_t kMaxCachedResources = 64;
    static PageResources of(CPdfXref& xref, const CPageTree& pages, int32_t pageNumber, const CPdfObject& own,
                            std::unordered_map<int32_t, CPdfObject>* cache = nullptr);
};

// Edits a stamped page as raw text: its resources gain the stamps' entries
// (each category, /XObject or /ExtGState say, in the order the stamps name
// them), and its contents run the stream before first and the stream after
// last. Only short texts are inserted; every other byte stays. The edits
// come out as data, the objects in the order they are to be written.
class CPageRewriter {
public:
    // resources: what every stamped page's resources gain.
    CPageRewriter(CRawObjectSource& raw, CPdfXref& xref, const CPageTree& pages, std::vector<StampResource> resources);

    // Adds to edited the objects the page's edits write, in the order they
    // are to be written: a contents array of its own, sub-dictionaries, the
    // page, its resources' holder. nq and ns are the numbers of the streams
    // drawn before and after the page's content: the opening stream and the
    // stamp stream, or the stamp drawn under the content and 0 for none
    // after it. page is the page object parsed. Objects that pages share (a
    // resources holder, a sub-dictionary) are given once, for the first page
    // that needs them as they are.
    void rewritePage(std::string_view pageText, int32_t pageNumber, const CPdfObject& page, int32_t nq, int32_t ns,
                     std::vector<EditedObject>& edited);

    // The page as readers take it when its text gives /Contents more than
    // once: the reader's dictionary keeps the first, readers draw the last.
    // Nothing when the page's dictionary is the readers' already.
    static std::optional<CPdfObject> readersPage(std::string_view pageText, const CPdfObject& page, CPdfXref& xref);

private:
    struct Insert {
        size_t at;
        std::string text;
        size_t replaced = 0;  // bytes at `at` that the text takes the place of
    };
    // A key of a dictionary the rewriter edits, as readers take it.
    struct KeyUse {
        std::optional<RawEntry> entry;  // the key's last entry in the text
        CPdfObject value;               // its value, unresolved; null when absent
    };
    // The key's last entry, the one readers use, and its value. The reader
    // keeps a key's first entry (parsed gives its value); a later one is
    // parsed from its own bytes. The earlier entries are removed, so that
    // every reader of the output finds the key once.
    // entries are the key's entries at the dictionary's top level.
    KeyUse readersEntry(const std::vector<RawEntry>& entries, std::string_view text, const CPdfObject& parsed,
                        std::vector<Insert>& inserts);
    // Whether a reference reaches an object of the file: one past the table,
    // or one whose row is free, reads as null.
    bool reaches(const CPdfObject& reference) const;
    void contentsEdit(const CRawDictScanner& scan, const KeyUse& contents, RawSpan top, int32_t nq, int32_t ns,
                      std::vector<Insert>& inserts);
    // Edits that take the references past the table out of a contents array,
    // in text order.
    std::vector<Insert> danglingDropped(const CRawDictScanner& scan, RawSpan array) const;
    // One resource dictionary the stamps add to: its key, the whole
    // sub-dictionary as it is added where there is none ("/XObject << /Im5 9 0 R >>"),
    // and its entries as they go into one there is.
    struct Category {
        std::string key;
        std::string dictText;
        std::string entryText;
    };
    static std::vector<Category> categoriesOf(const std::vector<StampResource>& resources);
    void resourceEdits(const CPdfObject& resources, const CRawDictScanner& scan, std::string_view text, RawSpan dict,
                       std::vector<Insert>& inserts);
    // The resources' holder when it is an object of its own or a node above
    // the page, edited for the first page that needs it.
    void rewriteHolder(const PageResources& resources);
    void insertIntoReferenced(const CPdfObject& reference, const std::vector<std::string>& entries);
    void writeObject(int32_t number, std::string_view text, std::vector<Insert> inserts);
    std::string rawText(int32_t number, const char* what);
    [[noreturn]] void fail(const std::string& reason) const;

    CRawObjectSource& m_raw;
    CPdfXref& m_xref;
    const CPageTree& m_pages;
    std::vector<Category> m_categories;
    int32_t m_pageNumber = 0;
    std::vector<EditedObject>* m_edited = nullptr;  // the current page's
    // Objects written with the inserts already: a resources object or a
    // sub-dictionary shared by several stamped pages is written once.
    std::vector<bool> m_rewritten;  // by object number: one flag each for large files
    // Sub-dictionaries given by reference, and the entries written into them.
    std::unordered_map<int32_t, std::vector<std::string>> m_inserted;
    std::unordered_map<int32_t, CPdfObject> m_resourcesObjects;  // parsed, by number
};

} // namespace tessaro
