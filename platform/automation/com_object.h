// Reference counting for COM objects written in C++: ComObject<Interfaces...> implements AddRef
// and Release (the object destroys itself on its last Release) and leaves QueryInterface to the
// class; make_com creates one and hands out the first reference. Not a class factory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"

namespace platform::automation {

template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  std::uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release() override {
    const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) std::unique_ptr<ComObject> self(this);  // destroyed here, exactly once
    return left;
  }
  std::uint32_t ref_count() const { return refs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint32_t> refs_{0};
};

// A new object of type T (a ComObject) with one reference, held by the returned pointer.
template <class T, class... Args>
ComPtr<T> make_com(Args&&... args) {
  auto owner = std::make_unique<T>(std::forward<Args>(args)...);
  return ComPtr<T>(owner.release());  // the ComPtr takes the first reference
}

}  // namespace platform::automation
