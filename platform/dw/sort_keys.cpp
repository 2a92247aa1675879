// Splitting a sort text into its keys (see sort_keys.h). The text is cut into words at blanks and
// commas outside quotes and parentheses; a word "A" or "D" ends the key before it, unless that key
// ends in an operator (then the letter is a column named a or d inside the expression).
#include "platform/dw/sort_keys.h"

#include "platform/dw/syntax.h"

namespace platform::dw {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Word {
  std::string text;
  bool comma_after = false;  // a comma ends the key after this word
};

std::vector<Word> words_of(std::string_view s) {
  std::vector<Word> out;
  std::string cur;
  int depth = 0;
  char quote = 0;
  auto flush = [&] {
    if (!cur.empty()) out.push_back({std::move(cur), false});
    cur.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quote) {
      cur += c;
      if (c == '~' && i + 1 < s.size()) cur += s[++i];
      else if (c == quote) quote = 0;
      continue;
    }
    if (depth == 0 && (is_blank(c) || c == ',')) {
      flush();
      if (c == ',' && !out.empty()) out.back().comma_after = true;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    else if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    cur += c;
  }
  flush();
  return out;
}

// Whether the key so far needs an operand: it ends in an operator or in and / or / not.
bool wants_operand(const std::string& key) {
  if (key.empty()) return true;
  const char last = key.back();
  if (std::string_view("+-*/^=<>&|").find(last) != std::string_view::npos) return true;
  const std::size_t blank = key.find_last_of(' ');
  const std::string_view tail = std::string_view(key).substr(blank == std::string::npos ? 0 : blank + 1);
  return iequals(tail, "and") || iequals(tail, "or") || iequals(tail, "not");
}

}  // namespace

std::vector<SortKey> parse_sort_keys(std::string_view text) {
  std::vector<SortKey> keys;
  std::string key;
  auto finish = [&](bool descending) {
    if (!key.empty()) keys.push_back({std::move(key), descending});
    key.clear();
  };
  for (const Word& w : words_of(text)) {
    const bool direction = (iequals(w.text, "a") || iequals(w.text, "d")) && !wants_operand(key);
    if (direction) {
      finish(iequals(w.text, "d"));
    } else {
      if (!key.empty()) key += ' ';
      key += w.text;
      if (w.comma_after) finish(false);
    }
  }
  finish(false);
  return keys;
}

}  // namespace platform::dw
