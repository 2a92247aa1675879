// DataWindow.Data.HTML and SetHTMLAction (see html_gen.h for the markup and the context).
#include "platform/dw/html_gen.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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

// "new Date(a,b,...)" of the given parts (month already 0-based).
void append_js_date(std::string& out, std::initializer_list<int> parts) {
  out += "new Date(";
  bool first = true;
  for (const int n : parts) {
    if (!first) out += ',';
    first = false;
    char buf[16];
    out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
  }
  out += ')';
}

// A value in the JavaScript row data.
void append_js_value(std::string& out, const rt::Value& v) {
  if (v.is_null()) {
    out += "null";
    return;
  }
  switch (v.kind()) {
    case rt::Kind::String:
      out += '"';
      append_js_string(out, v.as_string());
      out += '"';
      return;
    case rt::Kind::Date: {
      const rt::Date d = v.as_date();
      append_js_date(out, {d.year, d.month - 1, d.day});
      return;
    }
    case rt::Kind::DateTime: {
      const rt::DateTime t = v.as_datetime();
      append_js_date(out, {t.date.year, t.date.month - 1, t.date.day, t.time.hour, t.time.minute, t.time.second});
      return;
    }
    case rt::Kind::Integer:
    case rt::Kind::Long:
    case rt::Kind::LongLong: {
      char buf[24];
      const long long n = v.kind() == rt::Kind::Integer ? v.as_integer()
                          : v.kind() == rt::Kind::Long  ? v.as_long()
                                                        : v.as_longlong();
      out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, n).ptr - buf));
      return;
    }
    default:
      if (rt::is_numeric_kind(v.kind())) {
        out += value_text(v);
        return;
      }
      out += '"';
      append_js_string(out, v.to_string());
      out += '"';
  }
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

void append_shown(std::string& out, DataStore& ds, const ColumnLook& look, long row, const std::string& text) {
  const bool linked = !look.link.empty();
  if (linked) {
    out += "<A HREF=\"";
    append_html_attr(out, link_href(ds, look, row));
    out += '"';
    if (!look.link_target.empty()) {
      out += " TARGET=\"";
      append_html_attr(out, look.link_target);
      out += '"';
    }
    out += '>';
  }
  if (look.value_is_html) out += text;
  else append_html_text(out, text);
  if (linked) out += "</A>";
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

  std::string out;
  out.reserve(static_cast<std::size_t>(last - first + 1) * static_cast<std::size_t>(ncols + 1) * 120 + 4096);
  out += "<STYLE TYPE=\"text/css\">\n";
  out += "." + obj + "_table {border-collapse:collapse; width:100%;}\n";
  out += "." + obj + "_head {font-weight:bold; text-align:left; BORDER-STYLE:groove; border-width:1px;}\n";
  out += "." + obj + "_cell {BORDER-STYLE:inset; border-width:1px; width:100%; OVERFLOW:hidden;}\n";
  out += "." + obj + "_ro {padding:1px 4px;}\n";
  out += "." + obj + "_current {background-color:#e8eef8;}\n";
  out += "." + obj + "_button {margin:2px;}\n";
  out += "</STYLE>\n";
  out += "<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"/htdw.js\"></SCRIPT>\n";

  out += "<FORM NAME=\"" + obj + "_submitForm\" ID=\"" + obj + "_submitForm\" METHOD=\"POST\" ACTION=\"";
  append_html_attr(out, s.self_link);
  out += "\" ONSUBMIT=\"return " + obj + ".onSubmit();\">\n";
  for (const auto& [name, expr] : parse_link_args(s.self_link_args)) {
    out += "<INPUT TYPE=\"hidden\" NAME=\"";
    append_html_attr(out, name);
    out += "\" VALUE=\"";
    append_html_attr(out, arg_value(ds, expr, state.current > 0 ? state.current : first));
    out += "\">\n";
  }
  out += "<INPUT TYPE=\"hidden\" NAME=\"" + obj + "_action\" VALUE=\"\">\n";
  out += "<INPUT TYPE=\"hidden\" NAME=\"" + obj + "_context\" VALUE=\"";
  {
    HtmlState page_state = state;
    page_state.first = first;
    append_html_attr(out, html_context_text(ds, page_state));
  }
  out += "\">\n";

  // The client script listens on the table for changes and focus of its cells (ids
  // OBJ_<row>_<column>).
  out += "<TABLE ID=\"" + obj + "_table\" CLASS=\"" + obj + "_table\">\n";
  if (!header.empty()) {
    out += "<TR>";
    for (const Cell& c : header) {
      out += "<TH CLASS=\"" + obj + "_head\">";
      const std::string text = c.control->kind == "compute"
                                   ? value_text(ds.computed_value(c.control->name, rows > 0 ? first : 1))
                                   : ds.evaluate_property(c.control->get("text"), rows > 0 ? first : 1);
      if (c.control->kind != "column" && truthy(c.control->get("html.valueishtml"))) out += text;
      else append_html_text(out, text);
      out += "</TH>";
    }
    out += "</TR>\n";
  }
  // The fixed parts of each cell, made once: a row costs the values and the row number only.
  struct Fragments {
    std::string id_tail;  // "_<column>\" CLASS=\"OBJ_cell\" TABINDEX="
    std::string attrs;    // MAXLENGTH ...
  };
  std::vector<Fragments> frags(detail.size());
  for (std::size_t i = 0; i < detail.size(); ++i) {
    if (detail[i].column == 0) continue;
    const Column& col = m.table.columns[static_cast<std::size_t>(detail[i].column - 1)];
    frags[i].id_tail = "_" + col.name + "\" CLASS=\"" + obj + "_cell\" TABINDEX=";
    if (col.type.kind == ColumnKind::Char && col.type.size > 0) frags[i].attrs = " MAXLENGTH=" + std::to_string(col.type.size);
  }
  const std::string row_open = "<TR ID=\"" + obj + "_row_";
  const std::string ro_open = "<TD CLASS=\"" + obj + "_ro\">";
  const std::string input_open = "<TD><INPUT TYPE=\"text\" ID=\"" + obj + "_";
  const std::string select_open = "<TD><SELECT ID=\"" + obj + "_";
  std::string text;
  // The row data lines are written beside the cells, reusing the numbers' texts.
  std::string js_rows;
  js_rows.reserve(static_cast<std::size_t>(last - first + 1) * static_cast<std::size_t>(ncols + 2) * 16 + 64);
  std::vector<std::string> number_texts(static_cast<std::size_t>(ncols));
  std::vector<char> has_number_text(static_cast<std::size_t>(ncols));
  for (long r = first; r <= last; ++r) {
    std::fill(has_number_text.begin(), has_number_text.end(), 0);
    char row_buf[24];
    const auto row_end = std::to_chars(row_buf, row_buf + sizeof row_buf, r).ptr;
    const std::string_view row_text(row_buf, static_cast<std::size_t>(row_end - row_buf));
    out += row_open;
    out += row_text;
    out += '"';
    if (r == state.current) out += " CLASS=\"" + obj + "_current\"";
    out += '>';
    const RowView values = ds.row_view(r);
    for (std::size_t i = 0; i < detail.size(); ++i) {
      const Cell& c = detail[i];
      const ColumnLook& look = looks[i];
      if (c.column == 0) {
        out += ro_open;
        text = c.control->kind == "compute" ? value_text(ds.computed_value(c.control->name, r))
                                            : ds.evaluate_property(c.control->get("text"), r);
        append_shown(out, ds, look, r, text);
        out += "</TD>";
        continue;
      }
      const bool editable = !s.read_only && !repeated[i] && look.link.empty() && !protected_at(ds, look, r);
      if (!editable) {
        out += ro_open;
        append_shown(out, ds, look, r, ds.get_item_formatted_string(r, c.column));
        out += "</TD>";
        continue;
      }
      const rt::Value v = values.value(static_cast<std::size_t>(c.column - 1));
      const std::string* shown = nullptr;
      if (v.kind() == rt::Kind::String && !v.is_null()) {
        shown = &v.as_string();
      } else {
        std::string& cached = number_texts[static_cast<std::size_t>(c.column - 1)];
        cached = value_text(v);
        has_number_text[static_cast<std::size_t>(c.column - 1)] = 1;
        shown = &cached;
      }
      char tab_buf[24];
      const auto tab_end =
          std::to_chars(tab_buf, tab_buf + sizeof tab_buf, s.tab_base + (r - 1) * ncols + tab_position[i]).ptr;
      out += look.codes.empty() ? input_open : select_open;
      out += row_text;
      out += frags[i].id_tail;
      out.append(tab_buf, static_cast<std::size_t>(tab_end - tab_buf));
      if (!look.codes.empty()) {
        out += '>';
        bool found = false;
        for (const CodeEntry& e : look.codes) {
          out += "<OPTION VALUE=\"";
          append_html_attr(out, e.value);
          out += '"';
          if (!found && e.value == *shown) {
            out += " SELECTED";
            found = true;
          }
          out += '>';
          append_html_text(out, e.display);
          out += "</OPTION>";
        }
        if (!found) {
          out += "<OPTION VALUE=\"";
          append_html_attr(out, *shown);
          out += "\" SELECTED>";
          append_html_text(out, *shown);
          out += "</OPTION>";
        }
        out += "</SELECT></TD>";
        continue;
      }
      out += " VALUE=\"";
      append_html_attr(out, *shown);
      out += '"';
      if (s.formatting) {
        out += " TITLE=\"";
        append_html_attr(out, ds.get_item_formatted_string(r, c.column));
        out += '"';
      }
      out += frags[i].attrs;
      out += "></TD>";
    }
    out += "</TR>\n";
    // OBJ.rows[k] = new HTDW_RowClass( "status",row,v1,...,vN);
    const auto st = ds.get_item_status(r, 0, Buffer::Primary).value_or(ItemStatus::NotModified);
    char buf[24];
    js_rows += obj;
    js_rows += ".rows[";
    js_rows.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, r - 1).ptr - buf));
    js_rows += "] = new HTDW_RowClass( \"";
    js_rows += row_status_name(st);
    js_rows += "\",";
    js_rows += row_text;
    for (int c = 0; c < ncols; ++c) {
      js_rows += ',';
      if (!values) {
        js_rows += "null";
        continue;
      }
      const rt::Value v = values.value(static_cast<std::size_t>(c));
      if (has_number_text[static_cast<std::size_t>(c)] && !v.is_null() && rt::is_numeric_kind(v.kind()))
        js_rows += number_texts[static_cast<std::size_t>(c)];
      else
        append_js_value(js_rows, v);
    }
    js_rows += ");\n";
  }
  if (!footer.empty()) {
    out += "<TR>";
    for (const Cell& c : footer) {
      out += "<TD CLASS=\"" + obj + "_ro\">";
      std::string text;
      if (c.control->kind == "compute") text = value_text(ds.computed_value(c.control->name, rows > 0 ? first : 1));
      else if (c.control->kind == "text") text = ds.evaluate_property(c.control->get("text"), rows > 0 ? first : 1);
      if (c.control->kind != "column" && truthy(c.control->get("html.valueishtml"))) out += text;
      else append_html_text(out, text);
      out += "</TD>";
    }
    out += "</TR>\n";
  }
  out += "</TABLE>\n";

  // Buttons: paging when the rows need more than a page, editing unless read-only.
  auto button = [&](const char* name, const char* label, const char* action_name) {
    out += std::string("<INPUT TYPE=\"button\" NAME=\"") + name + "\" VALUE=\"" + label + "\" CLASS=" + obj +
           "_button ONCLICK=\"" + obj + ".performAction(&quot;" + action_name + "&quot;); return false;\">\n";
  };
  out += "<DIV CLASS=\"" + obj + "_nav\">\n";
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
  out += "<SPAN CLASS=\"" + obj + "_pageinfo\">" + std::to_string(rows > 0 ? first : 0) + " - " +
         std::to_string(last) + " / " + std::to_string(rows) + "</SPAN>\n";
  out += "</DIV>\n";
  out += "</FORM>\n";

  // The client object and the rows of the page.
  out += "<SCRIPT LANGUAGE=\"JavaScript\">\n";
  out += "var " + obj + " = new HTDW_DataWindow(\"" + obj + "\", {rowCount: " + std::to_string(rows) +
         ", pageSize: " + std::to_string(s.page) + ", first: " + std::to_string(first) +
         ", current: " + std::to_string(state.current) + ", readOnly: " + (s.read_only ? "true" : "false") +
         ", validation: " + (s.validation ? "true" : "false") + ", events: " + (s.events ? "true" : "false") +
         ", scriptable: " + (s.scriptable ? "true" : "false") + ", formatting: " +
         (s.formatting ? "true" : "false") + ", browser: " + js_string(s.browser) + ", columns: [";
  for (int c = 1; c <= ncols; ++c) {
    const Column& col = m.table.columns[static_cast<std::size_t>(c - 1)];
    if (c > 1) out += ", ";
    out += "{name: " + js_string(col.name) + ", type: " + js_string(col.type.text) + "}";
  }
  out += "]});\n";
  out += js_rows;
  for (const Cell& c : detail) {
    if (c.control->kind != "compute") continue;
    const std::string fn = obj + "_" + identifier(c.control->name) + "_compute";
    out += "function " + fn + "(exprCtx)\r\n{\r\n  var v = [";
    for (long r = first; r <= last; ++r) {
      if (r > first) out += ", ";
      append_js_value(out, ds.computed_value(c.control->name, r));
    }
    out += "];\r\n  return v[exprCtx.row - " + std::to_string(first) + "];\r\n}\r\n";
    out += obj + ".computes[" + js_string(c.control->name) + "] = " + fn + ";\n";
  }
  out += obj + ".init();\n";
  out += "</SCRIPT>\n";
  return out;
}

}  // namespace platform::dw
