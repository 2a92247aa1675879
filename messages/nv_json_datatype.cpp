// The JSON value encoders (nv_json_datatype.h).
#include "messages/nv_json_datatype.h"

#include <charconv>
#include <cmath>

#include "messages/json_text.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

rt::Value item_of(const platform::dw::DataStore& ds, std::int32_t row, std::int32_t col) {
  return ds.get_item(row, col);
}

std::string encoded(const nv_json_datatype& enc, const rt::Value& v) {
  std::string out;
  enc.append(out, v);
  return out;
}

// The runtime's text of the number (15 significant digits, a point as separator); should that
// ever not be a JSON number, the shortest text that reads back as the same double. Not finite:
// null, which is all JSON can say.
void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  const std::string text = rt::Value::double_(d).to_string();
  if (json::is_number(text)) {
    out += text;
    return;
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

}  // namespace

std::optional<std::string> nv_json_datatype::tostring(const platform::dw::DataStore& ds,
                                                      std::int32_t al_row, std::int32_t al_col) const {
  const rt::Value v = item_of(ds, al_row, al_col);
  if (v.is_null()) return std::nullopt;
  return v.to_string();
}

void nv_json_datatype::append(std::string& out, const rt::Value& item) const {
  if (item.is_null()) {
    out += "null";
    return;
  }
  json::append_quoted(out, item.to_string());
}

// ---- strings

std::optional<std::string> nv_json_string::tostring(const platform::dw::DataStore& ds,
                                                    std::int32_t al_row, std::int32_t al_col) const {
  return encoded(*this, item_of(ds, al_row, al_col));
}

void nv_json_string::append(std::string& out, const rt::Value& item) const {
  if (item.is_null()) {
    out += "null";
  } else if (item.kind() == rt::Kind::String) {
    json::append_quoted(out, item.as_string());
  } else {
    json::append_quoted(out, item.to_string());
  }
}

std::string nv_json_string::escape(const std::optional<std::string>& ls_value) const {
  if (!ls_value) return "null";
  std::string out;
  out.reserve(ls_value->size() + 2);
  json::append_quoted(out, *ls_value);
  return out;
}

// ---- numbers

std::optional<std::string> nv_json_number::tostring(const platform::dw::DataStore& ds,
                                                    std::int32_t al_row, std::int32_t al_col) const {
  return encoded(*this, item_of(ds, al_row, al_col));
}

void nv_json_number::append(std::string& out, const rt::Value& item) const {
  if (item.is_null()) {
    out += "null";
    return;
  }
  switch (item.kind()) {
    case rt::Kind::Decimal:
      out += item.as_decimal().normalized().to_string();
      return;
    case rt::Kind::Double:
      append_double(out, item.as_double());
      return;
    case rt::Kind::Real:
      append_double(out, static_cast<double>(item.as_real()));
      return;
    case rt::Kind::Integer:
    case rt::Kind::Long:
    case rt::Kind::ULong:
    case rt::Kind::LongLong:
      out += item.to_string();
      return;
    default: {
      // A value that is not a number (the column's declared type said otherwise): its text when
      // that is a JSON number, else the text as a string, so the output stays valid.
      const std::string text = item.to_string();
      if (json::is_number(text))
        out += text;
      else
        json::append_quoted(out, text);
    }
  }
}

std::string nv_json_number::escape(const std::optional<double>& ad_value) const {
  if (!ad_value) return "null";
  std::string out;
  append_double(out, *ad_value);
  return out;
}

// ---- date-times

std::optional<std::string> nv_json_datetime::tostring(const platform::dw::DataStore& ds,
                                                      std::int32_t al_row, std::int32_t al_col) const {
  return encoded(*this, item_of(ds, al_row, al_col));
}

void nv_json_datetime::append(std::string& out, const rt::Value& item) const {
  if (item.is_null()) {
    out += "null";
    return;
  }
  std::optional<rt::DateTime> dt;
  if (item.kind() == rt::Kind::DateTime)
    dt = item.as_datetime();
  else if (item.kind() == rt::Kind::Date)
    dt = rt::DateTime{item.as_date(), rt::Time{}};
  else if (item.kind() == rt::Kind::String)
    dt = rt::DateTime::parse(item.as_string());
  if (!dt) {
    json::append_quoted(out, item.to_string());
    return;
  }
  std::string text = dt->to_string();  // "yyyy-mm-dd hh:mm:ss.ffffff"
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text[blank] = 'T';
  json::append_quoted(out, text);
}

QUORIN_CLASS(nv_json_datatype, platform::rt::Object) {}

QUORIN_CLASS(nv_json_string, nv_json_datatype) {
  c.function("escape", &nv_json_string::escape, {"ls_value"});
}

QUORIN_CLASS(nv_json_number, nv_json_datatype) {
  c.function("escape", &nv_json_number::escape, {"ad_value"});
}

QUORIN_CLASS(nv_json_datetime, nv_json_datatype) {}

}  // namespace quorin
