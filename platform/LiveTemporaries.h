#pragma once

// The temporary files of this process that are still being written, kept
// where an interrupt can find and remove them without allocating or
// locking. The same on every system; only removing a file differs.

#include <array>
#include <atomic>
#include <cstddef>

namespace tessaro::platform::live {

// Temporaries alive at one time; a process runs a handful of jobs at once at
// most, and one beyond this is just not listed.
inline constexpr int kSlots = 64;

inline std::array<std::atomic<const char*>, kSlots> g_slots{};

// Lists path (which must outlive the entry); the slot, or -1 when full.
inline int claim(const char* path) noexcept
{
    for (int i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (g_slots[static_cast<size_t>(i)].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

// Takes the entry out; true when the caller still owned it (an interrupt
// did not take it first).
inline bool release(int slot) noexcept
{
    if (slot < 0) return true;
    return g_slots[static_cast<size_t>(slot)].exchange(nullptr) != nullptr;
}

// Takes every entry out and hands its path to remove.
template <class Remove>
void takeAll(Remove remove) noexcept
{
    for (auto& slot : g_slots) {
        if (const char* path = slot.exchange(nullptr)) remove(path);
    }
}

} // namespace tessaro::platform::live
