/*
 * Decides page by page whether to stamp; a page list, when present, is asked alone, and resolve
 * has to run before contains if it counts pages from the end.
 */
#include "stamp/PageSelection.h"

namespace tessaro {

CPageSelection::CPageSelection(const StampOptions& options, std::optional<CPageList> list)
    : m_list(std::move(list))
    , m_startPage(options.startPage)
    , m_endPage(options.endPage)
    , m_nth(options.nth)
{
}

void CPageSelection::resolve(int32_t pageCount)
{
    if (m_list) m_list->resolve(pageCount);
}

std::vector<std::string> CPageSelection::outsideWarnings(std::string_view input, int32_t pageCount) const
{
    return m_list ? m_list->outsideWarnings(input, pageCount) : std::vector<std::string>{};
}

bool CPageSelection::contains(int32_t page) const
{
    if (m_list) return m_list->contains(page);
    if (page < m_startPage || page > m_endPage) return false;
    // Zero nth skips nothing; with start 2 and nth 3, pages 2 and 5 sum to 3 and 6 and are left
    // out. The sum is 64-bit so large page numbers cannot overflow it.
    return m_nth == 0 || (int64_t{m_startPage} + page - 1) % m_nth != 0;
}

} // namespace tessaro
