// SQL script splitting (see script.h).
#include "platform/db/script.h"

#include <sqlite3.h>

#include <cctype>

namespace platform::db {

namespace {

// Whether the text holds anything but blanks and comments.
bool has_content(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ';') {
      ++i;
    } else if (s.compare(i, 2, "--") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      std::size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      return true;
    }
  }
  return false;
}

std::string trimmed_statement(std::string_view s) {
  while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ';'))
    s.remove_suffix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return std::string(s);
}

}  // namespace

std::vector<std::string> split_sql_script(std::string_view script) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != ';') continue;
    std::string piece(script.substr(start, i + 1 - start));
    if (!sqlite3_complete(piece.c_str())) continue;
    if (has_content(piece)) out.push_back(trimmed_statement(piece));
    start = i + 1;
  }
  std::string_view rest = script.substr(start);
  if (has_content(rest)) out.push_back(trimmed_statement(rest));
  return out;
}

}  // namespace platform::db
