#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace tessaro {

// A growable byte buffer whose new bytes are left as they are: the buffers a
// run reads into and writes from are filled before they are read, and
// zeroing a megabyte that is overwritten at once costs more than the work
// done with it on a small file. Growing keeps the bytes held; capacity is
// never given back until the buffer dies, so a buffer kept from job to job
// costs its allocation once.
class CByteBuffer {
public:
    CByteBuffer() = default;
    explicit CByteBuffer(size_t size) { resize(size); }
    CByteBuffer(CByteBuffer&&) noexcept = default;
    CByteBuffer& operator=(CByteBuffer&&) noexcept = default;
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    unsigned char* data() noexcept { return m_data.get(); }
    const unsigned char* data() const noexcept { return m_data.get(); }
    char* chars() noexcept { return reinterpret_cast<char*>(m_data.get()); }
    const char* chars() const noexcept { return reinterpret_cast<const char*>(m_data.get()); }
    size_t size() const noexcept { return m_size; }
    size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    std::string_view view() const noexcept { return {chars(), m_size}; }

    // At least `wanted` bytes of room; what the buffer holds is kept.
    void reserve(size_t wanted)
    {
        if (wanted <= m_capacity) return;
        // Doubling keeps a buffer grown piece by piece linear in its size.
        const size_t grown = std::max({wanted, m_capacity * 2, kMinCapacity});
        auto bigger = std::make_unique_for_overwrite<unsigned char[]>(grown);
        if (m_size > 0) std::memcpy(bigger.get(), m_data.get(), m_size);
        m_data = std::move(bigger);
        m_capacity = grown;
    }
    // The new bytes past the old size are not set: the caller fills them.
    void resize(size_t size)
    {
        reserve(size);
        m_size = size;
    }
    void clear() noexcept { m_size = 0; }
    void append(const void* bytes, size_t count)
    {
        if (count == 0) return;
        reserve(m_size + count);
        std::memcpy(m_data.get() + m_size, bytes, count);
        m_size += count;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }

private:
    // Smaller allocations would only multiply the copies of a growing buffer.
    static constexpr size_t kMinCapacity = 4096;

    std::unique_ptr<unsigned char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

} // namespace tessaro
