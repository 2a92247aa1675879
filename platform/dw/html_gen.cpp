// DataWindow.Data.HTML and SetHTMLAction (see html_gen.h for the markup and the context).
#include "platform/dw/html_gen.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/dw/datastore.h"
#include "platform/dw/html_escape.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

using json = nlohmann::json;

bool unset(const std::string& v) { return v.empty() || v == "?" || v == "!"; }

std::string describe_or_empty(DataStore& ds, const std::string& property) {
  std::string v = ds.describe(property);
  if (unset(v)) return {};
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return v;
}

bool truthy(std::string_view v) {
  const std::string l = rt::lower(v);
  return l == "1" || l == "yes" || l == "true";
}

std::optional<long> to_long(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end == s.data()) return std::nullopt;
  return v;
}

// An identifier for JavaScript and HTML ids: letters, digits and "_" kept, anything else "_".
std::string identifier(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? c : '_';
  }
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  return out;
}

std::string hex_identity(std::uint64_t id) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(id));
  return buf;
}

// A value's text as the context carries it (and as an editable cell shows it).
std::string value_text(const rt::Value& v) {
  if (v.is_null()) return {};
  if (v.kind() == rt::Kind::Decimal) return v.as_decimal().normalized().to_string();
  return v.to_string();
}

const char* row_status_name(ItemStatus s) {
  switch (s) {
    case ItemStatus::NotModified: return "NotModified";
    case ItemStatus::DataModified: return "DataModified";
    case ItemStatus::New: return "New";
    case ItemStatus::NewModified: return "NewModified";
  }
  return "NotModified";
}

// Reads a posted text into a column's kind; nullopt when it does not read.
std::optional<rt::Value> value_from_text(const DataStore& ds, int column, const std::optional<std::string>& text) {
  const Column& c = ds.model().table.columns[static_cast<std::size_t>(column - 1)];
  const rt::Kind kind = column_value_kind(c.type);
  if (!text) return rt::Value::null(kind);
  const std::string& t = *text;
  if (kind == rt::Kind::String) return rt::Value::string(t);
  if (t.empty()) return rt::Value::null(kind);
  if (rt::is_numeric_kind(kind)) {
    auto d = rt::Decimal::parse(t);
    if (!d) return std::nullopt;
    return rt::Value::decimal(*d);
  }
  if (kind == rt::Kind::Date) {
    auto d = rt::Date::parse(t);
    if (!d) return std::nullopt;
    return rt::Value::date(*d);
  }
  if (kind == rt::Kind::DateTime) {
    if (auto dt = rt::DateTime::parse(t)) return rt::Value::datetime(*dt);
    if (auto d = rt::Date::parse(t)) return rt::Value::datetime({*d, {}});
    return std::nullopt;
  }
  if (kind == rt::Kind::Time) {
    auto tm = rt::Time::parse(t);
    if (!tm) return std::nullopt;
    return rt::Value::time(*tm);
  }
  return std::nullopt;
}

// The page state for the store as it is: the kept one when it still describes the rows, else
// one made from the rows (retrieved rows in order, new rows 0).
HtmlState effective_state(DataStore& ds, const HtmlState& kept) {
  if (kept.retrieved >= 0 && static_cast<long>(kept.origins.size()) == ds.row_count() &&
      static_cast<long>(kept.deleted.size()) <= ds.deleted_count())
    return kept;
  HtmlState s;
  s.first = kept.first;
  s.current = kept.current;
  long n = 0;
  for (long r = 1; r <= ds.row_count(); ++r) {
    const auto st = ds.get_item_status(r, 0, Buffer::Primary).value_or(ItemStatus::NotModified);
    s.origins.push_back(st == ItemStatus::New || st == ItemStatus::NewModified ? 0 : ++n);
  }
  for (long r = 1; r <= ds.deleted_count(); ++r) {
    const auto st = ds.get_item_status(r, 0, Buffer::Delete).value_or(ItemStatus::NotModified);
    if (st != ItemStatus::New && st != ItemStatus::NewModified) s.deleted.push_back(++n);
  }
  s.retrieved = n;
  return s;
}

long clamp_first(long first, long rows, long page) {
  if (rows <= 0) return 1;
  if (first > rows) first = ((rows - 1) / page) * page + 1;
  if (first < 1) first = 1;
  return first;
}

// One visual control of the form, in the order it is drawn (by x).
struct Cell {
  const Control* control = nullptr;
  int column = 0;  // column controls: the column number
  long x = 0;
};

std::vector<Cell> cells_of(const Model& m, const std::vector<std::string>& bands) {
  std::vector<Cell> out;
  for (const Control& c : m.controls) {
    if (c.kind != "column" && c.kind != "compute" && c.kind != "text") continue;
    const std::string band = rt::lower(c.band());
    if (std::find(bands.begin(), bands.end(), band) == bands.end()) continue;
    const std::string visible = c.get("visible");
    if (visible == "0") continue;
    Cell cell{&c, c.column_id(), to_long(c.get("x")).value_or(0)};
    if (c.kind == "column" && (cell.column < 1 || cell.column > static_cast<int>(m.column_count()))) continue;
    out.push_back(cell);
  }
  std::stable_sort(out.begin(), out.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
  return out;
}

// name='expression' items separated by "|" (self-link and link arguments).
std::vector<std::pair<std::string, std::string>> parse_link_args(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    std::string_view item = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    const std::size_t eq = item.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      std::string name(item.substr(0, eq));
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(name.begin());
      std::string_view expr = item.substr(eq + 1);
      while (!expr.empty() && expr.front() == ' ') expr.remove_prefix(1);
      while (!expr.empty() && expr.back() == ' ') expr.remove_suffix(1);
      if (expr.size() >= 2 && expr.front() == '\'' && expr.back() == '\'') expr = expr.substr(1, expr.size() - 2);
      out.emplace_back(name, std::string(expr));
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// An argument expression's value: evaluated at the row (1 when there is none); a text constant
// also without rows.
std::string arg_value(DataStore& ds, const std::string& expr, long row) {
  if (ds.row_count() > 0) {
    if (auto v = ds.evaluate(expr, row >= 1 && row <= ds.row_count() ? row : 1)) return value_text(*v);
  }
  if (expr.size() >= 2 && (expr.front() == '"' || expr.front() == '\'') && expr.back() == expr.front()) {
    std::string out;
    for (std::size_t i = 1; i + 1 < expr.size(); ++i) {
      if (expr[i] == '~' && i + 2 < expr.size()) ++i;
      out += expr[i];
    }
    return out;
  }
  return {};
}

// What a column's control says about the page, read once per generation.
struct ColumnLook {
  std::string protect;      // as written; a TAB means an expression per row
  bool tab_zero = false;    // tabsequence 0: not editable
  std::string link, link_target, link_args;
  bool value_is_html = false;
  std::vector<CodeEntry> codes;
  bool dddw = false;
};

struct Settings {
  std::string obj;
  long page = 500;
  std::string browser, self_link, self_link_args;
  bool validation = true, events = true, scriptable = true, formatting = false, dddw_frames = true;
  bool read_only = false;
  long tab_base = 0;
};

Settings read_settings(DataStore& ds) {
  Settings s;
  s.obj = html_object_name(ds);
  s.page = html_page_size(ds);
  s.browser = describe_or_empty(ds, "DataWindow.HTMLGen.Browser");
  s.self_link = describe_or_empty(ds, "DataWindow.HTMLGen.SelfLink");
  s.self_link_args = describe_or_empty(ds, "DataWindow.HTMLGen.SelfLinkArgs");
  auto flag = [&](const char* p, bool def) {
    const std::string v = describe_or_empty(ds, p);
    return v.empty() ? def : truthy(v);
  };
  s.validation = flag("DataWindow.HTMLGen.ClientValidation", true);
  s.events = flag("DataWindow.HTMLGen.ClientEvents", true);
  s.scriptable = flag("DataWindow.HTMLGen.ClientScriptable", true);
  s.formatting = flag("DataWindow.HTMLGen.ClientFormatting", false);
  s.dddw_frames = flag("DataWindow.HTMLGen.GenerateDDDWFrames", true);
  s.read_only = flag("DataWindow.Print.Preview", false);
  s.tab_base = to_long(describe_or_empty(ds, "DataWindow.HTMLGen.TabIndexBase")).value_or(0);
  return s;
}

std::string link_href(DataStore& ds, const ColumnLook& look, long row) {
  std::string href = ds.evaluate_property(look.link, row);
  if (!look.link_args.empty()) {
    bool first = href.find('?') == std::string::npos;
    for (const auto& [name, expr] : parse_link_args(look.link_args)) {
      href += first ? '?' : '&';
      first = false;
      append_url_component(href, name);
      href += '=';
      append_url_component(href, arg_value(ds, expr, row));
    }
  }
  return href;
}

ColumnLook look_of(const Control& c, bool dddw_frames, DataStore& ds, int column) {
  ColumnLook l;
  l.protect = c.get("protect");
  l.tab_zero = c.kind == "column" && c.get("tabsequence") == "0";
  l.link = c.get("html.link");
  l.link_target = c.get("html.linktarget");
  l.link_args = c.get("html.linkargs");
  // The author's markup is trusted for texts and computed fields; column data never is.
  l.value_is_html = c.kind != "column" && truthy(c.get("html.valueishtml"));
  if (column > 0) {
    const Column* col = ds.model().column(column);
    if (col && col->values) l.codes = col->code_table();
    if (dddw_frames && !c.get("dddw.name").empty()) {
      DataStore* child = nullptr;
      if (ds.get_child(column, child) == 1 && child) {
        const std::string data_col = c.get("dddw.datacolumn"), display_col = c.get("dddw.displaycolumn");
        if (child->model().column(data_col) && child->model().column(display_col)) {
          l.dddw = true;
          for (long r = 1; r <= child->row_count(); ++r)
            l.codes.push_back({value_text(child->get_item(r, display_col)), value_text(child->get_item(r, data_col))});
        }
      }
    }
  }
  return l;
}

bool protected_at(DataStore& ds, const ColumnLook& l, long row) {
  if (l.tab_zero) return true;
  if (l.protect.empty()) return false;
  if (l.protect.find('\t') == std::string::npos) return truthy(l.protect);
  return truthy(ds.evaluate_property(l.protect, row));
}

// Per column (in column order), the Protect property of its first drawing in the detail band
// as the page draws it; empty for a column without a drawing or without the property.
std::vector<std::string> column_protects(DataStore& ds) {
  std::vector<std::string> out(ds.model().column_count());
  std::vector<char> seen(out.size(), 0);
  for (const Cell& c : cells_of(ds.model(), {"detail"})) {
    if (c.control->kind != "column" || seen[static_cast<std::size_t>(c.column - 1)]) continue;
    seen[static_cast<std::size_t>(c.column - 1)] = 1;
    out[static_cast<std::size_t>(c.column - 1)] = c.control->get("protect");
  }
  return out;
}

// Whether a posted value leaves an item as it is: both null, or the same text as the context
// writes it.
bool same_value(const rt::Value& a, const rt::Value& b) {
  if (a.is_null() || b.is_null()) return a.is_null() && b.is_null();
  return a == b || value_text(a) == value_text(b);
}

}  // namespace

std::string html_object_name(DataStore& ds) {
  const std::string v = describe_or_empty(ds, "DataWindow.HTMLGen.ObjectName");
  return v.empty() ? std::string("dw_1") : identifier(v);
}

long html_page_size(DataStore& ds) {
  const long v = to_long(describe_or_empty(ds, "DataWindow.HTMLGen.PageSize")).value_or(0);
  return v > 0 ? v : 500;
}

// ---- the context -------------------------------------------------------------------------

std::optional<HtmlContext> parse_html_context(std::string_view text, std::string& error) {
  auto refuse = [&](const std::string& why) -> std::optional<HtmlContext> {
    error = "SetHTMLAction: contexto inválido: " + why;
    return std::nullopt;
  };
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return refuse("não é um texto JSON de objeto");
  static const std::set<std::string> known = {"v", "object", "id", "retrieved", "first", "current", "rows", "deleted"};
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!known.count(it.key())) return refuse("campo desconhecido '" + it.key() + "'");
  auto integer = [&](const char* key, long& out, long min) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    if (v < min || v > 100000000) return false;
    out = static_cast<long>(v);
    return true;
  };
  long version = 0;
  if (!integer("v", version, 1) || version != 1) return refuse("versão desconhecida");
  HtmlContext c;
  if (!j.contains("object") || !j["object"].is_string()) return refuse("falta o objeto");
  if (!j.contains("id") || !j["id"].is_string()) return refuse("falta a identidade");
  c.object = j["object"].get<std::string>();
  c.id = j["id"].get<std::string>();
  if (!integer("retrieved", c.retrieved, 0)) return refuse("contagem de linhas inválida");
  if (!integer("first", c.first, 1)) return refuse("primeira linha inválida");
  if (!integer("current", c.current, 0)) return refuse("linha atual inválida");
  if (!j.contains("rows") || !j["rows"].is_array()) return refuse("faltam as linhas");
  if (!j.contains("deleted") || !j["deleted"].is_array()) return refuse("faltam as linhas excluídas");
  for (const json& r : j["rows"]) {
    if (!r.is_object()) return refuse("linha que não é objeto");
    HtmlContextRow row;
    for (auto it = r.begin(); it != r.end(); ++it)
      if (it.key() != "o" && it.key() != "e") return refuse("campo de linha desconhecido '" + it.key() + "'");
    auto o = r.find("o");
    if (o == r.end() || !o->is_number_integer() || o->get<long long>() < 0 || o->get<long long>() > 100000000)
      return refuse("origem de linha inválida");
    row.origin = static_cast<long>(o->get<long long>());
    if (auto e = r.find("e"); e != r.end()) {
      if (!e->is_object()) return refuse("edições que não são objeto");
      for (auto it = e->begin(); it != e->end(); ++it) {
        if (it->is_null()) row.edits.emplace_back(it.key(), std::nullopt);
        else if (it->is_string()) row.edits.emplace_back(it.key(), it->get<std::string>());
        else return refuse("valor que não é texto na coluna '" + it.key() + "'");
      }
    }
    c.rows.push_back(std::move(row));
  }
  for (const json& d : j["deleted"]) {
    if (!d.is_number_integer() || d.get<long long>() < 1 || d.get<long long>() > 100000000)
      return refuse("linha excluída inválida");
    c.deleted.push_back(static_cast<long>(d.get<long long>()));
  }
  return c;
}

std::string html_context_text(DataStore& ds, const HtmlState& kept) {
  // Written by hand for speed, in the shape nlohmann::json gives a map-ordered object (keys in
  // byte order, no blanks); texts go through its string writer, so escaping stays the same.
  const HtmlState s = effective_state(ds, kept);
  auto text = [](std::string_view v) { return json(std::string(v)).dump(-1, ' ', false, json::error_handler_t::replace); };
  auto number = [](std::string& out, long n) {
    char buf[24];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
  };
  std::string out = "{\"current\":";
  number(out, s.current);
  out += ",\"deleted\":[";
  for (std::size_t i = 0; i < s.deleted.size(); ++i) {
    if (i) out += ',';
    number(out, s.deleted[i]);
  }
  out += "],\"first\":";
  number(out, s.first);
  out += ",\"id\":";
  out += text(hex_identity(ds.column_identity()));
  out += ",\"object\":";
  out += text(html_object_name(ds));
  out += ",\"retrieved\":";
  number(out, s.retrieved);
  out += ",\"rows\":[";
  const int ncols = static_cast<int>(ds.model().column_count());
  for (long r = 1; r <= ds.row_count(); ++r) {
    if (r > 1) out += ',';
    out += '{';
    const auto st = ds.get_item_status(r, 0, Buffer::Primary).value_or(ItemStatus::NotModified);
    if (st == ItemStatus::DataModified || st == ItemStatus::NewModified) {
      std::map<std::string, std::optional<std::string>> edits;
      for (int c = 1; c <= ncols; ++c) {
        if (ds.get_item_status(r, c, Buffer::Primary) != ItemStatus::DataModified) continue;
        const rt::Value v = ds.get_item(r, c);
        edits[ds.model().table.columns[static_cast<std::size_t>(c - 1)].name] =
            v.is_null() ? std::nullopt : std::optional<std::string>(value_text(v));
      }
      if (!edits.empty()) {
        out += "\"e\":{";
        bool first = true;
        for (const auto& [name, value] : edits) {
          if (!first) out += ',';
          first = false;
          out += text(name);
          out += ':';
          out += value ? text(*value) : "null";
        }
        out += "},";
      }
    }
    out += "\"o\":";
    number(out, s.origins[static_cast<std::size_t>(r - 1)]);
    out += '}';
  }
  out += "],\"v\":1}";
  return out;
}

// ---- SetHTMLAction -------------------------------------------------------------------------

long set_html_action(DataStore& ds, HtmlState& state, std::string_view action, std::string_view context,
                     std::string& error) {
  error.clear();
  const long page = html_page_size(ds);
  static const std::set<std::string_view> actions = {"",         "InsertRow", "DeleteRow", "Update",
                                                     "PageFirst", "PagePrior", "PageNext",  "PageLast"};
  if (!actions.count(action)) {
    error = "SetHTMLAction: ação desconhecida '" + std::string(action) + "'";
    return -1;
  }
  // The context, checked whole before anything changes.
  HtmlState next;
  std::vector<std::pair<long, std::vector<std::pair<int, rt::Value>>>> edits;  // by primary position
  std::vector<long> deleted_positions;                                          // retrieved rows
  std::vector<long> new_positions;                                              // 1-based, ascending
  if (context.empty()) {
    next = effective_state(ds, HtmlState{});
  } else {
    auto parsed = parse_html_context(context, error);
    if (!parsed) return -1;
    const HtmlContext& c = *parsed;
    auto refuse = [&](const std::string& why) {
      error = "SetHTMLAction: contexto recusado: " + why;
      return -1L;
    };
    if (c.object != html_object_name(ds) || c.id != hex_identity(ds.column_identity()))
      return refuse("o contexto é de outro objeto");
    if (c.retrieved != ds.row_count() || ds.deleted_count() != 0) return refuse("o número de linhas mudou");
    for (long r = 1; r <= ds.row_count(); ++r)
      if (ds.get_item_status(r, 0, Buffer::Primary) != ItemStatus::NotModified)
        return refuse("as linhas já foram alteradas");
    std::vector<char> seen(static_cast<std::size_t>(c.retrieved) + 1, 0);
    long last_origin = 0;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const HtmlContextRow& row = c.rows[i];
      if (row.origin > c.retrieved) return refuse("linha de origem inexistente");
      if (row.origin > 0) {
        if (seen[static_cast<std::size_t>(row.origin)] || row.origin < last_origin)
          return refuse("linhas repetidas ou fora de ordem");
        seen[static_cast<std::size_t>(row.origin)] = 1;
        last_origin = row.origin;
      } else {
        new_positions.push_back(static_cast<long>(i) + 1);
      }
      std::vector<std::pair<int, rt::Value>> values;
      for (const auto& [name, text] : row.edits) {
        const int col = ds.model().column_number(name);
        if (col < 1) return refuse("coluna desconhecida '" + name + "'");
        auto v = value_from_text(ds, col, text);
        if (!v) return refuse("o valor da coluna '" + name + "' não se converte");
        values.emplace_back(col, std::move(*v));
      }
      edits.emplace_back(static_cast<long>(i) + 1, std::move(values));
      next.origins.push_back(row.origin);
    }
    for (long d : c.deleted) {
      if (d > c.retrieved || seen[static_cast<std::size_t>(d)]) return refuse("linha excluída repetida ou inexistente");
      seen[static_cast<std::size_t>(d)] = 1;
      deleted_positions.push_back(d);
    }
    for (long r = 1; r <= c.retrieved; ++r)
      if (!seen[static_cast<std::size_t>(r)]) return refuse("falta a linha " + std::to_string(r));
    if (c.current > static_cast<long>(c.rows.size())) return refuse("linha atual inexistente");
    next.retrieved = c.retrieved;
    next.deleted = c.deleted;
    next.first = c.first;
    next.current = c.current;

    // A column the object protects at a row takes no posted change: the page drew no field for
    // it there, so a change can only come from a forged post. The Protect property is evaluated
    // at the row as retrieved (what the database holds), new rows at a probe row with the
    // initial values; a posted value equal to that row's passes, as the context echoes edits.
    const std::vector<std::string> protects = column_protects(ds);
    auto is_protected = [&](int col, long row) {
      const std::string& p = protects[static_cast<std::size_t>(col - 1)];
      if (p.empty()) return false;
      return truthy(p.find('\t') == std::string::npos ? p : ds.evaluate_property(p, row));
    };
    auto column_name = [&](int col) { return ds.model().table.columns[static_cast<std::size_t>(col - 1)].name; };
    long probe = 0;  // the probe row, inserted at the end on the first new row's edit
    std::string protected_edit;
    for (const auto& [pos, values] : edits) {
      const long origin = next.origins[static_cast<std::size_t>(pos - 1)];
      for (const auto& [col, v] : values) {
        if (protects[static_cast<std::size_t>(col - 1)].empty()) continue;
        if (origin == 0 && probe == 0) probe = ds.insert_row(0);
        const long at = origin > 0 ? origin : probe;
        if (at < 1 || same_value(ds.get_item(at, col), v) || !is_protected(col, at)) continue;
        protected_edit = "a coluna '" + column_name(col) + "' está protegida na linha " + std::to_string(pos);
        break;
      }
      if (!protected_edit.empty()) break;
    }
    if (probe > 0) ds.rows_discard(probe, probe, Buffer::Primary);
    if (!protected_edit.empty()) return refuse(protected_edit);

    // Apply: edits of retrieved rows at their retrieved positions, deletions from the last,
    // then the new rows at their places, then their values.
    for (const auto& [pos, values] : edits) {
      const long origin = next.origins[static_cast<std::size_t>(pos - 1)];
      if (origin == 0) continue;
      for (const auto& [col, v] : values)
        if (ds.set_item(origin, col, v) != 1) {
          error = "SetHTMLAction: " + ds.last_error();
          return -1;  // a value the checks let through but the store refused (cannot happen)
        }
    }
    std::sort(deleted_positions.rbegin(), deleted_positions.rend());
    for (long d : deleted_positions) ds.delete_row(d);
    for (long pos : new_positions) {
      ds.insert_row(pos <= ds.row_count() ? pos : 0);
      for (const auto& [col, v] : edits[static_cast<std::size_t>(pos - 1)].second) ds.set_item(pos, col, v);
    }
  }
  state = next;

  if (DataStoreEvents* ev = ds.events()) {
    if (ev->htmlcontextapplied(ds, action).value_or(0) == 1) return 1;
  }
  const long rows = ds.row_count();
  state.first = clamp_first(state.first, rows, page);
  if (action.empty()) return 1;
  if (action == "PageFirst") state.first = 1;
  else if (action == "PagePrior") state.first = std::max(1L, state.first - page);
  else if (action == "PageNext") state.first = clamp_first(state.first + page, rows, page);
  else if (action == "PageLast") state.first = rows > 0 ? ((rows - 1) / page) * page + 1 : 1;
  if (action.starts_with("Page")) {
    state.first = clamp_first(state.first, rows, page);
    return 1;
  }
  if (action == "InsertRow") {
    const long r = ds.insert_row(0);
    if (r < 1) {
      error = "SetHTMLAction: " + ds.last_error();
      return -1;
    }
    state.origins.push_back(0);
    state.current = r;
    state.first = ((r - 1) / page) * page + 1;
    return r;
  }
  if (action == "DeleteRow") {
    const long r = state.current;
    if (r < 1 || r > rows) {
      error = "SetHTMLAction: nenhuma linha atual para excluir";
      return -1;
    }
    const long origin = state.origins[static_cast<std::size_t>(r - 1)];
    if (ds.delete_row(r) != 1) {
      error = "SetHTMLAction: " + ds.last_error();
      return -1;
    }
    state.origins.erase(state.origins.begin() + (r - 1));
    if (origin > 0) state.deleted.push_back(origin);
    state.current = std::min(r, ds.row_count());
    state.first = clamp_first(state.first, ds.row_count(), page);
    return r;
  }
  // Update
  const int answer = ds.update();
  if (answer != 1) {
    error = ds.last_error().empty() ? "SetHTMLAction: Update falhou" : ds.last_error();
    return answer < 0 ? answer : -1;
  }
  // The saved rows are what the next retrieval reads.
  state = effective_state(ds, HtmlState{});
  state.first = clamp_first(next.first, ds.row_count(), page);
  return 1;
}

// ---- the markup ----------------------------------------------------------------------------

namespace {

// A number's decimal digits (what std::to_chars writes), two at a time; `out` needs room for 20.
char* write_number_unsigned(char* out, std::uint64_t u) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int digits = 1;
  if (u >= 10000) {
    for (std::uint64_t t = u; t >= 10; t /= 10) ++digits;
  } else {
    digits = u >= 1000 ? 4 : u >= 100 ? 3 : u >= 10 ? 2 : 1;
  }
  char* p = out + digits;
  while (u >= 100) {
    const std::size_t i = static_cast<std::size_t>(u % 100) * 2;
    u /= 100;
    *--p = pairs[i + 1];
    *--p = pairs[i];
  }
  if (u >= 10) {
    *--p = pairs[u * 2 + 1];
    *--p = pairs[u * 2];
  } else {
    *--p = static_cast<char>('0' + u);
  }
  return out + digits;
}
char* write_number(char* out, long long value) {
  std::uint64_t u = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    u = 0 - u;
  }
  return write_number_unsigned(out, u);
}

// The page's output buffer: an append is a bounds check and a copy. It grows by doubling and is
// cut to what was written when taken.
class Writer {
 public:
  // Room for `estimate` characters is reserved; the string's size follows the writing in steps,
  // so that the zeroing resize() does is done on memory about to be written.
  explicit Writer(std::size_t estimate) {
    buf_.reserve(estimate);
    grow(0);
  }
  [[gnu::always_inline]] void put(std::string_view s) {
    room(s.size());
    p_ = put_bytes(p_, s.data(), s.size());
  }
  [[gnu::always_inline]] void put(char c) {
    room(1);
    *p_++ = c;
  }
  [[gnu::always_inline]] void number(long long n) {
    room(24);
    p_ = write_number(p_, n);
  }
  // Element text and attribute values (the same escaping), JavaScript string bodies.
  [[gnu::always_inline]] void html(std::string_view s) {
    room(s.size() * max_escaped_growth);
    p_ = write_html_text(p_, s);
  }
  [[gnu::always_inline]] void js(std::string_view s) {
    room(s.size() * max_escaped_growth);
    p_ = write_js_string(p_, s);
  }
  // A stretch of writing of at most `bound` characters through a cursor of the caller's: a
  // local cursor stays in a register, where the writer's own pointer would be reloaded after
  // every store (a char store may change any object).
  [[gnu::always_inline]] char* begin(std::size_t bound) {
    room(bound);
    return p_;
  }
  [[gnu::always_inline]] void end(char* cursor) { p_ = cursor; }
  std::size_t size() const { return static_cast<std::size_t>(p_ - buf_.data()); }
  std::string_view view() const { return {buf_.data(), size()}; }
  std::string take() {
    buf_.resize(size());
    return std::move(buf_);
  }

 private:
  static constexpr std::size_t step = 16384;
  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) [[unlikely]]
      grow(n);
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t used = p_ ? size() : 0;
    buf_.resize(used + std::max(n, step));  // beyond the capacity the string doubles it
    p_ = buf_.data() + used;
    end_ = buf_.data() + buf_.size();
  }
  std::string buf_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

[[gnu::always_inline]] inline char* put_at(char* p, std::string_view s) { return put_bytes(p, s.data(), s.size()); }

// Decimal::to_string() written into `out` (room for 64): plain digits with "." before the
// fraction. With `normalized`, Decimal::normalized().to_string(): trailing fraction zeros dropped.
std::size_t write_decimal(char* out, const rt::Decimal& d, bool normalized) {
  __int128 m = d.mantissa();
  int scale = d.scale();
  const int keep = normalized ? 0 : scale;  // the scale no zero is dropped below
  const bool negative = m < 0;
  char* p = out;
  if (negative) *p++ = '-';
  if (m >= -static_cast<__int128>(UINT64_MAX) && m <= static_cast<__int128>(UINT64_MAX) && scale <= 19) {
    // The usual case: the digits fit 64 bits; integer part and fraction written apart.
    std::uint64_t u = static_cast<std::uint64_t>(negative ? -m : m);
    while (scale > keep && u % 10 == 0) {
      u /= 10;
      --scale;
    }
    std::uint64_t unit = 1;
    for (int i = 0; i < scale; ++i) unit *= 10;
    p = write_number_unsigned(p, u / unit);
    if (scale > 0) {
      *p++ = '.';
      std::uint64_t fraction = u % unit;
      for (int i = scale; i-- > 0; fraction /= 10) p[i] = static_cast<char>('0' + fraction % 10);
      p += scale;
    }
    return static_cast<std::size_t>(p - out);
  }
  while (scale > keep && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  unsigned __int128 u = negative ? 0 - static_cast<unsigned __int128>(m) : static_cast<unsigned __int128>(m);
  char digits[48];  // least significant first
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u != 0);
  while (n <= scale) digits[n++] = '0';
  for (int i = n; i-- > 0;) {
    *p++ = digits[i];
    if (scale > 0 && i == scale) *p++ = '.';
  }
  return static_cast<std::size_t>(p - out);
}

// value_text(v) (or, with `plain`, the value's own to_string(), decimals keeping their scale)
// without a string of its own for the kinds pages are mostly made of: texts are viewed where they
// are, numbers and dates written into `buf`; other kinds go through a string into `spill`. The
// view lives as long as `v`, `buf` and `spill`.
using TextBuffer = std::array<char, 64>;
[[gnu::noinline]] std::string_view spilled_text(const rt::Value& v, std::string& spill, bool plain) {
  spill = plain ? v.to_string() : value_text(v);
  return spill;
}
// A date as "yyyy-mm-dd" into `buf` (its length), or 0 for one outside those widths.
std::size_t write_date_text(TextBuffer& buf, const rt::Date& d) {
  if (!(d.year >= 0 && d.year < 10000 && d.month >= 0 && d.month < 100 && d.day >= 0 && d.day < 100)) return 0;
  char* p = buf.data();
  auto digits = [&](int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    p += width;
  };
  digits(d.year, 4);
  *p++ = '-';
  digits(d.month, 2);
  *p++ = '-';
  digits(d.day, 2);
  return static_cast<std::size_t>(p - buf.data());
}
[[gnu::always_inline]] inline std::string_view text_of(const rt::Value& v, TextBuffer& buf, std::string& spill, bool plain = false) {
  if (v.is_null()) return {};
  switch (v.kind()) {
    case rt::Kind::String: return v.as_string();
    case rt::Kind::Integer:
    case rt::Kind::Long:
    case rt::Kind::LongLong: {
      const long long n = v.kind() == rt::Kind::Integer ? v.as_integer()
                          : v.kind() == rt::Kind::Long  ? v.as_long()
                                                        : v.as_longlong();
      return {buf.data(), static_cast<std::size_t>(write_number(buf.data(), n) - buf.data())};
    }
    case rt::Kind::Decimal: return {buf.data(), write_decimal(buf.data(), v.as_decimal(), !plain)};
    case rt::Kind::Date:
      if (const std::size_t n = write_date_text(buf, v.as_date())) return {buf.data(), n};
      break;
    default: break;
  }
  return spilled_text(v, spill, plain);
}

// text_of of an item of a stored row, read in place: texts viewed in the row's block, numbers
// and dates written into `buf`; other kinds through their value, into `spill`.
[[gnu::always_inline]] inline std::string_view item_text(const ItemView& it, TextBuffer& buf, std::string& spill,
                                                         bool plain = false) {
  if (it.is_null()) return {};
  switch (it.kind()) {
    case rt::Kind::String: return it.text();
    case rt::Kind::Integer:
    case rt::Kind::Long:
    case rt::Kind::LongLong: {
      const long long n = it.kind() == rt::Kind::Integer ? it.as_integer()
                          : it.kind() == rt::Kind::Long  ? it.as_long()
                                                         : it.as_longlong();
      return {buf.data(), static_cast<std::size_t>(write_number(buf.data(), n) - buf.data())};
    }
    case rt::Kind::Decimal: return {buf.data(), write_decimal(buf.data(), it.as_decimal(), !plain)};
    case rt::Kind::Date:
      if (const std::size_t n = write_date_text(buf, it.as_date())) return {buf.data(), n};
      break;
    default: break;
  }
  return spilled_text(it.value(), spill, plain);
}

// Kinds whose text_of is made of digits, "-" and "." only: nothing in it needs escaping.
bool digits_only(rt::Kind k) {
  return k == rt::Kind::Integer || k == rt::Kind::Long || k == rt::Kind::LongLong || k == rt::Kind::Decimal ||
         k == rt::Kind::Date;
}

// "new Date(a,b,...)" of the given parts (month already 0-based).
void put_js_date(Writer& w, std::initializer_list<int> parts) {
  w.put("new Date(");
  bool first = true;
  for (const int n : parts) {
    if (!first) w.put(',');
    first = false;
    w.number(n);
  }
  w.put(')');
}

// A value in the JavaScript row data.
void put_js_value(Writer& w, const rt::Value& v) {
  if (v.is_null()) {
    w.put("null");
    return;
  }
  switch (v.kind()) {
    case rt::Kind::String:
      w.put('"');
      w.js(v.as_string());
      w.put('"');
      return;
    case rt::Kind::Date: {
      const rt::Date d = v.as_date();
      w.put("new Date(");
      w.number(d.year);
      w.put(',');
      w.number(d.month - 1);
      w.put(',');
      w.number(d.day);
      w.put(')');
      return;
    }
    case rt::Kind::DateTime: {
      const rt::DateTime t = v.as_datetime();
      put_js_date(w, {t.date.year, t.date.month - 1, t.date.day, t.time.hour, t.time.minute, t.time.second});
      return;
    }
    default:
      if (rt::is_numeric_kind(v.kind())) {
        TextBuffer buf;
        std::string spill;
        w.put(text_of(v, buf, spill));
        return;
      }
      w.put('"');
      w.js(v.to_string());
      w.put('"');
  }
}

void put_shown(Writer& w, DataStore& ds, const ColumnLook& look, long row, std::string_view text) {
  const bool linked = !look.link.empty();
  if (linked) {
    w.put("<A HREF=\"");
    w.html(link_href(ds, look, row));
    w.put('"');
    if (!look.link_target.empty()) {
      w.put(" TARGET=\"");
      w.html(look.link_target);
      w.put('"');
    }
    w.put('>');
  }
  if (look.value_is_html) w.put(text);
  else w.html(text);
  if (linked) w.put("</A>");
}

// What a cell of the detail band writes on every row, made once per generation.
struct CellPlan {
  enum class Kind { Text, Compute, Column } kind = Kind::Text;
  std::string property;   // texts: the text property; computed fields: the name
  std::string open;       // editable columns: up to the row number of the id
  std::string id_tail;    // "_<column>\" CLASS=\"OBJ_cell\" TABINDEX="
  std::string close;      // after the value: the closing quote, MAXLENGTH ..., "></TD>"
  // Columns whose formatted text is the value's own text (no code table, display format or
  // drop-down DataWindow): written without asking the store to format it.
  bool plain_format = false;
};

}  // namespace

std::string generate_html(DataStore& ds, const HtmlState& kept) {
  const Settings s = read_settings(ds);
  const HtmlState state = effective_state(ds, kept);
  const Model& m = ds.model();
  const std::string& obj = s.obj;
  const long rows = ds.row_count();
  const long first = clamp_first(state.first, rows, s.page);
  const long last = std::min(rows, first + s.page - 1);
  const int ncols = static_cast<int>(m.column_count());

  const std::vector<Cell> header = cells_of(m, {"header"});
  const std::vector<Cell> detail = cells_of(m, {"detail"});
  const std::vector<Cell> footer = cells_of(m, {"summary", "footer"});
  std::vector<ColumnLook> looks;
  looks.reserve(detail.size());
  for (const Cell& c : detail) looks.push_back(look_of(*c.control, s.dddw_frames, ds, c.column));
  // Tab order: editable columns by tabsequence, then x.
  std::vector<std::size_t> tab_order;
  for (std::size_t i = 0; i < detail.size(); ++i)
    if (detail[i].column > 0) tab_order.push_back(i);
  std::stable_sort(tab_order.begin(), tab_order.end(), [&](std::size_t a, std::size_t b) {
    return to_long(detail[a].control->get("tabsequence")).value_or(0) <
           to_long(detail[b].control->get("tabsequence")).value_or(0);
  });
  // A column drawn twice is edited through its first control; the others show it.
  std::vector<char> repeated(detail.size(), 0);
  {
    std::set<int> shown;
    for (std::size_t i = 0; i < detail.size(); ++i)
      if (detail[i].column > 0 && !shown.insert(detail[i].column).second) repeated[i] = 1;
  }
  std::vector<long> tab_position(detail.size(), 0);
  for (std::size_t i = 0; i < tab_order.size(); ++i) tab_position[tab_order[i]] = static_cast<long>(i) + 1;

  const std::size_t page_rows = static_cast<std::size_t>(std::max(0L, last - first + 1));
  Writer out(page_rows * static_cast<std::size_t>(ncols + 1) * 120 + 4096);
  out.put("<STYLE TYPE=\"text/css\">\n");
  out.put("." + obj + "_table {border-collapse:collapse; width:100%;}\n");
  out.put("." + obj + "_head {font-weight:bold; text-align:left; BORDER-STYLE:groove; border-width:1px;}\n");
  out.put("." + obj + "_cell {BORDER-STYLE:inset; border-width:1px; width:100%; OVERFLOW:hidden;}\n");
  out.put("." + obj + "_ro {padding:1px 4px;}\n");
  out.put("." + obj + "_current {background-color:#e8eef8;}\n");
  out.put("." + obj + "_button {margin:2px;}\n");
  out.put("</STYLE>\n");
  out.put("<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"/htdw.js\"></SCRIPT>\n");

  out.put("<FORM NAME=\"" + obj + "_submitForm\" ID=\"" + obj + "_submitForm\" METHOD=\"POST\" ACTION=\"");
  out.html(s.self_link);
  out.put("\" ONSUBMIT=\"return " + obj + ".onSubmit();\">\n");
  for (const auto& [name, expr] : parse_link_args(s.self_link_args)) {
    out.put("<INPUT TYPE=\"hidden\" NAME=\"");
    out.html(name);
    out.put("\" VALUE=\"");
    out.html(arg_value(ds, expr, state.current > 0 ? state.current : first));
    out.put("\">\n");
  }
  out.put("<INPUT TYPE=\"hidden\" NAME=\"" + obj + "_action\" VALUE=\"\">\n");
  out.put("<INPUT TYPE=\"hidden\" NAME=\"" + obj + "_context\" VALUE=\"");
  {
    HtmlState page_state = state;
    page_state.first = first;
    out.html(html_context_text(ds, page_state));
  }
  out.put("\">\n");

  // The client script listens on the table for changes and focus of its cells (ids
  // OBJ_<row>_<column>).
  out.put("<TABLE ID=\"" + obj + "_table\" CLASS=\"" + obj + "_table\">\n");
  if (!header.empty()) {
    out.put("<TR>");
    for (const Cell& c : header) {
      out.put("<TH CLASS=\"" + obj + "_head\">");
      const std::string text = c.control->kind == "compute"
                                   ? value_text(ds.computed_value(c.control->name, rows > 0 ? first : 1))
                                   : ds.evaluate_property(c.control->get("text"), rows > 0 ? first : 1);
      if (c.control->kind != "column" && truthy(c.control->get("html.valueishtml"))) out.put(text);
      else out.html(text);
      out.put("</TH>");
    }
    out.put("</TR>\n");
  }
  // The fixed parts of each cell, made once: a row costs the values and the row number only.
  const std::string input_open = "<TD><INPUT TYPE=\"text\" ID=\"" + obj + "_";
  const std::string select_open = "<TD><SELECT ID=\"" + obj + "_";
  std::vector<CellPlan> plans(detail.size());
  for (std::size_t i = 0; i < detail.size(); ++i) {
    const Cell& c = detail[i];
    CellPlan& p = plans[i];
    if (c.column == 0) {
      p.kind = c.control->kind == "compute" ? CellPlan::Kind::Compute : CellPlan::Kind::Text;
      p.property = p.kind == CellPlan::Kind::Compute ? c.control->name : c.control->get("text");
      continue;
    }
    p.kind = CellPlan::Kind::Column;
    const Column& col = m.table.columns[static_cast<std::size_t>(c.column - 1)];
    p.open = looks[i].codes.empty() ? input_open : select_open;
    p.id_tail = "_" + col.name + "\" CLASS=\"" + obj + "_cell\" TABINDEX=";
    p.close = "\"";
    if (col.type.kind == ColumnKind::Char && col.type.size > 0) p.close += " MAXLENGTH=" + std::to_string(col.type.size);
    p.close += "></TD>";
    const Control* shown_by = m.column_control(c.column);
    p.plain_format = !col.values && (!shown_by || (shown_by->get("format").empty() && shown_by->get("dddw.name").empty()));
  }
  const std::string row_open = "<TR ID=\"" + obj + "_row_";
  const std::string current_class = " CLASS=\"" + obj + "_current\"";
  const std::string ro_open = "<TD CLASS=\"" + obj + "_ro\">";
  const std::string js_row_open = obj + ".rows[";
  // The row data lines are written beside the cells, reusing the values' texts.
  Writer js_rows(page_rows * static_cast<std::size_t>(ncols + 2) * 16 + 64);
  std::vector<TextBuffer> text_buffers(static_cast<std::size_t>(ncols));
  std::vector<std::string> spills(static_cast<std::size_t>(ncols));
  std::vector<std::string_view> texts(static_cast<std::size_t>(ncols));
  // The row's items, read in place from the store's block; a value made of one only for the
  // kinds written through put_js_value.
  std::vector<ItemView> items(static_cast<std::size_t>(ncols));
  rt::Value js_cell;
  // Per column: 0 no text yet, 1 a text that may need escaping, 2 one that needs none.
  std::vector<char> has_text(static_cast<std::size_t>(ncols));
  TextBuffer formatted_buffer;
  std::string formatted_spill;
  for (long r = first; r <= last; ++r) {
    const RowView view = ds.row_view(r);
    const bool values = static_cast<bool>(view);
    for (std::size_t c = 0; c < items.size(); ++c) items[c] = values && c < view.size() ? view.item(c) : ItemView();
    // The row's texts, made once for the cells and the row data: texts, numbers and dates at
    // once (they cost no string), other kinds when a cell asks.
    for (std::size_t c = 0; values && c < static_cast<std::size_t>(ncols); ++c) {
      const ItemView& it = items[c];
      has_text[c] = 0;
      if (it.is_null()) {
        texts[c] = {};
        has_text[c] = 2;
      } else if (it.kind() == rt::Kind::String) {
        texts[c] = it.text();
        has_text[c] = needs_no_escaping(texts[c]) ? 2 : 1;
      } else if (digits_only(it.kind())) {
        texts[c] = item_text(it, text_buffers[c], spills[c]);
        has_text[c] = 2;
      }
    }
    auto text_at = [&](std::size_t c) -> std::string_view {
      if (!has_text[c]) {
        texts[c] = item_text(items[c], text_buffers[c], spills[c]);
        has_text[c] = 1;
      }
      return texts[c];
    };
    auto plain_text = [&](std::size_t c) { return has_text[c] == 2; };
    // GetItemFormattedString of the cell's column on this row.
    auto formatted_at = [&](const CellPlan& plan, int column) -> std::string_view {
      if (plan.plain_format)
        return item_text(items[static_cast<std::size_t>(column - 1)], formatted_buffer, formatted_spill, true);
      formatted_spill = ds.get_item_formatted_string(r, column);
      return formatted_spill;
    };
    TextBuffer row_buf;
    const std::string_view row_text(row_buf.data(),
                                    static_cast<std::size_t>(write_number(row_buf.data(), r) - row_buf.data()));
    out.put(row_open);
    out.put(row_text);
    out.put('"');
    if (r == state.current) out.put(current_class);
    out.put('>');
    for (std::size_t i = 0; i < detail.size(); ++i) {
      const Cell& c = detail[i];
      const ColumnLook& look = looks[i];
      const CellPlan& plan = plans[i];
      if (plan.kind != CellPlan::Kind::Column) {
        out.put(ro_open);
        put_shown(out, ds, look, r,
                  plan.kind == CellPlan::Kind::Compute ? value_text(ds.computed_value(plan.property, r))
                                                       : ds.evaluate_property(plan.property, r));
        out.put("</TD>");
        continue;
      }
      const bool editable = !s.read_only && !repeated[i] && look.link.empty() && !protected_at(ds, look, r);
      if (!editable) {
        out.put(ro_open);
        put_shown(out, ds, look, r, formatted_at(plan, c.column));
        out.put("</TD>");
        continue;
      }
      const std::string_view shown = text_at(static_cast<std::size_t>(c.column - 1));
      const long tab = s.tab_base + (r - 1) * ncols + tab_position[i];
      if (look.codes.empty()) {
        // The usual cell, through a cursor: <TD><INPUT ... VALUE="v" [TITLE="f"] ...></TD>.
        const std::string_view title = s.formatting ? formatted_at(plan, c.column) : std::string_view();
        char* p = out.begin(plan.open.size() + row_text.size() + plan.id_tail.size() + 24 + 8 +
                            shown.size() * max_escaped_growth + 9 + title.size() * max_escaped_growth +
                            plan.close.size());
        p = put_at(p, plan.open);
        p = put_at(p, row_text);
        p = put_at(p, plan.id_tail);
        p = write_number(p, tab);
        p = put_at(p, " VALUE=\"");
        p = plain_text(static_cast<std::size_t>(c.column - 1)) ? put_at(p, shown) : write_html_text(p, shown);
        if (s.formatting) {
          p = put_at(p, "\" TITLE=\"");
          p = write_html_text(p, title);
        }
        p = put_at(p, plan.close);
        out.end(p);
        continue;
      }
      out.put(plan.open);
      out.put(row_text);
      out.put(plan.id_tail);
      out.number(tab);
      {
        out.put('>');
        bool found = false;
        for (const CodeEntry& e : look.codes) {
          out.put("<OPTION VALUE=\"");
          out.html(e.value);
          out.put('"');
          if (!found && e.value == shown) {
            out.put(" SELECTED");
            found = true;
          }
          out.put('>');
          out.html(e.display);
          out.put("</OPTION>");
        }
        if (!found) {
          out.put("<OPTION VALUE=\"");
          out.html(shown);
          out.put("\" SELECTED>");
          out.html(shown);
          out.put("</OPTION>");
        }
        out.put("</SELECT></TD>");
      }
    }
    out.put("</TR>\n");
    // OBJ.rows[k] = new HTDW_RowClass( "status",row,v1,...,vN);
    const auto st = ds.get_item_status(r, 0, Buffer::Primary).value_or(ItemStatus::NotModified);
    // Through a cursor, its bound counted from the texts: per value a comma, quotes or null and
    // at most max_escaped_growth times the text (a date's parts fit that of its text); a value
    // without a text yet gets 160, and kinds without a fast path are written by put_js_value.
    std::size_t bound = js_row_open.size() + row_text.size() + 80;
    for (int c = 0; values && c < ncols; ++c)
      bound += has_text[static_cast<std::size_t>(c)] ? 6 + texts[static_cast<std::size_t>(c)].size() * max_escaped_growth
                                                     : 160;
    if (!values) bound += static_cast<std::size_t>(ncols) * 5;
    char* p = js_rows.begin(bound);
    p = put_at(p, js_row_open);
    p = write_number(p, r - 1);
    p = put_at(p, "] = new HTDW_RowClass( \"");
    p = put_at(p, row_status_name(st));
    p = put_at(p, "\",");
    p = put_at(p, row_text);
    for (int c = 0; c < ncols; ++c) {
      *p++ = ',';
      if (!values) {
        p = put_at(p, "null");
        continue;
      }
      // Texts and numbers as put_js_value writes them, from the texts the cells used.
      const ItemView& v = items[static_cast<std::size_t>(c)];
      if (v.is_null()) {
        p = put_at(p, "null");
      } else if (v.kind() == rt::Kind::String) {
        const std::string_view text = text_at(static_cast<std::size_t>(c));
        *p++ = '"';
        p = plain_text(static_cast<std::size_t>(c)) ? put_at(p, text) : write_js_string(p, text);
        *p++ = '"';
      } else if (v.kind() != rt::Kind::Date && (digits_only(v.kind()) || rt::is_numeric_kind(v.kind()))) {
        const std::string_view text = text_at(static_cast<std::size_t>(c));
        if (text.size() > 150) {  // beyond the bound counted for it (a long double's text)
          js_rows.end(p);
          js_rows.put(text);
          p = js_rows.begin(bound);
        } else {
          p = put_at(p, text);
        }
      } else if (v.kind() == rt::Kind::Date) {
        const rt::Date d = v.as_date();
        p = put_at(p, "new Date(");
        p = write_number(p, d.year);
        *p++ = ',';
        p = write_number(p, d.month - 1);
        *p++ = ',';
        p = write_number(p, d.day);
        *p++ = ')';
      } else {
        js_rows.end(p);
        js_cell = v.value();
        put_js_value(js_rows, js_cell);
        p = js_rows.begin(bound);
      }
    }
    p = put_at(p, ");\n");
    js_rows.end(p);
  }
  if (!footer.empty()) {
    out.put("<TR>");
    for (const Cell& c : footer) {
      out.put("<TD CLASS=\"" + obj + "_ro\">");
      std::string text;
      if (c.control->kind == "compute") text = value_text(ds.computed_value(c.control->name, rows > 0 ? first : 1));
      else if (c.control->kind == "text") text = ds.evaluate_property(c.control->get("text"), rows > 0 ? first : 1);
      if (c.control->kind != "column" && truthy(c.control->get("html.valueishtml"))) out.put(text);
      else out.html(text);
      out.put("</TD>");
    }
    out.put("</TR>\n");
  }
  out.put("</TABLE>\n");

  // Buttons: paging when the rows need more than a page, editing unless read-only.
  auto button = [&](const char* name, const char* label, const char* action_name) {
    out.put(std::string("<INPUT TYPE=\"button\" NAME=\"") + name + "\" VALUE=\"" + label + "\" CLASS=" + obj +
            "_button ONCLICK=\"" + obj + ".performAction(&quot;" + action_name + "&quot;); return false;\">\n");
  };
  out.put("<DIV CLASS=\"" + obj + "_nav\">\n");
  if (rows > s.page) {
    button("cb_first", "|&lt;", "PageFirst");
    button("cb_prior", "&lt;", "PagePrior");
    button("cb_next", "&gt;", "PageNext");
    button("cb_last", "&gt;|", "PageLast");
  }
  if (!s.read_only) {
    button("cb_insert", "Inserir", "InsertRow");
    button("cb_delete", "Excluir", "DeleteRow");
    button("cb_submit", "Gravar", "Update");
  }
  out.put("<SPAN CLASS=\"" + obj + "_pageinfo\">" + std::to_string(rows > 0 ? first : 0) + " - " +
          std::to_string(last) + " / " + std::to_string(rows) + "</SPAN>\n");
  out.put("</DIV>\n");
  out.put("</FORM>\n");

  // The client object and the rows of the page.
  out.put("<SCRIPT LANGUAGE=\"JavaScript\">\n");
  out.put("var " + obj + " = new HTDW_DataWindow(\"" + obj + "\", {rowCount: " + std::to_string(rows) +
          ", pageSize: " + std::to_string(s.page) + ", first: " + std::to_string(first) +
          ", current: " + std::to_string(state.current) + ", readOnly: " + (s.read_only ? "true" : "false") +
          ", validation: " + (s.validation ? "true" : "false") + ", events: " + (s.events ? "true" : "false") +
          ", scriptable: " + (s.scriptable ? "true" : "false") + ", formatting: " +
          (s.formatting ? "true" : "false") + ", browser: " + js_string(s.browser) + ", columns: [");
  for (int c = 1; c <= ncols; ++c) {
    const Column& col = m.table.columns[static_cast<std::size_t>(c - 1)];
    if (c > 1) out.put(", ");
    out.put("{name: " + js_string(col.name) + ", type: " + js_string(col.type.text) + "}");
  }
  out.put("]});\n");
  out.put(js_rows.view());
  for (const Cell& c : detail) {
    if (c.control->kind != "compute") continue;
    const std::string fn = obj + "_" + identifier(c.control->name) + "_compute";
    out.put("function " + fn + "(exprCtx)\r\n{\r\n  var v = [");
    for (long r = first; r <= last; ++r) {
      if (r > first) out.put(", ");
      put_js_value(out, ds.computed_value(c.control->name, r));
    }
    out.put("];\r\n  return v[exprCtx.row - " + std::to_string(first) + "];\r\n}\r\n");
    out.put(obj + ".computes[" + js_string(c.control->name) + "] = " + fn + ";\n");
  }
  out.put(obj + ".init();\n");
  out.put("</SCRIPT>\n");
  return out.take();
}

}  // namespace platform::dw
