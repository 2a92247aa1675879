// The COM object family: creation, IUnknown, IDispatch and the member slots.
#include "frame/com_object.h"

#include <new>

#include "frame/status.h"
#include "frame/wrappers.h"
#include "platform/automation/utf16.h"
#include "platform/comrt/object_control.h"
#include "platform/win/debug_output.h"

namespace quorin::frame {

using namespace platform::automation;

namespace {
// Destroys a half-built object of a failed creation; no reference was ever taken.
struct Discard {
  void operator()(ComObject* o) const { o->Release(); }
};
}  // namespace

ComObject::ComObject(const comrt::ClassEntry& entry, comrt::ModuleLockFn lock, Host& host)
    : entry_(entry), lock_(lock), host_(host) {}

ComObject::~ComObject() {
  // The business object goes before the session that hosts it; its destructor event runs here.
  business_.reset();
  session_.reset();
  type_info_.reset();
  if (adapter_) comrt::free_object_control(adapter_);
}

namespace {

// A new session for the module's objects: its library list, built-in libraries and the module's
// own preparation. 0 or the creation status.
HRESULT new_session(const comrt::ModuleDescriptor& module, Host& host, std::shared_ptr<rt::Session>* out) {
  std::string library;
  const std::string module_path = module.session_library_path ? *module.session_library_path : std::string();
  if (int s = host.make_name(module_path, &library); s < 0) return s;
  const rt::ClassRegistry* classes = module.business_classes ? module.business_classes() : nullptr;
  static const rt::ClassRegistry no_classes;
  if (host.create_session(module.session_application_name, library, 1, 0, classes ? classes : &no_classes, out) < 0 ||
      !*out)
    return status_session_create;
  if (module.builtin_libraries) {
    try {
      for (const auto& library : module.builtin_libraries()) (*out)->library_list().add_builtin(library);
    } catch (const std::bad_alloc&) {
      return status_session_create;
    }
  }
  if (module.prepare_session) {
    try {
      module.prepare_session(**out);
    } catch (const std::exception& e) {
      platform::win::output_debug_string(std::string("[comrt]\tpreparar a sessão: ") + e.what());
      return status_session_create;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT ComObject::create(const comrt::ModuleDescriptor& module, const comrt::ClassEntry& entry,
                          comrt::ModuleLockFn lock, Host& host, void** out, ThreadSessions* thread_sessions) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComObject* raw = new (std::nothrow) ComObject(entry, lock, host);
  if (!raw) return E_OUTOFMEMORY;
  // Held with one reference so that a failure below destroys it through Release; the count
  // goes back to 0 before the object is handed out. No module lock is taken or kept meanwhile.
  raw->refs_ = 1;
  std::unique_ptr<ComObject, Discard> object(raw);

  if (thread_sessions && host.thread_session(*thread_sessions, &object->session_) < 0) object->session_.reset();
  if (!object->session_) {
    if (HRESULT hr = new_session(module, host, &object->session_); hr < 0) return hr;
    if (thread_sessions) {
      if (host.register_thread_session(*thread_sessions, object->session_) < 0) return status_thread_register;
      std::shared_ptr<rt::Session> registered;
      if (host.thread_session(*thread_sessions, &registered) < 0 || !registered) return status_no_thread_session;
      object->session_ = std::move(registered);
    }
  }
  std::string class_name;
  if (int s = host.make_name(entry.business_class, &class_name); s < 0) return s;
  if (host.create_object(class_name, *object->session_, &object->business_) < 0 || !object->business_)
    return status_object_create;

  // The module's interface of the class when it shapes it; the business class's own otherwise.
  object->members_ = entry.members ? entry.members : &object->business_->class_def().interface_members();

  ComPtr<ITypeLib> lib;
  if (host.type_library(module, lib.out()) < 0 || !lib) return status_no_type_library;
  if (HRESULT hr = lib->GetTypeInfoOfGuid(*entry.interface.iid, object->type_info_.out()); FAILED(hr)) return hr;
  TypeAttr attr;
  if (HRESULT hr = object->type_info_->GetTypeAttr(&attr); FAILED(hr)) return hr;
  object->slots_.resize(attr.func_count);
  for (std::uint32_t i = 0; i < attr.func_count; ++i)
    if (HRESULT hr = object->type_info_->GetFuncDesc(i, &object->slots_[i]); FAILED(hr)) return hr;

  // Unreferenced again, without the Release that would destroy it and unlock the module.
  object->refs_ = 0;
  *out = static_cast<IDispatch*>(object.release());
  return S_OK;
}

HRESULT ComObject::QueryInterface(const IID& riid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!type_info_) return TYPE_E_INVALIDSTATE;
  IUnknown* answer = nullptr;
  if (riid == *entry_.interface.iid || riid == IID_IDispatch || riid == IID_IUnknown) {
    answer = static_cast<IDispatch*>(this);
  } else if (riid == comrt::IID_IRuntimeObject) {
    answer = static_cast<comrt::IRuntimeObject*>(this);
  } else if (riid == IID_IObjectControl) {
    if (!adapter_ && session_ && business_)
      adapter_ = comrt::create_object_control(static_cast<IDispatch*>(this), *session_, business_);
    answer = adapter_;
  }
  if (!answer) return E_NOINTERFACE;  // an adapter that could not be made is tried again next time
  answer->AddRef();
  *out = answer;
  return S_OK;
}

std::uint32_t ComObject::AddRef() {
  if (refs_.load() == 0 && lock_) {
    lock_(1);
    holds_lock_ = true;
  }
  return refs_.fetch_add(1) + 1;
}

std::uint32_t ComObject::Release() {
  const std::uint32_t left = refs_.fetch_sub(1) - 1;
  if (left == 0) {
    // A creation that failed never took the module lock: only a referenced object gives it back.
    const bool locked = holds_lock_;
    comrt::ModuleLockFn lock = lock_;
    delete this;
    if (locked) lock(0);
  }
  return left;
}

HRESULT ComObject::GetTypeInfoCount(std::uint32_t* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT ComObject::GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** out) {
  if (index != 0) return DISP_E_BADINDEX;
  if (!type_info_) return TYPE_E_CANTLOADLIBRARY;
  if (!out) return E_POINTER;
  type_info_->AddRef();
  *out = type_info_.get();
  return S_OK;
}

HRESULT ComObject::GetIDsOfNames(const IID&, const OLECHAR* const* names, std::uint32_t count, LCID,
                                 DISPID* ids) {
  if (!type_info_) return TYPE_E_CANTLOADLIBRARY;
  return type_info_->GetIDsOfNames(names, count, ids);
}

HRESULT ComObject::Invoke(DISPID member, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO* excep, std::uint32_t* arg_err) {
  if (!type_info_) return TYPE_E_CANTLOADLIBRARY;
  return type_info_->Invoke(static_cast<comrt::MemberSlots*>(this), member, flags, params, result, excep, arg_err);
}

HRESULT ComObject::call_slot(std::size_t slot, std::span<VARIANT* const> args, VARIANT* result) {
  if (!members_ || slot >= members_->size() || slot >= slots_.size()) return DISP_E_MEMBERNOTFOUND;
  const rt::InterfaceMember& m = (*members_)[slot];
  switch (m.kind) {
    case rt::MemberKind::Method: return method_wrapper(host_, business_.get(), m, args, result);
    case rt::MemberKind::PropertyGet: return property_get_wrapper(host_, business_.get(), m, result);
    case rt::MemberKind::PropertyPut:
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      return property_put_wrapper(host_, business_.get(), m, *args[0]);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace quorin::frame
