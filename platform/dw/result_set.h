// The result set of GenerateResultSet: a copy of a DataStore buffer's rows and columns that a page
// reads as a record set, late bound (RecordCount, EOF, BOF, MoveFirst, MoveNext, MovePrevious,
// MoveLast, Fields.Count, Fields.Item(name or index).Value / .Name). It owns its rows, so it
// outlives the DataStore it came from. Not an updatable record set: it has no edit members.
//
// Field indexes are 0-based, as a record set's Fields collection counts them; a text index is a
// column name in any letter case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dw/item.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"
#include "platform/runtime/value.h"

namespace platform::dw {

class DataStore;
class ResultFields;

// The rows and column names a result set reads, shared by the set and its field objects.
struct ResultData {
  std::vector<std::string> names;      // column names, in column order
  std::vector<std::string> types;      // the columns' declared types ("char(20)", "decimal(2)")
  std::vector<std::vector<rt::Value>> rows;
};

// One field at the record set's current row. Its Value follows the cursor: the result set
// refreshes its field objects whenever the current record changes.
class ResultField : public rt::Object {
  QUORIN_DECLARE_CLASS(ResultField)

 public:
  ResultField() = default;
  std::string Name;
  std::string Type;
  rt::Value Value;  // null at EOF / BOF
  std::int32_t Index = 0;
};

// The Fields collection: Count and Item(index or name).
class ResultFields : public rt::Object {
  QUORIN_DECLARE_CLASS(ResultFields)

 public:
  ResultFields() = default;
  std::int32_t Count = 0;
  // The field by 0-based number or by name; throws rt::RuntimeError for an unknown one (the
  // automation caller sees an exception, as a record set raises "item not found").
  std::shared_ptr<ResultField> Item(rt::Value index);

 private:
  friend class ResultSet;
  std::vector<std::shared_ptr<ResultField>> fields_;
};

class ResultSet : public rt::Object {
  QUORIN_DECLARE_CLASS(ResultSet)

 public:
  ResultSet();
  explicit ResultSet(std::shared_ptr<const ResultData> data);

  // Properties, kept current by the moves.
  std::int32_t RecordCount = 0;
  bool at_eof = true;    // "EOF"
  bool at_bof = true;    // "BOF"
  std::int32_t AbsolutePosition = 0;  // 1-based current record, 0 when at BOF / EOF
  std::shared_ptr<ResultFields> Fields;

  // Moves; MoveNext past the last record gives EOF, MovePrevious before the first BOF. Each
  // answers 1, or -1 when the move is not possible (MoveNext at EOF, MovePrevious at BOF).
  std::int32_t MoveFirst();
  std::int32_t MoveLast();
  std::int32_t MoveNext();
  std::int32_t MovePrevious();
  // The column count (Fields.Count), and a value by field index or name at the current record
  // (null at EOF / BOF), for callers that read without field objects.
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(data_->names.size()); }
  rt::Value field_value(const rt::Value& index) const;

  const ResultData& data() const { return *data_; }

 private:
  void position(long record);  // 0-based record; -1 BOF, RecordCount EOF
  int field_index(const rt::Value& index) const;  // -1 when unknown

  std::shared_ptr<const ResultData> data_;
  long current_ = -1;
};

// GenerateResultSet: a result set of the buffer's rows (current values), positioned at the first
// record. 1, or -1 (and a null `out`) when the DataStore has no columns.
int generate_result_set(const DataStore& ds, std::shared_ptr<ResultSet>& out,
                        Buffer buffer = Buffer::Primary);

// CreateFrom: gives the DataStore a plain tabular object of the result set's columns (one column
// control per column in the detail band, no SQL, no update table) and its rows as retrieved
// (NotModified!). 1, or -1 with the DataStore unchanged when a column's values do not fit its
// type or the result set has no columns.
int create_from(DataStore& ds, const ResultSet& rs);

}  // namespace platform::dw
