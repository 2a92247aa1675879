// DBParm and ODBC connection-string parsing and quoting (see dbparm.h for the rules).
#include "platform/db/dbparm.h"

#include <cctype>
#include <charconv>

namespace platform::db {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

DbParm DbParm::parse(std::string_view text) {
  DbParm out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Name: up to "=" or ",".
    std::size_t start = i;
    while (i < n && text[i] != '=' && text[i] != ',') ++i;
    DbParmItem item;
    item.name = std::string(trim_blanks(text.substr(start, i - start)));
    if (i < n && text[i] == '=') {
      ++i;
      // The value: quoted and bare pieces joined, up to a comma outside quotes. A backslash
      // takes the next character literally, inside or outside quotes.
      std::string value;
      std::size_t bare_end = 0;  // length of `value` up to its last quoted or escaped character
      while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      while (i < n && text[i] != ',') {
        char c = text[i];
        if (c == '\\' && i + 1 < n) {
          value += text[i + 1];
          i += 2;
          bare_end = value.size();
        } else if (c == '\'' || c == '"') {
          const char q = c;
          ++i;
          while (i < n && text[i] != q) {
            if (text[i] == '\\' && i + 1 < n) ++i;
            value += text[i++];
          }
          if (i < n) ++i;  // closing quote
          bare_end = value.size();
        } else {
          value += c;
          ++i;
          if (!std::isspace(static_cast<unsigned char>(c))) bare_end = value.size();
        }
      }
      // Trailing blanks after the last quoted piece are not part of the value.
      value.resize(bare_end);
      item.value = std::move(value);
    }
    if (i < n && text[i] == ',') ++i;
    if (!item.name.empty()) out.items_.push_back(std::move(item));
  }
  return out;
}

std::optional<std::string> DbParm::get(std::string_view name) const {
  for (const auto& it : items_)
    if (iequals(it.name, name)) return it.value;
  return std::nullopt;
}

std::string DbParm::get_or(std::string_view name, std::string_view fallback) const {
  auto v = get(name);
  return v ? *v : std::string(fallback);
}

std::optional<long long> DbParm::get_whole_number(std::string_view name, long long min,
                                                  long long max, std::string& error) const {
  const std::optional<std::string> text = get(name);
  if (!text) return std::nullopt;
  const std::string_view digits = trim_blanks(*text);
  long long value = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
      value < min || value > max) {
    error = "O item " + std::string(name) + " do DBParm deve ser um número inteiro de " +
            std::to_string(min) + " a " + std::to_string(max) + ", não '" + *text + "'";
    return std::nullopt;
  }
  return value;
}

bool DbParm::get_bool(std::string_view name, bool fallback) const {
  auto v = get(name);
  if (!v) return fallback;
  std::string u = upper_ascii(trim_blanks(*v));
  if (u == "YES" || u == "Y" || u == "TRUE" || u == "1") return true;
  if (u == "NO" || u == "N" || u == "FALSE" || u == "0") return false;
  return fallback;
}

void DbParm::set(std::string_view name, std::string_view value) {
  for (auto& it : items_) {
    if (iequals(it.name, name)) {
      it.value = std::string(value);
      return;
    }
  }
  items_.push_back({std::string(name), std::string(value)});
}

std::string DbParm::to_string() const {
  std::string out;
  for (const auto& it : items_) {
    if (!out.empty()) out += ',';
    out += it.name;
    out += '=';
    out += quote_dbparm_value(it.value);
  }
  return out;
}

std::string quote_dbparm_value(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  out += '\'';
  return out;
}

std::string odbc_connect_item(std::string_view key, std::string_view value) {
  bool brace = value.find_first_of(";{}") != std::string_view::npos ||
               (!value.empty() && (std::isspace(static_cast<unsigned char>(value.front())) ||
                                   std::isspace(static_cast<unsigned char>(value.back()))));
  std::string out(key);
  out += '=';
  if (!brace) {
    out += value;
    return out;
  }
  out += '{';
  for (char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  out += '}';
  return out;
}

std::vector<DbParmItem> parse_connect_string(std::string_view text) {
  std::vector<DbParmItem> out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t start = i;
    while (i < n && text[i] != '=' && text[i] != ';') ++i;
    DbParmItem item;
    item.name = std::string(trim_blanks(text.substr(start, i - start)));
    if (i < n && text[i] == '=') {
      ++i;
      if (i < n && text[i] == '{') {
        ++i;
        while (i < n) {
          if (text[i] == '}' && i + 1 < n && text[i + 1] == '}') {
            item.value += '}';
            i += 2;
          } else if (text[i] == '}') {
            ++i;
            break;
          } else {
            item.value += text[i++];
          }
        }
        while (i < n && text[i] != ';') ++i;
      } else {
        start = i;
        while (i < n && text[i] != ';') ++i;
        item.value = std::string(text.substr(start, i - start));
      }
    }
    if (i < n && text[i] == ';') ++i;
    if (!item.name.empty()) out.push_back(std::move(item));
  }
  return out;
}

std::string mask_connect_string(std::string_view text) {
  std::string out;
  for (const auto& item : parse_connect_string(text)) {
    std::string key = upper_ascii(item.name);
    bool secret = key == "PASSWORD" ||
                  (key.size() >= 3 && key.compare(key.size() - 3, 3, "PWD") == 0);
    if (!out.empty()) out += ';';
    out += secret ? item.name + "=***" : odbc_connect_item(item.name, item.value);
  }
  return out;
}

}  // namespace platform::db
