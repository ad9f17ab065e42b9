#include "component/win/PDFTessaroObject.h"

#include "component/win/LargeStack.h"
#include "component/win/ServerModule.h"
#include "component/win/WideText.h"

#include <new>

namespace tessaro::win {

CPDFTessaroObject::CPDFTessaroObject() noexcept
{
    CServerModule::objectCreated();
}

CPDFTessaroObject::~CPDFTessaroObject()
{
    CServerModule::objectDestroyed();
}

HRESULT CPDFTessaroObject::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IPDFTessaroCom)) {
        *object = static_cast<IPDFTessaroCom*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CPDFTessaroObject::AddRef()
{
    return ++m_references;
}

ULONG CPDFTessaroObject::Release()
{
    const ULONG left = --m_references;
    // The object was made by the class factory and handed over to its
    // reference count: the last Release is its owner's delete.
    if (left == 0) delete this;
    return left;
}

HRESULT CPDFTessaroObject::typeInfo(ITypeInfo** info)
{
    if (!m_typeInfo) {
        Microsoft::WRL::ComPtr<ITypeLib> library;
        HRESULT hr = ::LoadTypeLibEx(CServerModule::path().c_str(), REGKIND_NONE, library.GetAddressOf());
        if (FAILED(hr)) return hr;
        hr = library->GetTypeInfoOfGuid(IID_IPDFTessaroCom, m_typeInfo.GetAddressOf());
        if (FAILED(hr)) return hr;
    }
    *info = m_typeInfo.Get();
    return S_OK;
}

HRESULT CPDFTessaroObject::GetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT CPDFTessaroObject::GetTypeInfo(UINT index, LCID /*locale*/, ITypeInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(&described);
    if (FAILED(hr)) return hr;
    described->AddRef();
    *info = described;
    return S_OK;
}

HRESULT CPDFTessaroObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*locale*/, DISPID* ids)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(&described);
    if (FAILED(hr)) return hr;
    return ::DispGetIDsOfNames(described, names, count, ids);
}

HRESULT CPDFTessaroObject::Invoke(DISPID id, REFIID riid, LCID /*locale*/, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(&described);
    if (FAILED(hr)) return hr;
    return ::DispInvoke(static_cast<IPDFTessaroCom*>(this), described, id, flags, params, result, exception,
                        argumentError);
}

HRESULT CPDFTessaroObject::getPDFTessaroFile(BSTR m_intputFile, BSTR m_outputFile, BSTR m_imageFile, BSTR m_params,
                                             BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Nothing may cross the interface as an exception; the component turns
    // every stamping failure into its answer, so only memory can run out here.
    try {
        const auto input = utf8FromBstr(m_intputFile);
        const auto output = utf8FromBstr(m_outputFile);
        const auto image = utf8FromBstr(m_imageFile);
        const auto params = utf8FromBstr(m_params);
        std::string answer;
        runOnLargeStack([&]() noexcept {
            try {
                answer = m_component.getPDFTessaroFile(input ? input->c_str() : nullptr,
                                                       output ? output->c_str() : nullptr,
                                                       image ? image->c_str() : nullptr,
                                                       params ? params->c_str() : nullptr);
            } catch (...) {
                answer = "Unexpected exception";
            }
        });
        *pVal = bstrFromUtf8(answer);
        return *pVal ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CPDFTessaroObject::put_startPage(LONG value)
{
    m_component.put_startPage(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_endPage(LONG value)
{
    m_component.put_endPage(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_startNumber(LONG value)
{
    m_component.put_startNumber(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_endNumber(LONG value)
{
    m_component.put_endNumber(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_nth(LONG value)
{
    m_component.put_nth(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_noforce(LONG value)
{
    m_component.put_noforce(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_posh(LONG value)
{
    m_component.put_posh(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_posv(LONG value)
{
    m_component.put_posv(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_flipv(LONG value)
{
    m_component.put_flipv(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_fliph(LONG value)
{
    m_component.put_fliph(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_align(BSTR value)
{
    try {
        const auto text = utf8FromBstr(value);
        m_component.put_align(text ? text->c_str() : nullptr);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CPDFTessaroObject::put_opacity(LONG value)
{
    m_component.put_opacity(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_width(LONG value)
{
    m_component.put_width(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_height(LONG value)
{
    m_component.put_height(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_send(LONG value)
{
    m_component.put_send(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_eend(LONG value)
{
    m_component.put_eend(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_useend(LONG value)
{
    m_component.put_useend(value);
    return S_OK;
}

} // namespace tessaro::win
