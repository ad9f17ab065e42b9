/*
 * Serves IPDFTessaroCom as a second face of one CPDFTessaroObject: identity, reference count, the
 * job call and the plain puts go to the owner, so both interfaces work on the same component and
 * settings. Two things differ. Type information is asked for by this interface's own id, so
 * late-bound callers find its members and not the extended ones, and the four puts that the owner
 * checks go to the component directly, past the checks.
 */
#include "component/win/OriginalInterface.h"

#include "component/win/PDFTessaroObject.h"
#include "component/win/WideText.h"

#include <new>

namespace tessaro::win {

// The owner answers for every interface, so a caller that comes in here gets the same IUnknown
// pointer as one that comes in through the owner, as COM identity asks.
HRESULT COriginalInterface::QueryInterface(REFIID riid, void** object)
{
    return m_owner.QueryInterface(riid, object);
}

ULONG COriginalInterface::AddRef()
{
    return m_owner.AddRef();
}

// The last reference released here deletes the owner and this view with it, so nothing may touch
// m_owner after the call.
ULONG COriginalInterface::Release()
{
    return m_owner.Release();
}

HRESULT COriginalInterface::GetTypeInfoCount(UINT* count)
{
    return m_owner.GetTypeInfoCount(count);
}

HRESULT COriginalInterface::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* described = nullptr;
    const HRESULT hr = m_owner.typeInfo(IID_IPDFTessaroCom, &described);
    if (FAILED(hr)) return hr;
    // typeInfo lends the pointer its cache holds; the caller gets a reference of its own to
    // release.
    described->AddRef();
    *info = described;
    return S_OK;
}

HRESULT COriginalInterface::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*locale*/, DISPID* ids)
{
    ITypeInfo* described = nullptr;
    const HRESULT hr = m_owner.typeInfo(IID_IPDFTessaroCom, &described);
    if (FAILED(hr)) return hr;
    return dispatchNames(described, riid, names, count, ids);
}

HRESULT COriginalInterface::Invoke(DISPID id, REFIID riid, LCID /*locale*/, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    ITypeInfo* described = nullptr;
    const HRESULT hr = m_owner.typeInfo(IID_IPDFTessaroCom, &described);
    if (FAILED(hr)) return hr;
    // The cast picks the address whose method table the type information describes; dispatchInvoke
    // takes a void pointer and can't correct a wrong one.
    return dispatchInvoke(static_cast<IPDFTessaroCom*>(this), described, id, riid, flags, params, result, exception,
                          argumentError);
}

HRESULT COriginalInterface::getPDFTessaroFile(BSTR m_intputFile, BSTR m_outputFile, BSTR m_imageFile,
                                              BSTR m_params, BSTR* pVal)
{
    return m_owner.getPDFTessaroFile(m_intputFile, m_outputFile, m_imageFile, m_params, pVal);
}

HRESULT COriginalInterface::put_startPage(LONG value) { return m_owner.put_startPage(value); }
HRESULT COriginalInterface::put_endPage(LONG value) { return m_owner.put_endPage(value); }
HRESULT COriginalInterface::put_startNumber(LONG value) { return m_owner.put_startNumber(value); }
HRESULT COriginalInterface::put_endNumber(LONG value) { return m_owner.put_endNumber(value); }
HRESULT COriginalInterface::put_nth(LONG value) { return m_owner.put_nth(value); }
HRESULT COriginalInterface::put_noforce(LONG value) { return m_owner.put_noforce(value); }
HRESULT COriginalInterface::put_posh(LONG value) { return m_owner.put_posh(value); }
HRESULT COriginalInterface::put_posv(LONG value) { return m_owner.put_posv(value); }
HRESULT COriginalInterface::put_flipv(LONG value) { return m_owner.put_flipv(value); }
HRESULT COriginalInterface::put_fliph(LONG value) { return m_owner.put_fliph(value); }
HRESULT COriginalInterface::put_send(LONG value) { return m_owner.put_send(value); }
HRESULT COriginalInterface::put_eend(LONG value) { return m_owner.put_eend(value); }
HRESULT COriginalInterface::put_useend(LONG value) { return m_owner.put_useend(value); }

// The four the extended interface checks are stored unchecked here.
HRESULT COriginalInterface::put_align(BSTR value)
{
    try {
        const auto text = utf8FromBstr(value);
        // A null BSTR goes on as a null pointer.
        m_owner.component().put_align(text ? text->c_str() : nullptr);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT COriginalInterface::put_opacity(LONG value)
{
    // An opacity of 250 set here goes to put_opacity and gets S_OK; set on the owner it goes to
    // put_opacity_checked, which can refuse it.
    m_owner.component().put_opacity(value);
    return S_OK;
}

HRESULT COriginalInterface::put_width(LONG value)
{
    m_owner.component().put_width(value);
    return S_OK;
}

HRESULT COriginalInterface::put_height(LONG value)
{
    m_owner.component().put_height(value);
    return S_OK;
}

} // namespace tessaro::win
