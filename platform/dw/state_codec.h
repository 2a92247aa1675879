// The byte format of the DataStore's state blobs (GetFullState / GetChanges): writing an image of
// the rows to bytes and reading it back with every field checked. The codec knows nothing of a
// DataStore: state.cpp builds the image from the buffers and applies a read image to them, so that
// a blob is read completely, and refused as a whole, before anything changes.
//
// Layout (integers little-endian):
//   "QDWS"  magic                     4 bytes
//   kind    'F' full state, 'C' changes   1 byte
//   version state_format_version      2 bytes
//   length  of the payload            4 bytes
//   crc     CRC-32 of the payload     4 bytes
//   payload:
//     identity (digest of the column definitions) 8 bytes, column count 4 bytes,
//     full state: source text (length, bytes), current row, current column;
//     changes: key column numbers (count, numbers);
//     then the row count and the rows.
//   row: buffer byte, status byte, then per column a flag byte (1 modified, 2 has an original
//   value), the current value and, when flagged, the original value.
//   value: kind code (rt::Kind), null byte (0 or 1), then the data of the kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/value.h"

namespace platform::dw {

inline constexpr std::uint16_t state_format_version = 1;

enum class StateKind : char { Full = 'F', Changes = 'C' };

struct StateItem {
  rt::Value value;
  std::optional<rt::Value> original;  // absent while the value is the one retrieved
  bool modified = false;
};

struct StateRow {
  int buffer = 1;  // Buffer codes: 1 primary, 2 delete, 3 filter
  int status = 0;  // ItemStatus code
  std::vector<StateItem> items;
};

struct StateImage {
  StateKind kind = StateKind::Full;
  std::uint64_t identity = 0;
  std::uint32_t column_count = 0;
  // Full state only.
  std::string source;
  std::int32_t current_row = 0;
  std::int32_t current_column = 0;
  // Changes only: the key columns (1-based) the rows are matched by.
  std::vector<std::uint32_t> key_columns;
  // Full state: every row of the three buffers (primary, filter, delete, each in its order).
  // Changes: the changed rows.
  std::vector<StateRow> rows;
};

// CRC-32 (the polynomial of zlib and PNG).
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);

// The blob of an image. Throws rt::RuntimeError for a value of a kind a blob cannot hold
// (objects).
rt::Blob encode_state(const StateImage& image);

// Reads a blob: magic, kind, version, length, checksum, and then every field (lengths within the
// blob, kinds known, counts possible for the bytes left, dates, times and decimals valid,
// statuses and buffers known). False with a text naming what is wrong; `out` is then unspecified.
bool decode_state(std::span<const std::uint8_t> blob, StateImage& out, std::string& error);

}  // namespace platform::dw
