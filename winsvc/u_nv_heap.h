// u_nv_heap: one block of memory for calls that fill a caller-supplied buffer. The object owns
// at most one block; a second alloc replaces the first and destruction frees it. Reads and
// writes stay inside the block. Not an allocator for general use.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime/value.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_heap : public u_nv_winapi_gen {
 public:
  static constexpr std::int32_t heap_zero_memory = 8;
  static constexpr std::int32_t heap_generate_exceptions = 4;
  static constexpr std::int32_t heap_no_serialize = 1;

  // A zero-filled block of `al_size` bytes (an earlier block is freed); false when the size is
  // negative or the memory cannot be had.
  bool alloc(std::int32_t al_size);
  // Returns the block; without one nothing happens.
  void free();
  // The block's first byte; null without a block.
  std::uint8_t* address();
  const std::uint8_t* address() const;
  // The block's size; 0 without a block.
  std::int32_t size() const;
  // A copy of the first `al_size` bytes (no more than the block holds).
  platform::rt::Blob read(std::int32_t al_size) const;
  platform::rt::Blob read() const;
  // Copies `content` to the start of the block: false, and nothing written, when it does not
  // fit or there is no block.
  bool write(const platform::rt::Blob& content);

 private:
  std::vector<std::uint8_t> ih_block;
  bool ib_allocated = false;
};

}  // namespace quorin
