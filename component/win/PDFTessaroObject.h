#pragma once

#include "component/PDFTessaroCom.h"
#include "component/win/OriginalInterface.h"

#include "PDFTessaro_h.h"  // written by widl from component/PDFTessaro.idl

#include <wrl/client.h>

#include <atomic>
#include <string>

namespace tessaro::win {

// The creatable automation object: the extended dual interface over one
// tessaro::PDFTessaroCom, which scripts reach through IDispatch. Late-bound
// calls go through the type library's description of the interface, so
// names, dispatch identifiers, argument coercion and the DISP_E_ statuses
// are exactly the system's. A failed stamp is the result text, never a
// status; a value the engine cannot use is refused with E_INVALIDARG and an
// error object (ISupportErrorInfo) saying why. Asked for IPDFTessaroCom, it
// hands out its original view (COriginalInterface), which keeps the
// original interface's behaviour for callers built against it.
class CPDFTessaroObject final : public IPDFTessaroCom2, public ISupportErrorInfo {
public:
    CPDFTessaroObject() noexcept;
    // Made by the class factory, then owned by its reference count: only
    // the last Release destroys it.
    ~CPDFTessaroObject();
    CPDFTessaroObject(const CPDFTessaroObject&) = delete;
    CPDFTessaroObject& operator=(const CPDFTessaroObject&) = delete;

    // IUnknown, one identity for every interface and view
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

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IPDFTessaroCom, as the extended interface has it: align, opacity,
    // width and height are checked.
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

    // IPDFTessaroCom2
    HRESULT STDMETHODCALLTYPE get_startPage(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_endPage(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_startNumber(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_endNumber(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_nth(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_noforce(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_posh(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_posv(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_flipv(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_fliph(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_align(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_opacity(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_width(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_height(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_send(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_eend(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_useend(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_password(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_password(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_incremental(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_incremental(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_fullRewrite(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_fullRewrite(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_allowCertifiedChange(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_allowCertifiedChange(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_pages(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_pages(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_valign(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_valign(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_under(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_under(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_quiet(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_quiet(LONG* value) override;
    HRESULT STDMETHODCALLTYPE put_jobs(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_jobs(LONG* value) override;
    HRESULT STDMETHODCALLTYPE get_lastWarnings(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_lastError(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_reproducible(LONG value) override;
    HRESULT STDMETHODCALLTYPE get_reproducible(LONG* value) override;

    // For the original view: the settings it puts unchecked, and the
    // description of either interface from the DLL's own type library,
    // loaded on the first late-bound call (early-bound clients never need it).
    tessaro::PDFTessaroCom& component() noexcept { return m_component; }
    HRESULT typeInfo(REFIID interfaceId, ITypeInfo** info);

private:
    std::atomic<ULONG> m_references{1};
    tessaro::PDFTessaroCom m_component;
    COriginalInterface m_original{*this};
    Microsoft::WRL::ComPtr<ITypeInfo> m_typeInfo;          // IPDFTessaroCom2
    Microsoft::WRL::ComPtr<ITypeInfo> m_originalTypeInfo;  // IPDFTessaroCom
};

// The calls every dispatch view shares: the type library's description of
// the view's interface does the work.
HRESULT dispatchNames(ITypeInfo* described, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT dispatchInvoke(void* view, ITypeInfo* described, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argumentError);

} // namespace tessaro::win
