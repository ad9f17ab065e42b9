#pragma once

#include "PDFTessaro_h.h"  // written by widl from component/PDFTessaro.idl

namespace tessaro::win {

class CPDFTessaroObject;

// IPDFTessaroCom exactly as it shipped, for callers built against it: every
// put answers S_OK and stores what it is given (an align of "Center" means
// right, an opacity of 250 is stored), and IDispatch knows no gets, so
// reading a property fails as it always did. A view of its owner, not an
// object: it lives inside the owner and shares its identity and count.
class COriginalInterface final : public IPDFTessaroCom {
public:
    explicit COriginalInterface(CPDFTessaroObject& owner) noexcept : m_owner(owner) {}
    COriginalInterface(const COriginalInterface&) = delete;
    COriginalInterface& operator=(const COriginalInterface&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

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
    CPDFTessaroObject& m_owner;
};

} // namespace tessaro::win
