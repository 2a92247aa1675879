// The report DataStore's statement rewriting over a small SQL scanner: literals ('...' with ''),
// quoted names ("...", [...], `...`), comments (-- to the line's end, /* */), words and
// parentheses, so that keywords are found by SQL's rules and conditions end where their clause
// ends.
#include "datawindow/report_sql.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace quorin {

namespace {

struct token {
  std::size_t pos, len;
  int depth;         // parentheses open before it
  std::string word;  // upper-cased keyword text; "(" ")" ";" "?" for those; "" otherwise
};

bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The significant tokens: words not preceded or followed by a '.', parentheses, ';' and markers.
std::vector<token> scan(std::string_view s, std::vector<std::pair<std::size_t, std::size_t>>* comments = nullptr) {
  std::vector<token> out;
  int depth = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      while (j < s.size()) {
        if (s[j] == close) {
          if (j + 1 < s.size() && s[j + 1] == close && close != ']') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      i = j < s.size() ? j + 1 : s.size();
      continue;
    }
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      const std::size_t end = s.find('\n', i);
      if (comments) comments->push_back({i, end == std::string_view::npos ? s.size() : end});
      i = end == std::string_view::npos ? s.size() : end + 1;
      continue;
    }
    if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      if (comments) comments->push_back({i, end == std::string_view::npos ? s.size() : end + 2});
      i = end == std::string_view::npos ? s.size() : end + 2;
      continue;
    }
    if (c == '(') {
      out.push_back({i, 1, depth, "("});
      ++depth;
      ++i;
      continue;
    }
    if (c == ')') {
      if (depth > 0) --depth;
      out.push_back({i, 1, depth, ")"});
      ++i;
      continue;
    }
    if (c == ';' || c == '?') {
      out.push_back({i, 1, depth, std::string(1, c)});
      ++i;
      continue;
    }
    if (word_char(c)) {
      std::size_t j = i;
      while (j < s.size() && word_char(s[j])) ++j;
      const bool qualified = (i > 0 && s[i - 1] == '.') || (j < s.size() && s[j] == '.');
      std::string w;
      if (!qualified)
        for (std::size_t k = i; k < j; ++k) w += static_cast<char>(std::toupper(static_cast<unsigned char>(s[k])));
      out.push_back({i, j - i, depth, w});
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

bool ends_condition(const std::string& w) {
  return w == "GROUP" || w == "ORDER" || w == "HAVING" || w == "UNION" || w == "INTERSECT" || w == "EXCEPT" ||
         w == "MINUS" || w == "LIMIT" || w == "WINDOW" || w == "FOR" || w == "FETCH" || w == "OFFSET" ||
         w == ";";
}

// Where the condition of the WHERE at token index `w` ends: at the clause that follows it at the
// same level, at the parenthesis that closes its level, or at the end.
std::size_t condition_end(std::string_view s, const std::vector<token>& t, std::size_t w) {
  const int d = t[w].depth;
  for (std::size_t k = w + 1; k < t.size(); ++k) {
    if (t[k].word == ")" && t[k].depth < d) return t[k].pos;
    if (t[k].depth == d && ends_condition(t[k].word)) return t[k].pos;
  }
  return s.size();
}

std::string strip_markers(std::string_view s) {
  std::string out(s);
  for (const char* m : {"/*", "*/"})
    for (std::size_t at = out.find(m); at != std::string::npos; at = out.find(m)) out.erase(at, 2);
  return out;
}

}  // namespace

std::string apply_report_additions(std::string_view sql, const report_sql_additions& a) {
  std::vector<std::pair<std::size_t, std::size_t>> comments;
  const auto t = scan(sql, &comments);
  struct edit {
    std::size_t where, cond_begin, cond_end;
    std::vector<std::string> conds;
    bool from = false;
  };
  std::vector<edit> edits;
  const auto edit_of = [&](std::size_t k) -> edit& {
    for (auto& e : edits)
      if (e.where == t[k].pos) return e;
    edits.push_back({t[k].pos, t[k].pos + t[k].len, condition_end(sql, t, k), {}, false});
    return edits.back();
  };
  // The first WHERE, then the main WHERE of each part, then every WHERE: the conditions of a
  // WHERE stand in that order before its original one.
  if (!a.add_query_one.empty())
    for (std::size_t k = 0; k < t.size(); ++k)
      if (t[k].word == "WHERE") {
        edit_of(k).conds.push_back(a.add_query_one);
        break;
      }
  if (!a.add_query_main.empty()) {
    bool want_select = true;
    for (std::size_t k = 0; k < t.size(); ++k) {
      if (t[k].word == "UNION") want_select = true;
      if (!want_select || t[k].word != "SELECT") continue;
      want_select = false;
      const int d = t[k].depth;
      for (std::size_t m = k + 1; m < t.size(); ++m) {
        if ((t[m].word == ")" && t[m].depth < d) || (t[m].depth == d && t[m].word == "UNION")) break;
        if (t[m].depth == d && t[m].word == "WHERE") {
          edit& e = edit_of(m);
          e.conds.push_back(a.add_query_main);
          e.from = true;
          break;
        }
      }
    }
  }
  if (!a.add_query.empty())
    for (std::size_t k = 0; k < t.size(); ++k)
      if (t[k].word == "WHERE") {
        edit& e = edit_of(k);
        e.conds.push_back(a.add_query);
        e.from = true;
      }
  // Each changed WHERE becomes [FROM items] "WHERE (added) AND ... AND (" and its condition is
  // closed by ")" where its clause ends; nested WHEREs lie inside and close first.
  struct insertion {
    std::size_t pos, erase;
    std::size_t owner;  // the WHERE's position: at one place, later WHEREs close first
    bool closing;
    std::string text;
  };
  std::vector<insertion> ins;
  for (const auto& e : edits) {
    if (e.conds.empty()) continue;
    std::string open = e.from ? a.add_from : "";
    open += "WHERE (";
    for (const auto& c : e.conds) open += c + ") AND (";
    ins.push_back({e.where, 5, e.where, false, open});
    std::size_t close = e.cond_end;
    // The condition ends before the blanks and comments that precede its clause's end.
    for (bool moved = true; moved;) {
      moved = false;
      while (close > e.cond_begin && std::isspace(static_cast<unsigned char>(sql[close - 1]))) --close;
      for (const auto& [from, to] : comments)
        if (to == close && from >= e.cond_begin) {
          close = from;
          moved = true;
        }
    }
    ins.push_back({close, 0, e.where, true, close == e.cond_begin ? "1 = 1)" : ")"});
  }
  std::sort(ins.begin(), ins.end(), [](const insertion& x, const insertion& y) {
    if (x.pos != y.pos) return x.pos < y.pos;
    if (x.closing != y.closing) return x.closing;  // a condition closes before a WHERE opens
    return x.owner > y.owner;
  });
  std::string out;
  std::size_t at = 0;
  for (const auto& i : ins) {
    out.append(sql.substr(at, i.pos - at));
    out += i.text;
    at = i.pos + i.erase;
  }
  out.append(sql.substr(at));
  // Replacements, case-sensitive, each pair up to its count; a search goes on from where the
  // replacement began.
  for (const auto& r : a.replacements) {
    if (!r.by || r.text.empty()) continue;
    std::size_t from = 0;
    for (long n = 0; n < r.count; ++n) {
      const std::size_t found = out.find(r.text, from);
      if (found == std::string::npos) break;
      out.replace(found, r.text.size(), *r.by);
      from = found;
    }
  }
  return out;
}

std::vector<std::string> split_union(std::string_view sql) {
  const auto t = scan(sql);
  int base = -1;
  for (const auto& k : t)
    if (k.word == "SELECT") {
      base = k.depth;
      break;
    }
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k].word != "UNION" || t[k].depth != base) continue;
    parts.emplace_back(sql.substr(begin, t[k].pos - begin));
    begin = t[k].pos + t[k].len;
    if (k + 1 < t.size() && t[k + 1].word == "ALL") begin = t[k + 1].pos + t[k + 1].len;
  }
  parts.emplace_back(sql.substr(begin));
  return parts;
}

std::size_t count_markers(std::string_view sql) {
  std::size_t n = 0;
  for (const auto& k : scan(sql))
    if (k.word == "?") ++n;
  return n;
}

std::string report_comment(std::string_view dataobject, long dwo_id, std::string_view login) {
  return " /* dw: " + strip_markers(dataobject) + ", dwo: " + std::to_string(dwo_id) + ", login: " +
         strip_markers(login) + " */";
}

}  // namespace quorin
