#pragma once

// The temporary files of this process that are still being written, kept
// where an interrupt can find and remove them without allocating or
// locking. The same on every system; only removing a file differs.
//
// An interrupt is handled on whichever thread the system picks, while the
// other threads go on: one may be between creating a temporary and listing
// it, or between taking it off the list and renaming or removing it, and
// another may be about to create the next one. So every such step is a
// change (CChange) that an interrupt waits for, and once an interrupt has
// begun no change starts: the thread that wants one waits for the end of the
// process instead (see the systems' awaitEnd).

#include <array>
#include <atomic>
#include <cstddef>

namespace tessaro::platform::live {

// Temporaries alive at one time; a process runs a handful of jobs at once at
// most, and one beyond this is just not listed.
inline constexpr int kSlots = 64;
// Pauses of the interrupt while changes are under way, at most: a change is
// a system call or two, so this is only reached when a thread is stuck
// (waiting for a lock the interrupted thread holds, say), and the process
// must still end.
inline constexpr int kMaxChangePauses = 2000;

inline std::array<std::atomic<const char*>, kSlots> g_slots{};
// Changes under way.
inline std::atomic<int> g_changing{0};
// Set by an interrupt: from then on no change starts.
inline std::atomic<bool> g_closing{false};

// One change of the list and of the file it names: creating and listing a
// temporary, or taking it off the list and renaming or removing it. Every
// claim and release happens inside one. A thread that holds one must keep
// interrupts away from itself (the interrupt would wait for it for ever).
// The counter and the flag are sequentially consistent: either the change
// sees the interrupt begun, or the interrupt sees the change under way.
class CChange {
public:
    CChange() noexcept
    {
        g_changing.fetch_add(1);
        if (g_closing.load()) {
            g_changing.fetch_sub(1);
            m_begun = false;
        }
    }
    CChange(const CChange&) = delete;
    CChange& operator=(const CChange&) = delete;
    ~CChange()
    {
        if (m_begun) g_changing.fetch_sub(1);
    }

    // False once an interrupt has begun: the caller must touch neither the
    // list nor the file, and wait for the end of the process.
    bool begun() const noexcept { return m_begun; }

private:
    bool m_begun = true;
};

// Lists path (which must outlive the entry); the slot, or -1 when full.
inline int claim(const char* path) noexcept
{
    for (int i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (g_slots[static_cast<size_t>(i)].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

// Takes the entry out; true when the caller still owned it.
inline bool release(int slot) noexcept
{
    if (slot < 0) return true;
    return g_slots[static_cast<size_t>(slot)].exchange(nullptr) != nullptr;
}

// For the interrupt: no change starts from now on; once those under way are
// done (or after kMaxChangePauses calls of pause), every entry left is taken
// out and its path handed to remove. No thread touches the list after that.
template <class Remove, class Pause>
void closeAndTakeAll(Remove remove, Pause pause) noexcept
{
    g_closing.store(true);
    for (int i = 0; i < kMaxChangePauses && g_changing.load() > 0; ++i) pause();
    for (auto& slot : g_slots) {
        if (const char* path = slot.exchange(nullptr)) remove(path);
    }
}

} // namespace tessaro::platform::live
