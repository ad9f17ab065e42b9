#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Reads a fuzz input as a row of choices, front to back. Past its end every
// choice reads as zero and every run of bytes as empty, so that any input,
// however short, makes one whole case.
class CFuzzBytes {
public:
    CFuzzBytes(const uint8_t* data, size_t size) noexcept : m_data(data), m_size(data ? size : 0) {}

    size_t left() const noexcept { return m_size - m_at; }
    uint8_t byte() noexcept { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t word32() noexcept
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }
    // Up to count bytes, fewer where the input ends.
    std::string bytes(size_t count)
    {
        const size_t n = std::min(count, left());
        std::string out(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return out;
    }
    // The same as printable ASCII, which every password encoding keeps as it is.
    std::string printable(size_t count)
    {
        std::string out = bytes(count);
        for (char& c : out) c = static_cast<char>(0x20 + static_cast<unsigned char>(c) % 95);
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};
