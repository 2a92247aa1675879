// Translation of the painter form of a SELECT into SQL text (see pbselect.h). The painter text
// reads with the source reader: `PBSELECT(...)` is a section whose items alternate between a
// clause word (TABLE, COLUMN, JOIN, WHERE, ...) and the list of its attributes. Names are written
// as the painter holds them, without product-specific quoting.
#include "platform/dw/pbselect.h"

#include <vector>

#include "platform/dw/syntax.h"

namespace platform::dw {

namespace {

const SyntaxValue* attr(const std::vector<SyntaxItem>& items, std::string_view name) {
  for (const SyntaxItem& it : items)
    if (iequals(it.name, name)) return &it.value;
  return nullptr;
}

std::string text(const std::vector<SyntaxItem>& items, std::string_view name) {
  const SyntaxValue* v = attr(items, name);
  return (v != nullptr && !v->is_list()) ? v->text : std::string();
}

// One clause word and its attribute list, in order.
struct Clause {
  std::string word;  // upper case
  const std::vector<SyntaxItem>* items;
  const SyntaxItem* self;
};

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<Clause> clauses_of(const std::vector<SyntaxItem>& items) {
  std::vector<Clause> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const SyntaxItem& it = items[i];
    if (!it.name.empty() || it.value.kind != SyntaxValue::Kind::Word) continue;
    const std::string w = upper_ascii(it.value.text);
    if (i + 1 < items.size() && items[i + 1].name.empty() && items[i + 1].value.is_list()) {
      out.push_back({w, &items[i + 1].value.items, &it});
      ++i;
    } else {
      out.push_back({w, nullptr, &it});  // VERSION(400), DISTINCT
    }
  }
  return out;
}

std::optional<std::string> to_sql(const std::vector<SyntaxItem>& items, int depth);

// The nested select of a WHERE: NEST = PBSELECT (...) reads as the word and the following list.
std::optional<std::string> nested(const std::vector<SyntaxItem>& items, int depth) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!iequals(items[i].name, "nest")) continue;
    if (items[i].value.kind == SyntaxValue::Kind::Word && iequals(items[i].value.text, "pbselect") &&
        i + 1 < items.size() && items[i + 1].value.is_list())
      return to_sql(items[i + 1].value.items, depth + 1);
    return std::nullopt;
  }
  return std::string();
}

// WHERE / HAVING conditions: EXP1 OP EXP2 (or a nested select), joined by their LOGIC words.
std::optional<std::string> conditions(const std::vector<Clause>& clauses, std::string_view word, int depth) {
  std::string out;
  std::string pending_logic;
  for (const Clause& c : clauses) {
    if (c.word != word || c.items == nullptr) continue;
    auto nest = nested(*c.items, depth);
    if (!nest) return std::nullopt;
    std::string cond = text(*c.items, "exp1") + " " + text(*c.items, "op") + " ";
    cond += nest->empty() ? text(*c.items, "exp2") : "(" + *nest + ")";
    if (!out.empty()) out += " " + (pending_logic.empty() ? std::string("and") : pending_logic) + " ";
    out += cond;
    pending_logic = text(*c.items, "logic");
  }
  return out;
}

std::optional<std::string> to_sql(const std::vector<SyntaxItem>& items, int depth) {
  if (depth > 8) return std::nullopt;
  const std::vector<Clause> clauses = clauses_of(items);
  std::vector<std::string> tables, columns, joins, groups, orders;
  bool distinct = false;
  for (const Clause& c : clauses) {
    if (c.word == "DISTINCT") distinct = true;
    if (c.items == nullptr) continue;
    if (c.word == "TABLE") {
      std::string t = text(*c.items, "name");
      if (std::string alias = text(*c.items, "alias"); !alias.empty()) t += " " + alias;
      tables.push_back(t);
    } else if (c.word == "COLUMN" || c.word == "COMPUTE") {
      std::string col = text(*c.items, "name");
      if (std::string alias = text(*c.items, "alias"); !alias.empty()) col += " AS " + alias;
      columns.push_back(col);
    } else if (c.word == "JOIN") {
      joins.push_back(text(*c.items, "left") + " " + text(*c.items, "op") + " " + text(*c.items, "right"));
    } else if (c.word == "GROUP") {
      groups.push_back(text(*c.items, "name"));
    } else if (c.word == "ORDER") {
      const auto asc = text(*c.items, "asc");
      orders.push_back(text(*c.items, "name") + (iequals(asc, "no") ? " DESC" : " ASC"));
    }
  }
  if (tables.empty() || columns.empty()) return std::nullopt;
  auto where = conditions(clauses, "WHERE", depth);
  auto having = conditions(clauses, "HAVING", depth);
  if (!where || !having) return std::nullopt;

  auto list = [](const std::vector<std::string>& v, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? std::string(sep) : std::string()) + v[i];
    return out;
  };
  std::string sql = distinct ? "SELECT DISTINCT " : "SELECT ";
  sql += list(columns, ", ") + " FROM " + list(tables, ", ");
  std::vector<std::string> conds;
  for (const std::string& j : joins) conds.push_back("( " + j + " )");
  if (!where->empty()) conds.push_back("( " + *where + " )");
  if (!conds.empty()) sql += " WHERE " + list(conds, " AND ");
  if (!groups.empty()) sql += " GROUP BY " + list(groups, ", ");
  if (!having->empty()) sql += " HAVING ( " + *having + " )";
  if (!orders.empty()) sql += " ORDER BY " + list(orders, ", ");
  return sql;
}

}  // namespace

bool is_pbselect(std::string_view retrieve) {
  std::size_t i = 0;
  while (i < retrieve.size() &&
         (retrieve[i] == ' ' || retrieve[i] == '\t' || retrieve[i] == '\r' || retrieve[i] == '\n'))
    ++i;
  return retrieve.size() - i >= 8 && iequals(retrieve.substr(i, 8), "pbselect");
}

std::optional<std::string> pbselect_to_sql(std::string_view retrieve) {
  if (!is_pbselect(retrieve)) return std::nullopt;
  SyntaxResult r = parse_syntax(retrieve);
  if (!r || r.source->sections.empty() || !iequals(r.source->sections.front().keyword, "pbselect"))
    return std::nullopt;
  // A UNION of painter selects is written as further PBSELECT sections; the ARG(...) sections
  // after them repeat the table section's arguments.
  std::string sql;
  for (const SyntaxSection& s : r.source->sections) {
    if (!iequals(s.keyword, "pbselect")) continue;
    auto part = to_sql(s.items, 0);
    if (!part) return std::nullopt;
    sql += (sql.empty() ? "" : " UNION ") + *part;
  }
  return sql;
}

}  // namespace platform::dw
