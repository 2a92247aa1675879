// Describe and Modify over the object model (see describe.h). Property paths are matched without
// regard to letter case. Attributes the model interprets (the table section, the column
// definitions) are read and written through the model's fields; every other attribute lives in
// the item lists of its section or control.
#include "platform/dw/describe.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::optional<long long> parse_integer(std::string_view w) {
  while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
  while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  long long v = 0;
  if (w.empty()) return std::nullopt;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
  return v;
}

std::vector<std::string> split_path(std::string_view lower) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (true) {
    const std::size_t dot = lower.find('.', i);
    parts.emplace_back(lower.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i));
    if (dot == std::string_view::npos) break;
    i = dot + 1;
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '.';
    out += parts[i];
  }
  return out;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool is_any(std::string_view s, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (s == w) return true;
  return false;
}

// ---- the property vocabulary -----------------------------------------------------------------

// DataWindow-level properties kept in the datawindow section, with the engine's default where
// the object does not set one ("" for none: the answer is then "?").
struct DwProperty {
  std::string_view name;
  std::string_view fallback;
};
constexpr DwProperty dw_properties[] = {
    {"units", "0"},          {"processing", "0"},       {"htmldw", "no"},
    {"nouserprompt", "no"},  {"querymode", "no"},       {"queryclear", "no"},
    {"querysort", "no"},     {"readonly", "no"},        {"color", "1073741824"},
    {"timer_interval", "0"}, {"zoom", "100"},           {"retrieve.asneeded", "no"},
    {"printer", ""},         {"selected", ""},          {"selected.mouse", ""},
    {"storagepagesize", ""}, {"brushmode", ""},         {"transparency", ""},
    {"hidegrayline", ""},    {"showbackcoloronxp", ""}, {"row.resize", ""},
    {"pointer", ""},         {"help.file", ""},         {"help.context", ""},
    {"help.command", ""},    {"help.typeid", ""},       {"verticalscrollposition", ""},
    {"horizontalscrollposition", ""},                   {"crosstab.columns", ""},
    {"nodelete", ""},        {"print.preview", "no"},   {"richtext", ""},
    {"bandmovetime", ""},    {"syntax.modified", ""},   {"ddeditmode", ""},
};

bool is_dw_property(std::string_view attr, std::string_view* fallback = nullptr) {
  for (const DwProperty& p : dw_properties) {
    if (attr == p.name) {
      if (fallback) *fallback = p.fallback;
      return true;
    }
  }
  if (starts_with_any(attr, {"print.", "gradient.", "picture.", "grid.", "label.", "tree.", "message.",
                             "sparse", "richtext.", "crosstab.", "graph.", "ole.", "tooltip.", "row."})) {
    if (fallback) *fallback = "";
    return true;
  }
  return false;
}

// The names the engine uses for a DataWindow property and the source keeps under another name.
std::string_view dw_source_name(std::string_view attr) {
  if (attr == "printer") return "print.printername";
  return attr;
}

// Sections whose attributes are DataWindow properties under their keyword
// (DataWindow.HTMLGen.PageSize is pagesize of htmlgen(...)).
constexpr std::string_view settings_sections[] = {"htmlgen", "htmltable", "xhtmlgen", "cssgen",  "xmlgen",
                                                  "xsltgen", "jsgen",     "export.xml", "export.pdf",
                                                  "export.xhtml", "import.xml", "sparse", "tree", "crosstab"};

bool is_band(std::string_view k) { return k == "header" || k == "summary" || k == "footer" || k == "detail"; }

bool is_band_property(std::string_view attr) {
  return is_any(attr, {"height", "color", "height.autosize", "pointer", "suppress", "brushmode", "transparency",
                       "text", "selection"}) ||
         starts_with_any(attr, {"gradient.", "picture.", "tooltip."});
}

// Attributes of visual objects. A name the object does not set but the engine knows answers "?";
// any other answers "!".
bool is_control_property(std::string_view attr) {
  if (is_any(attr, {"x",          "y",           "x1",           "y1",        "x2",        "y2",
                    "width",      "height",      "color",        "border",    "alignment", "format",
                    "tag",        "visible",     "protect",      "tabsequence", "band",    "text",
                    "expression", "pointer",     "moveable",     "resizeable", "slideup",  "slideleft",
                    "height.autosize",           "width.autosize", "bitmapname", "filename", "dataobject",
                    "enabled",    "transparency", "displayonly", "limit",     "multiline", "hidesnaked",
                    "accessiblename",            "accessibledescription",     "accessiblerole", "criteria",
                    "nest_arguments",            "trail_footer", "newpage",   "suppress", "originalsize",
                    "action",     "htmltext",    "vtextalign",  "righttoleft", "hideline", "layer",
                    "id",         "type",        "name",        "checkbox",  "dddw",      "ddlb",
                    "edit",       "editmask",    "radiobuttons", "inkedit",  "rowfocusindicator"}))
    return true;
  return starts_with_any(attr, {"font.", "background.", "edit.", "dddw.", "ddlb.", "editmask.", "checkbox.",
                                "radiobuttons.", "html.", "tooltip.", "criteria.", "pen.", "brush.",
                                "gradient.", "inkedit.", "print.", "series.", "category.", "values.",
                                "title.", "legend.", "graphtype", "picture.", "ole.", "accessible"});
}

// Attributes whose values are never property expressions even when they hold a TAB.
bool is_plain_text_attr(std::string_view attr) {
  return is_any(attr, {"values", "expression", "format", "editmask.mask", "dbname", "name", "type", "band",
                       "id", "dataobject", "nest_arguments"});
}

// Attributes whose plain values must be numbers (coordinates, sizes, colours).
bool is_numeric_attr(std::string_view attr) {
  return is_any(attr, {"x", "y", "x1", "y1", "x2", "y2", "width", "height", "tabsequence", "border",
                       "alignment", "font.height", "font.weight"}) ||
         attr.ends_with("color");
}

// The answer for a stored attribute value. An expression property is answered in the engine's
// form: the default, a TAB and the expression, all in double quotes. A value that is itself "!"
// or "?" is quoted as well, so that it cannot be mistaken for the error answers; values that
// merely contain those characters ("Distill!", a URL with a query) are answered as they are,
// since callers compare them with the texts they set.
std::string answer_of(const SyntaxValue& v, std::string_view attr) {
  if (v.is_list()) return print_items(v.items);
  if ((!is_plain_text_attr(attr) && is_property_expression(v.text)) || v.text == "!" || v.text == "?")
    return "\"" + v.text + "\"";
  return v.text;
}

std::string yes_no(bool b) { return b ? "yes" : "no"; }

// The edit style of a column control: the group its attributes belong to.
std::string edit_style(const Control& c) {
  static constexpr std::string_view styles[] = {"dddw", "ddlb", "editmask", "checkbox", "radiobuttons",
                                                "inkedit", "edit"};
  for (std::string_view s : styles) {
    for (const SyntaxItem& it : c.attrs) {
      const std::string n = ascii_lower(it.name);
      if (n.size() > s.size() && n.starts_with(s) && n[s.size()] == '.') return std::string(s);
    }
  }
  return "edit";
}

// ---- describe --------------------------------------------------------------------------------

struct DescribeAnswer {
  std::string text;
  bool unknown = false;  // "!": ends the list
};

DescribeAnswer unknown() { return {"!", true}; }
DescribeAnswer answer(std::string t) { return {std::move(t), false}; }

// A section of settings named by the leading parts of a path (export.pdf.method -> export.pdf),
// with the remaining parts as the attribute name.
struct SectionRef {
  std::string keyword;
  std::string attr;
  int group = 0;  // header.N / trailer.N: the group level, keyword "header" or "trailer"
};

std::optional<SectionRef> section_of(const Model& m, const std::vector<std::string>& parts) {
  // DataWindow.Header.1.Height / DataWindow.Trailer.1.Height: a group's bands.
  if (parts.size() >= 3 && (parts[0] == "header" || parts[0] == "trailer")) {
    if (auto level = parse_integer(parts[1]); level && *level > 0 && *level < 1000)
      return SectionRef{parts[0], join(parts, 2, parts.size()), static_cast<int>(*level)};
  }
  for (std::size_t n = parts.size() - 1; n >= 1; --n) {
    const std::string keyword = join(parts, 0, n);
    bool known = is_band(keyword) || m.section(keyword) != nullptr;
    for (std::string_view s : settings_sections) known = known || keyword == s;
    if (known) return SectionRef{keyword, join(parts, n, parts.size()), 0};
  }
  return std::nullopt;
}

DescribeAnswer describe_table(const Model& m, std::string_view attr, PropertyHost* host) {
  const Table& t = m.table;
  if (attr == "select") return answer(t.select());
  if (attr == "sqlselect") {
    if (host) {
      if (auto v = host->runtime_property("table.sqlselect")) return answer(std::move(*v));
    }
    return answer(t.select());
  }
  if (attr == "updatetable") return answer(t.update.value_or("?"));
  if (attr == "arguments") {
    if (t.arguments.empty()) return answer("?");
    std::string out;
    for (const Argument& a : t.arguments) {
      if (!out.empty()) out += '\n';
      out += a.name + "\t" + a.type;
    }
    return answer(out);
  }
  if (attr == "filter") return answer(t.filter && !t.filter->empty() ? *t.filter : "?");
  if (attr == "sort") return answer(t.sort && !t.sort->empty() ? *t.sort : "?");
  if (attr == "procedure") return answer(t.procedure.value_or("?"));
  if (attr == "updatewhere") return answer(std::to_string(t.updatewhere.value_or(0)));
  if (attr == "updatekeyinplace") return answer(yes_no(t.updatekeyinplace.value_or(false)));
  if (attr == "retrieve") return answer(t.retrieve.value_or("?"));
  for (const SyntaxItem& it : t.extra)
    if (iequals(it.name, attr)) return answer(answer_of(it.value, attr));
  if (starts_with_any(attr, {"delete.", "insert.", "update.", "data.", "crosstabdata", "gridcolumns",
                             "select.attribute"}))
    return answer("?");
  return unknown();
}

DescribeAnswer describe_section(const Model& m, const SectionRef& ref) {
  if (ref.attr.empty()) return unknown();
  if (ref.group > 0) {
    const Section* g = m.group(ref.group);
    if (g == nullptr) return unknown();
    if (const SyntaxValue* v = g->find(ref.keyword + "." + ref.attr)) return answer(answer_of(*v, ref.attr));
    if (ref.attr == "height") return answer("0");
    return is_band_property(ref.attr) ? answer("?") : unknown();
  }
  const Section* s = m.section(ref.keyword);
  if (s != nullptr) {
    if (const SyntaxValue* v = s->find(ref.attr)) return answer(answer_of(*v, ref.attr));
  }
  if (is_band(ref.keyword)) {
    if (ref.attr == "height") return answer("0");
    return is_band_property(ref.attr) ? answer("?") : unknown();
  }
  return answer("?");
}

std::string bands_answer(const Model& m) {
  std::vector<std::string> names;
  if (m.band("header")) names.emplace_back("header");
  for (std::size_t i = 0; i < m.groups.size(); ++i) names.push_back("header." + std::to_string(i + 1));
  if (m.band("detail")) names.emplace_back("detail");
  for (std::size_t i = m.groups.size(); i > 0; --i) names.push_back("trailer." + std::to_string(i));
  if (m.band("summary")) names.emplace_back("summary");
  if (m.band("footer")) names.emplace_back("footer");
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "\t") + n;
  return out;
}

std::string objects_answer(const Model& m) {
  std::string out;
  for (const Control& c : m.controls) {
    if (c.name.empty()) continue;
    if (!out.empty()) out += '\t';
    out += c.name;
  }
  return out;
}

std::string syntax_answer(const Model& m) {
  Model copy = m;  // the engine's syntax starts at "release": the export header belongs to files
  copy.export_header.clear();
  copy.export_comments.clear();
  return copy.print();
}

DescribeAnswer describe_datawindow(const Model& m, std::string_view rest, PropertyHost* host) {
  if (rest.empty()) return unknown();
  if (rest == "syntax") return answer(syntax_answer(m));
  if (rest == "column.count") return answer(std::to_string(m.column_count()));
  if (rest == "bands") return answer(bands_answer(m));
  if (rest == "objects") return answer(objects_answer(m));
  if (rest.starts_with("table.")) return describe_table(m, rest.substr(6), host);
  if (rest == "data" || rest.starts_with("data.") || is_any(rest, {"firstrowonpage", "lastrowonpage", "rowcount",
                                                                   "verticalscrollmaximum", "horizontalscrollmaximum"})) {
    if (host) {
      if (auto v = host->runtime_property(rest)) return answer(std::move(*v));
    }
    return unknown();
  }
  const std::vector<std::string> parts = split_path(rest);
  if (parts.size() >= 2) {
    if (auto ref = section_of(m, parts)) return describe_section(m, *ref);
  }
  if (host) {
    if (auto v = host->runtime_property(rest)) return answer(std::move(*v));
  }
  const std::string_view source_name = dw_source_name(rest);
  if (const SyntaxValue* v = m.datawindow.find(source_name)) return answer(answer_of(*v, rest));
  std::string_view fallback;
  if (is_dw_property(rest, &fallback)) return answer(fallback.empty() ? "?" : std::string(fallback));
  return unknown();
}

DescribeAnswer describe_column_def(const Column& c, std::string_view attr, bool* handled) {
  *handled = true;
  if (attr == "dbname") return answer(c.dbname.empty() ? "?" : c.dbname);
  if (attr == "coltype") return answer(c.type.text.empty() ? "?" : c.type.text);
  if (attr == "key") return answer(yes_no(c.key));
  if (attr == "update") return answer(yes_no(c.update));
  if (attr == "updatewhereclause") return answer(yes_no(c.updatewhereclause));
  if (attr == "identity") return answer(yes_no(c.identity));
  if (attr == "initial") return answer(c.initial.value_or("?"));
  if (attr == "values") return answer(c.values.value_or("?"));
  if (attr == "validation") return answer(c.validation.value_or("?"));
  if (attr == "validationmsg") return answer(c.validationmsg.value_or("?"));
  if (attr == "id") return answer(std::to_string(c.number));
  for (const SyntaxItem& it : c.extra)
    if (iequals(it.name, attr)) return answer(answer_of(it.value, attr));
  *handled = false;
  return unknown();
}

// `numbered` is the column a "#n" names: a column name may repeat, so the number, not the name,
// says which column is meant.
DescribeAnswer describe_object(const Model& m, std::string_view name, std::string_view attr,
                               const Column* numbered = nullptr) {
  const Control* control = numbered ? m.column_control(numbered->number) : m.control(name);
  const Column* column = numbered ? numbered : m.column(name);
  if (control == nullptr && column == nullptr) return unknown();
  if (control != nullptr && column != nullptr && control->kind != "column") column = nullptr;
  if (attr.empty()) return unknown();
  if (attr == "name") return answer(control ? control->name : column->name);
  if (attr == "type") return answer(control ? control->kind : std::string("column"));
  if (column != nullptr) {
    // A column shows through its column control, whatever that control is called.
    if (control == nullptr) control = m.column_control(column->number);
    if (attr == "edit.style") return answer(control ? edit_style(*control) : std::string("?"));
    bool handled = false;
    DescribeAnswer a = describe_column_def(*column, attr, &handled);
    if (handled) return a;
  }
  if (control != nullptr) {
    if (const SyntaxValue* v = control->find(attr)) return answer(answer_of(*v, attr));
  }
  if (attr == "edit.style") return unknown();
  if (is_control_property(attr)) return answer("?");
  return unknown();
}

// Describe's Evaluate('expression', row).
// `call` starts at the parenthesis.
DescribeAnswer describe_evaluate(std::string_view call, PropertyHost* host) {
  std::vector<SyntaxItem> args;
  std::size_t consumed = 0;
  SyntaxResult r = parse_items(call.substr(1), args, consumed);
  if (!r || 1 + consumed != call.size() || args.size() != 2 || !args[0].name.empty() ||
      !args[1].name.empty() || args[0].value.kind != SyntaxValue::Kind::Text)
    return unknown();
  const auto row = parse_integer(args[1].value.text);
  if (!row || host == nullptr) return unknown();
  auto v = host->evaluate(args[0].value.text, static_cast<long>(*row));
  if (!v) return unknown();
  return answer(*v);
}

DescribeAnswer describe_one(const Model& m, std::string_view item, PropertyHost* host) {
  const std::string lower = ascii_lower(item);
  if (lower.starts_with("evaluate")) {
    std::size_t i = 8;
    while (i < item.size() && is_blank(item[i])) ++i;
    if (i < item.size() && item[i] == '(') return describe_evaluate(item.substr(i), host);
  }
  const std::size_t dot = lower.find('.');
  if (dot == std::string::npos) return unknown();
  const std::string_view obj = std::string_view(lower).substr(0, dot);
  const std::string_view rest = std::string_view(lower).substr(dot + 1);
  if (obj == "datawindow") return describe_datawindow(m, rest, host);
  if (obj.starts_with("#")) {
    const auto n = parse_integer(obj.substr(1));
    if (!n || *n < 1 || *n > static_cast<long long>(m.column_count())) return unknown();
    const Column* c = m.column(static_cast<int>(*n));
    return describe_object(m, c->name, rest, c);
  }
  return describe_object(m, obj, rest);
}

// The items of a Describe list: blank-separated, a quoted text or a parenthesized group staying
// together (Evaluate('a b', 1)).
std::vector<std::string> describe_items(std::string_view s) {
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    if (i >= s.size()) break;
    const std::size_t from = i;
    int depth = 0;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '"' || c == '\'') {
        ++i;
        while (i < s.size() && s[i] != c) i += (s[i] == '~') ? 2 : 1;
        if (i < s.size()) ++i;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      if (depth == 0 && is_blank(c)) {
        // "Evaluate (": a blank before the parenthesis of Evaluate belongs to the item.
        std::size_t j = i;
        while (j < s.size() && is_blank(s[j])) ++j;
        if (j < s.size() && s[j] == '(' && iequals(s.substr(from, i - from), "evaluate")) {
          i = j;
          continue;
        }
        break;
      }
      ++i;
    }
    items.emplace_back(s.substr(from, std::min(i, s.size()) - from));
  }
  return items;
}

// ---- modify ----------------------------------------------------------------------------------

struct ModifyItem {
  enum class Kind { Set, Create, Destroy, DestroyColumn };
  Kind kind = Kind::Set;
  std::string path;                // Set: the property path as written
  std::string value;               // Set: the value, escapes resolved
  bool quoted = false;             // Set: the value was quoted
  std::string keyword;             // Create: the kind
  std::vector<SyntaxItem> items;   // Create: its attributes
  std::string name;                // Destroy: the object / column
  int line = 1;
  int column = 1;
  std::string text;                // the item as written, for error texts
};

class ModifyReader {
 public:
  explicit ModifyReader(std::string_view s) : s_(s) {}

  // nullopt and `error` set on bad syntax.
  std::optional<std::vector<ModifyItem>> read(std::string& error) {
    std::vector<ModifyItem> items;
    while (true) {
      skip_blanks();
      if (i_ >= s_.size()) break;
      ModifyItem item;
      item.line = line_;
      item.column = column();
      const std::size_t from = i_;
      if (!read_item(item)) {
        error = "Line " + std::to_string(err_line_) + " Column " + std::to_string(err_col_) + ": incorrect syntax.";
        return std::nullopt;
      }
      item.text = std::string(s_.substr(from, i_ - from));
      items.push_back(std::move(item));
    }
    return items;
  }

 private:
  // The column of the current position in characters, counted on from the last position asked
  // for, so that long statements cost linear time.
  int column() {
    if (col_line_start_ != line_start_ || col_pos_ > i_) {
      col_line_start_ = line_start_;
      col_pos_ = line_start_;
      col_ = 1;
    }
    for (; col_pos_ < i_ && col_pos_ < s_.size(); ++col_pos_)
      if ((static_cast<unsigned char>(s_[col_pos_]) & 0xC0) != 0x80) ++col_;
    return col_;
  }

  void step() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  void skip_blanks() {
    while (i_ < s_.size() && is_blank(s_[i_])) step();
  }

  bool fail() {
    err_line_ = line_;
    err_col_ = column();
    return false;
  }

  // Property paths, kinds and names: letters, digits and _ . # $ - (what attribute names are
  // made of, so that a name Modify adds prints and reads back as the same name).
  static bool is_path_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '#' || c == '$' || c == '-' || (static_cast<unsigned char>(c) >= 0x80);
  }

  std::string read_path() {
    const std::size_t from = i_;
    while (i_ < s_.size() && is_path_char(s_[i_])) ++i_;
    return std::string(s_.substr(from, i_ - from));
  }

  bool read_item(ModifyItem& item) {
    std::string word = read_path();
    if (word.empty()) return fail();
    if (iequals(word, "create")) {
      skip_blanks();
      item.kind = ModifyItem::Kind::Create;
      item.keyword = read_path();
      if (item.keyword.empty()) return fail();
      skip_blanks();
      if (i_ >= s_.size() || s_[i_] != '(') return fail();
      step();
      std::size_t consumed = 0;
      SyntaxResult r = parse_items(s_.substr(i_), item.items, consumed);
      if (!r) {
        // Point at the place inside the create text where the reader gave up.
        for (int l = 1; l < r.error_line; ++l) {
          while (i_ < s_.size() && s_[i_] != '\n') step();
          if (i_ < s_.size()) step();
        }
        return fail();
      }
      for (std::size_t k = 0; k < consumed; ++k) step();
      return true;
    }
    if (iequals(word, "destroy")) {
      skip_blanks();
      std::string name = read_path();
      if (name.empty()) return fail();
      item.kind = ModifyItem::Kind::Destroy;
      if (iequals(name, "column")) {
        const std::size_t save = i_;
        const int save_line = line_;
        const std::size_t save_start = line_start_;
        skip_blanks();
        std::string col = read_path();
        // "destroy column x"; a lone "destroy column" names an object called column.
        if (!col.empty() && (i_ >= s_.size() || is_blank(s_[i_])) && col.find('.') == std::string::npos) {
          item.kind = ModifyItem::Kind::DestroyColumn;
          name = col;
        } else {
          i_ = save;
          line_ = save_line;
          line_start_ = save_start;
        }
      }
      item.name = name;
      return true;
    }
    item.kind = ModifyItem::Kind::Set;
    item.path = word;
    if (word.find('.') == std::string::npos || word.front() == '.' || word.back() == '.' ||
        word.find("..") != std::string::npos)
      return fail();
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '=') return fail();
    step();
    skip_blanks();
    if (i_ >= s_.size()) return fail();
    const char q = s_[i_];
    if (q == '"' || q == '\'') {
      step();
      const std::size_t from = i_;
      bool tilde = false;
      while (true) {
        if (i_ >= s_.size()) return fail();
        if (s_[i_] == '~') {
          tilde = true;
          step();
          if (i_ < s_.size()) step();
          continue;
        }
        if (s_[i_] == q) break;
        step();
      }
      const std::string_view raw = s_.substr(from, i_ - from);
      item.value = tilde ? tilde_unescape(raw) : std::string(raw);
      item.quoted = true;
      step();
      return true;
    }
    const std::size_t from = i_;
    while (i_ < s_.size() && !is_blank(s_[i_])) ++i_;
    item.value = std::string(s_.substr(from, i_ - from));
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  int err_line_ = 1;
  int err_col_ = 1;
  std::size_t col_line_start_ = 0;
  std::size_t col_pos_ = 0;
  int col_ = 1;
};

std::string refusal(const ModifyItem& item, const std::string& why) {
  std::string shown = item.text;
  if (shown.size() > 80) shown = shown.substr(0, 77) + "...";
  return "Line " + std::to_string(item.line) + " Column " + std::to_string(item.column) + ": " + why + " (" +
         shown + ")";
}

// A value as stored: a bare word when the attribute was written bare and the value allows it.
SyntaxValue stored_value(const SyntaxValue* old, const std::string& value) {
  const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '!' || c == '.';
  });
  if (old != nullptr && old->kind == SyntaxValue::Kind::Word && plain) return SyntaxValue::word(value);
  return SyntaxValue::quoted(value);
}

bool is_control_kind(std::string_view k) {
  return is_any(k, {"text", "column", "compute", "line", "rectangle", "roundrectangle", "ellipse", "oval",
                    "bitmap", "report", "groupbox", "graph", "button", "ole", "tableblob", "inkpicture",
                    "animation", "htmlembed", "picture"});
}

bool is_valid_band(const Model& m, std::string_view band) {
  const std::string b = ascii_lower(band);
  if (is_band(b) || b == "foreground" || b == "background") return true;
  for (std::string_view prefix : {"header.", "trailer."}) {
    if (b.starts_with(prefix)) {
      auto n = parse_integer(std::string_view(b).substr(prefix.size()));
      return n && *n >= 1 && static_cast<std::size_t>(*n) <= m.groups.size();
    }
  }
  return false;
}

class Modifier {
 public:
  Modifier(Model& m, PropertyHost* host) : m_(m), host_(host), index_(m) {}

  // "" when applied, else the refusal.
  std::string apply(const ModifyItem& item) {
    switch (item.kind) {
      case ModifyItem::Kind::Create: return create(item);
      case ModifyItem::Kind::Destroy: return destroy(item);
      case ModifyItem::Kind::DestroyColumn: return destroy_column(item);
      case ModifyItem::Kind::Set: return set(item);
    }
    return refusal(item, "incorrect syntax");
  }

 private:
  void changed(ModelChange c, std::string_view name, int column = 0) {
    if (host_) host_->model_changed(c, name, column);
  }

  // A value for `attr`: numbers where the engine wants numbers, expressions that compile.
  std::string check_value(std::string_view attr, const std::string& value) {
    std::string expression;
    if (!is_plain_text_attr(attr) && is_property_expression(value, &expression)) {
      if (host_) {
        std::string err = host_->check_expression(expression);
        if (!err.empty()) return "expression is not valid: " + err;
      }
      return {};
    }
    if (is_numeric_attr(attr) && !parse_integer(value)) return "a number is expected";
    return {};
  }

  std::string create(const ModifyItem& item) {
    const std::string kind = ascii_lower(item.keyword);
    if (!is_control_kind(kind)) return refusal(item, "unknown object type \"" + item.keyword + "\"");
    SyntaxSource src;
    src.sections.push_back(SyntaxSection{kind, item.items, 0});
    Model built = Model::from_syntax(std::move(src));
    if (built.controls.size() != 1) return refusal(item, "incorrect syntax");
    Control c = std::move(built.controls.front());
    if (!c.name.empty() && (index_.control(c.name) != nullptr || (kind != "column" && m_.column(c.name) != nullptr)))
      return refusal(item, "the name " + c.name + " is already in use");
    const SyntaxValue* band = c.find("band");
    if (band == nullptr || band->is_list() || !is_valid_band(m_, band->text))
      return refusal(item, "a valid band is expected");
    if (kind == "column") {
      const int id = c.column_id();
      const Column* col = m_.column(id);
      if (col == nullptr) return refusal(item, "the column id is not valid");
      if (c.name.empty()) c.name = col->name;
      if (!iequals(c.name, col->name) && m_.column(c.name) != nullptr)
        return refusal(item, "the name " + c.name + " is already in use");
    }
    for (const SyntaxItem& it : c.attrs) {
      if (it.value.is_list()) continue;
      std::string err = check_value(ascii_lower(it.name), it.value.text);
      if (!err.empty()) return refusal(item, err);
    }
    const std::string name = c.name;
    m_.controls.push_back(std::move(c));
    index_.appended();
    changed(ModelChange::ControlCreated, name);
    return {};
  }

  std::string destroy(const ModifyItem& item) {
    const Control* found = index_.control(item.name);
    if (found == nullptr) return refusal(item, "no object named " + item.name);
    const std::string name = found->name;
    m_.controls.erase(m_.controls.begin() + (found - m_.controls.data()));
    index_.rebuild();
    changed(ModelChange::ControlDestroyed, name);
    return {};
  }

  std::string destroy_column(const ModifyItem& item) {
    const Column* col = m_.column(item.name);
    if (col == nullptr) return refusal(item, "no column named " + item.name);
    const int number = col->number;
    const std::string name = col->name;
    m_.table.columns.erase(m_.table.columns.begin() + (number - 1));
    m_.renumber_columns();
    // The column's controls go with it; the controls of later columns follow their new numbers.
    std::erase_if(m_.controls, [&](const Control& c) { return c.kind == "column" && c.column_id() == number; });
    for (Control& c : m_.controls) {
      const int id = c.column_id();
      if (id > number) {
        SyntaxValue* v = c.find("id");
        v->text = std::to_string(id - 1);
      }
    }
    index_.rebuild();
    changed(ModelChange::ColumnDestroyed, name, number);
    return {};
  }

  std::string set(const ModifyItem& item) {
    const std::string lower = ascii_lower(item.path);
    const std::size_t dot = lower.find('.');
    const std::string obj = lower.substr(0, dot);
    const std::string rest = lower.substr(dot + 1);
    if (obj == "datawindow") return set_datawindow(item, rest);
    if (obj.starts_with("#")) {
      const auto n = parse_integer(std::string_view(obj).substr(1));
      Column* c = (n && *n >= 1 && *n <= static_cast<long long>(m_.column_count()))
                      ? m_.column(static_cast<int>(*n)) : nullptr;
      if (c == nullptr) return refusal(item, "unknown column");
      return set_object(item, c->name, rest, c);
    }
    return set_object(item, obj, rest);
  }

  std::string set_table(const ModifyItem& item, std::string_view attr) {
    Table& t = m_.table;
    const std::string& v = item.value;
    if (attr == "select") {
      if (set_sql_select(m_, v) != 1) return refusal(item, "a SELECT statement is expected");
    } else if (attr == "updatetable") {
      t.update = v;
    } else if (attr == "filter") {
      if (!v.empty() && host_) {
        std::string err = host_->check_expression(v);
        if (!err.empty()) return refusal(item, "expression is not valid: " + err);
      }
      t.filter = v;
    } else if (attr == "sort") {
      t.sort = v;
    } else if (attr == "procedure") {
      t.procedure = v;
    } else if (attr == "updatewhere") {
      auto n = parse_integer(v);
      if (!n || *n < 0 || *n > 2) return refusal(item, "0, 1 or 2 is expected");
      t.updatewhere = static_cast<int>(*n);
    } else if (attr == "updatekeyinplace") {
      auto b = parse_bool_word(v);
      if (!b) return refusal(item, "yes or no is expected");
      t.updatekeyinplace = *b;
    } else if (is_any(attr, {"arguments", "sqlselect", "retrieve"})) {
      return refusal(item, "the property cannot be changed");
    } else if (starts_with_any(attr, {"delete.", "insert.", "update.", "data.", "crosstabdata", "gridcolumns"})) {
      bool found = false;
      for (SyntaxItem& it : t.extra) {
        if (iequals(it.name, attr)) {
          it.value = stored_value(&it.value, v);
          found = true;
        }
      }
      if (!found) t.extra.push_back({std::string(attr), SyntaxValue::quoted(v)});
    } else {
      return refusal(item, "unknown property");
    }
    changed(ModelChange::Table, item.path);
    return {};
  }

  std::string set_in_section(const ModifyItem& item, Section& s, const std::string& attr,
                             std::string_view checked_attr) {
    std::string err = check_value(checked_attr, item.value);
    if (!err.empty()) return refusal(item, err);
    const SyntaxValue* old = s.find(attr);
    s.set(attr, stored_value(old, item.value));
    changed(ModelChange::Property, item.path);
    return {};
  }

  std::string set_datawindow(const ModifyItem& item, const std::string& rest) {
    if (rest.starts_with("table.")) return set_table(item, std::string_view(rest).substr(6));
    if (is_any(rest, {"syntax", "column.count", "bands", "objects", "firstrowonpage", "lastrowonpage", "rowcount"}) ||
        rest == "data" || rest.starts_with("data."))
      return refusal(item, "the property cannot be changed");
    const std::vector<std::string> parts = split_path(rest);
    if (parts.size() >= 2) {
      if (auto ref = section_of(m_, parts)) {
        if (ref->attr.empty()) return refusal(item, "unknown property");
        if (ref->group > 0) {
          Section* g = m_.group(ref->group);
          if (g == nullptr) return refusal(item, "unknown band");
          if (!is_band_property(ref->attr)) return refusal(item, "unknown property");
          return set_in_section(item, *g, ref->keyword + "." + ref->attr, ref->attr);
        }
        if (is_band(ref->keyword) && !is_band_property(ref->attr)) return refusal(item, "unknown property");
        // Check before the section is made, so that a refused value leaves no empty section.
        if (std::string err = check_value(ref->attr, item.value); !err.empty()) return refusal(item, err);
        return set_in_section(item, m_.section_or_add(ref->keyword), ref->attr, ref->attr);
      }
    }
    const std::string attr(dw_source_name(rest));
    if (m_.datawindow.find(attr) == nullptr && !is_dw_property(rest)) return refusal(item, "unknown property");
    return set_in_section(item, m_.datawindow, attr, rest);
  }

  std::string set_column_def(const ModifyItem& item, Column& c, std::string_view attr, bool* handled) {
    *handled = true;
    const std::string& v = item.value;
    if (attr == "dbname") {
      c.dbname = v;
    } else if (attr == "initial") {
      c.initial = v;
    } else if (attr == "values") {
      c.values = v;
    } else if (attr == "validation") {
      if (!v.empty() && host_) {
        std::string err = host_->check_expression(v);
        if (!err.empty()) return refusal(item, "expression is not valid: " + err);
      }
      c.validation = v;
    } else if (attr == "validationmsg") {
      c.validationmsg = v;
    } else if (is_any(attr, {"key", "update", "updatewhereclause", "identity"})) {
      auto b = parse_bool_word(v);
      if (!b) return refusal(item, "yes or no is expected");
      if (attr == "key") c.key = *b;
      else if (attr == "update") c.update = *b;
      else if (attr == "updatewhereclause") c.updatewhereclause = *b;
      else c.identity = *b;
    } else if (is_any(attr, {"coltype", "id", "name", "type", "edit.style"})) {
      return refusal(item, "the property cannot be changed");
    } else {
      *handled = false;
      return {};
    }
    changed(ModelChange::Property, item.path, c.number);
    return {};
  }

  // `numbered`: the column a "#n" names (a name may repeat).
  std::string set_object(const ModifyItem& item, const std::string& name, const std::string& attr,
                         Column* numbered = nullptr) {
    Control* control = numbered ? index_.column_control(numbered->number) : index_.control(name);
    Column* column = numbered ? numbered : m_.column(name);
    if (control == nullptr && column == nullptr) return refusal(item, "unknown object " + name);
    if (control != nullptr && column != nullptr && control->kind != "column") column = nullptr;
    if (column != nullptr) {
      bool handled = false;
      std::string r = set_column_def(item, *column, attr, &handled);
      if (handled) return r;
      if (control == nullptr) control = index_.column_control(column->number);
    }
    if (is_any(attr, {"name", "type", "id"})) return refusal(item, "the property cannot be changed");
    if (control == nullptr) return refusal(item, "the column has no visual object");
    if (!control->has(attr) && !is_control_property(attr)) return refusal(item, "unknown property");
    if (attr == "band" && !is_valid_band(m_, item.value)) return refusal(item, "a valid band is expected");
    std::string err = check_value(attr, item.value);
    if (!err.empty()) return refusal(item, err);
    const SyntaxValue* old = control->find(attr);
    control->set(attr, stored_value(old, item.value));
    changed(ModelChange::Property, item.path, column ? column->number : 0);
    return {};
  }

  Model& m_;
  PropertyHost* host_;
  // Kept right through every change of m_.controls above: create appends, destroy and destroy
  // column rebuild it; no item changes a control's name, kind or id in place.
  ControlIndex index_;
};

}  // namespace

bool is_property_expression(std::string_view value, std::string* expression) {
  const std::size_t tab = value.find('\t');
  if (tab == std::string_view::npos) return false;
  if (expression) *expression = std::string(value.substr(tab + 1));
  return true;
}

std::string describe(const Model& model, std::string_view properties, PropertyHost* host) {
  std::string out;
  bool first = true;
  for (const std::string& item : describe_items(properties)) {
    DescribeAnswer a = describe_one(model, item, host);
    if (!first) out += '\n';
    if (first) out = std::move(a.text);  // one item (a page's HTML, say) is handed on, not copied
    else out += a.text;
    first = false;
    if (a.unknown) break;
  }
  return out;
}

std::string modify(Model& model, std::string_view statement, PropertyHost* host) {
  std::string error;
  // The object holds UTF-8 text, as a source read from bytes does: 8-bit text that is no UTF-8
  // is read as Windows-1252, so what Modify stores prints and reads back the same.
  const std::string decoded = rt::utf8_valid(statement) ? std::string() : decode_source_bytes(statement);
  if (!decoded.empty()) statement = decoded;
  ModifyReader reader(statement);
  auto items = reader.read(error);
  if (!items) return error;
  Modifier modifier(model, host);
  for (const ModifyItem& item : *items) {
    std::string r = modifier.apply(item);
    if (!r.empty()) return r;
  }
  return {};
}

int set_sql_select(Model& model, std::string_view select) {
  std::size_t i = 0;
  while (i < select.size() && is_blank(select[i])) ++i;
  const std::string_view s = select.substr(i);
  const bool is_select = (s.size() > 6 && iequals(s.substr(0, 6), "select") && is_blank(s[6])) ||
                         (s.size() > 4 && iequals(s.substr(0, 4), "with") && is_blank(s[4]));
  if (!is_select) return -1;
  model.table.retrieve = std::string(select);
  return 1;
}

std::string get_format(const Model& model, int column) {
  const Control* c = model.column_control(column);
  return c ? c->get("format") : std::string();
}

int set_format(Model& model, int column, std::string_view format) {
  Control* c = model.column_control(column);
  if (c == nullptr) return -1;
  c->set("format", SyntaxValue::quoted(std::string(format)));
  return 1;
}

std::string get_validate(const Model& model, int column) {
  const Column* c = model.column(column);
  return c ? c->validation.value_or("") : std::string();
}

int set_validate(Model& model, int column, std::string_view rule) {
  Column* c = model.column(column);
  if (c == nullptr) return -1;
  if (rule.empty()) c->validation.reset();
  else c->validation = std::string(rule);
  return 1;
}

std::string get_value(const Model& model, int column, int index) {
  const Column* c = model.column(column);
  if (c == nullptr) return {};
  const auto entries = c->code_table();
  if (index < 1 || static_cast<std::size_t>(index) > entries.size()) return {};
  const CodeEntry& e = entries[static_cast<std::size_t>(index - 1)];
  return e.display + "\t" + e.value;
}

int set_value(Model& model, int column, int index, std::string_view display_tab_value) {
  Column* c = model.column(column);
  if (c == nullptr || index < 1) return -1;
  auto entries = c->code_table();
  const std::size_t tab = display_tab_value.find('\t');
  CodeEntry e{std::string(display_tab_value.substr(0, tab)),
              std::string(tab == std::string_view::npos ? display_tab_value : display_tab_value.substr(tab + 1))};
  if (static_cast<std::size_t>(index) > entries.size()) entries.push_back(std::move(e));
  else entries[static_cast<std::size_t>(index - 1)] = std::move(e);
  c->values = print_code_table(entries);
  return 1;
}

int clear_values(Model& model, int column) {
  Column* c = model.column(column);
  if (c == nullptr) return -1;
  c->values.reset();
  return 1;
}

}  // namespace platform::dw
