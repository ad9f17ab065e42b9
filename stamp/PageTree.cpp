#include "stamp/PageTree.h"

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace tessaro {

namespace {

[[noreturn]] void damaged()
{
    throw CPdfException("PDF file was damaged");
}

bool isNumber(const CPdfObject& value)
{
    return value.kind() == kindInteger || value.kind() == kindReal;
}

float numberOf(const CPdfObject& value)
{
    return value.kind() == kindInteger ? static_cast<float>(value.integer()) : static_cast<float>(value.real());
}

} // namespace

int32_t CPageTree::generationOf(int32_t number) const
{
    const auto& entries = m_xref.entries();
    if (number < 0 || static_cast<size_t>(number) >= entries.size()) return 0;
    const XrefEntry& entry = entries[static_cast<size_t>(number)];
    return entry.kind == kXrefInUse ? entry.generation : 0;
}

void CPageTree::load(int32_t rootNum, int32_t rootGen, bool walk)
{
    const CPdfObject catalog = m_xref.fetchObject(rootNum, rootGen);
    if (!catalog.dictionary()) damaged();
    const CPdfObject pages = catalog.dictionary()->getUnresolved("Pages");
    if (pages.kind() != kindReference) damaged();
    pagesNum = pages.objectNumber();

    const CPdfObject root = m_xref.fetchObject(pagesNum, generationOf(pagesNum));
    if (!root.dictionary()) damaged();
    const CPdfObject count = root.dictionary()->get("Count");
    m_limitedByCount = count.kind() == kindInteger;
    pageCount = m_limitedByCount ? count.integer() : 0;
    if (m_limitedByCount && !walk) return;

    pageTable.clear();
    m_boxes.clear();
    // Sized once: a table that doubles as it fills holds two copies of
    // itself for a moment. /Count is believed only up to the objects there are.
    pageTable.reserve(static_cast<size_t>(std::clamp<int64_t>(pageCount, 0, static_cast<int64_t>(m_xref.entries().size()))));
    const size_t objects = m_xref.entries().size();
    m_firstRow.assign(objects, -1);
    m_contentsUsers.assign(objects, 0);
    m_pagesSeen.assign(objects, false);
    m_walked.clear();
    filledPages = 0;
    m_nodeResources.clear();
    m_namesNotedFor.clear();
    imageKeysInUse.clear();
    stateKeysInUse.clear();
    danglingReferences.clear();
    noteReferences(catalog, 0);
    noteReferences(root, 0);
    m_walked.insert(pagesNum);
    walkTree(root, inheritFromNode(pagesNum, root.dictionary(), Inherited{}));
    if (!m_limitedByCount) pageCount = filledPages;
}

// Kids are taken in the order of their /Kids arrays, depth first. A node
// met a second time (a loop, or a node listed twice) is not walked again.
void CPageTree::walkTree(const CPdfObject& root, const Inherited& inherited)
{
    // One level of the walk: the node's kids, the next of them to take, and
    // what the node hands down. Levels that hand down what their parent did
    // share its row of `handedDown`, so a long chain of plain nodes costs
    // one row.
    struct Level {
        CPdfObject kids;
        int32_t next = 0;
        size_t handedDown = 0;
    };
    std::vector<Inherited> handedDown{inherited};
    std::vector<Level> levels;
    auto kidsOf = [](const CPdfObject& node) {
        if (node.kind() == kindArray) return node;  // /Kids given as a reference to an array
        if (const CPdfDict* dict = node.dictionary()) return dict->get("Kids");
        return CPdfObject::makeNull();
    };
    auto enter = [&](const CPdfObject& node, Inherited own) {
        CPdfObject kids = kidsOf(node);
        if (!kids.array()) return;
        if (levels.size() >= static_cast<size_t>(m_maxDepth)) {
            throw CPdfException("PDF file was damaged: its page tree is more than " + std::to_string(m_maxDepth)
                                + " levels deep");
        }
        const Inherited& parent = handedDown.back();
        const bool same = own.resourcesNode == parent.resourcesNode && own.rotate == parent.rotate
            && own.cropBox.has_value() == parent.cropBox.has_value() && own.mediaBox.has_value() == parent.mediaBox.has_value()
            && (!own.cropBox || std::memcmp(&*own.cropBox, &*parent.cropBox, sizeof(PageBox)) == 0)
            && (!own.mediaBox || std::memcmp(&*own.mediaBox, &*parent.mediaBox, sizeof(PageBox)) == 0);
        if (!same) handedDown.push_back(std::move(own));
        levels.push_back(Level{std::move(kids), 0, handedDown.size() - 1});
    };
    enter(root, inherited);

    while (!levels.empty()) {
        Level& level = levels.back();
        const CPdfArray* list = level.kids.array();
        if (level.next >= list->count()) {
            const size_t row = level.handedDown;
            levels.pop_back();
            if (levels.empty() || levels.back().handedDown != row) handedDown.resize(row);
            continue;
        }
        const CPdfObject& ref = list->element(level.next++);
        if (ref.kind() != kindReference) continue;
        // The generation written in /Kids is not used: the table's is.
        const int32_t number = ref.objectNumber();
        const CPdfObject kid = m_xref.fetchObject(number, generationOf(number));
        // A kid the file lacks, or that is no dictionary at all, is no page:
        // readers show the tree's other pages, and so are they stamped.
        if (kid.kind() != kindDictionary && kid.kind() != kindArray) continue;

        const Inherited& above = handedDown[level.handedDown];
        const CPdfDict* dict = kid.dictionary();
        noteReferences(kid, 0);
        const CPdfObject type = dict ? dict->get("Type") : CPdfObject();
        const bool isNode = kid.kind() == kindArray || type.isName("Pages")
            || (dict && !type.isName("Page") && dict->has("Kids"));
        if (isNode) {
            // enter() may grow both stacks: what it needs is copied first.
            if (m_walked.insert(number).second) enter(kid, kid.kind() == kindArray ? Inherited(above) : inheritFromNode(number, dict, above));
        } else if (dict && (type.isName("Page") || type.kind() != kindName)) {
            // A page, or a dictionary that says nothing of what it is
            // (damaged files leave /Type out): readers draw it as a page.
            addPage(number, *dict, above);
        }
        // Anything else in /Kids (a font, say) is neither drawn nor stamped.
    }
}

void CPageTree::addPage(int32_t number, const CPdfDict& page, const Inherited& inherited)
{
    // Every page counts here, those beyond /Count too: they draw what they
    // name whether stamped or not.
    // Kids are in the table: fetching them would have failed otherwise.
    if (!m_pagesSeen[static_cast<size_t>(number)]) {
        m_pagesSeen[static_cast<size_t>(number)] = true;
        const CPdfObject contents = page.getUnresolved("Contents");
        const int32_t target = contents.kind() == kindReference ? contents.objectNumber() : -1;
        if (target >= 0 && static_cast<size_t>(target) < m_contentsUsers.size() && m_contentsUsers[static_cast<size_t>(target)] < 2) {
            ++m_contentsUsers[static_cast<size_t>(target)];
        }
    }
    if (m_limitedByCount && filledPages >= pageCount) return;  // beyond /Count: copied, never stamped
    noteResourceNames(page, inherited);
    // The nearest /CropBox, else the nearest /MediaBox, else Letter size.
    const Inherited own = inherit(&page, inherited);
    PageEntry row;
    row.objectNumber = number;
    PageBox box = own.cropBox ? *own.cropBox : own.mediaBox ? *own.mediaBox : PageBox{};
    box.unit = userUnitOf(page);
    row.boxRow = boxRow(box);
    row.rotate = own.rotate;
    row.resourcesNode = inherited.resourcesNode;
    pageTable.push_back(row);
    if (m_firstRow[static_cast<size_t>(number)] < 0) m_firstRow[static_cast<size_t>(number)] = filledPages;
    ++filledPages;
}

int32_t CPageTree::boxRow(const PageBox& box)
{
    // Equal bit for bit: the placement must see exactly the page's numbers.
    // Every new box is appended, so the last rows are the latest sizes.
    const size_t from = m_boxes.size() - std::min(m_boxes.size(), kRecentBoxes);
    for (size_t row = m_boxes.size(); row-- > from;) {
        if (std::memcmp(&box, &m_boxes[row], sizeof box) == 0) return static_cast<int32_t>(row);
    }
    m_boxes.push_back(box);
    return static_cast<int32_t>(m_boxes.size() - 1);
}

const PageBox& CPageTree::boxOf(const PageEntry& row) const
{
    static const PageBox letter{};
    if (row.boxRow < 0 || static_cast<size_t>(row.boxRow) >= m_boxes.size()) return letter;
    return m_boxes[static_cast<size_t>(row.boxRow)];
}

int32_t CPageTree::contentsUsers(int32_t objectNumber) const
{
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= m_contentsUsers.size()) return 0;
    return m_contentsUsers[static_cast<size_t>(objectNumber)];
}

CPageTree::Inherited CPageTree::inheritFromNode(int32_t number, const CPdfDict* dict, const Inherited& parent)
{
    Inherited result = inherit(dict, parent);
    const CPdfObject resources = dict ? dict->getUnresolved("Resources") : CPdfObject::makeNull();
    if (resources.kind() == kindDictionary || resources.kind() == kindReference) {
        result.resourcesNode = number;
        m_nodeResources.try_emplace(number, resources);
    }
    return result;
}

// The resource names a page uses that could clash with the stamp's. Each
// resources object, inheriting node and sub-dictionary object is read once
// however many pages share it.
void CPageTree::noteResourceNames(const CPdfDict& page, const Inherited& inherited)
{
    CPdfObject resources = page.getUnresolved("Resources");
    int32_t holder = -1;  // the object whose names these are; -1 for the page's own
    if (resources.kind() == kindNull && inherited.resourcesNode) {
        resources = nodeResources(inherited.resourcesNode);
        holder = inherited.resourcesNode;
    }
    if (resources.kind() == kindReference) holder = resources.objectNumber();
    if (holder >= 0 && !m_namesNotedFor.insert(holder).second) return;
    if (resources.kind() == kindReference) {
        if (static_cast<size_t>(resources.objectNumber()) >= m_xref.entries().size()) return;
        resources = m_xref.fetchObject(resources.objectNumber(), resources.generation());
    }
    const CPdfDict* dict = resources.kind() == kindDictionary ? resources.dictionary() : nullptr;
    if (!dict) return;
    noteNames(dict->getUnresolved("XObject"), "Im", imageKeysInUse);
    noteNames(dict->getUnresolved("ExtGState"), "GS", stateKeysInUse);
}

void CPageTree::noteNames(const CPdfObject& subDictionary, std::string_view prefix, std::unordered_set<int32_t>& keys)
{
    CPdfObject value = subDictionary;
    if (value.kind() == kindReference) {
        // Numbers kept apart from the holders' by their sign.
        if (!m_namesNotedFor.insert(-1 - value.objectNumber()).second) return;
        if (value.objectNumber() < 0 || static_cast<size_t>(value.objectNumber()) >= m_xref.entries().size()) return;
        value = m_xref.fetchObject(value.objectNumber(), value.generation());
    }
    if (value.kind() != kindDictionary) return;
    value.dictionary()->forEach([&](std::string_view name, const CPdfObject&) {
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return;
        int32_t key = 0;
        const char* end = name.data() + name.size();
        const auto result = std::from_chars(name.data() + prefix.size(), end, key);
        if (result.ec == std::errc() && result.ptr == end && key >= 0) keys.insert(key);
    });
}

// References inside a value's arrays and dictionaries, not followed.
void CPageTree::noteReferences(const CPdfObject& value, int depth)
{
    if (value.kind() == kindReference) {
        if (value.objectNumber() >= 0 && static_cast<size_t>(value.objectNumber()) >= m_xref.entries().size()) {
            danglingReferences.insert(value.objectNumber());
        }
        return;
    }
    if (depth >= kMaxValueNesting) return;
    if (const CPdfArray* array = value.array()) {
        for (int32_t i = 0; i < array->count(); ++i) noteReferences(array->element(i), depth + 1);
    } else if (value.kind() == kindDictionary) {
        value.dictionary()->forEach([&](std::string_view, const CPdfObject& entry) { noteReferences(entry, depth + 1); });
    }
}

CPdfObject CPageTree::nodeResources(int32_t nodeNumber) const
{
    const auto it = m_nodeResources.find(nodeNumber);
    return it == m_nodeResources.end() ? CPdfObject::makeNull() : it->second;
}

CPdfObject CPageTree::resolvedEntry(const CPdfDict& dict, const char* key) const
{
    const CPdfObject value = dict.getUnresolved(key);
    if (value.kind() != kindReference) return value;
    if (value.objectNumber() < 0 || static_cast<size_t>(value.objectNumber()) >= m_xref.entries().size()) {
        return CPdfObject::makeNull();
    }
    return m_xref.fetchObject(value.objectNumber(), value.generation());
}

CPageTree::Inherited CPageTree::inherit(const CPdfDict* dict, const Inherited& parent) const
{
    Inherited result = parent;
    if (!dict) return result;
    if (auto box = readBox(*dict, "CropBox")) result.cropBox = box;
    if (auto box = readBox(*dict, "MediaBox")) result.mediaBox = box;
    // /Rotate is inherited like the boxes; a value that is not an integer
    // counts as 0, and a null one (or one naming no object) as none, as
    // readers take a null entry for an absent one.
    const CPdfObject rotate = resolvedEntry(*dict, "Rotate");
    if (rotate.kind() != kindNull) result.rotate = rotate.integer();
    return result;
}

// The first four numbers of the box array; corners without a number keep
// Letter size's. Any two opposite corners make a rectangle ([612 792 0 0]
// is as legal as [0 0 612 792]): placement measures from the lower left.
std::optional<PageBox> CPageTree::readBox(const CPdfDict& dict, const char* key) const
{
    const CPdfObject value = resolvedEntry(dict, key);
    const CPdfArray* array = value.array();
    if (!array) return std::nullopt;
    PageBox box;
    float* corners[] = {&box.llx, &box.lly, &box.urx, &box.ury};
    int found = 0;
    for (int32_t i = 0; i < array->count() && found < 4; ++i) {
        const CPdfObject element = array->get(i);
        if (isNumber(element)) *corners[found++] = numberOf(element);
    }
    if (box.llx > box.urx) std::swap(box.llx, box.urx);
    if (box.lly > box.ury) std::swap(box.lly, box.ury);
    return box;
}

// A page attribute, not inherited. Readers take a non-positive or
// non-finite value (or none) for the default; so do we. A unit beyond the
// bounds is one no reader draws a page at, kept within them so the stamp's
// scale stays a number readers read.
float CPageTree::userUnitOf(const CPdfDict& page) const
{
    const CPdfObject value = resolvedEntry(page, "UserUnit");
    if (!isNumber(value)) return 1.0f;
    const float unit = numberOf(value);
    if (!std::isfinite(unit) || !(unit > 0.0f)) return 1.0f;
    return std::clamp(unit, kMinUserUnit, kMaxUserUnit);
}

std::optional<int32_t> CPageTree::pageIndexOf(int32_t objectNumber) const
{
    if (objectNumber < 0 || static_cast<size_t>(objectNumber) >= m_firstRow.size() || m_firstRow[static_cast<size_t>(objectNumber)] < 0) {
        return std::nullopt;
    }
    return m_firstRow[static_cast<size_t>(objectNumber)];
}

} // namespace tessaro
