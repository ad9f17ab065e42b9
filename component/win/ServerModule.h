#pragma once

#include <windows.h>

#include <string>

namespace tessaro::win {

// What the whole DLL shares: its instance handle and path, and the counts
// that tell the system whether it may unload the library. Objects live in
// the apartments of their creators, which may be several threads, so the
// counts are atomic.
class CServerModule {
public:
    static void attach(HINSTANCE instance) noexcept;
    static HINSTANCE instance() noexcept;
    // The DLL's own full path: registration writes it, and the type library
    // is read from its resources.
    static const std::wstring& path();

    static void objectCreated() noexcept;
    static void objectDestroyed() noexcept;
    static void lock() noexcept;
    static void unlock() noexcept;
    // No object alive and no lock held.
    static bool canUnload() noexcept;
};

} // namespace tessaro::win
