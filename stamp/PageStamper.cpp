/*
 * Builds the new content streams that put a page's stamps before and after its own content, and
 * has the rewriter edit the input objects to match. The caller asks newObjectsFor for the count,
 * deals that many object numbers and passes them to stamp, which splits the stamps by layer.
 * Streams drawn over content are kept between calls, so pages of one kind reuse the text.
 */
#include "stamp/PageStamper.h"

#include "stamp/StampStreams.h"

#include <algorithm>

namespace tessaro {

CPageStamper::CPageStamper(CRawObjectSource& raw, CPdfXref& xref, const CPageTree& pages,
                           std::vector<StampResource> resources)
    : m_rewriter(raw, xref, pages, std::move(resources))
{
}

size_t CPageStamper::newObjectsFor(const std::vector<const CStamp*>& stamps)
{
    // Two numbers are needed as soon as one stamp goes over the content; an empty list still gives
    // 1, as stamp reads the first number in either case.
    const bool over = std::any_of(stamps.begin(), stamps.end(), [](const CStamp* s) { return s->layer() == StampLayer::over; });
    return over ? 2 : 1;
}

std::string CPageStamper::drawings(const PageToStamp& page, const std::vector<const CStamp*>& stamps)
{
    std::string content;
    for (const CStamp* stamp : stamps) content += stamp->drawing(page.where);
    return content;
}

// Pages of one box, turn, balance and end get the same stamps drawn the same way:
// the stream is drawn once for each such kind of page.
const CPageStamper::Drawn& CPageStamper::overStream(const PageToStamp& page, const std::vector<const CStamp*>& over,
                                                    const std::string& lead)
{
    const int32_t restores = page.balance.restores;
    // A stamp that varies by page number rules out both lookup and keeping, since the kind of page
    // doesn't include the number.
    const bool alike = std::none_of(over.begin(), over.end(), [](const CStamp* s) { return s->variesByPageNumber(); });
    if (alike) {
        const auto kept = std::find_if(m_drawn.begin(), m_drawn.end(), [&](const Drawn& d) {
            // Stamps are compared by address and in order, so they must stay alive and unchanged
            // while this object is in use.
            return d.boxRow == page.boxRow && d.rotate == page.where.rotate && d.restores == restores && d.lead == lead
                && d.stamps == over;
        });
        if (kept != m_drawn.end()) return *kept;
    }
    Drawn fresh{over, page.boxRow, page.where.rotate, restores, lead, restoringStream(lead, restores, drawings(page, over)),
                true};
    fresh.showsNothing = std::all_of(over.begin(), over.end(), [&](const CStamp* s) { return s->fallsOutside(page.where); });
    // The returned reference holds only until the next call: an insert may move the kept rows, and
    // m_fresh is overwritten.
    if (alike && m_drawn.size() < kDrawnKept) return *m_drawn.insert(m_drawn.end(), std::move(fresh));
    m_fresh = std::move(fresh);
    return m_fresh;
}

PageEdits CPageStamper::stamp(const PageToStamp& page, const std::vector<int32_t>& numbers)
{
    std::vector<const CStamp*> under;
    std::vector<const CStamp*> over;
    for (const CStamp* stamp : page.stamps) (stamp->layer() == StampLayer::under ? under : over).push_back(stamp);

    PageEdits edits;
    const int32_t before = numbers.at(0);
    int32_t after = 0;
    if (over.empty()) {
        // Drawn first with its saves and restores balanced, a stamp under
        // the content needs nothing of the content's: no save, no restore.
        edits.newStreams.push_back({before, streamObject(drawings(page, under))});
    } else {
        const std::optional<std::string> closing = closingLine(page.balance.end, page.balance.openParens);
        // Without a closing line the lead is empty, and the stream is still written.
        edits.mayHide = !closing || page.balance.damaged;
        const Drawn& drawn = overStream(page, over, closing.value_or(""));
        after = numbers.at(1);
        edits.showsNothing = drawn.showsNothing;
        if (under.empty()) {
            edits.newStreams.push_back({before, openingStream(page.balance.saves)});
        } else {
            std::string content = drawings(page, under);
            // The saves follow the under drawings, directly before the page's content: 2 saves
            // append two "q" lines.
            for (int32_t i = 0; i < page.balance.saves; ++i) content += "q\n";
            edits.newStreams.push_back({before, streamObject(content)});
        }
        edits.newStreams.push_back({after, drawn.text});
    }
    // With nothing drawn over the page, after is still 0 here.
    m_rewriter.rewritePage(page.text, page.number, page.page, before, after, edits.objects);
    return edits;
}

} // namespace tessaro
