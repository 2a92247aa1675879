// ComPtr<T>: holds one reference on a COM interface (AddRef on copy, Release on destruction).
// Not thread-safe by itself; objects are apartment-threaded.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/automation/interfaces.h"

namespace platform::automation {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference on `p`.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  // Adopts a reference the caller already holds.
  static ComPtr attach(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // Only where U* converts to T* implicitly (an implementation to its interface, IDispatch to
  // IUnknown); anything else needs QueryInterface.
  template <class U>
    requires std::is_convertible_v<U*, T*>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.get())) {}
  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).swap(*this);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(p_, nullptr); }
  // Releases the current reference and returns the slot, for out parameters.
  T** out() {
    reset();
    return &p_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // QueryInterface for `riid` into a ComPtr of the asked type.
  template <class U>
  HRESULT query(const IID& riid, ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    out->reset();
    if (!p_) return E_POINTER;
    return p_->QueryInterface(riid, out->out_void());
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace platform::automation
