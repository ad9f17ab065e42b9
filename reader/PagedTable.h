#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace tessaro {

// A table indexed by object number whose memory follows the rows set, not
// the highest number: rows live in pages of kPageRows, and a page is made
// only when a row in it is set. A file may name object 8,388,607 in one
// line; the table then holds one page and a short list of page pointers.
// Rows never set read as a default T.
template <typename T, size_t PageBits = 10>
class CPagedTable {
public:
    static constexpr size_t kPageRows = size_t{1} << PageBits;

    // One past the highest row set.
    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    const T& operator[](size_t index) const noexcept
    {
        const size_t page = index >> PageBits;
        if (page >= m_pages.size() || !m_pages[page]) return kDefault;
        return (*m_pages[page])[index & (kPageRows - 1)];
    }

    // The row, its page made when needed.
    T& at(size_t index)
    {
        const size_t page = index >> PageBits;
        if (page >= m_pages.size()) m_pages.resize(page + 1);
        if (!m_pages[page]) m_pages[page] = std::make_unique<Page>();
        if (index >= m_size) m_size = index + 1;
        return (*m_pages[page])[index & (kPageRows - 1)];
    }

    // The first index at or after from that lies in a page that exists (its
    // row may still hold the default), or size() when there is none: a walk
    // over the table skips the numbers no row was ever set near.
    size_t nextPresent(size_t from) const noexcept
    {
        for (size_t page = from >> PageBits; page < m_pages.size(); ++page) {
            if (!m_pages[page]) continue;
            const size_t first = std::max(from, page << PageBits);
            return first < m_size ? first : m_size;
        }
        return m_size;
    }

    // f(index, row) for every row of the pages that exist, in index order.
    template <typename F>
    void forEachPresent(F&& f) const
    {
        for (size_t i = nextPresent(0); i < m_size; i = nextPresent(i + 1)) f(i, (*this)[i]);
    }

    // Drops the rows at and after size, so that size() is at most it.
    void truncate(size_t size)
    {
        if (size >= m_size) return;
        m_pages.resize((size + kPageRows - 1) >> PageBits);
        if (!m_pages.empty() && m_pages.back() && (size & (kPageRows - 1)) != 0) {
            Page& last = *m_pages.back();
            for (size_t i = size & (kPageRows - 1); i < kPageRows; ++i) last[i] = T{};
        }
        m_size = size;
    }

    void clear() noexcept
    {
        m_pages.clear();
        m_size = 0;
    }

private:
    using Page = std::array<T, kPageRows>;
    static inline const T kDefault{};

    std::vector<std::unique_ptr<Page>> m_pages;
    size_t m_size = 0;
};

} // namespace tessaro
