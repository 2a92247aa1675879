// The outer-join rewrite: sub-queries and the part after a UNION taken out and rewritten first,
// each old-style condition replaced by an always-true predicate and moved into LEFT OUTER JOIN
// chains of the FROM list, the sub-queries put back. String literals are masked while the text
// is upper-cased and searched, and come back as written.
#include "datawindow/outer_join/f_mssql_outer_join.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/db_product.h"
#include "base/settings_lookup.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace outer_join_detail {
namespace {

constexpr std::string_view oj_placeholder = " ('OJ'='OJ') \r\n";
constexpr int step_limit = 10000;

std::string trim(const std::string& s) { return rt::trim(s, true); }
std::string without_line_chars(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
  return s;
}
bool blank(char c) { return c == ' ' || c == '\t'; }
bool delimiter_left(char c) { return c == ' ' || c == '(' || c == '\n' || c == '\r' || c == '\t'; }
bool delimiter_right(char c) { return c == ' ' || c == ')' || c == '\n' || c == '\r' || c == '\t'; }

struct Join {
  std::string condition, left, right;
};
struct Sub {
  std::string text;
  int number;
  bool after_union;
};

std::string placeholder(int n) { return " *** SUBQUERY " + std::to_string(n) + " *** "; }

// The operator kind a text needs, if any.
std::optional<Kind> kind_of(const std::string& text) {
  if (text.find("*=") != std::string::npos || text.find("=*") != std::string::npos) return Kind::sqlserver;
  if (text.find("(+)") != std::string::npos) return Kind::oracle;
  return std::nullopt;
}

class Rewriter {
 public:
  explicit Rewriter(const ColumnTable& table_of) : table_of_(table_of) {}

  // One statement (the whole text, a sub-query or the part after a UNION).
  std::optional<std::string> run(const std::string& input, std::optional<Kind> kind, int depth) {
    if (depth > 32) return std::nullopt;
    std::string t = rt::ascii_upper(trim(input));
    std::vector<Sub> subs;
    std::vector<Join> joins;

    // The part after a UNION.
    if (const std::size_t u = t.find("UNION"); u != std::string::npos) {
      const std::size_t s = t.find("SELECT", u);
      if (s != std::string::npos) {
        auto part = nested(trim(t.substr(s)), depth);
        if (!part) return std::nullopt;
        const int n = static_cast<int>(subs.size()) + 1;
        subs.push_back({*part, n, true});
        t.replace(s, std::string::npos, placeholder(n));
      }
    }

    // Sub-queries, innermost first.
    std::size_t p = t.find("SELECT");
    for (int guard = 0; p != std::string::npos && guard < step_limit; ++guard) {
      const std::size_t first = t.find("SELECT");
      if (first == std::string::npos || t.find("SELECT", first + 1) == std::string::npos) break;
      p = t.find("SELECT", p + 1);
      if (p == std::string::npos) break;
      std::size_t open = p;
      bool stop = false;
      while (open > 0) {
        --open;
        if (t[open] == ')') {
          stop = true;
          break;
        }
        if (t[open] == '(') break;
      }
      if (stop || t[open] != '(') break;
      std::size_t q = p + 1;
      int level = 1;
      bool inner = false;
      while (level > 0 && q < t.size()) {
        if (t.compare(q, 6, "SELECT") == 0) {
          inner = true;
          break;
        }
        if (t[q] == '(') ++level;
        if (t[q] == ')') --level;
        ++q;
      }
      if (inner) {
        p = q - 1;
        continue;
      }
      if (level > 0) return std::nullopt;  // no matching ")"
      const std::size_t close = q - 1;
      auto sub = nested(trim(t.substr(open + 1, close - open - 1)), depth);
      if (!sub) return std::nullopt;
      const int n = static_cast<int>(subs.size()) + 1;
      subs.push_back({*sub, n, false});
      t.replace(open, close - open + 1, placeholder(n));
      p = 0;
    }

    if (!kind) kind = kind_of(t);
    std::size_t anchor = std::string::npos;
    if (kind) {
      const std::vector<std::string> ops =
          *kind == Kind::sqlserver ? std::vector<std::string>{"*=", "=*"} : std::vector<std::string>{"(+)"};
      for (const std::string& op : ops) {
        for (int guard = 0; guard < step_limit; ++guard) {
          const std::size_t at = t.find(op);
          if (at == std::string::npos) break;
          if (!convert(t, op, at, joins, anchor)) return std::nullopt;
        }
      }
    }

    if (!joins.empty()) {
      if (!from_list(t, joins, anchor)) return std::nullopt;
      for (std::string_view gone :
           {std::string_view("('OJ'='OJ') \r\nAND "), std::string_view("( ('OJ'='OJ') \r\n) AND "),
            std::string_view("('OJ'='OJ') \r\n AND ")})
        platform::rt::replace_all(t, gone, "");
    }

    // Sub-queries back, the highest numbers first.
    std::sort(subs.begin(), subs.end(), [](const Sub& a, const Sub& b) {
      return std::to_string(a.number) > std::to_string(b.number);
    });
    for (int pass = 0; pass < 10; ++pass) {
      for (const Sub& s : subs) {
        const std::string mark = placeholder(s.number);
        const std::size_t at = t.find(mark);
        if (at == std::string::npos) continue;
        t.replace(at, mark.size(), s.after_union ? " " + s.text + " \r\n" : " ( " + s.text + " ) \r\n");
      }
      if (t.find("*** SUBQUERY") == std::string::npos) break;
    }
    return t;
  }

 private:
  std::optional<std::string> nested(const std::string& text, int depth) {
    return run(text, kind_of(rt::ascii_upper(text)), depth + 1);
  }

  std::optional<std::string> table_of_operand(std::string operand, bool cut_at_comma) {
    operand = trim(operand);
    while (!operand.empty() && operand.front() == '(') operand.erase(0, 1);
    while (!operand.empty() && operand.back() == ')') operand.pop_back();
    if (const std::size_t dot = operand.find('.'); dot != std::string::npos) {
      std::string table = operand.substr(0, dot);
      if (cut_at_comma)
        if (const std::size_t c = table.find(','); c != std::string::npos) table = table.substr(c + 1);
      table = rt::ascii_lower(trim(without_line_chars(table)));
      if (table.empty()) return std::nullopt;
      return table;
    }
    std::optional<std::string> table = table_of_(trim(operand));
    if (!table || trim(*table).empty()) return std::nullopt;
    return rt::ascii_lower(trim(*table));
  }

  // One old-style condition at `at` turned into a row of the join list.
  bool convert(std::string& t, const std::string& op, std::size_t at, std::vector<Join>& joins,
               std::size_t& anchor) {
    std::size_t eq = at;  // the operator position
    bool left_optional = op == "=*";
    if (op == "(+)") {
      std::size_t j = at + 3;
      while (j < t.size() && blank(t[j])) ++j;
      if (j < t.size() && t[j] == '=') {
        t.erase(at, 3);
        eq = j - 3;
        left_optional = true;  // the marker stood on the left operand
      } else {
        const std::size_t e = t.rfind('=', at);
        if (e == std::string::npos) return false;
        // The marker alone: removing the blank after it too would glue the operand to the
        // next word ("B.ID(+) AND" must not become "B.IDAND").
        t.erase(at, 3);
        eq = e;
        left_optional = false;
      }
    } else if (op == "=*") {
      eq = at;
    }
    if (eq == 0 || eq + 1 >= t.size()) return false;
    std::size_t l = eq - 1;
    while (l > 0 && blank(t[l])) --l;
    while (l > 0 && !delimiter_left(t[l])) --l;
    std::size_t r = std::min(eq + 2, t.size() - 1);
    while (r < t.size() - 1 && blank(t[r])) ++r;
    while (r < t.size() - 1 && !delimiter_right(t[r])) ++r;
    if (t[l] == '(' && t[r] != ')') ++l;
    else if (t[l] != '(' && t[r] == ')') --r;
    if (r < l) return false;
    std::string condition = t.substr(l, r - l + 1);
    if (const std::size_t k = condition.find("CONVERT"); k != std::string::npos) {
      const std::size_t comma = t.find(',', l + k);
      if (comma == std::string::npos) return false;
      const std::size_t close = t.find(')', comma + 1);
      if (close == std::string::npos) return false;
      r = close;
      condition = t.substr(l, r - l + 1);
      convert_seen_ = true;
    }
    std::string plain = condition;
    if (op != "(+)") {
      if (const std::size_t star = plain.find('*'); star != std::string::npos) plain.erase(star, 1);
    }
    const std::size_t e = plain.find('=');
    if (e == std::string::npos) return false;
    const auto left = table_of_operand(plain.substr(0, e), false);
    const auto right = table_of_operand(plain.substr(e + 1), convert_seen_);
    if (!left || !right) return false;  // a table that cannot be identified: no rewrite
    Join j{trim(plain), *left, *right};
    if (left_optional) std::swap(j.left, j.right);
    joins.push_back(std::move(j));
    t.replace(l, r - l + 1, oj_placeholder);
    anchor = l;
    return true;
  }

  bool from_list(std::string& t, std::vector<Join>& joins, std::size_t anchor) {
    const std::size_t where = t.rfind("WHERE", anchor);
    if (where == std::string::npos) return false;
    const std::size_t from = t.rfind("FROM", where);
    if (from == std::string::npos) return false;
    const std::string list = t.substr(from + 4, where - from - 4);
    std::string plain_items;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      std::string item = rt::ascii_lower(trim(without_line_chars(list.substr(start, comma - start))));
      start = comma + 1;
      if (item.empty()) continue;
      std::string key = item;
      if (item.find(' ') != std::string::npos && item.find('(') == std::string::npos)
        key = item.substr(item.rfind(' ') + 1);
      bool named = false;
      for (Join& j : joins) {
        if (j.left == key) j.left = item, named = true;
        if (j.right == key) j.right = item, named = true;
      }
      if (!named) plain_items += item + ", ";
    }
    // The rows of one pair of tables next to each other, in the order they first appear.
    std::vector<Join> sorted;
    for (const Join& j : joins) {
      if (std::any_of(sorted.begin(), sorted.end(),
                      [&](const Join& s) { return s.left == j.left && s.right == j.right; }))
        continue;
      for (const Join& k : joins)
        if (k.left == j.left && k.right == j.right) sorted.push_back(k);
    }
    std::string chains;
    std::string L, R;
    for (std::size_t r = 0; r < sorted.size(); ++r) {
      for (std::size_t k = r + 1; k < sorted.size(); ++k) {
        if (sorted[k].right == sorted[r].left) {
          Join moved = sorted[k];
          sorted.erase(sorted.begin() + static_cast<std::ptrdiff_t>(k));
          sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(r), std::move(moved));
          break;
        }
      }
      const Join& row = sorted[r];
      if (row.left != L || row.right != R) {
        const bool new_chain = row.left != L && row.left != R;
        if (!L.empty()) chains += new_chain ? " ),\r\n" : " ) \r\n";
        if (new_chain) {
          L = row.left;
          chains += L;
        }
        R = row.right;
        chains += " LEFT OUTER JOIN " + R + " ON ( ";
      } else {
        chains += " AND ";
      }
      chains += row.condition;
    }
    chains += " ) \r\n";
    t.replace(from + 4, where - from - 4, " " + plain_items + chains + " ");
    return true;
  }

  const ColumnTable& table_of_;
  bool convert_seen_ = false;
};

// String literals out of the way: each becomes "\x02" + its number + "\x03", which none of the
// searches, case changes or cuts touch.
std::string mask_literals(const std::string& text, std::vector<std::string>& literals) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\'') {
      out += text[i];
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size()) {
      if (text[j] == '\'' && j + 1 < text.size() && text[j + 1] == '\'') {
        j += 2;
        continue;
      }
      if (text[j] == '\'') break;
      ++j;
    }
    literals.push_back(text.substr(i, std::min(j, text.size() - 1) - i + 1));
    out += "\x02" + std::to_string(literals.size() - 1) + "\x03";
    i = j;
  }
  return out;
}

std::string unmask_literals(std::string text, const std::vector<std::string>& literals) {
  for (std::size_t n = literals.size(); n-- > 0;)
    platform::rt::replace_all(text, "\x02" + std::to_string(n) + "\x03", literals[n]);
  return text;
}

}  // namespace

std::optional<std::string> rewrite(const std::string& text, Kind kind, const ColumnTable& table_of) {
  std::vector<std::string> literals;
  const std::string masked = mask_literals(text, literals);
  Rewriter rewriter(table_of);
  std::optional<std::string> out = rewriter.run(masked, kind, 0);
  if (!out) return std::nullopt;
  return unmask_literals(*out, literals);
}

}  // namespace outer_join_detail

std::string f_mssql_outer_join(rt::Session& session, const std::string& p_stexto) {
  using outer_join_detail::Kind;
  if (!f_is_mssql(session)) return p_stexto;
  std::vector<std::string> literals;
  const std::string masked = outer_join_detail::mask_literals(p_stexto, literals);
  std::string text = p_stexto;
  Kind kind = Kind::sqlserver;
  const auto testing = [&] {
    return rt::ascii_upper(f_busca_dupla_ini(session, "QUORIN", "ANSI_TESTE", "QUORIN", "ANSI_TESTE", "N")) == "S";
  };
  if (masked.find("*=") != std::string::npos || masked.find("=*") != std::string::npos) {
    if (!text.empty() && text.front() == '@') {
      text.erase(0, 1);
    } else if (!testing()) {
      return p_stexto;
    }
    kind = Kind::sqlserver;
  } else if (masked.find("(+)") != std::string::npos) {
    if (!testing()) return p_stexto;
    kind = Kind::oracle;
  } else {
    return p_stexto;
  }
  db::Transaction& sqlca = db::sqlca(session);
  const outer_join_detail::ColumnTable table_of = [&](const std::string& column) -> std::optional<std::string> {
    db::Cursor cursor = sqlca.declare_cursor(
        "SELECT o.name FROM sysobjects o, syscolumns c WHERE c.id = o.id AND c.name = ? AND "
        "o.name NOT LIKE 'DM_%'");
    sqlca.open(cursor, {rt::Value::string(column)});
    if (sqlca.sqlcode != 0) return std::nullopt;
    std::vector<std::string> names;
    db::Row row;
    while (names.size() < 2 && sqlca.fetch(cursor, row))
      if (!row.empty() && !row[0].is_null()) names.push_back(row[0].to_string());
    sqlca.close(cursor);
    if (names.size() != 1) return std::nullopt;
    return names.front();
  };
  std::optional<std::string> out = outer_join_detail::rewrite(text, kind, table_of);
  return out ? *out : p_stexto;
}

}  // namespace quorin
