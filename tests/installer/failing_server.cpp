// A COM library whose registration fails, standing in for QXLink.dll in a setup program built for
// the tests: the setup must roll back what it did before.
#include <windows.h>
#include <olectl.h>

extern "C" HRESULT __stdcall DllRegisterServer() { return SELFREG_E_CLASS; }
extern "C" HRESULT __stdcall DllUnregisterServer() { return S_OK; }
