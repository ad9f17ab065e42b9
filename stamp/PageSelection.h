#pragma once

#include "stamp/PageList.h"
#include "stamp/StampOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Which pages a run stamps: those of a page list when the options give one,
// else the range from startPage to endPage less the pages the skip rule
// (nth) leaves out.
class CPageSelection {
public:
    // list: the options' page list as read; none for the range rules, whose
    // range counted from the end the options hold settled.
    CPageSelection(const StampOptions& options, std::optional<CPageList> list);
    // Settles a list's pages counted from the end, with the document's count.
    void resolve(int32_t pageCount);
    // A warning for each part of a list that names pages the document (input
    // in the text) lacks; none for the range rules.
    std::vector<std::string> outsideWarnings(std::string_view input, int32_t pageCount) const;
    // page is one-based, in page order.
    bool contains(int32_t page) const;

private:
    std::optional<CPageList> m_list;
    int32_t m_startPage = 1;
    int32_t m_endPage = 99999;
    int32_t m_nth = 0;
};

} // namespace tessaro
