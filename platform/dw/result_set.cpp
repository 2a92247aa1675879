// GenerateResultSet and the result-set objects a page reads late bound: the class descriptions
// (the names a script uses), the cursor and the field objects that follow it.
#include "platform/dw/result_set.h"

#include "platform/dw/datastore.h"
#include "platform/runtime/error.h"

namespace platform::dw {

QUORIN_CLASS(ResultField, rt::Object) {
  c.readonly_property("Name", &ResultField::Name);
  c.readonly_property("Type", &ResultField::Type);
  c.readonly_property("Value", &ResultField::Value);
  c.readonly_property("Index", &ResultField::Index);
  c.default_member("Value");
}

QUORIN_CLASS(ResultFields, rt::Object) {
  c.readonly_property("Count", &ResultFields::Count);
  c.function("Item", &ResultFields::Item, {"index"});
  c.default_member("Item");
}

QUORIN_CLASS(ResultSet, rt::Object) {
  c.readonly_property("RecordCount", &ResultSet::RecordCount);
  c.readonly_property("EOF", &ResultSet::at_eof);
  c.readonly_property("BOF", &ResultSet::at_bof);
  c.readonly_property("AbsolutePosition", &ResultSet::AbsolutePosition);
  c.readonly_property("Fields", &ResultSet::Fields);
  c.default_member("Fields");
  c.function("MoveFirst", &ResultSet::MoveFirst, {});
  c.function("MoveLast", &ResultSet::MoveLast, {});
  c.function("MoveNext", &ResultSet::MoveNext, {});
  c.function("MovePrevious", &ResultSet::MovePrevious, {});
  c.function("FieldCount", &ResultSet::FieldCount, {});
}

std::shared_ptr<ResultField> ResultFields::Item(rt::Value index) {
  long i = -1;
  if (!index.is_null()) {
    if (index.kind() == rt::Kind::String) {
      for (const auto& f : fields_)
        if (iequals(f->Name, index.as_string())) i = f->Index;
    } else if (index.is_numeric()) {
      const std::int64_t n = index.to_int64();
      if (n >= 0 && n < static_cast<std::int64_t>(fields_.size())) i = static_cast<long>(n);
    }
  }
  if (i < 0) throw rt::RuntimeError("Item cannot be found in the collection: " + index.to_string());
  return fields_[static_cast<std::size_t>(i)];
}

ResultSet::ResultSet() : ResultSet(std::make_shared<ResultData>()) {}

ResultSet::ResultSet(std::shared_ptr<const ResultData> data) : data_(std::move(data)) {
  Fields = std::make_shared<ResultFields>();
  Fields->Count = static_cast<std::int32_t>(data_->names.size());
  for (std::size_t c = 0; c < data_->names.size(); ++c) {
    auto f = std::make_shared<ResultField>();
    f->Name = data_->names[c];
    f->Type = c < data_->types.size() ? data_->types[c] : std::string();
    f->Index = static_cast<std::int32_t>(c);
    Fields->fields_.push_back(std::move(f));
  }
  RecordCount = static_cast<std::int32_t>(data_->rows.size());
  position(0);
}

void ResultSet::position(long record) {
  const long n = static_cast<long>(data_->rows.size());
  if (record < -1) record = -1;
  if (record > n) record = n;
  current_ = record;
  // An empty set is at BOF and EOF together, as a record set without records is.
  at_bof = n == 0 || record < 0;
  at_eof = n == 0 || record >= n;
  const bool on_record = record >= 0 && record < n;
  AbsolutePosition = on_record ? static_cast<std::int32_t>(record + 1) : 0;
  for (std::size_t c = 0; c < Fields->fields_.size(); ++c) {
    ResultField& f = *Fields->fields_[c];
    f.Value = on_record ? data_->rows[static_cast<std::size_t>(record)][c] : rt::Value();
  }
}

std::int32_t ResultSet::MoveFirst() {
  position(0);
  return 1;
}

std::int32_t ResultSet::MoveLast() {
  position(static_cast<long>(data_->rows.size()) - 1);
  if (data_->rows.empty()) position(0);
  return 1;
}

std::int32_t ResultSet::MoveNext() {
  if (at_eof) return -1;
  position(current_ + 1);
  return 1;
}

std::int32_t ResultSet::MovePrevious() {
  if (at_bof) return -1;
  position(current_ - 1);
  return 1;
}

int ResultSet::field_index(const rt::Value& index) const {
  if (index.is_null()) return -1;
  if (index.kind() == rt::Kind::String) {
    for (std::size_t c = 0; c < data_->names.size(); ++c)
      if (iequals(data_->names[c], index.as_string())) return static_cast<int>(c);
    return -1;
  }
  if (!index.is_numeric()) return -1;
  const std::int64_t n = index.to_int64();
  return n >= 0 && n < static_cast<std::int64_t>(data_->names.size()) ? static_cast<int>(n) : -1;
}

rt::Value ResultSet::field_value(const rt::Value& index) const {
  const int c = field_index(index);
  if (c < 0) throw rt::RuntimeError("Item cannot be found in the collection: " + index.to_string());
  if (at_bof || at_eof) return rt::Value();
  return data_->rows[static_cast<std::size_t>(current_)][static_cast<std::size_t>(c)];
}

int generate_result_set(const DataStore& ds, std::shared_ptr<ResultSet>& out, Buffer buffer) {
  out.reset();
  const Model& m = ds.model();
  if (m.column_count() == 0) return -1;
  auto data = std::make_shared<ResultData>();
  for (const Column& c : m.table.columns) {
    data->names.push_back(c.name);
    data->types.push_back(c.type.text);
  }
  const long n = ds.row_count(buffer);
  if (n < 0) return -1;
  data->rows.reserve(static_cast<std::size_t>(n));
  for (long r = 1; r <= n; ++r) {
    const RowView values = ds.row_view(r, buffer);
    if (!values) return -1;
    data->rows.push_back(values.values());
  }
  out = std::make_shared<ResultSet>(std::move(data));
  return 1;
}

int create_from(DataStore& ds, const ResultSet& rs) {
  const ResultData& d = rs.data();
  if (d.names.empty()) return -1;
  Model m;
  m.release = "10";
  m.bands.push_back(Section{"header", {{"height", SyntaxValue::word("80")}}});
  m.bands.push_back(Section{"detail", {{"height", SyntaxValue::word("80")}}});
  for (std::size_t c = 0; c < d.names.size(); ++c) {
    Column col;
    col.number = static_cast<int>(c + 1);
    col.name = d.names[c];
    col.dbname = d.names[c];
    col.type = ColType::parse(c < d.types.size() && !d.types[c].empty() ? d.types[c] : "char(255)");
    m.table.columns.push_back(std::move(col));
    const std::string x = std::to_string(10 + 400 * static_cast<int>(c));
    m.controls.push_back(Control{"text", d.names[c] + "_t",
                                 {{"band", SyntaxValue::word("header")},
                                  {"text", SyntaxValue::quoted(d.names[c])},
                                  {"x", SyntaxValue::word(x)}, {"y", SyntaxValue::word("8")},
                                  {"width", SyntaxValue::word("380")}, {"height", SyntaxValue::word("64")}}});
    m.controls.push_back(Control{"column", d.names[c],
                                 {{"band", SyntaxValue::word("detail")},
                                  {"id", SyntaxValue::word(std::to_string(c + 1))},
                                  {"x", SyntaxValue::word(x)}, {"y", SyntaxValue::word("8")},
                                  {"width", SyntaxValue::word("380")}, {"height", SyntaxValue::word("64")}}});
  }
  // Rows first into a scratch store, so that a refused row leaves `ds` as it was.
  DataStore scratch(m);
  for (const std::vector<rt::Value>& row : d.rows)
    if (scratch.append_retrieved_row(row) < 0) return -1;
  ds.set_model(std::move(m));
  for (const std::vector<rt::Value>& row : d.rows) ds.append_retrieved_row(row);
  return 1;
}

}  // namespace platform::dw
