// nv_json: the three encodings of DataStore rows and the decoder entry (nv_json.h).
#include "messages/nv_json.h"

#include <vector>

#include "messages/json_text.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

// Capacity hints: what a typical page's list needs, never a limit.
constexpr std::size_t row_array_hint = 51200;
constexpr std::size_t small_column_array_hint = 12800;
constexpr std::size_t large_column_array_hint = 25600;

struct Columns {
  std::vector<std::string> names;
  std::vector<std::shared_ptr<nv_json_datatype>> encoders;
};

// Each column's name and encoder, made once for the whole encoding.
Columns columns_of(const dw::DataStore& ds) {
  Columns out;
  for (const dw::Column& c : ds.model().table.columns) {
    out.names.push_back(c.name);
    out.encoders.push_back(nv_json::getjsondatatype(c.type.text));
  }
  return out;
}

dw::RowView row_of(const dw::DataStore& ds, long row) {
  const dw::RowView values = ds.row_view(row);
  if (!values) throw rt::RuntimeError("JSON: a linha " + std::to_string(row) + " não existe");
  return values;
}

int column_number(const dw::DataStore& ds, const std::string& name) {
  const auto& cols = ds.model().table.columns;
  const std::string wanted = rt::lower(name);
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (rt::lower(cols[i].name) == wanted) return static_cast<int>(i) + 1;
  throw rt::RuntimeError("JSON: a coluna '" + name + "' não existe no DataStore");
}

}  // namespace

std::shared_ptr<nv_json_datatype> nv_json::getjsondatatype(const std::string& as_coltype) {
  const std::string head = rt::upper(rt::left(as_coltype, 4));
  if (head == "CHAR") return std::make_shared<nv_json_string>();
  if (head == "DATE") return std::make_shared<nv_json_datetime>();
  if (head == "DECI" || head == "NUMB" || head == "LONG" || head == "FLOA" || head == "REAL" ||
      head == "NUME")
    return std::make_shared<nv_json_number>();
  return std::make_shared<nv_json_string>();
}

std::string nv_json::encoderowarray(const dw::DataStore& ds) const {
  const Columns cols = columns_of(ds);
  std::string out;
  out.reserve(row_array_hint);
  out += "{\"cols\":[";
  for (std::size_t c = 0; c < cols.names.size(); ++c) {
    if (c) out += ',';
    json::append_quoted(out, cols.names[c]);
  }
  out += "],\"rows\":[";
  const long rows = ds.row_count();
  const std::size_t ncols = cols.encoders.size();
  for (long r = 1; r <= rows; ++r) {
    if (r > 1) out += ',';
    out += '[';
    const dw::RowView values = row_of(ds, r);
    for (std::size_t c = 0; c < ncols; ++c) {
      if (c) out += ',';
      cols.encoders[c]->append(out, values.value(c));
    }
    out += ']';
  }
  out += "]}";
  return out;
}

std::string nv_json::encodecolumnarray(const dw::DataStore& ds) const {
  const Columns cols = columns_of(ds);
  const long rows = ds.row_count();
  std::string out;
  out.reserve(rows > 1000 ? large_column_array_hint : small_column_array_hint);
  out += "{\"rowCount\":";
  out += std::to_string(rows);
  out += ",\"data\":{";
  // Each row is fetched once; the columns are then written from the fetched rows.
  std::vector<dw::RowView> fetched;
  fetched.reserve(static_cast<std::size_t>(rows));
  for (long r = 1; r <= rows; ++r) fetched.push_back(row_of(ds, r));
  for (std::size_t c = 0; c < cols.names.size(); ++c) {
    if (c) out += "],";
    json::append_quoted(out, cols.names[c]);
    out += ":[";
    for (std::size_t r = 0; r < fetched.size(); ++r) {
      if (r) out += ',';
      cols.encoders[c]->append(out, fetched[r].value(c));
    }
  }
  if (!cols.names.empty()) out += ']';
  out += "}}";
  return out;
}

std::string nv_json::encodekeyvaluecolumns(const dw::DataStore& ds, const std::string& as_keycolumn,
                                           const std::string& as_valuecolumn) const {
  const int key_col = column_number(ds, as_keycolumn);
  const int value_col = column_number(ds, as_valuecolumn);
  const auto& model_cols = ds.model().table.columns;
  const auto key_enc = getjsondatatype(model_cols[static_cast<std::size_t>(key_col - 1)].type.text);
  const auto value_enc = getjsondatatype(model_cols[static_cast<std::size_t>(value_col - 1)].type.text);
  std::string out;
  out.reserve(row_array_hint);
  out += '{';
  const long rows = ds.row_count();
  std::string key;
  for (long r = 1; r <= rows; ++r) {
    if (r > 1) out += ',';
    const dw::RowView values = row_of(ds, r);
    key.clear();
    key_enc->append(key, values.value(static_cast<std::size_t>(key_col - 1)));
    if (!key.empty() && key.front() == '"')
      out += key;
    else if (key == "null")
      out += "\"\"";
    else
      json::append_quoted(out, key);  // a number's text
    out += ':';
    value_enc->append(out, values.value(static_cast<std::size_t>(value_col - 1)));
  }
  out += '}';
  return out;
}

std::shared_ptr<nv_json_obj> nv_json::decode(const std::string& as_json) const {
  std::shared_ptr<nv_json_obj> view =
      has_session() ? session().make<nv_json_obj>() : std::make_shared<nv_json_obj>();
  view->decode(as_json);
  return view;
}

QUORIN_CLASS(nv_json, platform::rt::Object) {
  c.function("decode", &nv_json::decode, {platform::rt::readonly("as_json")});
}

}  // namespace quorin
