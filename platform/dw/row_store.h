// The compact storage of a DataStore's rows: each row is one block of bytes in the layout of its
// columns' kinds (a null bit and a DataModified! bit an item, then each item at a fixed offset in
// its own width, texts and blobs after the fixed part), read in place through ItemView and
// RowView without building runtime values. Not here: the rules of statuses and conversions
// (datastore.cpp); a block holds only values already converted to its columns' kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

namespace platform::dw {

// One row's bytes: a header (the bytes in use and the bytes allocated), then the layout's parts.
// Copied as bytes; an empty block has no row.
class RowBlock {
 public:
  RowBlock() = default;
  RowBlock(const RowBlock& o) { copy_from(o); }
  RowBlock& operator=(const RowBlock& o) {
    if (this != &o) copy_from(o);
    return *this;
  }
  RowBlock(RowBlock&&) noexcept = default;
  RowBlock& operator=(RowBlock&&) noexcept = default;

  bool empty() const { return !bytes_; }
  void clear() { bytes_.reset(); }
  const std::byte* data() const { return bytes_.get(); }
  std::byte* data() { return bytes_.get(); }
  std::uint32_t size() const { return empty() ? 0 : header(0); }
  std::uint32_t capacity() const { return empty() ? 0 : header(1); }
  // Makes room for `n` bytes (the contents are not kept when it grows) and sets the size. A new
  // block takes the bytes the allocator would give it anyway (its chunks are 16 bytes apart,
  // with 8 of their own), so that a row rewritten with a slightly longer text still fits.
  void reset_to(std::uint32_t n) {
    if (capacity() < n) {
      const std::uint32_t room = n % 16 <= 8 ? n - n % 16 + 8 : n - n % 16 + 24;
      bytes_.reset(new std::byte[room]);
      set_header(1, room);
    }
    set_header(0, n);
  }

 private:
  std::uint32_t header(int i) const {
    std::uint32_t v;
    std::memcpy(&v, bytes_.get() + 4 * i, 4);
    return v;
  }
  void set_header(int i, std::uint32_t v) { std::memcpy(bytes_.get() + 4 * i, &v, 4); }
  void copy_from(const RowBlock& o) {
    if (o.empty()) {
      bytes_.reset();
      return;
    }
    const std::uint32_t n = o.size();
    bytes_.reset(new std::byte[n]);
    std::memcpy(bytes_.get(), o.bytes_.get(), n);
    set_header(1, n);
  }
  std::unique_ptr<std::byte[]> bytes_;
};

// One stored item seen in place: its kind, whether it is null, and its bytes.
class ItemView {
 public:
  ItemView() = default;
  ItemView(rt::Kind kind, const std::byte* at, std::uint32_t length)
      : kind_(kind), at_(at), length_(length) {}
  rt::Kind kind() const { return kind_; }
  bool is_null() const { return at_ == nullptr; }

  std::int16_t as_integer() const { return read<std::int16_t>(0); }
  std::int32_t as_long() const { return read<std::int32_t>(0); }
  std::uint32_t as_ulong() const { return read<std::uint32_t>(0); }
  std::int64_t as_longlong() const { return read<std::int64_t>(0); }
  float as_real() const { return read<float>(0); }
  double as_double() const { return read<double>(0); }
  bool as_boolean() const { return read<std::uint8_t>(0) != 0; }
  // A decimal: its mantissa (below 10^28, so 96 bits) in 12 bytes, then its scale.
  rt::Decimal as_decimal() const {
    const auto lo = read<std::uint64_t>(0);
    const auto hi = read<std::int32_t>(8);
    const __int128 m = static_cast<__int128>(
        (static_cast<unsigned __int128>(static_cast<__int128>(hi)) << 64) | lo);
    return rt::Decimal::from_parts(m, static_cast<int>(read<std::uint8_t>(12)));
  }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(at_), length_};
  }
  rt::Date as_date() const {
    return {read<std::int16_t>(0), static_cast<int>(read<std::int8_t>(2)),
            static_cast<int>(read<std::int8_t>(3))};
  }
  rt::Time as_time() const { return time_at(0); }
  // A date-time in 64 bits: year 16, month 4, day 5, hour 5, minute 6, second 6,
  // microsecond 20.
  rt::DateTime as_datetime() const {
    const auto v = read<std::uint64_t>(0);
    const auto field = [v](int at, int bits) {
      return static_cast<int>((v >> at) & ((std::uint64_t{1} << bits) - 1));
    };
    return {{static_cast<std::int16_t>(v >> 48), field(44, 4), field(39, 5)},
            {field(34, 5), field(28, 6), field(22, 6), field(0, 20)}};
  }
  // The item as a runtime value (null of the column's kind when null).
  rt::Value value() const {
    if (is_null()) return rt::Value::null(kind_);
    switch (kind_) {
      case rt::Kind::Integer: return rt::Value::integer(as_integer());
      case rt::Kind::Long: return rt::Value::long_(as_long());
      case rt::Kind::ULong: return rt::Value::ulong(as_ulong());
      case rt::Kind::LongLong: return rt::Value::longlong(as_longlong());
      case rt::Kind::Real: return rt::Value::real(as_real());
      case rt::Kind::Double: return rt::Value::double_(as_double());
      case rt::Kind::Boolean: return rt::Value::boolean(as_boolean());
      case rt::Kind::Decimal: return rt::Value::decimal(as_decimal());
      case rt::Kind::Date: return rt::Value::date(as_date());
      case rt::Kind::Time: return rt::Value::time(as_time());
      case rt::Kind::DateTime: return rt::Value::datetime(as_datetime());
      case rt::Kind::Blob: {
        const auto* p = reinterpret_cast<const std::uint8_t*>(at_);
        return rt::Value::blob(rt::Blob(p, p + length_));
      }
      default: return rt::Value::string(std::string(text()));
    }
  }

 private:
  template <class T>
  T read(std::size_t at) const {
    T v;
    std::memcpy(static_cast<void*>(&v), at_ + at, sizeof(T));
    return v;
  }
  rt::Time time_at(std::size_t at) const {
    return {static_cast<int>(read<std::int8_t>(at)), static_cast<int>(read<std::int8_t>(at + 1)),
            static_cast<int>(read<std::int8_t>(at + 2)), read<std::int32_t>(at + 4)};
  }
  rt::Kind kind_ = rt::Kind::Any;
  const std::byte* at_ = nullptr;
  std::uint32_t length_ = 0;
};

// One item to write without a runtime value (for rows read in place from the database): null,
// or a value of its column's kind held in `whole` (Integer, Long, LongLong, Boolean as 0/1),
// `real` (Double), `decimal`, `stamp` (DateTime, storable) or `bytes` (String, Blob); or, when
// `value` is set, that value (null or of any kind, written as encode writes it).
struct StoredItem {
  const rt::Value* value = nullptr;
  bool null = false;
  std::int64_t whole = 0;
  double real = 0;
  rt::Decimal decimal;
  rt::DateTime stamp;
  std::string_view bytes;
};

// Where each column's item lies in a block; made from the columns' kinds (those of
// column_value_kind: numbers, texts, blobs, dates and times).
class RowLayout {
 public:
  RowLayout() = default;
  explicit RowLayout(std::vector<rt::Kind> kinds);

  std::size_t columns() const { return kinds_.size(); }
  const std::vector<rt::Kind>& kinds() const { return kinds_; }

  ItemView item(const std::byte* block, std::size_t c) const {
    if (bit(block, c, 0)) return {kinds_[c], nullptr, 0};
    const std::byte* at = block + offsets_[c];
    if (!variable(kinds_[c])) return {kinds_[c], at, 0};
    std::uint32_t where, length;
    std::memcpy(&where, at, 4);
    std::memcpy(&length, at + 4, 4);
    return {kinds_[c], block + where, length};
  }
  bool is_null(const std::byte* block, std::size_t c) const { return bit(block, c, 0); }
  bool modified(const std::byte* block, std::size_t c) const { return bit(block, c, bit_bytes_); }
  void set_modified(std::byte* block, std::size_t c, bool on) const {
    std::byte& b = block[header_bytes + bit_bytes_ + c / 8];
    const auto mask = static_cast<std::byte>(1U << (c % 8));
    b = on ? (b | mask) : (b & ~mask);
  }
  void fill_modified(std::byte* block, bool on) const {
    std::memset(block + header_bytes + bit_bytes_, on ? 0xFF : 0, bit_bytes_);
  }

  // Writes the values (each null or of its column's kind; another kind is converted) into the
  // block, reusing its memory when it is large enough. The DataModified! bits are cleared.
  void encode(RowBlock& block, const rt::Value* values) const;
  // The same from items given in place (one a column): the same bytes as encode of the values
  // they stand for. The kinds held in place are the ones StoredItem lists.
  void encode_items(RowBlock& block, const StoredItem* items) const;
  // Whether a column of that kind takes an item held in place.
  static bool held_in_place(rt::Kind k) {
    switch (k) {
      case rt::Kind::Integer: case rt::Kind::Long: case rt::Kind::LongLong:
      case rt::Kind::Boolean: case rt::Kind::Double: case rt::Kind::Decimal:
      case rt::Kind::DateTime: case rt::Kind::String: case rt::Kind::Blob:
        return true;
      default:
        return false;
    }
  }
  // The row's values as runtime values.
  std::vector<rt::Value> decode(const RowBlock& block) const;
  // Replaces one item, keeping the others and every DataModified! bit.
  void set(RowBlock& block, std::size_t c, const rt::Value& value) const;

  static bool variable(rt::Kind k) { return k == rt::Kind::String || k == rt::Kind::Blob; }
  // Whether the value fits the stored widths: dates and times of fields beyond what any valid
  // one holds (a year past 16 bits, a month past 15, a microsecond past 20 bits ...) do not.
  static bool storable(const rt::Value& v) {
    const auto& st = v.storage();
    if (const auto* d = std::get_if<rt::Date>(&st)) return storable(*d);
    if (const auto* t = std::get_if<rt::Time>(&st)) return storable(*t);
    if (const auto* dt = std::get_if<rt::DateTime>(&st)) return storable(*dt);
    return true;
  }
  static bool storable(const rt::Date& d) {
    return d.year >= -32768 && d.year <= 32767 && d.month >= 0 && d.month <= 15 && d.day >= 0 &&
           d.day <= 31;
  }
  static bool storable(const rt::Time& t) {
    return t.hour >= 0 && t.hour <= 31 && t.minute >= 0 && t.minute <= 63 && t.second >= 0 &&
           t.second <= 63 && t.microsecond >= 0 && t.microsecond < (1 << 20);
  }
  static bool storable(const rt::DateTime& dt) { return storable(dt.date) && storable(dt.time); }

 private:
  static constexpr std::size_t header_bytes = 8;
  bool bit(const std::byte* block, std::size_t c, std::size_t from) const {
    return (static_cast<unsigned>(block[header_bytes + from + c / 8]) >> (c % 8)) & 1U;
  }
  std::vector<rt::Kind> kinds_;
  std::vector<std::uint32_t> offsets_;
  std::size_t bit_bytes_ = 0;     // one bit a column, for the null bits and again for the flags
  std::uint32_t fixed_bytes_ = header_bytes;  // header, bits and fixed items: where texts start
};

// A row of a DataStore's buffer, read in place: valid while the row does not change. Empty when
// there is no such row.
class RowView {
 public:
  RowView() = default;
  RowView(const RowLayout* layout, const std::byte* block) : layout_(layout), block_(block) {}
  explicit operator bool() const { return block_ != nullptr; }
  std::size_t size() const { return layout_ ? layout_->columns() : 0; }
  // 0-based column.
  ItemView item(std::size_t c) const { return layout_->item(block_, c); }
  bool is_null(std::size_t c) const { return layout_->is_null(block_, c); }
  rt::Value value(std::size_t c) const { return item(c).value(); }
  // Every value of the row in column order.
  std::vector<rt::Value> values() const {
    std::vector<rt::Value> out;
    out.reserve(size());
    for (std::size_t c = 0; c < size(); ++c) out.push_back(value(c));
    return out;
  }

 private:
  const RowLayout* layout_ = nullptr;
  const std::byte* block_ = nullptr;
};

}  // namespace platform::dw
