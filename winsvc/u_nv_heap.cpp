// u_nv_heap: the block is a vector owned by the object, so nothing leaks and nothing is read or
// written outside it.
#include "winsvc/u_nv_heap.h"

#include <algorithm>
#include <new>

namespace quorin {

bool u_nv_heap::alloc(std::int32_t al_size) {
  if (al_size < 0) return false;
  try {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(al_size), 0);
    ih_block.swap(block);
    ib_allocated = true;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void u_nv_heap::free() {
  std::vector<std::uint8_t>().swap(ih_block);
  ib_allocated = false;
}

std::uint8_t* u_nv_heap::address() { return ib_allocated ? ih_block.data() : nullptr; }
const std::uint8_t* u_nv_heap::address() const { return ib_allocated ? ih_block.data() : nullptr; }

std::int32_t u_nv_heap::size() const { return static_cast<std::int32_t>(ih_block.size()); }

platform::rt::Blob u_nv_heap::read(std::int32_t al_size) const {
  std::size_t n = std::min(static_cast<std::size_t>(std::max<std::int32_t>(al_size, 0)), ih_block.size());
  return platform::rt::Blob(ih_block.begin(), ih_block.begin() + static_cast<std::ptrdiff_t>(n));
}

platform::rt::Blob u_nv_heap::read() const { return ih_block; }

bool u_nv_heap::write(const platform::rt::Blob& content) {
  if (!ib_allocated || content.size() > ih_block.size()) return false;
  std::copy(content.begin(), content.end(), ih_block.begin());
  return true;
}

}  // namespace quorin
