/*
 * Holds the DLL's handle, stored by attach at process load, and the object and lock counts that
 * DllCanUnloadNow consults.
 */
#include "component/win/ServerModule.h"

#include <atomic>

namespace tessaro::win {

namespace {

// A path longer than this is not one Windows loads a DLL from.
constexpr DWORD kMaxModulePath = 32768;

HINSTANCE g_instance = nullptr;
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};

} // namespace

void CServerModule::attach(HINSTANCE instance) noexcept
{
    g_instance = instance;
}

HINSTANCE CServerModule::instance() noexcept
{
    return g_instance;
}

const std::wstring& CServerModule::path()
{
    // Computed once: if called before attach, the null handle would fix the host program's path
    // here for good.
    static const std::wstring path = [] {
        std::wstring text(kMaxModulePath, L'\0');
        const DWORD n = ::GetModuleFileNameW(g_instance, text.data(), kMaxModulePath);
        // Truncation returns the full buffer size and failure returns 0; both leave an empty path,
        // which applyScript reports as ERROR_MOD_NOT_FOUND.
        text.resize(n < kMaxModulePath ? n : 0);
        return text;
    }();
    return path;
}

void CServerModule::objectCreated() noexcept
{
    ++g_objects;
}

void CServerModule::objectDestroyed() noexcept
{
    --g_objects;
}

void CServerModule::lock() noexcept
{
    ++g_locks;
}

void CServerModule::unlock() noexcept
{
    --g_locks;
}

bool CServerModule::canUnload() noexcept
{
    return g_objects == 0 && g_locks == 0;
}

} // namespace tessaro::win
