#pragma once

#include "reader/PdfObject.h"
#include "stamp/ContentBalance.h"
#include "stamp/PageRewriter.h"
#include "stamp/Stamp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CPageTree;
class CPdfXref;
class CRawObjectSource;

// A page as the page step takes it: its bytes, its dictionary, where it is
// in the document, and the stamps that go on it.
struct PageToStamp {
    int32_t number = 0;     // the page object's number
    std::string_view text;  // its raw text, number through "endobj"
    CPdfObject page;        // its dictionary parsed, as readers take it
    StampedPage where;      // its box, turn and page number
    int32_t boxRow = -1;    // the page tree's row of its box: pages alike share a drawing
    StateBalance balance;   // what its content leaves open, for stamps drawn over it
    std::vector<const CStamp*> stamps;  // in drawing order
};

// What the page step gives: the page's new streams, with the numbers it was
// told, and the input objects its edits rewrite, each list in the order
// its objects are to be written (the streams first).
struct PageEdits {
    std::vector<EditedObject> newStreams;  // texts after their numbers
    std::vector<EditedObject> objects;     // whole texts
    bool showsNothing = false;  // stamps are drawn over it, and none of them shows inside its box
    // Stamps are drawn over it, and readers may read its damaged or
    // unfinished content (an inline image, a string) on into them.
    bool mayHide = false;
};

// The page step: a page and its stamps in, the page's edits and new
// streams out. The stamps drawn under the page's content come first in its
// contents, in one stream with the save for those drawn over it; those
// drawn over it come last, in one stream that first restores what the
// content left open. The page's resources gain the run's resources. It
// reads the input through the reader it is given and writes nothing;
// objects that pages share are given once (see CPageRewriter).
class CPageStamper {
public:
    // resources: the entries every stamped page's resources gain.
    CPageStamper(CRawObjectSource& raw, CPdfXref& xref, const CPageTree& pages, std::vector<StampResource> resources);

    // How many new objects a page with these stamps takes: the numbers
    // stamp is given, dealt in that order.
    static size_t newObjectsFor(const std::vector<const CStamp*>& stamps);
    PageEdits stamp(const PageToStamp& page, const std::vector<int32_t>& numbers);

private:
    // Kinds of page whose stream drawn over them is kept for the next page
    // of the kind: a file has a few boxes and turns, and a page beyond these
    // draws its own.
    static constexpr size_t kDrawnKept = 32;
    // A stream drawn over pages, and the kind of page it was drawn for.
    struct Drawn {
        std::vector<const CStamp*> stamps;
        int32_t boxRow = -1;
        int32_t rotate = 0;
        int32_t restores = 0;
        std::string lead;  // the line that ends the token the page's content stops inside
        std::string text;
        bool showsNothing = false;
    };
    // The stream after the page's content, drawn or kept; lead is its first line.
    const Drawn& overStream(const PageToStamp& page, const std::vector<const CStamp*>& over, const std::string& lead);
    static std::string drawings(const PageToStamp& page, const std::vector<const CStamp*>& stamps);

    CPageRewriter m_rewriter;
    std::vector<Drawn> m_drawn;
    Drawn m_fresh;  // the last one drawn and not kept
};

} // namespace tessaro
