// u_nv_zlib over the linked zlib.
#include "winsvc/u_nv_zlib.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace quorin {

std::int32_t u_nv_zlib::uof_compress(const platform::rt::Blob& arg_source,
                                     platform::rt::Blob& arg_dest) const {
  // Room for the input plus 1 % and 12 bytes, and never less than zlib's own worst case.
  uLong n = static_cast<uLong>(arg_source.size());
  uLongf capacity = std::max<uLong>(n + (n + 99) / 100 + 12, compressBound(n));
  try {
    platform::rt::Blob out(capacity);
    int rc = compress(out.data(), &capacity, arg_source.data(), n);
    if (rc != Z_OK) return rc;
    out.resize(capacity);
    arg_dest.swap(out);
    return Z_OK;
  } catch (const std::bad_alloc&) {
    return Z_MEM_ERROR;
  }
}

std::int32_t u_nv_zlib::uof_uncompress(const platform::rt::Blob& arg_src, std::int32_t arg_destlen,
                                       platform::rt::Blob& arg_dest) const {
  if (arg_destlen < 0) return Z_BUF_ERROR;
  uLongf capacity = static_cast<uLongf>(arg_destlen == 0 ? default_restore_bound : arg_destlen);
  try {
    // One byte more than the bound, so that an empty bound still has an address to write to.
    platform::rt::Blob out(capacity + 1);
    uLongf got = capacity;
    int rc = uncompress(out.data(), &got, arg_src.data(), static_cast<uLong>(arg_src.size()));
    if (rc != Z_OK) {
      // zlib answers a buffer error for input that ends early; only a full output means the
      // value is too long for the bound.
      if (rc == Z_BUF_ERROR && got < capacity) return Z_DATA_ERROR;
      return rc;
    }
    out.resize(got);
    arg_dest.swap(out);
    return Z_OK;
  } catch (const std::bad_alloc&) {
    return Z_MEM_ERROR;
  }
}

void u_nv_zlib::uof_comprimir(platform::rt::Blob& p_bdado) const {
  platform::rt::Blob out;
  if (uof_compress(p_bdado, out) == Z_OK) p_bdado.swap(out);
}

void u_nv_zlib::uof_descomprimir(platform::rt::Blob& p_bdado) const {
  platform::rt::Blob out;
  if (uof_uncompress(p_bdado, 0, out) == Z_OK) p_bdado.swap(out);
}

}  // namespace quorin
