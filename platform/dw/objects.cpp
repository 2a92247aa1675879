// Where a DataStore's object comes from: Create with a source text, and the DataObject property
// with an object name looked up in the library list (folders "name.pbd" of ".srd" sources, then
// the built-in libraries whose sources are held in memory) or the path of a ".srd" source or a
// ".psr" saved report.
//
// A ".psr" file is read as follows: a text file is a DataWindow source whose inline `data(...)`
// section holds the saved rows (the form this engine reads and writes); a binary file is
// searched for the embedded source text (8-bit or UTF-16LE), which ends at the first NUL,
// and only its inline rows are loaded (the binary row format of other engines is not read).
//
// Not here: the source parser (syntax.h, model.h) and the drop-down children (child.cpp). Paths
// are used as given: a caller that takes one from outside input confines it first.
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/dw/datastore.h"
#include "platform/dw/format.h"
#include "platform/runtime/session.h"

namespace platform::dw {

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

// The source text inside a saved report: the whole file when it is text, else the text that
// starts at its first "release" or "datawindow(" and ends before the first NUL byte.
std::string psr_source(const std::string& bytes) {
  if (bytes.find('\0') == std::string::npos) return bytes;
  // UTF-16LE text: every other byte NUL. The code units up to the first NUL unit, decoded as a
  // UTF-16LE file is.
  std::size_t zeros_odd = 0;
  for (std::size_t i = 1; i < bytes.size(); i += 2) zeros_odd += bytes[i] == '\0';
  if (bytes.size() > 16 && zeros_odd * 3 > bytes.size()) {
    const std::size_t start = std::min(bytes.find(std::string("r\0e\0l\0e\0a\0s\0e\0", 14)),
                                       bytes.find(std::string("d\0a\0t\0a\0w\0i\0n\0d\0o\0w\0(\0", 22)));
    if (start == std::string::npos) return "";
    std::size_t end = start;
    while (end + 1 < bytes.size() && !(bytes[end] == '\0' && bytes[end + 1] == '\0')) end += 2;
    return decode_source_bytes("\xFF\xFE" + bytes.substr(start, end - start));
  }
  const std::size_t start = std::min(bytes.find("release "), bytes.find("datawindow("));
  if (start == std::string::npos) return "";
  const std::size_t end = bytes.find('\0', start);
  return bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int DataStore::create(std::string_view syntax, std::string& error) {
  error.clear();
  ModelResult r = parse_model(syntax);
  if (!r) {
    error = r.error;
    last_error_ = error;
    return -1;
  }
  Model& model = *r.model;
  // The inline rows are read before anything changes, so that a row that does not fit its
  // column leaves the previous object in place.
  std::vector<std::vector<rt::Value>> rows;
  if (model.data && !model.data->empty()) {
    const std::size_t n = model.column_count();
    const auto& values = *model.data;
    if (values.size() % n != 0) {
      error = "data: " + std::to_string(values.size()) + " values do not make rows of " +
              std::to_string(n) + " columns";
      last_error_ = error;
      return -1;
    }
    rows.reserve(values.size() / n);
    for (std::size_t i = 0; i < values.size(); i += n) {
      std::vector<rt::Value> row;
      row.reserve(n);
      for (std::size_t c = 0; c < n; ++c) {
        const Column& col = model.table.columns[c];
        const rt::Kind kind = column_value_kind(col.type);
        const auto& text = values[i + c];
        if (!text || kind == rt::Kind::Blob) {
          row.push_back(rt::Value::null(kind));
        } else if (kind == rt::Kind::String) {
          row.push_back(rt::Value::string(*text));
        } else if (auto v = parse_text(*text, kind, "", Regional{})) {
          row.push_back(std::move(*v));
        } else {
          error = "data: row " + std::to_string(i / n + 1) + ", column " + col.name + ": '" + *text +
                  "' is not a valid " + col.type.text;
          last_error_ = error;
          return -1;
        }
      }
      rows.push_back(std::move(row));
    }
  }
  set_model(std::move(model));
  dataobject_.clear();
  for (auto& row : rows) append_retrieved_row(std::move(row));
  last_error_.clear();
  return 1;
}

int DataStore::set_dataobject(std::string_view name) {
  last_error_.clear();
  std::string error;
  const std::string wanted(name);
  auto fail = [&](std::string why) {
    set_model(Model{});
    dataobject_.clear();
    last_error_ = "DataObject '" + wanted + "': " + why;
    return -1;
  };
  if (wanted.empty()) {
    set_model(Model{});
    dataobject_.clear();
    return 1;
  }
  std::optional<std::string> text;
  if (ends_with_ci(wanted, ".srd") || ends_with_ci(wanted, ".psr")) {
    text = rt::read_file(wanted);
    if (!text) return fail("the file cannot be read");
    if (ends_with_ci(wanted, ".psr")) {
      *text = psr_source(*text);
      if (text->empty()) return fail("the file holds no DataWindow source");
    }
  } else {
    if (!libraries_) return fail("not found (no library list)");
    auto found = libraries_->find_object(wanted, ".srd");
    if (!found) return fail("not found in the library list");
    if (!found->text) return fail("the source " + found->location + " cannot be read");
    text = std::move(found->text);
  }
  if (create(*text, error) != 1) return fail(error);
  dataobject_ = wanted;
  return 1;
}

}  // namespace platform::dw
