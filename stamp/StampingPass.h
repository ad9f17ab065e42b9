#pragma once

#include "stamp/ContentBalance.h"
#include "stamp/PageSelection.h"
#include "stamp/PageStamper.h"
#include "stamp/Stamp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaro {

class CInputFile;
class COutputWriter;
class CPageTree;
class CPdfXref;
class CRawObjectSource;
class CWorkerPool;
struct RawObject;

// The pass over the input's objects that makes the output's body: every
// object the output keeps is copied once, and each selected page is
// stamped (by the page step, CPageStamper) as the copy meets it, its edits
// written in its place.
class CStampingPass {
public:
    // How the pass reads and writes, and what it stamps.
    struct Setup {
        CRawObjectSource& raw;
        CPdfXref& xref;
        const CPageTree& pages;
        COutputWriter& writer;
        const CPageSelection& selection;
        std::vector<const CStamp*> stamps;  // every selected page's, in drawing order
        std::shared_ptr<const CInputFile> input;
        int64_t inputEnd = 0;  // the input's length from its header on
    };
    // onPage is told of every page met, stamped or not (progress).
    CStampingPass(Setup setup, std::function<void()> onPage);

    // Copies the input's objects in number order; appended, only the pages
    // stamped and what their edits need (the rest stays in the input). Page
    // contents are scanned on the threads of pool (none: a pool of its own)
    // when scanOnThreads; scans counts the content streams scanned.
    void run(bool appended, bool scanOnThreads, CWorkerPool* pool, int64_t& scans);

    int32_t stampedPages() const noexcept { return m_stampedPages; }
    // Stamped pages that show nothing of their stamps, and the first of them.
    int32_t pagesShowingNothing() const noexcept { return m_showingNothing; }
    int32_t firstShowingNothing() const noexcept { return m_firstShowingNothing; }
    // Stamped pages whose content readers may read on into the stamp, and the first.
    int32_t pagesHidden() const noexcept { return m_hidden; }
    int32_t firstHidden() const noexcept { return m_firstHidden; }

private:
    // Of an object's text, the bytes where /Linearized is looked for.
    static constexpr size_t kLinearizedHead = 1024;

    // The pages to stamp, by object number, in the order the copy meets them.
    std::vector<int32_t> stampOrder() const;
    void copyObject(int32_t number);
    bool dropped(int32_t number, const RawObject& object);
    void stampPage(int32_t number, std::string_view text, int32_t row);
    void write(const PageEdits& edits);

    Setup m_setup;
    std::function<void()> m_onPage;
    CPageStamper m_stamper;
    std::optional<CContentBalances> m_balances;
    bool m_over = false;  // some stamp is drawn over the content: balances are needed
    // Objects are copied once each: those the page step writes ahead of
    // their turn, and those of an object stream copied as a group, are
    // skipped when their turn comes; rows added meanwhile are new objects.
    std::vector<bool> m_handled;
    std::optional<int32_t> m_firstObject;  // stored first in the input (-1: none), found when first asked for
    int32_t m_stampedPages = 0;
    int32_t m_showingNothing = 0;
    int32_t m_firstShowingNothing = 0;
    int32_t m_hidden = 0;
    int32_t m_firstHidden = 0;
};

} // namespace tessaro
