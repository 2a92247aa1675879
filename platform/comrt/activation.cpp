// Class lookup and creation: ProgIDs and CLSIDs in the registry store, the module loader
// (dlopen, modules stay loaded), class factories over a module's class table, and the runtime's
// own application-server object.
#include "platform/comrt/activation.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/automation/com_object.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/catalog.h"
#include "platform/comrt/context.h"
#include "platform/comrt/entry_points.h"
#include "platform/comrt/registration.h"
#include "platform/runtime/strings.h"

namespace platform::comrt {

using namespace automation;

// {5A1F3C20-7B4E-4D1A-9C3B-2E6F8A0D4B11}
const CLSID CLSID_AppServer{0x5A1F3C20, 0x7B4E, 0x4D1A, {0x9C, 0x3B, 0x2E, 0x6F, 0x8A, 0x0D, 0x4B, 0x11}};

namespace {

// The process's loaded modules, as the system loader keeps them: one entry per file.
struct Loader {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<LoadedModule>> modules;
};
Loader& loader() {
  static Loader l;
  return l;
}

class ClassFactory : public ComObject<IClassFactory> {
 public:
  ClassFactory(const ClassEntry& entry, ModuleLockFn lock) : entry_(entry), lock_(lock) {}

  HRESULT QueryInterface(const IID& riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    void* raw = nullptr;
    HRESULT hr = entry_.creator(&raw);
    if (FAILED(hr)) return hr;
    if (!raw) return E_UNEXPECTED;
    // The new object has no reference yet. Holding one across the first QueryInterface means
    // a refused interface destroys the object instead of leaking it.
    IUnknown* object = static_cast<IUnknown*>(raw);
    object->AddRef();
    hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
  }

  HRESULT LockServer(bool lock) override {
    if (lock_) lock_(lock ? 1 : 0);
    return S_OK;
  }

 private:
  const ClassEntry& entry_;
  ModuleLockFn lock_;
};

class AppServer : public DispatchObject {
 public:
  AppServer() {
    add_member("GetObjectContext", [](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      ComPtr<IDispatch> ctx = context_dispatch(current_context());
      if (!ctx) {  // outside COM+ the context is Nothing
        result->vt = VT_DISPATCH;
        result->pdispVal = nullptr;
        return S_OK;
      }
      result->vt = VT_DISPATCH;
      result->pdispVal = ctx.detach();
      return S_OK;
    });
  }
};

HRESULT registry_default(const std::string& key, std::string* out) {
  auto reg = open_process_registry();
  if (!reg) return REGDB_E_CLASSNOTREG;
  auto value = reg.value().get_value(key, "");
  if (!value) return REGDB_E_CLASSNOTREG;
  auto text = value.value().as_string();
  if (!text) return REGDB_E_CLASSNOTREG;
  *out = text.value();
  return S_OK;
}

}  // namespace

HRESULT CLSIDFromProgID(std::string_view progid, CLSID* out) {
  if (!out) return E_POINTER;
  if (rt::lower(progid) == rt::lower(app_server_progid)) {
    *out = CLSID_AppServer;
    return S_OK;
  }
  if (rt::lower(progid) == rt::lower(catalog_progid)) {
    *out = CLSID_COMAdminCatalog;
    return S_OK;
  }
  if (progid.empty() || progid.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  std::string text;
  if (FAILED(registry_default(std::string(classes_root) + "\\" + std::string(progid) + "\\CLSID", &text)))
    return CO_E_CLASSSTRING;
  auto guid = GUID::parse(text);
  if (!guid) return CO_E_CLASSSTRING;
  *out = *guid;
  return S_OK;
}

HRESULT load_module(const std::string& path, const LoadedModule** out, std::string* error) {
  Loader& l = loader();
  std::lock_guard<std::mutex> guard(l.mutex);
  if (auto it = l.modules.find(path); it != l.modules.end()) {
    *out = it->second.get();
    return S_OK;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return E_FAIL;
  }
  auto m = std::make_unique<LoadedModule>();
  m->path = path;
  m->handle = handle;
  m->register_server = reinterpret_cast<QuorinDllRegisterServer>(dlsym(handle, "DllRegisterServer"));
  m->unregister_server = reinterpret_cast<QuorinDllUnregisterServer>(dlsym(handle, "DllUnregisterServer"));
  m->can_unload_now = reinterpret_cast<QuorinDllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
  m->get_class_object = reinterpret_cast<QuorinDllGetClassObject>(dlsym(handle, "DllGetClassObject"));
  m->type_library = reinterpret_cast<HRESULT (*)(ITypeLib**)>(dlsym(handle, "quorin_type_library"));
  m->lock_count = reinterpret_cast<std::int32_t (*)()>(dlsym(handle, "quorin_module_lock_count"));
  if (!m->register_server || !m->unregister_server || !m->can_unload_now || !m->get_class_object) {
    if (error) *error = path + ": não é uma biblioteca de componentes (faltam os pontos de entrada)";
    dlclose(handle);
    return E_FAIL;
  }
  *out = m.get();
  l.modules.emplace(path, std::move(m));
  return S_OK;
}

HRESULT LoadTypeLib(const std::string& path, ITypeLib** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const LoadedModule* m = nullptr;
  if (FAILED(load_module(path, &m, nullptr)) || !m->type_library) return TYPE_E_CANTLOADLIBRARY;
  return m->type_library(out);
}

HRESULT CoGetClassObject(const CLSID& clsid, const IID& riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_AppServer || clsid == CLSID_COMAdminCatalog) return E_NOINTERFACE;  // created directly
  std::string path;
  if (HRESULT hr = registry_default(clsid_key(clsid) + "\\InprocServer32", &path); FAILED(hr)) return hr;
  // A class of a shut-down application is not served until the application starts again.
  if (auto reg = open_process_registry())
    if (HRESULT hr = check_application_enabled(reg.value(), clsid); FAILED(hr)) return hr;
  const LoadedModule* m = nullptr;
  if (HRESULT hr = load_module(path, &m, nullptr); FAILED(hr)) return hr;
  return m->get_class_object(&clsid, &riid, out);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid == CLSID_AppServer) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<AppServer> server = make_com<AppServer>();
    return server->QueryInterface(riid, out);
  }
  if (clsid == CLSID_COMAdminCatalog) {
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<IDispatch> catalog;
    if (HRESULT hr = create_catalog(catalog.out()); FAILED(hr)) return hr;
    return catalog->QueryInterface(riid, out);
  }
  ComPtr<IClassFactory> factory;
  if (HRESULT hr = CoGetClassObject(clsid, IID_IClassFactory, factory.out_void()); FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, out);
}

HRESULT create_by_progid(std::string_view progid, const IID& riid, void** out) {
  CLSID clsid;
  if (HRESULT hr = CLSIDFromProgID(progid, &clsid); FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, riid, out);
}

HRESULT get_class_object(const ModuleDescriptor& module, const CLSID& clsid, const IID& riid,
                         void** out, ModuleLockFn lock) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const ClassEntry* entry = module.find(clsid);
  if (!entry || !entry->creator) return CLASS_E_CLASSNOTAVAILABLE;
  ComPtr<ClassFactory> factory = make_com<ClassFactory>(*entry, lock);
  return factory->QueryInterface(riid, out);
}

}  // namespace platform::comrt
