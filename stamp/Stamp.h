#pragma once

#include "stamp/PageTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro {

class COutputWriter;

// One entry a stamped page's resources gain: /category << /name n 0 R >>.
struct StampResource {
    std::string category;  // the resource dictionary's key: "XObject", "ExtGState", ...
    std::string name;
    int32_t objectNumber = 0;
};

// The page a stamp is drawn on, as far as its drawing depends on it.
struct StampedPage {
    PageBox box;             // the box placement measures from
    int32_t rotate = 0;      // the page's /Rotate, 0 when it has none
    int32_t pageNumber = 0;  // one-based, in page order
};

// Where a stamp is drawn: after the page's content, over it, or before it,
// under it.
enum class StampLayer { over, under };

// One stamp of a run, whatever it draws: what it writes into the output once
// (the objects every page that shows it shares), the entries those give a
// page's resources, and its drawing on a given page. The run holds a list
// of stamps and writes each one's resources before the first page; the
// page step (CPageStamper) asks each stamp that goes on a page for its
// drawing there and edits the page to show them all. A new kind of stamp is
// a new class beside CPictureStamp; the run and the page step stay as they
// are.
class CStamp {
public:
    virtual ~CStamp() = default;

    // Writes the shared objects as new objects of the output, their names
    // made from key: the run draws one key that no page's own resource
    // names clash with.
    virtual void writeResources(COutputWriter& writer, int32_t key) = 0;
    // What a page that shows the stamp names in its resources, once
    // writeResources has numbered them.
    virtual const std::vector<StampResource>& resources() const = 0;
    // The content that draws the stamp on the page, its saves and restores
    // balanced ("q ... Q").
    virtual std::string drawing(const StampedPage& page) const = 0;
    // Whether nothing of the drawing shows inside the page's box.
    virtual bool fallsOutside(const StampedPage& page) const = 0;
    virtual StampLayer layer() const = 0;
    // Whether the drawing differs from page to page beyond the page's box
    // and turn (a page number in it): the page step then draws it anew for
    // each page instead of keeping it for pages alike.
    virtual bool variesByPageNumber() const = 0;
};

} // namespace tessaro
