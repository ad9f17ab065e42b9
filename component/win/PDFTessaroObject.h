#pragma once

#include "component/PDFTessaroCom.h"

#include "PDFTessaro_h.h"  // written by widl from component/PDFTessaro.idl

#include <wrl/client.h>

#include <atomic>

namespace tessaro::win {

// The creatable automation object: the dual interface over one
// tessaro::PDFTessaroCom. Late-bound calls go through the type library's
// description of the interface, so names, dispatch identifiers, argument
// coercion and the DISP_E_ statuses are exactly the system's. Every member
// answers S_OK; a failed stamp is the result text, never a status.
class CPDFTessaroObject final : public IPDFTessaroCom {
public:
    CPDFTessaroObject() noexcept;
    // Made by the class factory, then owned by its reference count: only
    // the last Release destroys it.
    ~CPDFTessaroObject();
    CPDFTessaroObject(const CPDFTessaroObject&) = delete;
    CPDFTessaroObject& operator=(const CPDFTessaroObject&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

    // IPDFTessaroCom
    HRESULT STDMETHODCALLTYPE getPDFTessaroFile(BSTR m_intputFile, BSTR m_outputFile, BSTR m_imageFile,
                                                BSTR m_params, BSTR* pVal) override;
    HRESULT STDMETHODCALLTYPE put_startPage(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_endPage(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_startNumber(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_endNumber(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_nth(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_noforce(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_posh(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_posv(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_flipv(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_fliph(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_align(BSTR value) override;
    HRESULT STDMETHODCALLTYPE put_opacity(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_width(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_height(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_send(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_eend(LONG value) override;
    HRESULT STDMETHODCALLTYPE put_useend(LONG value) override;

private:
    // The interface's description from the DLL's own type library, loaded on
    // the first late-bound call (early-bound clients never need it).
    HRESULT typeInfo(ITypeInfo** info);

    std::atomic<ULONG> m_references{1};
    tessaro::PDFTessaroCom m_component;
    Microsoft::WRL::ComPtr<ITypeInfo> m_typeInfo;
};

} // namespace tessaro::win
