// The object-control adapter. Its IUnknown is the owner's, as for an interface of the object
// itself: QueryInterface and the references go to the COM object, so holding the adapter keeps the
// object alive. The adapter's own storage lives until the owner frees it.
#include "platform/comrt/object_control.h"

#include <memory>

namespace platform::comrt {

using namespace automation;

namespace {

class ObjectControl final : public IObjectControl {
 public:
  ObjectControl(IUnknown* owner, const rt::ObjectRef& object) : owner_(owner), object_(object) {}

  HRESULT QueryInterface(const IID& riid, void** out) override { return owner_->QueryInterface(riid, out); }
  std::uint32_t AddRef() override { return owner_->AddRef(); }
  std::uint32_t Release() override { return owner_->Release(); }

  // An event that fails leaves the object unusable for this activation: COM+ is told so.
  HRESULT Activate() override {
    rt::ObjectRef object = object_.lock();
    if (!object) return E_UNEXPECTED;
    try {
      object->activate();
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  void Deactivate() override {
    rt::ObjectRef object = object_.lock();
    if (!object) return;
    try {
      object->deactivate();
    } catch (...) {
      // COM+ gives deactivation no way to fail; the business object has already recorded it.
    }
  }
  // Each object has its own session; reusing it across units of work is not offered.
  bool CanBePooled() override { return false; }

  void destroy() { delete this; }

 private:
  ~ObjectControl() = default;
  IUnknown* owner_;
  // Not an owning reference: the COM object destroys its business object before its session,
  // and the adapter goes last.
  std::weak_ptr<rt::Object> object_;
};

}  // namespace

IObjectControl* create_object_control(IUnknown* owner, rt::Session&, rt::ObjectRef business_object) {
  if (!owner || !business_object) return nullptr;
  // Made and freed through this pair of calls, as the runtime's adapter routines are.
  return new (std::nothrow) ObjectControl(owner, business_object);
}

void free_object_control(IObjectControl* adapter) {
  if (adapter) static_cast<ObjectControl*>(adapter)->destroy();
}

}  // namespace platform::comrt
