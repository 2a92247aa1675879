// SyntaxFromSQL: DataWindow source for a SELECT, from the statement's metadata (names, types,
// sizes, base tables) and the catalog's primary keys, laid out as the presentation string asks.
// The statement is only prepared, never run; the catalog is read with bound values.
#include "platform/dw/syntax_from_sql.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/db/transaction.h"
#include "platform/dw/model.h"
#include "platform/dw/syntax.h"

namespace platform::dw {

namespace {

// ---- a light reading of the SELECT text ----------------------------------------------------

struct Token {
  enum Kind { Word, Ident, String, Number, Punct } kind = Punct;
  std::string text;  // Ident: without its quotes
};

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? n : e + 2;
    } else if (c == '\'') {
      std::string t;
      ++i;
      while (i < n) {
        if (s[i] == '\'') {
          if (i + 1 < n && s[i + 1] == '\'') {
            t += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t += s[i++];
      }
      out.push_back({Token::String, std::move(t)});
    } else if (c == '"' || c == '[' || c == '`') {
      const char close = c == '[' ? ']' : c;
      std::string t;
      ++i;
      while (i < n) {
        if (s[i] == close) {
          if (close != ']' && i + 1 < n && s[i + 1] == close) {
            t += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        t += s[i++];
      }
      out.push_back({Token::Ident, std::move(t)});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '@' ||
               static_cast<unsigned char>(c) >= 0x80) {
      std::size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '#' ||
                       s[j] == '@' || s[j] == '$' || static_cast<unsigned char>(s[j]) >= 0x80))
        ++j;
      out.push_back({Token::Word, std::string(s.substr(i, j - i))});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Token::Number, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      out.push_back({Token::Punct, std::string(1, c)});
      ++i;
    }
  }
  return out;
}

bool is_word(const Token& t, std::string_view w) { return t.kind == Token::Word && iequals(t.text, w); }
bool is_punct(const Token& t, char c) { return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c; }
bool is_name(const Token& t) { return t.kind == Token::Word || t.kind == Token::Ident; }

// Words that end the FROM clause or a FROM item, and words that may not be an alias.
bool is_clause_word(const Token& t) {
  static constexpr std::string_view words[] = {"where", "group", "order", "having", "union", "except",
                                               "intersect", "limit", "offset", "fetch", "for", "window",
                                               "minus", "into", "compute"};
  if (t.kind != Token::Word) return false;
  for (auto w : words)
    if (iequals(t.text, w)) return true;
  return false;
}
bool is_join_word(const Token& t) {
  static constexpr std::string_view words[] = {"join", "inner", "left", "right", "full", "outer",
                                               "cross", "natural", "on", "using", "lateral", "apply"};
  if (t.kind != Token::Word) return false;
  for (auto w : words)
    if (iequals(t.text, w)) return true;
  return false;
}

// Splits tokens [b, e) at top-level commas.
std::vector<std::pair<std::size_t, std::size_t>> split_commas(const std::vector<Token>& t, std::size_t b,
                                                              std::size_t e) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  int depth = 0;
  std::size_t start = b;
  for (std::size_t i = b; i < e; ++i) {
    if (is_punct(t[i], '(')) ++depth;
    else if (is_punct(t[i], ')')) --depth;
    else if (depth == 0 && is_punct(t[i], ',')) {
      out.emplace_back(start, i);
      start = i + 1;
    }
  }
  out.emplace_back(start, e);
  return out;
}

// A dotted name t[b] . t[b+2] ...; the parts, or empty when t[b..e) is not only that.
std::vector<std::string> dotted(const std::vector<Token>& t, std::size_t b, std::size_t e) {
  std::vector<std::string> parts;
  for (std::size_t i = b; i < e; i += 2) {
    if (!is_name(t[i]) || (t[i].kind == Token::Word && is_clause_word(t[i]))) return {};
    parts.push_back(t[i].text);
    if (i + 1 < e && !is_punct(t[i + 1], '.')) return {};
    if (i + 1 == e - 1) return {};  // a trailing dot
  }
  return parts;
}

std::string join_dots(const std::vector<std::string>& parts, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? "." : "") + parts[i];
  return s;
}

SelectShape::Item read_item(const std::vector<Token>& t, std::size_t b, std::size_t e) {
  SelectShape::Item item;
  if (b >= e) return item;
  // "*" and "q.*"
  if (e - b == 1 && is_punct(t[b], '*')) {
    item.star = true;
    return item;
  }
  if (is_punct(t[e - 1], '*') && e - b >= 3 && is_punct(t[e - 2], '.')) {
    auto q = dotted(t, b, e - 2);
    if (!q.empty()) {
      item.star = true;
      item.qualifier = q.back();
      return item;
    }
  }
  // A trailing alias: "expr AS a" or "expr a" (the alias never follows a dot).
  std::size_t end = e;
  if (end - b >= 3 && is_word(t[end - 2], "as") && is_name(t[end - 1])) end -= 2;
  else if (end - b >= 2 && is_name(t[end - 1]) && !is_punct(t[end - 2], '.')) end -= 1;
  auto parts = dotted(t, b, end);
  if (!parts.empty() && parts.size() <= 4) {
    item.column = true;
    item.name = parts.back();
    if (parts.size() >= 2) item.qualifier = parts[parts.size() - 2];
  }
  return item;
}

}  // namespace

SelectShape read_select_shape(std::string_view select) {
  SelectShape shape;
  const std::vector<Token> t = tokenize(select);
  std::size_t i = 0;
  while (i < t.size() && is_punct(t[i], '(')) ++i;
  if (i >= t.size() || !is_word(t[i], "select")) return shape;
  ++i;
  if (i < t.size() && (is_word(t[i], "distinct") || is_word(t[i], "all"))) ++i;
  if (i < t.size() && is_word(t[i], "top")) {
    ++i;
    if (i < t.size() && is_punct(t[i], '(')) {
      int depth = 0;
      do {
        if (is_punct(t[i], '(')) ++depth;
        else if (is_punct(t[i], ')')) --depth;
        ++i;
      } while (i < t.size() && depth > 0);
    } else if (i < t.size()) {
      ++i;
    }
  }
  const std::size_t list_begin = i;
  int depth = 0;
  std::size_t from = t.size();
  for (; i < t.size(); ++i) {
    if (is_punct(t[i], '(')) ++depth;
    else if (is_punct(t[i], ')')) --depth;
    else if (depth == 0 && is_word(t[i], "from")) {
      from = i;
      break;
    }
  }
  if (from == t.size()) return shape;
  for (auto [b, e] : split_commas(t, list_begin, from)) shape.items.push_back(read_item(t, b, e));

  // FROM items up to the first clause word at the top level.
  std::size_t end = from + 1;
  depth = 0;
  for (; end < t.size(); ++end) {
    if (is_punct(t[end], '(')) ++depth;
    else if (is_punct(t[end], ')')) {
      if (--depth < 0) break;
    } else if (depth == 0 && is_clause_word(t[end])) break;
  }
  for (std::size_t k = end; k < t.size(); ++k) {
    // Compound statements at any level after the FROM clause of the first SELECT.
    if (is_word(t[k], "union") || is_word(t[k], "except") || is_word(t[k], "intersect") ||
        is_word(t[k], "minus"))
      shape.compound = true;
  }
  std::size_t k = from + 1;
  bool first = true;
  while (k < end) {
    // One FROM item starts here: a name or a parenthesized subquery, then an optional alias.
    if (is_punct(t[k], '(')) {
      int d = 0;
      do {
        if (is_punct(t[k], '(')) ++d;
        else if (is_punct(t[k], ')')) --d;
        ++k;
      } while (k < end && d > 0);
      first = false;
    } else if (is_name(t[k]) && !is_join_word(t[k])) {
      std::size_t j = k;
      std::vector<std::string> parts{t[j].text};
      while (j + 2 < end && is_punct(t[j + 1], '.') && is_name(t[j + 2])) {
        parts.push_back(t[j + 2].text);
        j += 2;
      }
      k = j + 1;
      SelectShape::Table table{join_dots(parts, parts.size()), ""};
      if (k < end && is_punct(t[k], '(')) {
        // A table function: not a named table.
        first = false;
        continue;
      }
      if (k + 1 < end && is_word(t[k], "as") && is_name(t[k + 1])) {
        table.alias = t[k + 1].text;
        k += 2;
      } else if (k < end && is_name(t[k]) && !is_join_word(t[k])) {
        table.alias = t[k].text;
        ++k;
      }
      if (first) shape.first_is_table = true;
      first = false;
      shape.tables.push_back(std::move(table));
    } else {
      first = false;
    }
    // Skip to the next item: after a top-level comma or a JOIN word (ON conditions skipped).
    int d = 0;
    while (k < end) {
      if (is_punct(t[k], '(')) ++d;
      else if (is_punct(t[k], ')')) --d;
      else if (d == 0 && is_punct(t[k], ',')) {
        ++k;
        break;
      } else if (d == 0 && (is_word(t[k], "join") || is_word(t[k], "apply"))) {
        ++k;
        break;
      }
      ++k;
    }
  }
  shape.read = true;
  return shape;
}

namespace {

// ---- generation ----------------------------------------------------------------------------

std::string last_part(std::string_view name) {
  const auto p = name.rfind('.');
  return std::string(p == std::string_view::npos ? name : name.substr(p + 1));
}

bool same_table(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && iequals(last_part(a), last_part(b));
}

bool valid_name(std::string_view n) {
  if (n.empty() || n.size() > 128) return false;
  if (!std::isalpha(static_cast<unsigned char>(n[0])) && n[0] != '_') return false;
  for (char c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// "emp_first_name" -> "Emp First Name", as the painter titles its headers.
std::string header_text(std::string_view name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == '_') {
      out += ' ';
      start = true;
    } else {
      out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      start = false;
    }
  }
  return out;
}

// The column type of the source for the driver's description.
std::string column_type(const db::ColumnInfo& c) {
  using rt::Kind;
  switch (c.kind) {
    case Kind::String: {
      const std::int64_t n = c.size > 0 ? c.size : 32766;
      return "char(" + std::to_string(n) + ")";
    }
    case Kind::Integer: case Kind::Long: case Kind::Boolean: return "long";
    case Kind::ULong: return "ulong";
    case Kind::LongLong: return "longlong";
    case Kind::Real: return "real";
    case Kind::Double: return "number";
    case Kind::Decimal: return "decimal(" + std::to_string(std::max(0, c.scale)) + ")";
    case Kind::Date: return "date";
    case Kind::Time: return "time";
    case Kind::DateTime: return "datetime";
    case Kind::Blob: return "blob";
    default:
      // A value whose type the database does not declare (an expression in SQLite): text holds
      // every value the statement can give.
      return "char(32766)";
  }
}

// The primary key of a table from the catalog of the connected product; empty when unknown.
std::vector<std::string> primary_key(db::Transaction& tr, const std::string& table) {
  std::vector<std::string> keys;
  const std::string product = ascii_lower(tr.sqlreturndata);
  if (product.empty() || table.empty()) return keys;
  std::string sql;
  db::Params params;
  const auto dot = table.rfind('.');
  const std::string name = dot == std::string::npos ? table : table.substr(dot + 1);
  const std::string owner = dot == std::string::npos ? "" : last_part(table.substr(0, dot));
  if (product.find("sqlite") != std::string::npos) {
    sql = "SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk";
    params.push_back(rt::Value::string(name));
  } else {
    sql = "SELECT k.column_name FROM information_schema.table_constraints c "
          "JOIN information_schema.key_column_usage k ON k.constraint_name = c.constraint_name "
          "AND k.constraint_schema = c.constraint_schema AND k.table_name = c.table_name "
          "WHERE c.constraint_type = 'PRIMARY KEY' AND lower(c.table_name) = lower(?)";
    params.push_back(rt::Value::string(name));
    if (!owner.empty()) {
      sql += " AND lower(c.table_schema) = lower(?)";
      params.push_back(rt::Value::string(owner));
    }
    sql += " ORDER BY k.ordinal_position";
  }
  db::Cursor cursor = tr.declare_cursor(sql);
  tr.open(cursor, params);
  if (tr.sqlcode != 0) return {};
  db::Row row;
  while (tr.fetch(cursor, row)) {
    if (!row.empty() && !row[0].is_null()) keys.push_back(row[0].to_string());
  }
  const bool failed = tr.sqlcode == -1;
  tr.close(cursor);
  if (failed) return {};
  return keys;
}

// A generated column: what the source says about it.
struct GenColumn {
  std::string name;
  std::string type;
  std::string table;   // base table, "" for an expression
  std::string base;    // column in that table
  bool key = false;
  bool update = false;
  int chars = 10;      // display width in characters
  bool numeric = false;
};

enum class Style { Tabular, Grid, Form };

struct Presentation {
  Style style = Style::Tabular;
  std::vector<SyntaxItem> datawindow, column, text;
};

std::optional<Presentation> read_presentation(std::string_view text, std::string& error) {
  Presentation p;
  bool blank = std::all_of(text.begin(), text.end(),
                           [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (blank) return p;
  SyntaxResult r = parse_syntax(text);
  if (!r) {
    error = "SyntaxFromSQL: the presentation string does not read: " + r.error;
    return std::nullopt;
  }
  for (SyntaxSection& s : r.source->sections) {
    if (iequals(s.keyword, "style")) {
      for (const SyntaxItem& it : s.items) {
        if (!iequals(it.name, "type") || it.value.is_list()) continue;
        const std::string t = ascii_lower(it.value.text);
        if (t == "tabular" || t == "default" || t == "(default)") p.style = Style::Tabular;
        else if (t == "grid") p.style = Style::Grid;
        else if (t == "form" || t == "freeform") p.style = Style::Form;
        else {
          error = "SyntaxFromSQL: presentation style '" + it.value.text + "' is not supported";
          return std::nullopt;
        }
      }
    } else if (iequals(s.keyword, "datawindow")) {
      p.datawindow = std::move(s.items);
    } else if (iequals(s.keyword, "column")) {
      p.column = std::move(s.items);
    } else if (iequals(s.keyword, "text")) {
      p.text = std::move(s.items);
    } else if (iequals(s.keyword, "title")) {
      // The window title of the painter's preview: nothing to hold for a DataStore.
    } else {
      error = "SyntaxFromSQL: the presentation string has an unknown section '" + s.keyword + "'";
      return std::nullopt;
    }
  }
  return p;
}

// Sets each item of `over` on the list (replacing an item of the same name).
void apply(std::vector<SyntaxItem>& items, const std::vector<SyntaxItem>& over) {
  for (const SyntaxItem& o : over) {
    if (o.name.empty()) continue;
    bool done = false;
    for (SyntaxItem& it : items) {
      if (iequals(it.name, o.name)) {
        it.value = o.value;
        done = true;
        break;
      }
    }
    if (!done) items.push_back(o);
  }
}

SyntaxItem word(std::string name, std::string value) {
  return {std::move(name), SyntaxValue::word(std::move(value))};
}
SyntaxItem text(std::string name, std::string value) {
  return {std::move(name), SyntaxValue::quoted(std::move(value))};
}

std::vector<SyntaxItem> font_items() {
  return {text("font.face", "Arial"), text("font.height", "-10"), text("font.weight", "400"),
          text("font.family", "2"),   text("font.pitch", "2"),    text("font.charset", "0"),
          text("background.mode", "1"), text("background.color", "536870912")};
}

void add_section(SyntaxSource& src, std::string keyword, std::vector<SyntaxItem> items) {
  src.sections.push_back(SyntaxSection{std::move(keyword), std::move(items), 0});
}

std::string generate(const std::vector<GenColumn>& cols, const std::string& update_table,
                     std::string_view select, const Presentation& p) {
  SyntaxSource src;
  src.release = "11";
  std::vector<SyntaxItem> dw = {word("units", "0"), word("timer_interval", "0"),
                                word("color", "1073741824"),
                                word("processing", p.style == Style::Grid ? "1" : "0"),
                                text("print.documentname", ""), word("print.orientation", "0"),
                                word("print.margin.left", "110"), word("print.margin.right", "110"),
                                word("print.margin.top", "96"), word("print.margin.bottom", "96"),
                                word("print.paper.source", "0"), word("print.paper.size", "0"),
                                word("print.prompt", "no"), word("print.buttons", "no"),
                                word("print.preview.buttons", "no")};
  apply(dw, p.datawindow);
  add_section(src, "datawindow", std::move(dw));
  const int line = 88;
  const bool form = p.style == Style::Form;
  const int detail_height = form ? static_cast<int>(cols.size()) * line + 16 : line;
  add_section(src, "header", {word("height", form ? "0" : "80"), text("color", "536870912")});
  add_section(src, "summary", {word("height", "0"), text("color", "536870912")});
  add_section(src, "footer", {word("height", "0"), text("color", "536870912")});
  add_section(src, "detail", {word("height", std::to_string(detail_height)), text("color", "536870912")});

  std::vector<SyntaxItem> table;
  for (const GenColumn& c : cols) {
    std::vector<SyntaxItem> col = {word("type", c.type)};
    if (c.update) col.push_back(word("update", "yes"));
    col.push_back(word("updatewhereclause", c.type == "blob" ? "no" : "yes"));
    if (c.key) col.push_back(word("key", "yes"));
    col.push_back(word("name", c.name));
    if (!c.table.empty()) col.push_back(text("dbname", c.table + "." + c.base));
    table.push_back({"column", SyntaxValue::list(std::move(col))});
  }
  table.push_back(text("retrieve", std::string(select)));
  if (!update_table.empty()) {
    table.push_back(text("update", update_table));
    table.push_back(word("updatewhere", "1"));
    table.push_back(word("updatekeyinplace", "no"));
  }
  add_section(src, "table", std::move(table));

  // Tabular and grid: each header text above its column, left to right.
  std::vector<int> xs, widths;
  for (int i = 0, x = 9; i < static_cast<int>(cols.size()); ++i) {
    const GenColumn& c = cols[i];
    widths.push_back(std::clamp(std::max(c.chars, static_cast<int>(c.name.size())), 5, 40) * 30 + 20);
    xs.push_back(x);
    x += widths.back() + 9;
  }
  int label_width = 0;
  if (form) {
    for (const GenColumn& c : cols)
      label_width = std::max(label_width, static_cast<int>(header_text(c.name).size()) * 30 + 40);
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const GenColumn& c = cols[i];
    const int width = widths[i];
    const int x = xs[i];
    const int y = form ? 8 + static_cast<int>(i) * line : 4;
    std::vector<SyntaxItem> t = {word("band", form ? "detail" : "header"),
                                 text("alignment", form ? "1" : "2"),
                                 text("text", header_text(c.name) + (form ? ":" : "")),
                                 text("border", "0"), text("color", "33554432"),
                                 text("x", std::to_string(form ? 9 : x)), text("y", std::to_string(y)),
                                 text("height", "64"), text("width", std::to_string(form ? label_width : width)),
                                 word("name", c.name + "_t")};
    for (auto& f : font_items()) t.push_back(std::move(f));
    apply(t, p.text);
    add_section(src, "text", std::move(t));
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const GenColumn& c = cols[i];
    const int width = widths[i];
    const int y = form ? 8 + static_cast<int>(i) * line : 4;
    const int cx = form ? 9 + label_width + 18 : xs[i];
    const int limit = c.numeric || c.type.rfind("char(", 0) != 0 ? 0 : std::min(c.chars, 32766);
    std::vector<SyntaxItem> col = {word("band", "detail"),
                                   word("id", std::to_string(i + 1)),
                                   text("alignment", c.numeric ? "1" : "0"),
                                   word("tabsequence", std::to_string((i + 1) * 10)),
                                   text("border", "0"), text("color", "33554432"),
                                   text("x", std::to_string(cx)), text("y", std::to_string(y)),
                                   text("height", "76"), text("width", std::to_string(width)),
                                   text("format", "[general]"), word("name", c.name),
                                   word("edit.limit", std::to_string(limit)), word("edit.case", "any"),
                                   word("edit.autoselect", "yes")};
    for (auto& f : font_items()) col.push_back(std::move(f));
    apply(col, p.column);
    add_section(src, "column", std::move(col));
  }
  add_section(src, "htmltable", {text("border", "1")});
  add_section(src, "htmlgen", {text("clientevents", "1"), text("clientvalidation", "1"),
                               text("clientcomputedfields", "1"), text("clientformatting", "0"),
                               text("clientscriptable", "0"), text("generatejavascript", "1"),
                               text("encodeselflinkargs", "1"), text("netscapelayers", "0")});
  add_section(src, "export.xml", {});
  add_section(src, "import.xml", {});
  return print_syntax(src);
}

}  // namespace

std::string syntax_from_sql(db::Transaction& tr, std::string_view select, std::string_view presentation,
                            std::string& error) {
  error.clear();
  const auto pres = read_presentation(presentation, error);
  if (!pres) return "";
  if (std::all_of(select.begin(), select.end(),
                  [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
    error = "SyntaxFromSQL: no SELECT statement";
    return "";
  }
  const auto described = tr.describe_select(select);
  if (!described) {
    error = tr.sqlerrtext.empty() ? "SyntaxFromSQL: the statement cannot be prepared" : tr.sqlerrtext;
    return "";
  }
  const std::vector<db::ColumnInfo>& info = *described;
  if (info.empty()) {
    error = "SyntaxFromSQL: the statement gives no result columns";
    return "";
  }
  // The outcome the caller sees is the description's, whatever the catalog lookup does.
  const long sqlcode = tr.sqlcode, sqldbcode = tr.sqldbcode;
  const std::string sqlerrtext = tr.sqlerrtext;
  const std::int64_t sqlnrows = tr.sqlnrows;

  const SelectShape shape = read_select_shape(select);
  // Items of the select list by output column, where the text tells them one to one.
  std::vector<const SelectShape::Item*> item_of(info.size(), nullptr);
  std::vector<std::string> star_table(info.size());
  if (shape.read && !shape.compound) {
    const auto stars = std::count_if(shape.items.begin(), shape.items.end(),
                                     [](const SelectShape::Item& it) { return it.star; });
    if (stars == 0 && shape.items.size() == info.size()) {
      for (std::size_t i = 0; i < info.size(); ++i) item_of[i] = &shape.items[i];
    } else if (stars == 1 && shape.items.size() - 1 <= info.size()) {
      const std::size_t expansion = info.size() - (shape.items.size() - 1);
      std::size_t out = 0;
      for (const SelectShape::Item& it : shape.items) {
        if (!it.star) {
          item_of[out++] = &it;
          continue;
        }
        for (std::size_t k = 0; k < expansion; ++k, ++out) {
          // "*" over one table, or "q.*": every expanded column is a column of that table.
          if (it.qualifier.empty() && shape.tables.size() == 1 && shape.first_is_table)
            star_table[out] = shape.tables[0].name;
          for (const auto& tb : shape.tables)
            if (!it.qualifier.empty() && (iequals(tb.alias, it.qualifier) || same_table(tb.name, it.qualifier)))
              star_table[out] = tb.name;
        }
      }
    }
  }
  auto table_of_qualifier = [&](const std::string& q) -> std::string {
    if (q.empty()) return shape.tables.size() == 1 && shape.first_is_table ? shape.tables[0].name : "";
    for (const auto& tb : shape.tables)
      if (iequals(tb.alias, q)) return tb.name;
    for (const auto& tb : shape.tables)
      if (tb.alias.empty() && same_table(tb.name, q)) return tb.name;
    return "";
  };

  std::vector<GenColumn> cols;
  cols.reserve(info.size());
  for (std::size_t i = 0; i < info.size(); ++i) {
    const db::ColumnInfo& c = info[i];
    GenColumn g;
    g.type = column_type(c);
    g.numeric = rt::is_numeric_kind(c.kind) || c.kind == rt::Kind::Boolean;
    if (c.kind == rt::Kind::String) g.chars = static_cast<int>(std::min<std::int64_t>(c.size > 0 ? c.size : 32766, 32766));
    else if (c.kind == rt::Kind::DateTime) g.chars = 19;
    else if (c.kind == rt::Kind::Any) g.chars = 20;
    if (!c.table.empty()) {
      g.table = c.table;
      g.base = c.base_column.empty() ? c.name : c.base_column;
      // Some drivers give the alias as the base column; the text names the column itself.
      if (item_of[i] && item_of[i]->column) g.base = item_of[i]->name;
    } else if (!star_table[i].empty()) {
      g.table = star_table[i];
      g.base = c.name;
    } else if (item_of[i] && item_of[i]->column) {
      g.table = table_of_qualifier(item_of[i]->qualifier);
      if (!g.table.empty()) g.base = item_of[i]->name;
    }
    // A column the text shows as an expression has no base column even where the driver
    // names one (a SQLite driver reports the origin of "(SELECT x FROM t)").
    if (item_of[i] && !item_of[i]->column && !item_of[i]->star) {
      g.table.clear();
      g.base.clear();
    }
    g.name = c.name;
    cols.push_back(std::move(g));
  }
  // Names: valid and unique; an expression without an alias is compute_NNNN as in the painter.
  int computes = 0;
  for (GenColumn& g : cols) {
    if (!valid_name(g.name)) {
      char buf[24];
      std::snprintf(buf, sizeof buf, "compute_%04d", ++computes);
      g.name = buf;
    }
  }
  for (std::size_t i = 0; i < cols.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (!iequals(cols[i].name, cols[j].name)) continue;
      std::string candidate = cols[i].table.empty() ? "" : last_part(cols[i].table) + "_" + cols[i].name;
      int n = 1;
      auto taken = [&](const std::string& s) {
        if (!valid_name(s)) return true;
        for (const GenColumn& o : cols)
          if (iequals(o.name, s)) return true;
        return false;
      };
      while (taken(candidate)) candidate = cols[i].name + "_" + std::to_string(++n);
      cols[i].name = candidate;
      break;
    }
  }

  // The update table: the first table of the FROM clause, when its whole key is selected.
  std::string update_table;
  if (!shape.compound) {
    std::string candidate;
    if (shape.read && shape.first_is_table) candidate = shape.tables[0].name;
    else if (!shape.read)
      for (const GenColumn& g : cols)
        if (!g.table.empty()) {
          candidate = g.table;
          break;
        }
    if (!candidate.empty()) {
      const std::vector<std::string> keys = primary_key(tr, candidate);
      bool all = !keys.empty();
      for (const std::string& k : keys) {
        bool found = false;
        for (GenColumn& g : cols)
          if (same_table(g.table, candidate) && iequals(g.base, k)) found = true;
        all = all && found;
      }
      if (all) {
        update_table = candidate;
        for (GenColumn& g : cols) {
          if (!same_table(g.table, candidate)) continue;
          g.update = g.type != "blob";
          for (const std::string& k : keys)
            if (iequals(g.base, k)) g.key = true;
        }
      }
    }
  }
  tr.sqlcode = sqlcode;
  tr.sqldbcode = sqldbcode;
  tr.sqlerrtext = sqlerrtext;
  tr.sqlnrows = sqlnrows;
  return generate(cols, update_table, select, *pres);
}

}  // namespace platform::dw
