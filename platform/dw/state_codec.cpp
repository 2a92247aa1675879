// Writing and reading state blobs: the byte layout of state_codec.h, with a reader that checks
// every length, count, kind and value before it builds anything, so that no blob from outside can
// make it read past the end, allocate without bound or produce a value the runtime does not
// accept.
#include "platform/dw/state_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/runtime/error.h"

namespace platform::dw {

namespace {

constexpr std::array<std::uint8_t, 4> magic = {'Q', 'D', 'W', 'S'};
constexpr std::size_t header_size = 4 + 1 + 2 + 4 + 4;
// Columns an object may declare in a blob (real objects have a few hundred at most).
constexpr std::uint32_t max_columns = 65535;

constexpr std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr auto crc_lookup = crc_table();

// ---- writing ---------------------------------------------------------------------------------

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void text(const std::string& s) {
    if (s.size() > 0xFFFFFFFFu) throw rt::RuntimeError("state blob: text too long");
    u32(static_cast<std::uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  rt::Blob& out() { return out_; }

 private:
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  rt::Blob out_;
};

void write_date(Writer& w, const rt::Date& d) {
  w.u16(static_cast<std::uint16_t>(d.year));
  w.u8(static_cast<std::uint8_t>(d.month));
  w.u8(static_cast<std::uint8_t>(d.day));
}
void write_time(Writer& w, const rt::Time& t) {
  w.u8(static_cast<std::uint8_t>(t.hour));
  w.u8(static_cast<std::uint8_t>(t.minute));
  w.u8(static_cast<std::uint8_t>(t.second));
  w.u32(static_cast<std::uint32_t>(t.microsecond));
}

void write_value(Writer& w, const rt::Value& v) {
  if (v.kind() == rt::Kind::Object) throw rt::RuntimeError("state blob: an object cannot be kept");
  w.u8(static_cast<std::uint8_t>(static_cast<int>(v.kind())));
  w.u8(v.is_null() ? 1 : 0);
  if (v.is_null()) return;
  switch (v.kind()) {
    case rt::Kind::Integer: w.u16(static_cast<std::uint16_t>(v.as_integer())); break;
    case rt::Kind::Long: w.i32(v.as_long()); break;
    case rt::Kind::ULong: w.u32(v.as_ulong()); break;
    case rt::Kind::LongLong: w.u64(static_cast<std::uint64_t>(v.as_longlong())); break;
    case rt::Kind::Real: w.u32(std::bit_cast<std::uint32_t>(v.as_real())); break;
    case rt::Kind::Double: w.u64(std::bit_cast<std::uint64_t>(v.as_double())); break;
    case rt::Kind::Boolean: w.u8(v.as_boolean() ? 1 : 0); break;
    case rt::Kind::String: w.text(v.as_string()); break;
    case rt::Kind::Blob: {
      const rt::Blob& b = v.as_blob();
      w.u32(static_cast<std::uint32_t>(b.size()));
      w.bytes(b.data(), b.size());
      break;
    }
    case rt::Kind::Decimal: {
      const rt::Decimal& d = v.as_decimal();
      w.u8(static_cast<std::uint8_t>(d.scale()));
      const auto m = static_cast<unsigned __int128>(d.mantissa());
      w.u64(static_cast<std::uint64_t>(m));
      w.u64(static_cast<std::uint64_t>(m >> 64));
      break;
    }
    case rt::Kind::Date: write_date(w, v.as_date()); break;
    case rt::Kind::Time: write_time(w, v.as_time()); break;
    case rt::Kind::DateTime:
      write_date(w, v.as_datetime().date);
      write_time(w, v.as_datetime().time);
      break;
    case rt::Kind::StringArray: {
      const rt::StringArray& a = v.as_string_array();
      w.u32(static_cast<std::uint32_t>(a.size()));
      for (const std::string& s : a) w.text(s);
      break;
    }
    case rt::Kind::Any:
    case rt::Kind::Object: throw rt::RuntimeError("state blob: value of no kind");
  }
}

// ---- reading ---------------------------------------------------------------------------------

// Reads fields from a byte range; every read checks the bytes left and records the first failure
// (later reads then fail too, so callers check ok() at the points where they decide).
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t left() const { return b_.size() - pos_; }
  std::size_t pos() const { return pos_; }
  bool fail(std::string why) {
    if (error_.empty()) error_ = std::move(why) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool u8(std::uint8_t& v, const char* what) {
    std::uint64_t x = 0;
    if (!le(x, 1, what)) return false;
    v = static_cast<std::uint8_t>(x);
    return true;
  }
  bool u16(std::uint16_t& v, const char* what) {
    std::uint64_t x = 0;
    if (!le(x, 2, what)) return false;
    v = static_cast<std::uint16_t>(x);
    return true;
  }
  bool u32(std::uint32_t& v, const char* what) {
    std::uint64_t x = 0;
    if (!le(x, 4, what)) return false;
    v = static_cast<std::uint32_t>(x);
    return true;
  }
  bool u64(std::uint64_t& v, const char* what) { return le(v, 8, what); }
  bool i32(std::int32_t& v, const char* what) {
    std::uint32_t x = 0;
    if (!u32(x, what)) return false;
    v = static_cast<std::int32_t>(x);
    return true;
  }
  // A length-prefixed run of bytes that must lie within the blob.
  bool run(std::span<const std::uint8_t>& out, const char* what) {
    std::uint32_t n = 0;
    if (!u32(n, what)) return false;
    if (n > left()) return fail(std::string(what) + ": length " + std::to_string(n) + " past the end");
    out = b_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool text(std::string& out, const char* what) {
    std::span<const std::uint8_t> r;
    if (!run(r, what)) return false;
    out.assign(reinterpret_cast<const char*>(r.data()), r.size());
    return true;
  }
  // A count of elements of at least `min_size` bytes each: refused when the bytes left cannot
  // hold that many, so that no count makes the reader reserve more than the blob's size.
  bool count(std::uint32_t& n, std::size_t min_size, const char* what) {
    if (!u32(n, what)) return false;
    if (min_size > 0 && n > left() / min_size)
      return fail(std::string(what) + " " + std::to_string(n) + " not possible in the bytes left");
    return true;
  }

 private:
  bool le(std::uint64_t& v, int n, const char* what) {
    if (!ok()) return false;
    if (left() < static_cast<std::size_t>(n)) return fail(std::string("truncated: ") + what);
    v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b_[pos_ + i]) << (8 * i);
    pos_ += n;
    return true;
  }

  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
  std::string error_;
};

bool read_date(Reader& r, rt::Date& d) {
  std::uint16_t y = 0;
  std::uint8_t m = 0, day = 0;
  if (!r.u16(y, "date") || !r.u8(m, "date") || !r.u8(day, "date")) return false;
  d = rt::Date{y, m, day};
  if (!d.valid()) return r.fail("invalid date");
  return true;
}
bool read_time(Reader& r, rt::Time& t) {
  std::uint8_t h = 0, m = 0, s = 0;
  std::uint32_t us = 0;
  if (!r.u8(h, "time") || !r.u8(m, "time") || !r.u8(s, "time") || !r.u32(us, "time")) return false;
  if (us > 999999) return r.fail("invalid time");
  t = rt::Time{h, m, s, static_cast<int>(us)};
  if (!t.valid()) return r.fail("invalid time");
  return true;
}

// 10^28: a decimal mantissa has at most 28 digits.
constexpr __int128 decimal_limit() {
  __int128 p = 1;
  for (int i = 0; i < 28; ++i) p *= 10;
  return p;
}

bool read_value(Reader& r, rt::Value& v) {
  std::uint8_t code = 0, null = 0;
  if (!r.u8(code, "value kind") || !r.u8(null, "null flag")) return false;
  const auto kind = static_cast<rt::Kind>(code);
  switch (kind) {
    case rt::Kind::Any: case rt::Kind::Integer: case rt::Kind::Long: case rt::Kind::ULong:
    case rt::Kind::LongLong: case rt::Kind::Real: case rt::Kind::Double: case rt::Kind::Boolean:
    case rt::Kind::String: case rt::Kind::Blob: case rt::Kind::Decimal: case rt::Kind::Date:
    case rt::Kind::Time: case rt::Kind::DateTime: case rt::Kind::StringArray:
      break;
    case rt::Kind::Object:
    default: return r.fail("unknown value kind " + std::to_string(code));
  }
  if (null > 1) return r.fail("bad null flag");
  if (null == 1) {
    v = kind == rt::Kind::Any ? rt::Value() : rt::Value::null(kind);
    return true;
  }
  switch (kind) {
    case rt::Kind::Integer: {
      std::uint16_t x = 0;
      if (!r.u16(x, "integer")) return false;
      v = rt::Value::integer(static_cast<std::int16_t>(x));
      return true;
    }
    case rt::Kind::Long: {
      std::int32_t x = 0;
      if (!r.i32(x, "long")) return false;
      v = rt::Value::long_(x);
      return true;
    }
    case rt::Kind::ULong: {
      std::uint32_t x = 0;
      if (!r.u32(x, "ulong")) return false;
      v = rt::Value::ulong(x);
      return true;
    }
    case rt::Kind::LongLong: {
      std::uint64_t x = 0;
      if (!r.u64(x, "longlong")) return false;
      v = rt::Value::longlong(static_cast<std::int64_t>(x));
      return true;
    }
    case rt::Kind::Real: {
      std::uint32_t x = 0;
      if (!r.u32(x, "real")) return false;
      v = rt::Value::real(std::bit_cast<float>(x));
      return true;
    }
    case rt::Kind::Double: {
      std::uint64_t x = 0;
      if (!r.u64(x, "double")) return false;
      v = rt::Value::double_(std::bit_cast<double>(x));
      return true;
    }
    case rt::Kind::Boolean: {
      std::uint8_t x = 0;
      if (!r.u8(x, "boolean")) return false;
      if (x > 1) return r.fail("bad boolean");
      v = rt::Value::boolean(x == 1);
      return true;
    }
    case rt::Kind::String: {
      std::string s;
      if (!r.text(s, "text")) return false;
      v = rt::Value::string(std::move(s));
      return true;
    }
    case rt::Kind::Blob: {
      std::span<const std::uint8_t> b;
      if (!r.run(b, "blob")) return false;
      v = rt::Value::blob(rt::Blob(b.begin(), b.end()));
      return true;
    }
    case rt::Kind::Decimal: {
      std::uint8_t scale = 0;
      std::uint64_t lo = 0, hi = 0;
      if (!r.u8(scale, "decimal") || !r.u64(lo, "decimal") || !r.u64(hi, "decimal")) return false;
      const auto m = static_cast<__int128>((static_cast<unsigned __int128>(hi) << 64) | lo);
      constexpr __int128 limit = decimal_limit();
      if (scale > rt::Decimal::max_scale || m >= limit || m <= -limit) return r.fail("invalid decimal");
      v = rt::Value::decimal(rt::Decimal::from_parts(m, scale));
      return true;
    }
    case rt::Kind::Date: {
      rt::Date d;
      if (!read_date(r, d)) return false;
      v = rt::Value::date(d);
      return true;
    }
    case rt::Kind::Time: {
      rt::Time t;
      if (!read_time(r, t)) return false;
      v = rt::Value::time(t);
      return true;
    }
    case rt::Kind::DateTime: {
      rt::DateTime dt;
      if (!read_date(r, dt.date) || !read_time(r, dt.time)) return false;
      v = rt::Value::datetime(dt);
      return true;
    }
    case rt::Kind::StringArray: {
      std::uint32_t n = 0;
      if (!r.count(n, 4, "text count")) return false;
      rt::StringArray a;
      a.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::string s;
        if (!r.text(s, "text")) return false;
        a.push_back(std::move(s));
      }
      v = rt::Value::string_array(std::move(a));
      return true;
    }
    case rt::Kind::Any: return r.fail("a value of no kind must be null");
    default: return r.fail("unknown value kind");
  }
}

bool read_row(Reader& r, std::uint32_t columns, StateRow& row) {
  std::uint8_t buffer = 0, status = 0;
  if (!r.u8(buffer, "buffer") || !r.u8(status, "row status")) return false;
  if (buffer < 1 || buffer > 3) return r.fail("unknown buffer " + std::to_string(buffer));
  if (status > 3) return r.fail("unknown row status " + std::to_string(status));
  row.buffer = buffer;
  row.status = status;
  row.items.resize(columns);
  for (StateItem& item : row.items) {
    std::uint8_t flags = 0;
    if (!r.u8(flags, "item flags")) return false;
    if (flags > 3) return r.fail("bad item flags");
    item.modified = (flags & 1) != 0;
    if (!read_value(r, item.value)) return false;
    if (flags & 2) {
      rt::Value o;
      if (!read_value(r, o)) return false;
      item.original = std::move(o);
    }
  }
  return true;
}

}  // namespace

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) c = crc_lookup[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

rt::Blob encode_state(const StateImage& image) {
  Writer p;
  p.u64(image.identity);
  p.u32(image.column_count);
  if (image.kind == StateKind::Full) {
    p.text(image.source);
    p.i32(image.current_row);
    p.i32(image.current_column);
  } else {
    p.u32(static_cast<std::uint32_t>(image.key_columns.size()));
    for (std::uint32_t k : image.key_columns) p.u32(k);
  }
  p.u32(static_cast<std::uint32_t>(image.rows.size()));
  for (const StateRow& row : image.rows) {
    if (row.items.size() != image.column_count)
      throw rt::RuntimeError("state blob: a row of another column count");
    p.u8(static_cast<std::uint8_t>(row.buffer));
    p.u8(static_cast<std::uint8_t>(row.status));
    for (const StateItem& item : row.items) {
      p.u8(static_cast<std::uint8_t>((item.modified ? 1 : 0) | (item.original ? 2 : 0)));
      write_value(p, item.value);
      if (item.original) write_value(p, *item.original);
    }
  }
  const rt::Blob& payload = p.out();
  if (payload.size() > 0xFFFFFFFFu) throw rt::RuntimeError("state blob: too large");

  Writer w;
  w.bytes(magic.data(), magic.size());
  w.u8(static_cast<std::uint8_t>(image.kind));
  w.u16(state_format_version);
  w.u32(static_cast<std::uint32_t>(payload.size()));
  w.u32(crc32_of(payload));
  w.bytes(payload.data(), payload.size());
  return std::move(w.out());
}

bool decode_state(std::span<const std::uint8_t> blob, StateImage& out, std::string& error) {
  error.clear();
  auto refuse = [&](std::string why) {
    error = "invalid state blob: " + why;
    return false;
  };
  if (blob.size() < header_size) return refuse("too short (" + std::to_string(blob.size()) + " bytes)");
  if (!std::equal(magic.begin(), magic.end(), blob.begin())) return refuse("not a state blob");
  Reader h(blob.subspan(4, header_size - 4));
  std::uint8_t kind = 0;
  std::uint16_t version = 0;
  std::uint32_t length = 0, crc = 0;
  h.u8(kind, "kind");
  h.u16(version, "version");
  h.u32(length, "length");
  h.u32(crc, "checksum");
  if (kind != static_cast<std::uint8_t>(StateKind::Full) && kind != static_cast<std::uint8_t>(StateKind::Changes))
    return refuse("unknown blob kind");
  if (version != state_format_version)
    return refuse("version " + std::to_string(version) + " is not " + std::to_string(state_format_version));
  if (length != blob.size() - header_size)
    return refuse("length " + std::to_string(length) + " does not match the " +
                  std::to_string(blob.size() - header_size) + " bytes present");
  const auto payload = blob.subspan(header_size);
  if (crc32_of(payload) != crc) return refuse("checksum mismatch");

  StateImage img;
  img.kind = static_cast<StateKind>(kind);
  Reader r(payload);
  r.u64(img.identity, "identity");
  r.u32(img.column_count, "column count");
  if (!r.ok()) return refuse(r.error());
  if (img.column_count > max_columns) return refuse("implausible column count");
  if (img.kind == StateKind::Full) {
    r.text(img.source, "source");
    r.i32(img.current_row, "current row");
    r.i32(img.current_column, "current column");
    if (!r.ok()) return refuse(r.error());
    if (img.current_row < 0 || img.current_column < 0 ||
        img.current_column > static_cast<std::int32_t>(img.column_count))
      return refuse("current row or column out of range");
  } else {
    std::uint32_t n = 0;
    if (!r.count(n, 4, "key column count")) return refuse(r.error());
    img.key_columns.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t k = 0;
      if (!r.u32(k, "key column")) return refuse(r.error());
      if (k < 1 || k > img.column_count) return refuse("key column out of range");
      img.key_columns.push_back(k);
    }
  }
  std::uint32_t rows = 0;
  // A row holds at least its buffer and status bytes and three bytes per item.
  if (!r.count(rows, 2 + 3 * static_cast<std::size_t>(img.column_count), "row count")) return refuse(r.error());
  img.rows.reserve(rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    StateRow row;
    if (!read_row(r, img.column_count, row)) return refuse(r.error());
    img.rows.push_back(std::move(row));
  }
  if (r.left() != 0) return refuse(std::to_string(r.left()) + " bytes after the last row");
  if (img.kind == StateKind::Full && img.current_row > static_cast<std::int32_t>(img.rows.size()))
    return refuse("current row out of range");
  out = std::move(img);
  return true;
}

}  // namespace platform::dw
