/*
 * Puts a COM face on one component object: texts cross between BSTR and UTF-8, and the component's
 * answers become HRESULTs. A late-bound call enters through GetIDsOfNames and Invoke, where the
 * type library's description picks the method and calls it through the vtable, so scripts and
 * early-bound callers end in the same puts, gets and getPDFTessaroFile. Puts store into the
 * component that a later getPDFTessaroFile call stamps with, so settings have to be put first. The
 * original view is handed out by QueryInterface and shares this object's component, type library
 * loading and reference count.
 */
#include "component/win/PDFTessaroObject.h"

#include "component/SecretText.h"
#include "component/win/ErrorInfo.h"
#include "component/win/LargeStack.h"
#include "component/win/ServerModule.h"
#include "component/win/WideText.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>

namespace tessaro::win {

namespace {

// The argument is evaluated before the call, so the component is read even when out turns out
// null. LONG has 32 bits on Windows, so the value always fits.
HRESULT give(LONG* out, int32_t value)
{
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}

// Texts read from the component; only memory can fail on the way.
template <class Read>
HRESULT giveText(BSTR* out, Read&& read)
{
    // Checked before read runs; out is then cleared, so a failure leaves the caller a null text
    // and not a stale pointer it might free.
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
        *out = bstrFromUtf8(read());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A null from the conversion is taken as a failed allocation, so S_OK never comes with a null
    // text.
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Hands a put the UTF-8 form of its text (null for a null BSTR).
template <class Use>
HRESULT withText(BSTR value, Use&& use)
{
    // The conversion and the use share one try: a put that runs out of memory while storing its
    // text, or while wording its refusal, is answered the same way as a failed conversion.
    try {
        const std::optional<std::string> text = utf8FromBstr(value);
        // The pointer is into text, which dies on return, so use may read it only during the call.
        return use(text ? text->c_str() : nullptr);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// A checked put's answer: the empty text took the value, any other says why not.
HRESULT checked(const std::string& problem)
{
    // refuse returns the status it is given even when no error object could be made, so the caller
    // gets E_INVALIDARG either way and at worst loses the explanation.
    return problem.empty() ? S_OK : refuse(E_INVALIDARG, problem);
}

} // namespace

// described is borrowed from the caller's cache and is not released here.
HRESULT dispatchNames(ITypeInfo* described, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return ::DispGetIDsOfNames(described, names, count, ids);
}

// view must point to the very interface that described describes: DispInvoke calls through its
// vtable, and a void pointer leaves the compiler no way to catch a mismatch.
HRESULT dispatchInvoke(void* view, ITypeInfo* described, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return ::DispInvoke(view, described, id, flags, params, result, exception, argumentError);
}

CPDFTessaroObject::CPDFTessaroObject() noexcept
{
    // Paired with the call in the destructor, so the module hears of each object's start and end
    // exactly once.
    CServerModule::objectCreated();
}

CPDFTessaroObject::~CPDFTessaroObject()
{
    CServerModule::objectDestroyed();
}

HRESULT CPDFTessaroObject::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    // Both bases bring their own IUnknown, so one of them has to stand for the object each time:
    // COM callers compare IUnknown pointers to tell whether two interfaces are the same object.
    // IDispatch leads to the extended interface, so scripts see its members and not the original
    // view's.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IPDFTessaroCom2)) {
        *object = static_cast<IPDFTessaroCom2*>(this);
    } else if (IsEqualIID(riid, IID_IPDFTessaroCom)) {
        *object = static_cast<IPDFTessaroCom*>(&m_original);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *object = static_cast<ISupportErrorInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // One count covers the original view too, since it lives inside this object and must not
    // outlive it.
    AddRef();
    return S_OK;
}

ULONG CPDFTessaroObject::AddRef()
{
    return ++m_references;
}

// The count starts at 1 for the maker. In the class factory a successful QueryInterface raises it
// to 2 and the factory's Release brings it back to 1, the caller's; an unknown interface leaves it
// at 1, and the same Release destroys the object.
ULONG CPDFTessaroObject::Release()
{
    // Kept in a local because m_references is gone once the object is deleted, and the answer is
    // still needed. Testing this value, not the member again, lets only one thread see zero.
    const ULONG left = --m_references;
    // The object was made by the class factory and handed over to its
    // reference count: the last Release is its owner's delete.
    if (left == 0) delete this;
    return left;
}

// Lends the cached description without adding a reference: it stays valid as long as this object,
// and a caller that passes it on must add its own.
HRESULT CPDFTessaroObject::typeInfo(REFIID interfaceId, ITypeInfo** info)
{
    const bool original = IsEqualIID(interfaceId, IID_IPDFTessaroCom);
    // A reference to the chosen cache, so that the code below fills the member itself. Any
    // identifier other than the original interface's selects the extended one.
    Microsoft::WRL::ComPtr<ITypeInfo>& cached = original ? m_originalTypeInfo : m_typeInfo;
    if (!cached) {
        Microsoft::WRL::ComPtr<ITypeLib> library;
        // REGKIND_NONE loads the library without registering it, so a late-bound call leaves the
        // registry alone.
        HRESULT hr = ::LoadTypeLibEx(CServerModule::path().c_str(), REGKIND_NONE, library.GetAddressOf());
        if (FAILED(hr)) return hr;
        hr = library->GetTypeInfoOfGuid(original ? IID_IPDFTessaroCom : IID_IPDFTessaroCom2, cached.GetAddressOf());
        // A failure leaves the cache empty, so the next call tries again.
        if (FAILED(hr)) return hr;
    }
    *info = cached.Get();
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
    // GetTypeInfoCount reports one description, so 0 is the only valid index.
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(IID_IPDFTessaroCom2, &described);
    if (FAILED(hr)) return hr;
    // The caller will release what it gets. Without this reference that Release would use up the
    // cache's own and leave m_typeInfo dangling.
    described->AddRef();
    *info = described;
    return S_OK;
}

HRESULT CPDFTessaroObject::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID /*locale*/, DISPID* ids)
{
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(IID_IPDFTessaroCom2, &described);
    if (FAILED(hr)) return hr;
    return dispatchNames(described, riid, names, count, ids);
}

HRESULT CPDFTessaroObject::Invoke(DISPID id, REFIID riid, LCID /*locale*/, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO* exception, UINT* argumentError)
{
    ITypeInfo* described = nullptr;
    const HRESULT hr = typeInfo(IID_IPDFTessaroCom2, &described);
    if (FAILED(hr)) return hr;
    // The cast fixes which base's address goes into the void pointer; it has to be the interface
    // that typeInfo was asked for above.
    return dispatchInvoke(static_cast<IPDFTessaroCom2*>(this), described, id, riid, flags, params, result, exception,
                          argumentError);
}

HRESULT CPDFTessaroObject::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only the extended interface's puts fill the error object, which refuse marks with this same
    // identifier; for any other interface a caller should not look for one.
    return IsEqualIID(riid, IID_IPDFTessaroCom2) ? S_OK : S_FALSE;
}

HRESULT CPDFTessaroObject::getPDFTessaroFile(BSTR m_intputFile, BSTR m_outputFile, BSTR m_imageFile, BSTR m_params,
                                             BSTR* pVal)
{
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // Nothing may cross the interface as an exception; the component turns
    // every stamping failure into its answer, so only memory can run out here.
    try {
        // A null BSTR reaches the component as a null pointer, apart from an empty text. The four
        // copies live in this frame, which the lambda may capture by reference because
        // runOnLargeStack returns only after the work is done.
        const auto input = utf8FromBstr(m_intputFile);
        const auto output = utf8FromBstr(m_outputFile);
        const auto image = utf8FromBstr(m_imageFile);
        const auto params = utf8FromBstr(m_params);
        std::string answer;
        // An exception leaving a thread's function would end the host process, and the try outside
        // cannot catch across threads, so everything is caught in here and turned into answer
        // text.
        runOnLargeStack([&]() noexcept {
            try {
                answer = m_component.getPDFTessaroFile(input ? input->c_str() : nullptr,
                                                       output ? output->c_str() : nullptr,
                                                       image ? image->c_str() : nullptr,
                                                       params ? params->c_str() : nullptr);
            } catch (const std::bad_alloc&) {
                answer = "\nMemory ran out while stamping the file\n";
            } catch (...) {
                answer = "Unexpected exception";
            }
        });
        *pVal = bstrFromUtf8(answer);
        // S_OK means only that there is an answer; a failed stamp arrives here too, and the caller
        // has to read the text to tell.
        return *pVal ? S_OK : E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CPDFTessaroObject::put_startPage(LONG value)
{
    // Passed on with no check and no refusal, as are the other puts that answer a plain S_OK.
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
    // The checked form can refuse the text, unlike the original view's put of the same name, which
    // stores what it is given.
    return withText(value, [this](const char* text) { return checked(m_component.put_align_checked(text)); });
}

HRESULT CPDFTessaroObject::put_opacity(LONG value)
{
    return checked(m_component.put_opacity_checked(value));
}

HRESULT CPDFTessaroObject::put_width(LONG value)
{
    return checked(m_component.put_width_checked(value));
}

HRESULT CPDFTessaroObject::put_height(LONG value)
{
    return checked(m_component.put_height_checked(value));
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

HRESULT CPDFTessaroObject::get_startPage(LONG* value) { return give(value, m_component.get_startPage()); }
HRESULT CPDFTessaroObject::get_endPage(LONG* value) { return give(value, m_component.get_endPage()); }
HRESULT CPDFTessaroObject::get_startNumber(LONG* value) { return give(value, m_component.get_startNumber()); }
HRESULT CPDFTessaroObject::get_endNumber(LONG* value) { return give(value, m_component.get_endNumber()); }
HRESULT CPDFTessaroObject::get_nth(LONG* value) { return give(value, m_component.get_nth()); }
HRESULT CPDFTessaroObject::get_noforce(LONG* value) { return give(value, m_component.get_noforce()); }
HRESULT CPDFTessaroObject::get_posh(LONG* value) { return give(value, m_component.get_posh()); }
HRESULT CPDFTessaroObject::get_posv(LONG* value) { return give(value, m_component.get_posv()); }
HRESULT CPDFTessaroObject::get_flipv(LONG* value) { return give(value, m_component.get_flipv()); }
HRESULT CPDFTessaroObject::get_fliph(LONG* value) { return give(value, m_component.get_fliph()); }
HRESULT CPDFTessaroObject::get_opacity(LONG* value) { return give(value, m_component.get_opacity()); }
HRESULT CPDFTessaroObject::get_width(LONG* value) { return give(value, m_component.get_width()); }
HRESULT CPDFTessaroObject::get_height(LONG* value) { return give(value, m_component.get_height()); }
HRESULT CPDFTessaroObject::get_send(LONG* value) { return give(value, m_component.get_send()); }
HRESULT CPDFTessaroObject::get_eend(LONG* value) { return give(value, m_component.get_eend()); }
HRESULT CPDFTessaroObject::get_useend(LONG* value) { return give(value, m_component.get_useend()); }
HRESULT CPDFTessaroObject::get_incremental(LONG* value) { return give(value, m_component.get_incremental()); }
HRESULT CPDFTessaroObject::get_fullRewrite(LONG* value) { return give(value, m_component.get_fullRewrite()); }
HRESULT CPDFTessaroObject::get_allowCertifiedChange(LONG* value)
{
    return give(value, m_component.get_allowCertifiedChange());
}
HRESULT CPDFTessaroObject::get_under(LONG* value) { return give(value, m_component.get_under()); }
HRESULT CPDFTessaroObject::get_quiet(LONG* value) { return give(value, m_component.get_quiet()); }
HRESULT CPDFTessaroObject::get_jobs(LONG* value) { return give(value, m_component.get_jobs()); }
HRESULT CPDFTessaroObject::get_reproducible(LONG* value) { return give(value, m_component.get_reproducible()); }

HRESULT CPDFTessaroObject::get_lastWarnings(BSTR* value)
{
    // The read is passed as a lambda so that it runs inside giveText's try; called out here, a
    // failed allocation would cross the interface as an exception.
    return giveText(value, [this] { return m_component.get_lastWarnings(); });
}

HRESULT CPDFTessaroObject::get_lastError(BSTR* value)
{
    return giveText(value, [this] { return m_component.get_lastError(); });
}

HRESULT CPDFTessaroObject::get_align(BSTR* value)
{
    return giveText(value, [this] { return m_component.get_align(); });
}

HRESULT CPDFTessaroObject::get_pages(BSTR* value)
{
    return giveText(value, [this] { return m_component.get_pages(); });
}

HRESULT CPDFTessaroObject::get_valign(BSTR* value)
{
    return giveText(value, [this] { return m_component.get_valign(); });
}

// Never the secret: the component answers the empty text.
HRESULT CPDFTessaroObject::get_password(BSTR* value)
{
    return giveText(value, [this] { return m_component.get_password(); });
}

HRESULT CPDFTessaroObject::put_password(BSTR value)
{
    // Does not go through withText, whose converted copy is const and would be freed with the
    // password still in it.
    try {
        std::optional<std::string> text = utf8FromBstr(value);
        if (!text) {
            m_component.put_password(nullptr);
            return S_OK;
        }
        // The converted copy is ours to wipe; the caller's string is theirs.
        const CSecretWiper forget(*text);
        // forget is declared after text and so is destroyed first, while the characters still
        // exist; that holds as well when this call throws.
        m_component.put_password(text->c_str());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CPDFTessaroObject::put_incremental(LONG value)
{
    m_component.put_incremental(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_fullRewrite(LONG value)
{
    m_component.put_fullRewrite(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_allowCertifiedChange(LONG value)
{
    m_component.put_allowCertifiedChange(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_pages(BSTR value)
{
    // Here the plain put itself returns the problem text, so it needs no separate checked form as
    // align does.
    return withText(value, [this](const char* text) { return checked(m_component.put_pages(text)); });
}

HRESULT CPDFTessaroObject::put_valign(BSTR value)
{
    return withText(value, [this](const char* text) { return checked(m_component.put_valign(text)); });
}

HRESULT CPDFTessaroObject::put_under(LONG value)
{
    m_component.put_under(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_quiet(LONG value)
{
    m_component.put_quiet(value);
    return S_OK;
}

HRESULT CPDFTessaroObject::put_jobs(LONG value)
{
    // Unlike the number puts around it, this one can be refused, so its answer must not be dropped
    // for a plain S_OK.
    return checked(m_component.put_jobs(value));
}

HRESULT CPDFTessaroObject::put_reproducible(LONG value)
{
    m_component.put_reproducible(value);
    return S_OK;
}

} // namespace tessaro::win
