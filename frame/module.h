// The COM module frame: the static description of a component library (its class table, GUIDs,
// names and type-library description), the module globals (path, lock count), and the four
// entry points, generated for a module by QUORIN_COM_MODULE. The registry work, class objects
// and type library belong to the COM runtime; the frame supplies the data and the creators.
#pragma once

#include <array>
#include <atomic>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frame/host.h"
#include "frame/thread_sessions.h"
#include "platform/automation/guid.h"
#include "platform/comrt/module.h"
#include "platform/runtime/interface_shape.h"

namespace quorin::frame {

namespace au = platform::automation;

struct ClassInfo {
  std::string business_class;  // "ucom_database"
  std::string progid_name;     // the ProgID after the prefix: the class name, or "HTMLDataWindow"
  au::GUID clsid;
  au::GUID iid;
  // The type library's names of the interface and the coclass; empty: "Iucom_<class>" and
  // "CoClass_<class>".
  std::string interface_name = {};
  std::string coclass_name = {};
};

struct ModuleInfo {
  std::string library_name;         // "OrvexCom11"
  std::string progid_prefix;        // "orvex11"
  std::string typelib_description;  // "PB90 generated typelib for: OrvexCom11.dll"
  au::GUID libid;
  au::GUID appid;
  // Added to the DISPIDs of every interface of the module (0: they start at 1).
  std::int32_t dispid_base = 0;
  std::vector<ClassInfo> classes;
  // The business classes that the module's sessions create by name, listed by the module's own
  // source (rt::class_registry<...>); a class of the table missing here cannot be created.
  const rt::ClassRegistry* (*business_classes)() = nullptr;
  // The built-in libraries every session of the module ends its library list with.
  const std::vector<std::shared_ptr<const rt::MemoryLibrary>>& (*builtin_libraries)() = nullptr;
  // Prepares each session of the module (see comrt::ModuleDescriptor::prepare_session).
  void (*prepare_session)(rt::Session&) = nullptr;
  // Members the build leaves out of its classes' interfaces, and overload forms it exposes.
  rt::InterfaceShape interface_shape;
  // The objects created on one thread share one session (made by the thread's first object).
  bool session_per_thread = false;
};

// One loaded module: its descriptor built from its information, its path and lock count.
class Module {
 public:
  static constexpr std::size_t max_classes = 32;

  Module(ModuleInfo info, std::span<const comrt::ClassCreator> creators, comrt::ModuleLockFn lock,
         const void* address_in_module);
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const comrt::ModuleDescriptor& descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }
  std::int32_t lock_count() const { return lock_count_.load(); }
  void lock(int flag) { comrt::module_lock(&lock_count_, flag); }

  // The creator of class `index` of the table.
  HRESULT create(std::size_t index, void** out);

  // The entry points.
  HRESULT register_server();
  HRESULT unregister_server();
  HRESULT can_unload_now() const;
  HRESULT get_class_object(const au::CLSID* rclsid, const au::IID* riid, void** ppv);
  // The type library of the module's file, as LoadTypeLib reads it.
  HRESULT type_library(au::ITypeLib** out);

 private:
  ModuleInfo info_;
  std::string path_;
  std::atomic<std::int32_t> lock_count_{0};
  comrt::ModuleLockFn lock_fn_;
  std::vector<comrt::ClassEntry> entries_;
  // The shaped interfaces of the entries, when the module shapes them (entries point into it).
  std::vector<std::vector<rt::InterfaceMember>> shaped_;
  ThreadSessions thread_sessions_;
  comrt::ModuleDescriptor descriptor_;
};

// The full path of the shared object that holds `address`.
std::string module_path_of(const void* address);

}  // namespace quorin::frame

// Defines the module's globals and its four exported entry points from a ModuleInfo expression.
#define QUORIN_COM_MODULE(info_expr)                                                              \
  namespace {                                                                                     \
  ::quorin::frame::Module& quorin_this_module();                                                  \
  void quorin_module_lock(int flag) { quorin_this_module().lock(flag); }                          \
  template <std::size_t I>                                                                        \
  ::platform::automation::HRESULT quorin_create(void** out) {                                     \
    return quorin_this_module().create(I, out);                                                   \
  }                                                                                               \
  template <std::size_t... I>                                                                     \
  constexpr std::array<::platform::comrt::ClassCreator, sizeof...(I)> quorin_creators(            \
      std::index_sequence<I...>) {                                                                \
    return {&quorin_create<I>...};                                                                \
  }                                                                                               \
  ::quorin::frame::Module& quorin_this_module() {                                                 \
    static constexpr auto creators =                                                              \
        quorin_creators(std::make_index_sequence<::quorin::frame::Module::max_classes>{});        \
    static ::quorin::frame::Module module(info_expr, creators, &quorin_module_lock,               \
                                          reinterpret_cast<const void*>(&quorin_module_lock));    \
    return module;                                                                                \
  }                                                                                               \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::platform::automation::HRESULT              \
  DllRegisterServer() {                                                                           \
    return quorin_this_module().register_server();                                                \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::platform::automation::HRESULT              \
  DllUnregisterServer() {                                                                         \
    return quorin_this_module().unregister_server();                                              \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::platform::automation::HRESULT              \
  DllCanUnloadNow() {                                                                             \
    return quorin_this_module().can_unload_now();                                                 \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::platform::automation::HRESULT              \
  DllGetClassObject(const ::platform::automation::CLSID* rclsid,                                  \
                    const ::platform::automation::IID* riid, void** ppv) {                        \
    return quorin_this_module().get_class_object(rclsid, riid, ppv);                              \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) ::platform::automation::HRESULT              \
  quorin_type_library(::platform::automation::ITypeLib** out) {                                   \
    return quorin_this_module().type_library(out);                                                \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) std::int32_t quorin_module_lock_count() {    \
    return quorin_this_module().lock_count();                                                     \
  }                                                                                               \
  /* process attach: the module path is known before the first call */                          \
  __attribute__((constructor)) static void quorin_module_attach() { (void)quorin_this_module(); }
