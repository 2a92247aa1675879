// Writing rows into their compact blocks (row_store.h): the offsets of a layout, and the items
// of a row converted into their stored widths.
#include "platform/dw/row_store.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace platform::dw {

namespace {


// The width of a fixed item of that kind (texts and blobs: where their bytes are and how many).
std::uint32_t width(rt::Kind k) {
  switch (k) {
    case rt::Kind::Integer: return 2;
    case rt::Kind::Long: case rt::Kind::ULong: case rt::Kind::Real: return 4;
    case rt::Kind::LongLong: case rt::Kind::Double: return 8;
    case rt::Kind::Boolean: return 1;
    case rt::Kind::Decimal: return 13;
    case rt::Kind::Date: return 4;
    case rt::Kind::Time: return 8;
    case rt::Kind::DateTime: return 8;
    default: return 8;  // texts, blobs (and any other kind, kept as its text)
  }
}

template <class T>
void put(std::byte* at, const T& v) {
  std::memcpy(at, static_cast<const void*>(&v), sizeof(T));
}

void put_date(std::byte* at, const rt::Date& d) {
  put(at, static_cast<std::int16_t>(d.year));
  put(at + 2, static_cast<std::int8_t>(d.month));
  put(at + 3, static_cast<std::int8_t>(d.day));
}

void put_time(std::byte* at, const rt::Time& t) {
  put(at, static_cast<std::int8_t>(t.hour));
  put(at + 1, static_cast<std::int8_t>(t.minute));
  put(at + 2, static_cast<std::int8_t>(t.second));
  put(at + 3, std::int8_t{0});
  put(at + 4, static_cast<std::int32_t>(t.microsecond));
}

// A date-time in its 64 bits (ItemView::as_datetime).
void put_datetime(std::byte* at, const rt::DateTime& t) {
  const auto field = [](int x, int bits, int at_bit) {
    return (static_cast<std::uint64_t>(x) & ((std::uint64_t{1} << bits) - 1)) << at_bit;
  };
  put(at, (static_cast<std::uint64_t>(static_cast<std::uint16_t>(t.date.year)) << 48) |
              field(t.date.month, 4, 44) | field(t.date.day, 5, 39) | field(t.time.hour, 5, 34) |
              field(t.time.minute, 6, 28) | field(t.time.second, 6, 22) |
              field(t.time.microsecond, 20, 0));
}

void put_decimal(std::byte* at, const rt::Decimal& d) {
  const auto m = static_cast<unsigned __int128>(d.mantissa());
  put(at, static_cast<std::uint64_t>(m));
  put(at + 8, static_cast<std::int32_t>(static_cast<std::uint32_t>(m >> 64)));
  put(at + 12, static_cast<std::uint8_t>(d.scale()));
}

// What a value holds, read without the checks of the typed reads (the item's kind is the
// column's: checked by in_kind).
template <class T>
const T& held(const rt::Value& v) {
  return *std::get_if<T>(&v.storage());
}

// A fixed item in its stored width.
void write_fixed(std::byte* at, rt::Kind k, const rt::Value& v) {
  switch (k) {
    case rt::Kind::Integer: put(at, held<std::int16_t>(v)); break;
    case rt::Kind::Long: put(at, held<std::int32_t>(v)); break;
    case rt::Kind::ULong: put(at, held<std::uint32_t>(v)); break;
    case rt::Kind::LongLong: put(at, held<std::int64_t>(v)); break;
    case rt::Kind::Real: put(at, held<float>(v)); break;
    case rt::Kind::Double: put(at, held<double>(v)); break;
    case rt::Kind::Boolean: put(at, static_cast<std::uint8_t>(held<bool>(v) ? 1 : 0)); break;
    case rt::Kind::Decimal: put_decimal(at, held<rt::Decimal>(v)); break;
    case rt::Kind::Date: put_date(at, held<rt::Date>(v)); break;
    case rt::Kind::Time: put_time(at, held<rt::Time>(v)); break;
    case rt::Kind::DateTime: put_datetime(at, held<rt::DateTime>(v)); break;
    default: break;
  }
}

// Whether the value's storage holds the type of kind `k` (fixed kinds only).
bool held_kind_is(const rt::Value& v, rt::Kind k) {
  const rt::Value::Storage& st = v.storage();
  switch (k) {
    case rt::Kind::Integer: return std::holds_alternative<std::int16_t>(st);
    case rt::Kind::Long: return std::holds_alternative<std::int32_t>(st);
    case rt::Kind::ULong: return std::holds_alternative<std::uint32_t>(st);
    case rt::Kind::LongLong: return std::holds_alternative<std::int64_t>(st);
    case rt::Kind::Real: return std::holds_alternative<float>(st);
    case rt::Kind::Double: return std::holds_alternative<double>(st);
    case rt::Kind::Boolean: return std::holds_alternative<bool>(st);
    case rt::Kind::Decimal: return std::holds_alternative<rt::Decimal>(st);
    case rt::Kind::Date: return std::holds_alternative<rt::Date>(st);
    case rt::Kind::Time: return std::holds_alternative<rt::Time>(st);
    case rt::Kind::DateTime: return std::holds_alternative<rt::DateTime>(st);
    default: return false;
  }
}

// The value in the kind its column stores (a value of another kind converted, as a last resort:
// the DataStore converts before it stores).
const rt::Value& in_kind(const rt::Value& v, rt::Kind k, rt::Value& spare) {
  if (v.kind() == k && held_kind_is(v, k)) return v;
  spare = v.convert_to(k);
  return spare;
}

std::string_view bytes_of(const rt::Value& v, rt::Kind k) {
  if (const auto* s = std::get_if<std::string>(&v.storage())) return *s;
  if (k == rt::Kind::Blob) {
    const rt::Blob& b = v.as_blob();
    return {reinterpret_cast<const char*>(b.data()), b.size()};
  }
  if (k == rt::Kind::String) return v.as_string();
  return {};
}

}  // namespace

RowLayout::RowLayout(std::vector<rt::Kind> kinds) : kinds_(std::move(kinds)) {
  bit_bytes_ = (kinds_.size() + 7) / 8;
  std::uint32_t at = static_cast<std::uint32_t>(header_bytes + 2 * bit_bytes_);
  offsets_.reserve(kinds_.size());
  for (rt::Kind k : kinds_) {
    offsets_.push_back(at);
    at += width(k);
  }
  fixed_bytes_ = at;
}

void RowLayout::encode(RowBlock& block, const rt::Value* values) const {
  // Texts other than texts and blobs are kept as their text (never met: the columns' kinds
  // are the ones above).
  std::vector<rt::Value> converted;
  std::size_t tail = 0;
  for (std::size_t c = 0; c < kinds_.size(); ++c) {
    const rt::Value& v = values[c];
    if (v.is_null()) continue;
    const rt::Kind k = kinds_[c];
    if (variable(k)) {
      if (v.kind() != k) {
        if (converted.empty()) converted.resize(kinds_.size());
        converted[c] = v.convert_to(k);
      }
      tail += bytes_of(converted.empty() || converted[c].is_null() ? v : converted[c], k).size();
    }
  }
  const std::size_t total = fixed_bytes_ + tail;
  block.reset_to(static_cast<std::uint32_t>(total));
  std::byte* b = block.data();
  std::memset(b + header_bytes, 0, 2 * bit_bytes_);
  std::uint32_t next = fixed_bytes_;
  rt::Value spare;
  for (std::size_t c = 0; c < kinds_.size(); ++c) {
    const rt::Kind k = kinds_[c];
    std::byte* at = b + offsets_[c];
    if (values[c].is_null()) {
      b[header_bytes + c / 8] |= static_cast<std::byte>(1U << (c % 8));
      std::memset(at, 0, width(k));
      continue;
    }
    if (variable(k)) {
      const rt::Value& v = (converted.empty() || converted[c].is_null()) ? values[c] : converted[c];
      const std::string_view bytes = bytes_of(v, k);
      const auto length = static_cast<std::uint32_t>(bytes.size());
      put(at, next);
      put(at + 4, length);
      if (length > 0) std::memcpy(b + next, bytes.data(), length);
      next += length;
      continue;
    }
    write_fixed(at, k, in_kind(values[c], k, spare));
  }
}

void RowLayout::encode_items(RowBlock& block, const StoredItem* items) const {
  // Runtime values in a text or blob column of another kind are converted first, as in encode.
  std::vector<rt::Value> converted;
  const auto value_of = [&](std::size_t c) -> const rt::Value& {
    return converted.empty() || converted[c].is_null() ? *items[c].value : converted[c];
  };
  std::size_t tail = 0;
  for (std::size_t c = 0; c < kinds_.size(); ++c) {
    const StoredItem& it = items[c];
    const rt::Kind k = kinds_[c];
    if (!variable(k)) continue;
    if (it.value == nullptr) {
      if (!it.null) tail += it.bytes.size();
      continue;
    }
    if (it.value->is_null()) continue;
    if (it.value->kind() != k) {
      if (converted.empty()) converted.resize(kinds_.size());
      converted[c] = it.value->convert_to(k);
    }
    tail += bytes_of(value_of(c), k).size();
  }
  block.reset_to(static_cast<std::uint32_t>(fixed_bytes_ + tail));
  std::byte* b = block.data();
  std::memset(b + header_bytes, 0, 2 * bit_bytes_);
  std::uint32_t next = fixed_bytes_;
  rt::Value spare;
  for (std::size_t c = 0; c < kinds_.size(); ++c) {
    const StoredItem& it = items[c];
    const rt::Kind k = kinds_[c];
    std::byte* at = b + offsets_[c];
    if (it.value != nullptr ? it.value->is_null() : it.null) {
      b[header_bytes + c / 8] |= static_cast<std::byte>(1U << (c % 8));
      std::memset(at, 0, width(k));
      continue;
    }
    if (variable(k)) {
      const std::string_view bytes = it.value != nullptr ? bytes_of(value_of(c), k) : it.bytes;
      const auto length = static_cast<std::uint32_t>(bytes.size());
      put(at, next);
      put(at + 4, length);
      if (length > 0) std::memcpy(b + next, bytes.data(), length);
      next += length;
      continue;
    }
    if (it.value != nullptr) {
      write_fixed(at, k, in_kind(*it.value, k, spare));
      continue;
    }
    switch (k) {
      case rt::Kind::Integer: put(at, static_cast<std::int16_t>(it.whole)); break;
      case rt::Kind::Long: put(at, static_cast<std::int32_t>(it.whole)); break;
      case rt::Kind::LongLong: put(at, it.whole); break;
      case rt::Kind::Boolean: put(at, static_cast<std::uint8_t>(it.whole != 0 ? 1 : 0)); break;
      case rt::Kind::Double: put(at, it.real); break;
      case rt::Kind::Decimal: put_decimal(at, it.decimal); break;
      case rt::Kind::DateTime: put_datetime(at, it.stamp); break;
      default: std::memset(at, 0, width(k)); break;  // not held in place (held_in_place)
    }
  }
}

std::vector<rt::Value> RowLayout::decode(const RowBlock& block) const {
  std::vector<rt::Value> out;
  out.reserve(kinds_.size());
  for (std::size_t c = 0; c < kinds_.size(); ++c) out.push_back(item(block.data(), c).value());
  return out;
}

void RowLayout::set(RowBlock& block, std::size_t c, const rt::Value& value) const {
  const rt::Kind k = kinds_[c];
  if (!variable(k)) {  // in place
    std::byte& nulls = block.data()[header_bytes + c / 8];
    const auto mask = static_cast<std::byte>(1U << (c % 8));
    if (value.is_null()) {
      nulls |= mask;
      return;
    }
    rt::Value spare;
    write_fixed(block.data() + offsets_[c], k, in_kind(value, k, spare));
    nulls &= ~mask;
    return;
  }
  std::vector<rt::Value> values = decode(block);
  values[c] = value;
  std::vector<bool> flags(kinds_.size());
  for (std::size_t i = 0; i < kinds_.size(); ++i) flags[i] = modified(block.data(), i);
  RowBlock fresh;
  encode(fresh, values.data());
  for (std::size_t i = 0; i < kinds_.size(); ++i) set_modified(fresh.data(), i, flags[i]);
  block = std::move(fresh);
}

}  // namespace platform::dw
