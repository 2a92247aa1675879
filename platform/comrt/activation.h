// Finding and creating classes: ProgID to CLSID through the registry store, the class object of
// a CLSID from its registered module (loaded with dlopen), and object creation. Also the
// runtime's class-object routine that a module's DllGetClassObject calls with its descriptor.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/interfaces.h"
#include "platform/comrt/module.h"

namespace platform::comrt {

// CO_E_CLASSSTRING when the ProgID is not registered (nor one of the runtime's own).
HRESULT CLSIDFromProgID(std::string_view progid, CLSID* out);
// REGDB_E_CLASSNOTREG when the CLSID is not registered; E_FAIL when its module cannot be loaded.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& riid, void** out);
HRESULT CoCreateInstance(const CLSID& clsid, automation::IUnknown* outer, const IID& riid, void** out);
// CLSIDFromProgID then CoCreateInstance.
HRESULT create_by_progid(std::string_view progid, const IID& riid, void** out);

// A module file opened by the loader. Modules stay loaded for the life of the process.
struct LoadedModule {
  std::string path;
  void* handle = nullptr;
  HRESULT (*register_server)() = nullptr;
  HRESULT (*unregister_server)() = nullptr;
  HRESULT (*can_unload_now)() = nullptr;
  HRESULT (*get_class_object)(const CLSID*, const IID*, void**) = nullptr;
  HRESULT (*type_library)(automation::ITypeLib**) = nullptr;  // the module's embedded type library
  std::int32_t (*lock_count)() = nullptr;                     // optional: the module lock count
};

// The type library held by a module file (LoadTypeLib of the module path).
HRESULT LoadTypeLib(const std::string& path, automation::ITypeLib** out);

// Opens a module file and finds its four entry points. E_FAIL with a text in *error when the
// file cannot be loaded or is not a component module.
HRESULT load_module(const std::string& path, const LoadedModule** out, std::string* error);

// The class-object routine: a class factory for the class of `clsid` in `module`, whose
// CreateInstance calls that class entry's creator. CLASS_E_CLASSNOTAVAILABLE for a CLSID that
// is not in the class table. `lock` serves LockServer.
HRESULT get_class_object(const ModuleDescriptor& module, const CLSID& clsid, const IID& riid,
                         void** out, ModuleLockFn lock);

// ProgID and CLSID of the runtime's own application-server object, whose GetObjectContext gives
// the current object context.
inline constexpr std::string_view app_server_progid = "MTxAS.AppServer.1";
extern const CLSID CLSID_AppServer;

}  // namespace platform::comrt
