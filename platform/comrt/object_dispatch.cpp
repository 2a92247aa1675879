// ObjectDispatch: late-bound automation access to a runtime object through its class interface.
#include "platform/comrt/object_dispatch.h"

#include "platform/automation/call_args.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/runtime/classdef.h"

namespace platform::comrt {

using namespace automation;

namespace {

// Writes a by-reference result back into the caller's variable, when the caller passed one.
HRESULT write_back(const VARIANT* arg, const rt::Value& value) {
  if (!(arg->vt & VT_BYREF)) return S_OK;  // passed by value: the change stays with the callee
  Variant fresh;
  if (HRESULT hr = value_to_variant(value, fresh.get()); FAILED(hr)) return hr;
  return write_reference(*arg, fresh.raw());
}

// Whether an object argument is of the class its parameter declares (null always is).
bool fits(const rt::ParamDef& p, const rt::Value& v) {
  return !p.accepts || v.kind() != rt::Kind::Object || v.is_null() || p.accepts(*v.as_object());
}

class ObjectDispatch : public DispatchObject, public IRuntimeObject {
 public:
  explicit ObjectDispatch(rt::ObjectRef object) : object_(std::move(object)) {
    const auto& members = object_->class_def().interface_members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      const rt::InterfaceMember& m = members[i];
      if (i > 0 && members[i - 1].name == m.name) continue;  // a property's get follows its put
      add_member(m.name, [this, m](const DispatchCall& call, VARIANT* result) { return call_member(m, call, result); });
    }
    // The default member answers DISPID_VALUE too, as rs("name") and rs.Fields("name") need.
    const std::string& fallback = object_->class_def().default_member();
    for (const rt::InterfaceMember& m : members) {
      if (m.name != fallback || m.kind == rt::MemberKind::PropertyPut) continue;
      add_member(m.name, [this, m](const DispatchCall& call, VARIANT* result) { return call_member(m, call, result); },
                 DISPID_VALUE);
      break;
    }
  }

  HRESULT QueryInterface(const IID& riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IRuntimeObject) {
      *out = static_cast<IRuntimeObject*>(this);
      AddRef();
      return S_OK;
    }
    return DispatchObject::QueryInterface(riid, out);
  }
  std::uint32_t AddRef() override { return DispatchObject::AddRef(); }
  std::uint32_t Release() override { return DispatchObject::Release(); }
  rt::ObjectRef runtime_object() override { return object_; }

 private:
  // A member without parameters that gives an object, called with arguments, hands them on to
  // that object's default member: rs.Fields("name") is rs.Fields.Item("name").
  HRESULT call_member(const rt::InterfaceMember& m, const DispatchCall& call, VARIANT* result) {
    const bool plain = m.kind == rt::MemberKind::Method ? call.flags & DISPATCH_METHOD : true;
    if (!call.is_put() && plain && m.params.empty() && !call.args.empty() && m.result == rt::Kind::Object) {
      DispatchCall bare = call;
      bare.args.clear();
      Variant inner;
      HRESULT hr = m.kind == rt::MemberKind::Method ? call_method(m, bare, inner.get()) : call_property(m, bare, inner.get());
      if (FAILED(hr)) return hr;
      if (inner.vt() != VT_DISPATCH || !inner.get()->pdispVal) return DISP_E_MEMBERNOTFOUND;
      std::vector<VARIANT> reversed;
      for (auto it = call.args.rbegin(); it != call.args.rend(); ++it) reversed.push_back(**it);
      DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
      return inner.get()->pdispVal->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                           result, nullptr, nullptr);
    }
    return m.kind == rt::MemberKind::Method ? call_method(m, call, result) : call_property(m, call, result);
  }

  HRESULT call_method(const rt::InterfaceMember& m, const DispatchCall& call, VARIANT* result) {
    if (call.is_put() || !(call.flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (call.args.size() != m.params.size()) return DISP_E_BADPARAMCOUNT;
    if (!object_->has_function(m.name)) return DISP_E_MEMBERNOTFOUND;  // listed, not on the object
    std::vector<rt::Argument> args(m.params.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (HRESULT hr = variant_to_value(*call.args[i], m.params[i].kind, &args[i].value); FAILED(hr)) return hr;
      if (!fits(m.params[i], args[i].value)) return DISP_E_TYPEMISMATCH;
      args[i].mode = m.params[i].mode;
    }
    rt::Value r;
    try {
      r = object_->invoke(m.name, args);
    } catch (const std::exception&) {
      return DISP_E_EXCEPTION;
    }
    for (std::size_t i = 0; i < args.size(); ++i)
      if (args[i].mode == rt::ArgMode::ByReference)
        if (HRESULT hr = write_back(call.args[i], args[i].value); FAILED(hr)) return hr;
    return m.result ? value_to_variant(r, result) : S_OK;
  }

  HRESULT call_property(const rt::InterfaceMember& m, const DispatchCall& call, VARIANT* result) {
    try {
      if (call.is_put()) {
        const rt::PropertyDef* p = object_->class_def().property(m.name);
        if (!p || p->readonly) return DISP_E_MEMBERNOTFOUND;
        rt::Value v;
        if (HRESULT hr = variant_to_value(*call.put_value, p->kind, &v); FAILED(hr)) return hr;
        object_->set_property(m.name, v);
        return S_OK;
      }
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      if (!object_->has_property(m.name)) return DISP_E_MEMBERNOTFOUND;  // listed, not on the object
      return value_to_variant(object_->get_property(m.name), result);
    } catch (const std::exception&) {
      return DISP_E_EXCEPTION;
    }
  }

  rt::ObjectRef object_;
};

}  // namespace

ComPtr<IDispatch> make_object_dispatch(rt::ObjectRef object) {
  if (!object) return {};
  // The page may keep the object longer than the COM object whose session made it.
  ComPtr<ObjectDispatch> d = make_com<ObjectDispatch>(rt::keep_session(std::move(object)));
  return ComPtr<IDispatch>(static_cast<IDispatch*>(d.get()));
}

}  // namespace platform::comrt
