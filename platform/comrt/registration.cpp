// Registration of modules and type libraries in the registry store.
#include "platform/comrt/registration.h"

#include "platform/win/environment.h"

namespace platform::comrt {

namespace {

using win::ErrorCode;
using win::RegValue;

std::string root(const std::string& sub) { return std::string(classes_root) + "\\" + sub; }

ErrorCode put(win::Registry& r, const std::string& key, const std::string& name, const std::string& value) {
  if (ErrorCode e = r.create_key(key); e != win::error_success) return e;
  return r.set_value(key, name, RegValue::sz(value));
}

std::string typelib_version(const ModuleDescriptor& m) {
  return std::to_string(m.typelib_major) + "." + std::to_string(m.typelib_minor);
}

}  // namespace

std::string clsid_key(const CLSID& clsid) { return root("CLSID\\" + clsid.to_string()); }

HRESULT register_module(const ModuleDescriptor& module, const std::string& module_path,
                        win::Registry& registry) {
  ErrorCode e = registry.transact([&](win::Registry& r) -> ErrorCode {
    const std::string appid = module.appid ? module.appid->to_string() : std::string();
    for (const ClassEntry& c : module) {
      const std::string clsid = c.clsid->to_string();
      const std::string key = clsid_key(*c.clsid);
      ErrorCode err;
      if ((err = put(r, key, "", c.coclass_name))) return err;
      if (!appid.empty() && (err = put(r, key, "AppID", appid))) return err;
      if ((err = put(r, key + "\\InprocServer32", "", module_path))) return err;
      if ((err = put(r, key + "\\InprocServer32", "ThreadingModel",
                     module.threading_model == 0 ? "Apartment" : "Both")))
        return err;
      if ((err = put(r, key + "\\ProgID", "", c.versioned_progid))) return err;
      if ((err = put(r, key + "\\VersionIndependentProgID", "", c.progid))) return err;
      if ((err = put(r, key + "\\Version", "", c.version_text))) return err;
      if (module.libid && (err = put(r, key + "\\TypeLib", "", module.libid->to_string()))) return err;
      if ((err = put(r, root(c.progid), "", c.coclass_name))) return err;
      if ((err = put(r, root(c.progid + "\\CLSID"), "", clsid))) return err;
      if ((err = put(r, root(c.progid + "\\CurVer"), "", c.versioned_progid))) return err;
      if ((err = put(r, root(c.versioned_progid), "", c.coclass_name))) return err;
      if ((err = put(r, root(c.versioned_progid + "\\CLSID"), "", clsid))) return err;
    }
    if (!appid.empty()) {
      if (ErrorCode err = put(r, root("AppID\\" + appid), "", module.library_name)) return err;
    }
    return win::error_success;
  });
  return e == win::error_success ? automation::S_OK : automation::SELFREG_E_CLASS;
}

HRESULT unregister_module(const ModuleDescriptor& module, win::Registry& registry) {
  ErrorCode e = registry.transact([&](win::Registry& r) -> ErrorCode {
    for (const ClassEntry& c : module) {
      for (const std::string& key : {clsid_key(*c.clsid), root(c.progid), root(c.versioned_progid)}) {
        if (!r.key_exists(key)) continue;
        if (ErrorCode err = r.delete_key(key)) return err;
      }
    }
    if (module.appid) {
      const std::string key = root("AppID\\" + module.appid->to_string());
      if (r.key_exists(key))
        if (ErrorCode err = r.delete_key(key)) return err;
    }
    return win::error_success;
  });
  return e == win::error_success ? automation::S_OK : automation::SELFREG_E_CLASS;
}

HRESULT register_type_library(const ModuleDescriptor& module, const std::string& module_path,
                              win::Registry& registry) {
  if (!module.libid) return automation::SELFREG_E_TYPELIB;
  ErrorCode e = registry.transact([&](win::Registry& r) -> ErrorCode {
    const std::string libid = module.libid->to_string();
    const std::string key = root("TypeLib\\" + libid + "\\" + typelib_version(module));
    ErrorCode err;
    if ((err = put(r, key, "", module.typelib_description))) return err;
    if ((err = put(r, key + "\\0\\win32", "", module_path))) return err;
    if ((err = put(r, key + "\\FLAGS", "", "0"))) return err;
    if ((err = put(r, key + "\\HELPDIR", "", ""))) return err;
    for (const ClassEntry& c : module) {
      const std::string ikey = root("Interface\\" + c.interface.iid->to_string());
      if ((err = put(r, ikey, "", c.interface.name))) return err;
      // The standard automation marshaler serves dual interfaces.
      if ((err = put(r, ikey + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"))) return err;
      if ((err = put(r, ikey + "\\TypeLib", "", libid))) return err;
      if ((err = r.set_value(ikey + "\\TypeLib", "Version", RegValue::sz(typelib_version(module))))) return err;
    }
    return win::error_success;
  });
  return e == win::error_success ? automation::S_OK : automation::SELFREG_E_TYPELIB;
}

win::Result<win::Registry> open_process_registry() {
  win::ProcessEnvironment env;
  return win::Registry::open(win::DriveMap(env));
}

}  // namespace platform::comrt
