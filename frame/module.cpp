// The module frame: the descriptor built from the module information, the module path, the
// creators and the entry points.
#include "frame/module.h"

#include <dlfcn.h>

#include "frame/com_object.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/registration.h"
#include "platform/comrt/typelib.h"

namespace quorin::frame {

using namespace platform::automation;

std::string module_path_of(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
  char resolved[4096];
  if (realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

Module::Module(ModuleInfo info, std::span<const comrt::ClassCreator> creators, comrt::ModuleLockFn lock,
               const void* address_in_module)
    : info_(std::move(info)), path_(module_path_of(address_in_module)), lock_fn_(lock) {
  entries_.reserve(info_.classes.size());
  const rt::ClassRegistry* registry =
      info_.interface_shape.empty() || !info_.business_classes ? nullptr : info_.business_classes();
  shaped_.reserve(info_.classes.size());
  for (std::size_t i = 0; i < info_.classes.size() && i < creators.size(); ++i) {
    const ClassInfo& c = info_.classes[i];
    comrt::ClassEntry e;
    e.clsid = &c.clsid;
    e.interface.iid = &c.iid;
    const std::string suffix = c.business_class.rfind("ucom_", 0) == 0 ? c.business_class.substr(5) : c.business_class;
    e.interface.name = "Iucom_" + suffix;
    e.coclass_name = "CoClass_" + c.business_class;
    if (!c.interface_name.empty()) e.interface.name = c.interface_name;
    if (!c.coclass_name.empty()) e.coclass_name = c.coclass_name;
    e.business_class = c.business_class;
    e.progid = info_.progid_prefix + "." + c.progid_name;
    e.versioned_progid = e.progid + ".1.0";
    e.creator = creators[i];
    if (const rt::ClassDef* def = registry ? registry->find(c.business_class) : nullptr) {
      shaped_.push_back(rt::shaped_interface(*def, info_.interface_shape));
      e.members = &shaped_.back();
    }
    entries_.push_back(std::move(e));
  }
  descriptor_.class_count = static_cast<std::int32_t>(entries_.size());
  descriptor_.session_library_path = &path_;
  descriptor_.library_name = info_.library_name;
  descriptor_.server_file = &path_;
  descriptor_.module_file_name = info_.library_name + ".dll";
  descriptor_.typelib_description = info_.typelib_description;
  descriptor_.libid = &info_.libid;
  descriptor_.classes = entries_.data();
  descriptor_.appid = &info_.appid;
  descriptor_.dispid_base = info_.dispid_base;
  descriptor_.business_classes = info_.business_classes;
  descriptor_.builtin_libraries = info_.builtin_libraries;
  descriptor_.prepare_session = info_.prepare_session;
}

HRESULT Module::create(std::size_t index, void** out) {
  if (index >= entries_.size()) return CLASS_E_CLASSNOTAVAILABLE;
  return ComObject::create(descriptor_, entries_[index], lock_fn_, runtime_host(), out,
                           info_.session_per_thread ? &thread_sessions_ : nullptr);
}

HRESULT Module::register_server() {
  auto registry = comrt::open_process_registry();
  if (!registry) return SELFREG_E_CLASS;
  HRESULT hr = comrt::register_module(descriptor_, path_, registry.value());
  if (FAILED(hr)) return hr;
  // A library whose type library is not registered cannot be used late bound: that is a failed
  // registration, not a success.
  ComPtr<ITypeLib> lib;
  if (FAILED(comrt::module_type_library(descriptor_, lib.out())) || !lib) return SELFREG_E_TYPELIB;
  return comrt::register_type_library(descriptor_, path_, registry.value());
}

HRESULT Module::unregister_server() {
  auto registry = comrt::open_process_registry();
  if (!registry) return SELFREG_E_CLASS;
  return comrt::unregister_module(descriptor_, registry.value());
}

HRESULT Module::type_library(ITypeLib** out) { return comrt::module_type_library(descriptor_, out); }

HRESULT Module::can_unload_now() const { return lock_count_.load() == 0 ? S_OK : S_FALSE; }

HRESULT Module::get_class_object(const CLSID* rclsid, const IID* riid, void** ppv) {
  if (!rclsid || !riid || !ppv) return E_POINTER;
  return comrt::get_class_object(descriptor_, *rclsid, *riid, ppv, lock_fn_);
}

}  // namespace quorin::frame
