// The DLL's entry point and the four functions the system calls by name
// (PDFTessaro.def): class objects, unloading, registration.

#include "component/win/ClassFactory.h"
#include "component/win/Registration.h"
#include "component/win/ServerModule.h"

#include "PDFTessaro_h.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    // Thread notifications stay on: the statically linked runtime frees each
    // job thread's thread-local data when it ends.
    if (reason == DLL_PROCESS_ATTACH) tessaro::win::CServerModule::attach(instance);
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return tessaro::win::CServerModule::canUnload() ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_PDFTessaroCom)) return CLASS_E_CLASSNOTAVAILABLE;
    return tessaro::win::CClassFactory::instance().QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return tessaro::win::registerServer();
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return tessaro::win::unregisterServer();
}
