#include "component/win/Registration.h"

#include "component/win/ServerModule.h"

#include "PDFTessaro_h.h"

#include <wrl/client.h>

#include <array>
#include <string>

namespace tessaro::win {

// The system's registrar object, which applies registry scripts. It has been
// part of Windows since ATL 3.0, but mingw-w64 has no header for it; the
// slot order below is the interface's. Declared outside the anonymous
// namespace: the system implements it, and GCC would otherwise conclude that
// nothing can and drop the calls.
struct IRegistrar : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegisterSz(LPCOLESTR file, LPCOLESTR id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregisterSz(LPCOLESTR file, LPCOLESTR id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileRegister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileUnregister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringRegister(LPCOLESTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringUnregister(LPCOLESTR data) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegister(LPCOLESTR file, UINT id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregister(LPCOLESTR file, UINT id, LPCOLESTR type) = 0;
};

namespace {

// The registry script's resource: number and type, as the .rc file embeds it.
constexpr UINT kScriptResource = 102;
constexpr wchar_t kScriptType[] = L"REGISTRY";
// Room for a GUID in registry form: 38 characters and the NUL.
constexpr int kGuidTextSize = 39;

// The registrar's class and interface identifiers.
constexpr CLSID kClsidRegistrar = {0x44EC053A, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};
constexpr IID kIidRegistrar = {0x44EC053B, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};

// COM must be running on this thread for the registrar. regsvr32 starts it,
// other installers may not; what we start we stop.
class CComScope {
public:
    CComScope() : m_started(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;
    ~CComScope()
    {
        if (m_started) ::CoUninitialize();
    }

private:
    bool m_started;
};

std::wstring guidText(REFGUID guid)
{
    std::array<wchar_t, kGuidTextSize> text{};
    ::StringFromGUID2(guid, text.data(), kGuidTextSize);
    return text.data();
}

// The script names the identifiers as %CLSID% and %LIBID%, so that they are
// written in one place only, the interface definition.
HRESULT applyScript(bool install)
{
    Microsoft::WRL::ComPtr<IRegistrar> registrar;
    HRESULT hr = ::CoCreateInstance(kClsidRegistrar, nullptr, CLSCTX_INPROC_SERVER, kIidRegistrar,
                                    reinterpret_cast<void**>(registrar.GetAddressOf()));
    if (FAILED(hr)) return hr;
    const std::wstring& module = CServerModule::path();
    if (module.empty()) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    if (FAILED(hr = registrar->AddReplacement(L"MODULE", module.c_str()))) return hr;
    if (FAILED(hr = registrar->AddReplacement(L"CLSID", guidText(CLSID_PDFTessaroCom).c_str()))) return hr;
    if (FAILED(hr = registrar->AddReplacement(L"LIBID", guidText(LIBID_PDFTessaroLib).c_str()))) return hr;
    return install ? registrar->ResourceRegister(module.c_str(), kScriptResource, kScriptType)
                   : registrar->ResourceUnregister(module.c_str(), kScriptResource, kScriptType);
}

HRESULT registerTypeLibrary()
{
    Microsoft::WRL::ComPtr<ITypeLib> library;
    return ::LoadTypeLibEx(CServerModule::path().c_str(), REGKIND_REGISTER, library.GetAddressOf());
}

HRESULT unregisterTypeLibrary()
{
    Microsoft::WRL::ComPtr<ITypeLib> library;
    HRESULT hr = ::LoadTypeLibEx(CServerModule::path().c_str(), REGKIND_NONE, library.GetAddressOf());
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    if (FAILED(hr = library->GetLibAttr(&attributes))) return hr;
    const TLIBATTR copy = *attributes;
    library->ReleaseTLibAttr(attributes);

    // Looked up at run time: automation libraries older than the function
    // lack it, and then there is nothing of ours to take away.
    using UnRegisterFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
    const HMODULE automation = ::GetModuleHandleW(L"oleaut32.dll");
    const FARPROC found = automation ? ::GetProcAddress(automation, "UnRegisterTypeLib") : nullptr;
    if (!found) return S_OK;
    const auto unregisterLibrary = reinterpret_cast<UnRegisterFunction>(reinterpret_cast<void*>(found));
    // A DLL updated in place was registered under the earlier versions too;
    // their keys go with this one's. Most machines have none of them.
    for (WORD minor = 0; minor < copy.wMinorVerNum; ++minor) {
        unregisterLibrary(copy.guid, copy.wMajorVerNum, minor, copy.lcid, copy.syskind);
    }
    return unregisterLibrary(copy.guid, copy.wMajorVerNum, copy.wMinorVerNum, copy.lcid, copy.syskind);
}

} // namespace

HRESULT registerServer()
{
    const CComScope com;
    const HRESULT hr = applyScript(true);
    if (FAILED(hr)) return hr;
    return registerTypeLibrary();
}

HRESULT unregisterServer()
{
    const CComScope com;
    const HRESULT hr = applyScript(false);
    if (FAILED(hr)) return hr;
    return unregisterTypeLibrary();
}

} // namespace tessaro::win
