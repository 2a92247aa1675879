// libFuzzer harness of the state-blob reader. Two kinds of input:
// - a blob itself (starts with the magic): it is read; a blob that reads must write back to a
//   blob that reads to the same image;
// - anything else: a script of mutations of a valid full-state or change blob built here
//   (truncation, single-byte changes, optionally with the length and checksum made right again so
//   that the field checks behind them are reached). A truncated blob, or one changed in one byte
//   and not resealed, must be refused.
// Any crash, sanitizer report or broken expectation (trap) is a finding. Not a test of applying a
// read image to a DataStore: state_test.cpp does that for every truncation and corruption.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/dw/state_codec.h"

using namespace platform;
using namespace platform::dw;

namespace {

rt::Value sample(int i) {
  switch (i % 13) {
    case 0: return rt::Value::long_(-7 - i);
    case 1: return rt::Value::string("t\xc3\xa9xt ~\"" + std::to_string(i));
    case 2: return rt::Value::decimal(*rt::Decimal::parse("-1234567890123456.789012345678"));
    case 3: return rt::Value::date(rt::Date{2024, 2, 29});
    case 4: return rt::Value::datetime(rt::DateTime{rt::Date{1, 1, 1}, rt::Time{23, 59, 59, 999999}});
    case 5: return rt::Value::time(rt::Time{12, 0, 0, 1});
    case 6: return rt::Value::integer(-32768);
    case 7: return rt::Value::ulong(4000000000u);
    case 8: return rt::Value::longlong(INT64_MIN);
    case 9: return rt::Value::real(-0.0f);
    case 10: return rt::Value::double_(1e308);
    case 11: return rt::Value::blob({0, 255, 1});
    default: return rt::Value::null(rt::Kind::Decimal);
  }
}

rt::Blob valid_blob(bool full) {
  StateImage img;
  img.kind = full ? StateKind::Full : StateKind::Changes;
  img.identity = 0x0123456789abcdefull;
  img.column_count = 3;
  if (full) {
    img.source = "release 10;\ntable(column=(type=long name=id))\n";
    img.current_row = 1;
    img.current_column = 2;
  } else {
    img.key_columns = {1};
  }
  for (int r = 0; r < 3; ++r) {
    StateRow row;
    row.buffer = 1 + r % 3;
    row.status = r;
    for (int c = 0; c < 3; ++c) {
      StateItem item;
      item.value = sample(r * 3 + c);
      if (r == 1) item.original = sample(r * 3 + c + 5), item.modified = c == 0;
      row.items.push_back(item);
    }
    img.rows.push_back(row);
  }
  return encode_state(img);
}

void reseal(rt::Blob& b) {
  if (b.size() < 15) return;
  const auto length = static_cast<std::uint32_t>(b.size() - 15);
  const std::uint32_t crc = crc32_of(std::span<const std::uint8_t>(b).subspan(15));
  for (int i = 0; i < 4; ++i) {
    b[7 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    b[11 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
}

bool same(const StateImage& a, const StateImage& b) {
  if (a.kind != b.kind || a.identity != b.identity || a.column_count != b.column_count ||
      a.source != b.source || a.current_row != b.current_row || a.current_column != b.current_column ||
      a.key_columns != b.key_columns || a.rows.size() != b.rows.size())
    return false;
  for (std::size_t r = 0; r < a.rows.size(); ++r) {
    const StateRow& x = a.rows[r];
    const StateRow& y = b.rows[r];
    if (x.buffer != y.buffer || x.status != y.status || x.items.size() != y.items.size()) return false;
    for (std::size_t c = 0; c < x.items.size(); ++c) {
      const StateItem& p = x.items[c];
      const StateItem& q = y.items[c];
      // Values are compared as written (a NaN is not equal to itself): see check_round_trip.
      if (p.modified != q.modified || p.original.has_value() != q.original.has_value()) return false;
    }
  }
  return true;
}

// A read image writes back to a blob that reads to the same image.
void check_round_trip(const StateImage& img) {
  rt::Blob again = encode_state(img);
  StateImage back;
  std::string error;
  if (!decode_state(again, back, error)) __builtin_trap();
  if (!same(img, back)) __builtin_trap();
  if (encode_state(back) != again) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StateImage img;
  std::string error;
  if (size >= 4 && data[0] == 'Q' && data[1] == 'D' && data[2] == 'W' && data[3] == 'S') {
    if (decode_state(std::span(data, size), img, error)) check_round_trip(img);
    else if (error.empty()) __builtin_trap();
    return 0;
  }
  if (size < 2) return 0;
  // Script: byte 0 picks the blob and the mode; then (position, value) pairs.
  const bool full = data[0] & 1;
  const bool sealed = data[0] & 2;
  const bool truncate = data[0] & 4;
  rt::Blob b = valid_blob(full);
  const rt::Blob original = b;
  std::size_t changed = 0;
  if (truncate) {
    b.resize((static_cast<std::size_t>(data[1]) << 8 | (size > 2 ? data[2] : 0)) % b.size());
  } else {
    for (std::size_t i = 1; i + 2 < size; i += 3) {
      const std::size_t pos = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % b.size();
      b[pos] = data[i + 2];
    }
  }
  for (std::size_t i = 0; i < b.size(); ++i) changed += b[i] != original[i];
  if (sealed) reseal(b);
  const bool ok = decode_state(b, img, error);
  if (!ok && error.empty()) __builtin_trap();
  // The checksum catches every single-byte change and the length field every cut.
  if (!sealed && ok && (b.size() != original.size() || changed == 1)) __builtin_trap();
  if (ok) check_round_trip(img);
  return 0;
}
