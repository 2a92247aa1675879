// u_nv_zlib: compresses and restores byte buffers with zlib's one-shot compress and uncompress.
// The compressed form is exactly zlib's stream (header, deflate data, Adler-32), without the
// restored length, so restoring takes a bound: the caller's, or 200,000 bytes. The answers are
// zlib's codes; nothing is thrown. Not a streaming or file compressor.
#pragma once

#include <cstdint>

#include "platform/runtime/value.h"

namespace quorin {

class u_nv_zlib {
 public:
  static constexpr std::int32_t z_ok = 0;
  static constexpr std::int32_t z_data_error = -3;
  static constexpr std::int32_t z_mem_error = -4;
  static constexpr std::int32_t z_buf_error = -5;
  // The bound of a restore when the caller gives none.
  static constexpr std::int32_t default_restore_bound = 200000;

  // 0 and the compressed bytes in `arg_dest`; any other code leaves `arg_dest` as it was.
  std::int32_t uof_compress(const platform::rt::Blob& arg_source, platform::rt::Blob& arg_dest) const;
  // Restores into at most `arg_destlen` bytes (0: 200,000): 0 and the bytes in `arg_dest`; -3
  // for bytes that are no zlib stream (or a cut one), -5 when the restored value is longer than
  // the bound (also for a negative bound), -4 without memory; `arg_dest` is then left as it was.
  std::int32_t uof_uncompress(const platform::rt::Blob& arg_src, std::int32_t arg_destlen,
                              platform::rt::Blob& arg_dest) const;
  // In place; a failure leaves the buffer as it was.
  void uof_comprimir(platform::rt::Blob& p_bdado) const;
  void uof_descomprimir(platform::rt::Blob& p_bdado) const;
};

}  // namespace quorin
