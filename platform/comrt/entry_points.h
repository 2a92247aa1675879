// The four exported entry points of a component module, as C functions, and their types for
// the loader. A module defines them; the COM runtime finds them with dlsym.
#pragma once

#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"

extern "C" {
using QuorinDllRegisterServer = platform::automation::HRESULT (*)();
using QuorinDllUnregisterServer = platform::automation::HRESULT (*)();
using QuorinDllCanUnloadNow = platform::automation::HRESULT (*)();
using QuorinDllGetClassObject = platform::automation::HRESULT (*)(const platform::automation::CLSID* rclsid,
                                                                   const platform::automation::IID* riid,
                                                                   void** ppv);
}
