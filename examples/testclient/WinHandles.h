// Owners for the few system resources the test client holds: icons it
// loaded itself, automation strings it passes to the component, and the
// component library's initialisation of the calling thread.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <objbase.h>

#include <string>
#include <utility>

namespace testclient {

// An icon from LoadImageW without LR_SHARED, which its loader must destroy.
class CIcon {
public:
    CIcon() = default;
    explicit CIcon(HICON icon) noexcept : m_icon(icon) {}
    CIcon(CIcon&& other) noexcept : m_icon(std::exchange(other.m_icon, nullptr)) {}
    CIcon& operator=(CIcon&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_icon = std::exchange(other.m_icon, nullptr);
        }
        return *this;
    }
    CIcon(const CIcon&) = delete;
    CIcon& operator=(const CIcon&) = delete;
    ~CIcon() { reset(); }

    HICON get() const noexcept { return m_icon; }

private:
    void reset() noexcept
    {
        if (m_icon) ::DestroyIcon(m_icon);
        m_icon = nullptr;
    }
    HICON m_icon = nullptr;
};

// An automation string owned by the caller of a component method: the ones
// passed in, and the result the component allocates for us to free.
class CBstr {
public:
    CBstr() = default;
    // Null only when out of memory: the empty text is a real, empty BSTR,
    // which the component tells apart from an absent one.
    explicit CBstr(const std::wstring& text)
        : m_text(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
    }
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { ::SysFreeString(m_text); }

    BSTR get() const noexcept { return m_text; }
    // For an [out] parameter: whatever was held is freed first.
    BSTR* out() noexcept
    {
        ::SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    // Length-counted, so a text with an embedded NUL is shown whole.
    std::wstring text() const { return m_text ? std::wstring(m_text, ::SysStringLen(m_text)) : std::wstring(); }

private:
    BSTR m_text = nullptr;
};

// The component library, initialised for this thread for one test run.
// Every successful CoInitialize (S_FALSE included) is matched by one
// CoUninitialize; a failed one is not.
class CComApartment {
public:
    CComApartment() noexcept : m_status(::CoInitialize(nullptr)) {}
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
    ~CComApartment()
    {
        if (SUCCEEDED(m_status)) ::CoUninitialize();
    }

private:
    HRESULT m_status;
};

} // namespace testclient
