#include "component/win/ClassFactory.h"

#include "component/win/PDFTessaroObject.h"
#include "component/win/ServerModule.h"

#include <memory>
#include <new>

namespace tessaro::win {

CClassFactory& CClassFactory::instance() noexcept
{
    static CClassFactory factory;
    return factory;
}

HRESULT CClassFactory::QueryInterface(REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A factory handed out keeps the DLL loaded until the caller lets it go, as
// a lock does.
ULONG CClassFactory::AddRef()
{
    CServerModule::lock();
    return 2;
}

ULONG CClassFactory::Release()
{
    CServerModule::unlock();
    return 1;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    std::unique_ptr<CPDFTessaroObject> made;
    try {
        made = std::make_unique<CPDFTessaroObject>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // From here the object's reference count owns it: QueryInterface adds
    // the caller's reference, and releasing the one it was made with
    // destroys it when the interface was not one it has.
    CPDFTessaroObject* counted = made.release();
    const HRESULT hr = counted->QueryInterface(riid, object);
    counted->Release();
    return hr;
}

HRESULT CClassFactory::LockServer(BOOL lock)
{
    if (lock) {
        CServerModule::lock();
    } else {
        CServerModule::unlock();
    }
    return S_OK;
}

} // namespace tessaro::win
