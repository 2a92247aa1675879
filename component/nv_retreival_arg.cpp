// Retrieval arguments: parsing the page's argument text against the declared types, and the
// lenient date-time conversion.
#include "component/nv_retreival_arg.h"

#include <algorithm>
#include <cctype>

#include "datawindow/nv_datastore.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t p = text.find(sep); p != std::string::npos; p = text.find(sep, from)) {
    out.push_back(text.substr(from, p - from));
    from = p + sep.size();
  }
  out.push_back(text.substr(from));
  return out;
}


std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

int nv_retreival_arg::of_get_arg_type(bool& is_list) const {
  struct Entry {
    const char* name;
    int type;
    bool list;
  };
  static constexpr Entry table[] = {
      {"number", type_number, false},     {"numberlist", type_number, true},
      {"string", type_string, false},     {"stringlist", type_string, true},
      {"date", type_date, false},         {"datelist", type_date, true},
      {"datetime", type_datetime, false}, {"datetimelist", type_datetime, true},
      {"time", type_time, false},         {"timelist", type_time, true},
  };
  for (const auto& e : table)
    if (is_argtype == e.name) {
      is_list = e.list;
      return e.type;
    }
  is_list = false;
  return type_invalid;
}

int nv_retreival_arg::of_convert_value(const std::string& text, int type, rt::Value& value) {
  int result = 1;
  switch (type) {
    case type_number:
      try {
        value = rt::Value::string(trim(text)).convert_to(rt::Kind::Double);
      } catch (const rt::RuntimeError&) {
        result = -1;  // not a number: refused rather than retrieved with a value nobody sent
      }
      break;
    case type_date:
      if (auto d = rt::Date::parse(trim(text))) value = rt::Value::date(*d);
      else result = -1;
      break;
    case type_datetime: {
      const std::size_t blank = text.find(' ');
      const std::string date = text.substr(0, blank);
      std::string time;
      if (blank != std::string::npos) {
        const std::size_t next = text.find(' ', blank + 1);
        time = text.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
      }
      const auto d = rt::Date::parse(date);
      const auto t = time.empty() ? std::optional<rt::Time>(rt::Time{}) : rt::Time::parse(time);
      if (d && t) value = rt::Value::datetime(rt::DateTime{*d, *t});
      else result = -1;
      break;
    }
    case type_time:
      if (auto t = rt::Time::parse(trim(text))) value = rt::Value::time(*t);
      else result = -1;
      break;
    case type_string:
      value = rt::Value::string(text);
      break;
    default:
      return -1;
  }
  if (rt::ascii_lower(text) == "null!") {
    value = rt::Value();
    result = 1;
  }
  return result;
}

int nv_retreival_arg::of_parse_array_value(int type, dw::RetrieveArg& value) const {
  std::vector<rt::Value> elements;
  int result = 1;
  for (const auto& piece : split(is_passedvalue, "\\t")) {
    rt::Value v;
    result = of_convert_value(piece, type, v);
    if (result != 1) return result;
    elements.push_back(std::move(v));
  }
  value = dw::RetrieveArg(std::move(elements));
  return result;
}

int nv_retreival_arg::of_parse_value(dw::RetrieveArg& value) const {
  bool is_list = false;
  const int type = of_get_arg_type(is_list);
  if (type == type_invalid) return -1;
  if (is_list || is_passedvalue.find("\\t") != std::string::npos) return of_parse_array_value(type, value);
  rt::Value v;
  const int result = of_convert_value(is_passedvalue, type, v);
  if (result == 1) value = dw::RetrieveArg(std::move(v));
  return result;
}

int of_parseargs(const std::string& args, std::vector<dw::RetrieveArg>& values, const std::string& description) {
  std::vector<std::optional<nv_retreival_arg>> records;
  for (const auto& line : split(description, "\n")) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      records.emplace_back();
      continue;
    }
    nv_retreival_arg a;
    std::string type = line.substr(tab + 1);
    if (!type.empty() && type.back() == '\r') type.pop_back();
    a.is_argtype = type;
    records.emplace_back(std::move(a));
  }
  values.clear();
  const auto texts = split(args, "\\n");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i >= records.size() || !records[i])
      throw rt::RuntimeError("Argumento de recuperação " + std::to_string(i + 1) + " não declarado.");
    records[i]->is_passedvalue = texts[i];
    dw::RetrieveArg v(nullptr);
    if (records[i]->of_parse_value(v) != 1) return -1;
    values.push_back(std::move(v));
  }
  return 1;
}

std::int32_t retrieve_with_args(nv_datastore& ds, const std::optional<std::string>& argstring) {
  if (!argstring || argstring->empty()) return 0;
  std::vector<dw::RetrieveArg> values;
  if (of_parseargs(*argstring, values, ds.describe("datawindow.table.arguments")) != 1) return -1;
  if (values.empty() || values.size() > 16) return -1;
  const std::int32_t rows = ds.retrieve(values);
  return std::min<std::int32_t>(rows, 32767);
}

std::optional<rt::DateTime> of_convertstringtodatetime(const std::string& text) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t p = 4; p <= text.size(); ++p) {
    const auto d = rt::Date::parse(trim(text.substr(0, p)));
    const std::string rest = trim(text.substr(p));
    const auto t = rest.empty() ? std::optional<rt::Time>() : rt::Time::parse(rest);
    if (!d || !t) continue;
    if (p < text.size() && digit(text[p - 1]) && digit(text[p])) continue;
    return rt::DateTime{*d, *t};
  }
  if (auto d = rt::Date::parse(trim(text))) return rt::DateTime{*d, rt::Time{}};
  return std::nullopt;
}

}  // namespace quorin
