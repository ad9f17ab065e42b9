#pragma once

#include "reader/PdfObject.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaro {

class CPdfDict;
class CPdfXref;

// The rectangle placement measures from: lower-left and upper-right corners,
// in the page's user space, whose unit is `unit` points (its /UserUnit).
struct PageBox {
    float llx = 0.0f;
    float lly = 0.0f;
    float urx = 612.0f;
    float ury = 792.0f;
    float unit = 1.0f;
};

// One row per page; a large file has hundreds of thousands of them, so the
// box is kept once in the tree's table of boxes and named here by its row.
struct PageEntry {
    int32_t objectNumber = -1;  // no object has this number
    int32_t boxRow = -1;        // in CPageTree's boxes; see CPageTree::boxOf
    int32_t rotate = 0;  // the nearest /Rotate, the page's own or a node's above it
    int32_t resourcesNode = 0;  // the nearest node above the page with /Resources, or 0
};

// The document's pages in page order, each with its object number and box.
class CPageTree {
public:
    // Levels of page-tree nodes above a page. Real trees have a handful; a
    // node is walked once, so a chain is no deeper than the file has nodes,
    // and each level walked costs a few dozen bytes until its kids are done.
    // A tree deeper than this fails, naming the depth, rather than
    // holding a file's worth of levels.
    static constexpr int32_t kMaxDepth = 1 << 20;
    // Arrays and dictionaries nested in one value, as deep as the parser
    // reads them.
    static constexpr int kMaxValueNesting = 256;
    // /UserUnit bounds: the largest the PDF reference names (14,400 units of
    // it make 15 million inches), and a thousandth of a point, below which a
    // page could not be seen; a unit outside them is taken at the bound.
    static constexpr float kMaxUserUnit = 75000.0f;
    static constexpr float kMinUserUnit = 0.001f;

    explicit CPageTree(CPdfXref& xref) : m_xref(xref) {}
    // A lower bound than kMaxDepth, for tests of the bound.
    CPageTree(CPdfXref& xref, int32_t maxDepth) : m_xref(xref), m_maxDepth(maxDepth) {}

    // Finds the root node through the catalog's /Pages and reads its /Count;
    // with walk, lists the pages. Throws "PDF file was damaged" when there is
    // no catalog, no /Pages or no root node, and names the bound when the
    // tree is deeper than it.
    void load(int32_t rootNum, int32_t rootGen, bool walk = true);

    int32_t pagesNum = 0;
    int32_t pageCount = 0;    // the root's /Count, or the pages found when it has none
    int32_t filledPages = 0;  // rows filled by the walk
    // Object numbers past the table's end that the catalog, a node or a
    // page refers to (a thumbnail or an annotation of a damaged file): new
    // objects must not take them, or the reference would reach them.
    std::unordered_set<int32_t> danglingReferences;
    // Adds those that value refers to, inside its arrays and dictionaries.
    void noteReferences(const CPdfObject& value, int depth = 0);

    // Numbers k of the names /Imk in the pages' XObject resources and /GSk in
    // their ExtGState resources: the stamp's names must not be among them.
    std::unordered_set<int32_t> imageKeysInUse;
    std::unordered_set<int32_t> stateKeysInUse;
    std::vector<PageEntry> pageTable;
    // The rectangle of a row of pageTable: its /CropBox, else its /MediaBox,
    // else Letter size, inherited from the nodes above where it has none;
    // with the page's own /UserUnit, which no node passes on.
    const PageBox& boxOf(const PageEntry& row) const;

    // Row of the first page listed with that object number.
    std::optional<int32_t> pageIndexOf(int32_t objectNumber) const;
    // The generation an input object is fetched with: its table entry's, or
    // 0 for an object held in an object stream.
    int32_t generationOf(int32_t number) const;
    // How many pages of the tree name this object as their /Contents (2
    // standing for two or more).
    int32_t contentsUsers(int32_t objectNumber) const;
    // The /Resources value (unresolved) of a node that a page inherits it
    // from, as the walk met it; null for any other object.
    CPdfObject nodeResources(int32_t nodeNumber) const;

private:
    struct Inherited {
        std::optional<PageBox> cropBox;
        std::optional<PageBox> mediaBox;
        int32_t rotate = 0;
        int32_t resourcesNode = 0;
    };

    // Walks the tree below root depth first with a stack of its own, so that
    // no depth the file can hold runs the thread out of stack.
    void walkTree(const CPdfObject& root, const Inherited& inherited);
    // The value of key in dict with a reference followed; a reference to an
    // object the table has no row for is no value.
    CPdfObject resolvedEntry(const CPdfDict& dict, const char* key) const;
    void addPage(int32_t number, const CPdfDict& page, const Inherited& inherited);
    void noteResourceNames(const CPdfDict& page, const Inherited& inherited);
    void noteNames(const CPdfObject& subDictionary, std::string_view prefix, std::unordered_set<int32_t>& keys);
    Inherited inherit(const CPdfDict* dict, const Inherited& parent) const;
    // A node's own entries over its parent's, its /Resources among them.
    Inherited inheritFromNode(int32_t number, const CPdfDict* dict, const Inherited& parent);
    std::optional<PageBox> readBox(const CPdfDict& dict, const char* key) const;
    // The page's /UserUnit: a positive number, else 1 as when there is none.
    float userUnitOf(const CPdfDict& page) const;
    // The row of box in m_boxes, added when none of the last few rows is it.
    int32_t boxRow(const PageBox& box);

    CPdfXref& m_xref;
    int32_t m_maxDepth = kMaxDepth;
    bool m_limitedByCount = true;
    // Indexed by object number, as compact as they can be: a large file
    // has hundreds of thousands of pages, and these grow with them.
    std::vector<int32_t> m_firstRow;       // row of the first page listed with that number, or -1
    std::vector<uint8_t> m_contentsUsers;  // pages naming the object as /Contents: 0, 1 or 2 for "more"
    std::vector<bool> m_pagesSeen;
    // Pages come in runs of a few sizes (Letter pages with A4 inserts, a
    // landscape page now and then): comparing a page's box with the last
    // few distinct ones keeps this table to a handful of rows. A file whose
    // every page differs costs a row a page, about what a box in each page
    // row would.
    static constexpr size_t kRecentBoxes = 8;
    std::vector<PageBox> m_boxes;
    std::unordered_set<int32_t> m_walked;  // nodes: few
    // Carried down the walk, so that a page's inherited resources cost no
    // reading of its parents (whose /Kids may list every page).
    std::unordered_map<int32_t, CPdfObject> m_nodeResources;
    // Resource dictionaries and sub-dictionaries whose names are noted
    // already: shared ones are read once, not once per page.
    std::unordered_set<int32_t> m_namesNotedFor;
};

} // namespace tessaro
