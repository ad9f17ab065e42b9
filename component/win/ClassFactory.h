#pragma once

#include <windows.h>
#include <unknwn.h>

namespace tessaro::win {

// Makes PDFTessaroCom objects, one per request. There is one factory for
// the whole DLL, living as long as the DLL: its references only count as
// locks held by callers through LockServer.
class CClassFactory final : public IClassFactory {
public:
    static CClassFactory& instance() noexcept;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    CClassFactory() = default;
};

} // namespace tessaro::win
