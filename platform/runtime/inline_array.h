// InlineArray: a fixed-length array of n elements that lives on the stack while n is small and
// on the heap beyond, for the per-call argument arrays of late-bound calls (most calls pass a
// handful of arguments, and allocating three vectors per call showed in the profile).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace platform::rt {

template <class T, std::size_t N = 8>
class InlineArray {
 public:
  InlineArray() = default;
  explicit InlineArray(std::size_t n) { resize(n); }
  InlineArray(const InlineArray&) = delete;
  InlineArray& operator=(const InlineArray&) = delete;

  // Sets the length; earlier elements are not kept. Throws std::bad_alloc beyond N when memory
  // cannot be had.
  void resize(std::size_t n) {
    size_ = n;
    if (n > N) {
      heap_.assign(n, T{});
      data_ = heap_.data();
    } else {
      heap_.clear();
      data_ = inline_.data();
    }
  }
  std::size_t size() const { return size_; }
  T* data() { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::span<T> span() { return {data_, size_}; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;
  T* data_ = inline_.data();
  std::size_t size_ = 0;
};

}  // namespace platform::rt
