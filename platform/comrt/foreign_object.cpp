// ForeignObject: late-bound calls from business code to an automation object, by name.
#include "platform/comrt/foreign_object.h"

#include <cstdio>
#include <vector>

#include "platform/automation/dispatch_object.h"
#include "platform/automation/variant.h"
#include "platform/comrt/conversion.h"
#include "platform/runtime/error.h"

namespace platform::comrt {

using namespace automation;

namespace {

class ForeignObject final : public rt::AutomationObject {
 public:
  explicit ForeignObject(IDispatch* d) : dispatch_(d) {}
  IDispatch* dispatch() const { return dispatch_.get(); }

  rt::Value call(std::string_view member, std::span<rt::Argument> args) override {
    // Each by-reference argument goes as a reference to a variant of our own, read back after.
    std::vector<Variant> values(args.size());
    std::vector<Variant> passed(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (HRESULT hr = value_to_variant(args[i].value, values[i].get()); FAILED(hr)) fail(member, "argumento", hr);
      if (args[i].mode == rt::ArgMode::ByReference) {
        passed[i].get()->vt = VT_BYREF | VT_VARIANT;
        passed[i].get()->pvarVal = values[i].get();
      } else {
        passed[i] = std::move(values[i]);
      }
    }
    Variant result;
    if (HRESULT hr = invoke_by_name(dispatch_.get(), member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(passed), &result);
        FAILED(hr))
      fail(member, "chamada", hr);
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].mode != rt::ArgMode::ByReference) continue;
      const rt::Kind kind = args[i].value.kind();
      if (HRESULT hr = variant_to_value(*values[i].get(), kind, &args[i].value); FAILED(hr)) fail(member, "argumento", hr);
    }
    return to_value(member, result);
  }

  rt::Value get(std::string_view property) const override {
    Variant result;
    if (HRESULT hr = invoke_by_name(dispatch_.get(), property, DISPATCH_PROPERTYGET, {}, &result); FAILED(hr))
      fail(property, "leitura", hr);
    return to_value(property, result);
  }

  void put(std::string_view property, const rt::Value& value) override {
    std::vector<Variant> args(1);
    if (HRESULT hr = value_to_variant(value, args[0].get()); FAILED(hr)) fail(property, "valor", hr);
    if (HRESULT hr = invoke_by_name(dispatch_.get(), property, DISPATCH_PROPERTYPUT, std::move(args), nullptr); FAILED(hr))
      fail(property, "atribuição", hr);
  }

 private:
  [[noreturn]] static void fail(std::string_view member, const char* step, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw rt::RuntimeError("objeto de automação: " + std::string(step) + " de '" + std::string(member) +
                           "' falhou (" + code + ")");
  }
  static rt::Value to_value(std::string_view member, const Variant& v) {
    rt::Value out;
    if (HRESULT hr = variant_to_value(*v.get(), rt::Kind::Any, &out); FAILED(hr)) fail(member, "resultado", hr);
    return out;
  }

  ComPtr<IDispatch> dispatch_;
};

}  // namespace

rt::ObjectRef make_foreign_object(IDispatch* dispatch) {
  if (!dispatch) return nullptr;
  return std::make_shared<ForeignObject>(dispatch);
}

IDispatch* foreign_dispatch(const rt::Object& object) {
  auto* f = dynamic_cast<const ForeignObject*>(&object);
  return f ? f->dispatch() : nullptr;
}

}  // namespace platform::comrt
