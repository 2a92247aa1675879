// Registration of a component module in the registry store, as regsvr32 and the COM runtime did
// it: the class keys (CLSID to module path, threading model, ProgIDs, type library, AppID), both
// ProgIDs to the CLSID, the AppID, and separately the type library. Unregistration removes what
// class registration wrote; the type library stays registered.
#pragma once

#include <string>

#include "platform/comrt/module.h"
#include "platform/win/registry.h"

namespace platform::comrt {

// Writes the class, ProgID and AppID keys of every class of the module, all or nothing.
// S_OK, or SELFREG_E_CLASS when the registry refused a write.
HRESULT register_module(const ModuleDescriptor& module, const std::string& module_path,
                        win::Registry& registry);
// Removes them. S_OK also when they were not there.
HRESULT unregister_module(const ModuleDescriptor& module, win::Registry& registry);
// Registers the module's type library (TypeLib and Interface keys). SELFREG_E_TYPELIB when the
// registry refused a write.
HRESULT register_type_library(const ModuleDescriptor& module, const std::string& module_path,
                              win::Registry& registry);

// The registry store of this process (under the drive root of QUORIN_DRIVE).
win::Result<win::Registry> open_process_registry();

// Key names, shared with the activation routines.
std::string clsid_key(const CLSID& clsid);
inline constexpr const char* classes_root = "HKEY_CLASSES_ROOT";

}  // namespace platform::comrt
