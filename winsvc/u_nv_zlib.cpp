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
    platform::rt::Blob work(capacity);
    int rc = compress(work.data(), &capacity, arg_source.data(), n);
    if (rc != Z_OK) return rc;
    // A buffer of the result's own size, not the working room.
    platform::rt::Blob(work.begin(), work.begin() + static_cast<long>(capacity)).swap(arg_dest);
    return Z_OK;
  } catch (const std::bad_alloc&) {
    return Z_MEM_ERROR;
  }
}

namespace {

// Owns an inflate stream for the length of one restore.
struct Inflater {
  z_stream z{};
  bool open = false;
  Inflater() { open = inflateInit(&z) == Z_OK; }
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

std::int32_t u_nv_zlib::uof_uncompress(const platform::rt::Blob& arg_src, std::int32_t arg_destlen,
                                       platform::rt::Blob& arg_dest) const {
  if (arg_destlen < 0) return Z_BUF_ERROR;
  const std::size_t bound = static_cast<std::size_t>(arg_destlen == 0 ? default_restore_bound : arg_destlen);
  try {
    // The working buffer grows with what the stream actually holds, up to the bound, so a large
    // bound costs nothing for a small value. One byte past the bound tells "too long" apart from
    // "exactly the bound".
    Inflater inf;
    if (!inf.open) return Z_MEM_ERROR;
    platform::rt::Blob work(std::min<std::size_t>(bound + 1, std::max<std::size_t>(arg_src.size() * 4, 4096)));
    inf.z.next_in = const_cast<Bytef*>(arg_src.data());
    inf.z.avail_in = static_cast<uInt>(arg_src.size());
    std::size_t got = 0;
    for (;;) {
      if (got == work.size()) {
        if (work.size() > bound) return Z_BUF_ERROR;
        work.resize(std::min<std::size_t>(bound + 1, work.size() * 2));
      }
      inf.z.next_out = work.data() + got;
      inf.z.avail_out = static_cast<uInt>(work.size() - got);
      const int rc = inflate(&inf.z, Z_NO_FLUSH);
      got = work.size() - inf.z.avail_out;
      if (rc == Z_STREAM_END) break;
      if (rc == Z_MEM_ERROR) return Z_MEM_ERROR;
      // A need for a dictionary, bad bytes, or input that ends before the stream does.
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) return Z_DATA_ERROR;
      if (rc == Z_BUF_ERROR && inf.z.avail_out != 0) return Z_DATA_ERROR;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return rc;
      if (inf.z.avail_in == 0 && inf.z.avail_out != 0) return Z_DATA_ERROR;
    }
    if (got > bound) return Z_BUF_ERROR;
    // A buffer of the result's own size, not the working room.
    platform::rt::Blob(work.begin(), work.begin() + static_cast<long>(got)).swap(arg_dest);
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
