// InlineArray: a fixed-length array of n elements that lives on the stack while n is small and
// on the heap beyond, for the per-call argument arrays of late-bound calls (most calls pass a
// handful of arguments, and allocating three vectors per call showed in the profile). Only the n
// elements in use are ever constructed: the unused inline room is raw storage, so a call with one
// argument pays for one element, not for N. Not a general container: no growth, no copies.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <span>

namespace platform::rt {

template <class T, std::size_t N = 8>
class InlineArray {
 public:
  InlineArray() = default;
  explicit InlineArray(std::size_t n) { resize(n); }
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;
  ~InlineArray() { release(); }

  // Sets the length to n value-initialised elements; earlier elements are not kept. Throws
  // std::bad_alloc beyond N when memory cannot be had (the array is then empty).
  void resize(std::size_t n) {
    release();
    if (n > N) {
      heap_ = std::allocator<T>().allocate(n);
      heap_capacity_ = n;
      data_ = heap_;
    }
    std::size_t i = 0;
    try {
      for (; i < n; ++i) ::new (static_cast<void*>(data_ + i)) T{};
    } catch (...) {
      std::destroy(data_, data_ + i);
      free_heap();
      throw;
    }
    size_ = n;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }

 private:
  T* inline_data() { return reinterpret_cast<T*>(inline_); }
  void release() {
    std::destroy(data_, data_ + size_);
    size_ = 0;
    free_heap();
  }
  void free_heap() {
    if (heap_) std::allocator<T>().deallocate(heap_, heap_capacity_);
    heap_ = nullptr;
    data_ = inline_data();
  }

  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* heap_ = nullptr;
  std::size_t heap_capacity_ = 0;
  T* data_ = inline_data();
  std::size_t size_ = 0;
};

}  // namespace platform::rt
