// Building the object model from the source tree and writing it back (see model.h). Attributes
// the model interprets are checked for their shape; one that does not fit (updatewhere=abc) is
// kept as written among the extras, so reading never loses an attribute.
#include "platform/dw/model.h"

#include <charconv>

#include "platform/dw/pbselect.h"

namespace platform::dw {

namespace {

std::optional<int> parse_int(std::string_view w) {
  int v = 0;
  if (w.empty()) return std::nullopt;
  const char* b = w.data();
  const char* e = w.data() + w.size();
  if (*b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return std::nullopt;
  return v;
}

bool is_scalar(const SyntaxValue& v) { return v.kind != SyntaxValue::Kind::List; }

const SyntaxValue* find_in(const std::vector<SyntaxItem>& items, std::string_view attr) {
  // The last one wins when an attribute is written twice, as with a repeated Modify item.
  const SyntaxValue* found = nullptr;
  for (const SyntaxItem& it : items)
    if (iequals(it.name, attr)) found = &it.value;
  return found;
}

SyntaxValue* find_in(std::vector<SyntaxItem>& items, std::string_view attr) {
  SyntaxValue* found = nullptr;
  for (SyntaxItem& it : items)
    if (iequals(it.name, attr)) found = &it.value;
  return found;
}

void set_in(std::vector<SyntaxItem>& items, std::string_view attr, SyntaxValue value) {
  if (SyntaxValue* v = find_in(items, attr)) {
    *v = std::move(value);
    return;
  }
  items.push_back(SyntaxItem{std::string(attr), std::move(value)});
}

bool erase_in(std::vector<SyntaxItem>& items, std::string_view attr) {
  const auto n = items.size();
  std::erase_if(items, [&](const SyntaxItem& it) { return iequals(it.name, attr); });
  return items.size() != n;
}

std::string text_of(const SyntaxValue* v) { return (v != nullptr && is_scalar(*v)) ? v->text : std::string(); }

Column read_column(std::vector<SyntaxItem>&& items) {
  Column c;
  for (SyntaxItem& it : items) {
    const std::string n = ascii_lower(it.name);
    SyntaxValue& v = it.value;
    bool used = false;
    if (is_scalar(v) && !n.empty()) {
      used = true;
      if (n == "type") {
        c.type = ColType::parse(v.text);
      } else if (n == "name") {
        c.name = std::move(v.text);
      } else if (n == "dbname") {
        c.dbname = std::move(v.text);
      } else if (n == "initial") {
        c.initial = std::move(v.text);
      } else if (n == "values") {
        c.values = std::move(v.text);
      } else if (n == "validation") {
        c.validation = std::move(v.text);
      } else if (n == "validationmsg") {
        c.validationmsg = std::move(v.text);
      } else if (n == "key" || n == "update" || n == "updatewhereclause" || n == "identity") {
        const auto b = parse_bool_word(v.text);
        if (!b) {
          used = false;
        } else if (n == "key") {
          c.key = *b;
        } else if (n == "update") {
          c.update = *b;
        } else if (n == "updatewhereclause") {
          c.updatewhereclause = *b;
        } else {
          c.identity = *b;
        }
      } else {
        used = false;
      }
    }
    if (!used) c.extra.push_back(std::move(it));
  }
  return c;
}

std::vector<SyntaxItem> write_column(const Column& c) {
  std::vector<SyntaxItem> out;
  auto word = [&](const char* n, std::string v) { out.push_back({n, SyntaxValue::word(std::move(v))}); };
  auto text = [&](const char* n, const std::string& v) { out.push_back({n, SyntaxValue::quoted(v)}); };
  if (!c.type.text.empty()) word("type", c.type.text);
  if (c.update) word("update", "yes");
  if (c.updatewhereclause) word("updatewhereclause", "yes");
  if (c.key) word("key", "yes");
  if (c.identity) word("identity", "yes");
  out.push_back({"name", SyntaxValue::word(c.name)});
  text("dbname", c.dbname);
  if (c.initial) text("initial", *c.initial);
  if (c.values) text("values", *c.values);
  if (c.validation) text("validation", *c.validation);
  if (c.validationmsg) text("validationmsg", *c.validationmsg);
  for (const SyntaxItem& it : c.extra) out.push_back(it);
  return out;
}

// arguments=(("name", type), ("name2", type2)): nullopt when the list has another shape.
std::optional<std::vector<Argument>> read_arguments(const SyntaxValue& v) {
  if (!v.is_list()) return std::nullopt;
  std::vector<Argument> args;
  for (const SyntaxItem& it : v.items) {
    if (!it.name.empty() || !it.value.is_list() || it.value.items.size() != 2) return std::nullopt;
    const SyntaxItem& a = it.value.items[0];
    const SyntaxItem& b = it.value.items[1];
    if (!a.name.empty() || !b.name.empty() || !is_scalar(a.value) || !is_scalar(b.value)) return std::nullopt;
    if (a.value.text.empty()) return std::nullopt;
    args.push_back({a.value.text, b.value.text});
  }
  return args;
}

Table read_table(std::vector<SyntaxItem>&& items) {
  Table t;
  for (SyntaxItem& it : items) {
    const std::string n = ascii_lower(it.name);
    SyntaxValue& v = it.value;
    bool used = true;
    if (n == "column" && v.is_list()) {
      t.columns.push_back(read_column(std::move(it.value.items)));
    } else if (n == "arguments" && v.is_list()) {
      if (auto a = read_arguments(v)) t.arguments = std::move(*a);
      else used = false;
    } else if (!is_scalar(v) || n.empty()) {
      used = false;
    } else if (n == "retrieve") {
      t.retrieve = std::move(v.text);
    } else if (n == "procedure") {
      t.procedure = std::move(v.text);
    } else if (n == "update") {
      t.update = std::move(v.text);
    } else if (n == "updatewhere") {
      if (auto i = parse_int(v.text)) t.updatewhere = *i;
      else used = false;
    } else if (n == "updatekeyinplace") {
      if (auto b = parse_bool_word(v.text)) t.updatekeyinplace = *b;
      else used = false;
    } else if (n == "sort") {
      t.sort = std::move(v.text);
    } else if (n == "filter") {
      t.filter = std::move(v.text);
    } else {
      used = false;
    }
    if (!used) t.extra.push_back(std::move(it));
  }
  for (std::size_t i = 0; i < t.columns.size(); ++i) t.columns[i].number = static_cast<int>(i + 1);
  return t;
}

std::vector<SyntaxItem> write_table(const Table& t) {
  std::vector<SyntaxItem> out;
  for (const Column& c : t.columns) out.push_back({"column", SyntaxValue::list(write_column(c))});
  if (t.retrieve) out.push_back({"retrieve", SyntaxValue::quoted(*t.retrieve)});
  if (t.procedure) out.push_back({"procedure", SyntaxValue::quoted(*t.procedure)});
  if (t.update) out.push_back({"update", SyntaxValue::quoted(*t.update)});
  if (t.updatewhere) out.push_back({"updatewhere", SyntaxValue::word(std::to_string(*t.updatewhere))});
  if (t.updatekeyinplace) out.push_back({"updatekeyinplace", SyntaxValue::word(*t.updatekeyinplace ? "yes" : "no")});
  if (!t.arguments.empty()) {
    std::vector<SyntaxItem> list;
    for (const Argument& a : t.arguments) {
      std::vector<SyntaxItem> pair{{"", SyntaxValue::quoted(a.name)}, {"", SyntaxValue::word(a.type)}};
      list.push_back({"", SyntaxValue::list(std::move(pair))});
    }
    out.push_back({"arguments", SyntaxValue::list(std::move(list))});
  }
  if (t.sort) out.push_back({"sort", SyntaxValue::quoted(*t.sort)});
  if (t.filter) out.push_back({"filter", SyntaxValue::quoted(*t.filter)});
  for (const SyntaxItem& it : t.extra) out.push_back(it);
  return out;
}

bool is_band_keyword(std::string_view k) {
  return k == "header" || k == "summary" || k == "footer" || k == "detail";
}

bool is_control_keyword(std::string_view k) {
  static constexpr std::string_view kinds[] = {
      "text",    "column",    "compute",    "line",      "rectangle",   "roundrectangle", "ellipse",
      "oval",    "bitmap",    "report",     "groupbox",  "graph",       "button",         "ole",
      "tableblob", "inkpicture", "animation", "htmlembed", "htmlembedded", "picture",     "crosstab"};
  for (std::string_view kind : kinds)
    if (k == kind) return true;
  return false;
}

// Sections that carry settings, not drawing: never controls even with a band attribute.
bool is_settings_keyword(std::string_view k) {
  return k == "datawindow" || k == "table" || k == "group" || k == "data" || is_band_keyword(k) ||
         k.starts_with("html") || k.starts_with("export.") || k.starts_with("import.") || k.ends_with("gen") ||
         k == "sparse" || k == "tree" || k == "crosstab.summary";
}

Control read_control(SyntaxSection&& s) {
  Control c;
  c.kind = ascii_lower(s.keyword);
  c.attrs.reserve(s.items.size());
  for (SyntaxItem& it : s.items) {
    if (iequals(it.name, "name") && is_scalar(it.value)) c.name = std::move(it.value.text);  // the last one wins
    else c.attrs.push_back(std::move(it));
  }
  return c;
}

std::optional<std::vector<std::optional<std::string>>> read_data(const std::vector<SyntaxItem>& items) {
  std::vector<std::optional<std::string>> values;
  values.reserve(items.size());
  for (const SyntaxItem& it : items) {
    if (!it.name.empty() || it.value.is_list()) return std::nullopt;
    if (it.value.kind == SyntaxValue::Kind::Word && iequals(it.value.text, "null")) values.emplace_back();
    else values.emplace_back(it.value.text);
  }
  return values;
}

}  // namespace

// ---- ColType ---------------------------------------------------------------------------------

ColType ColType::parse(std::string_view declared) {
  ColType t;
  t.text = ascii_lower(declared);
  std::string_view w = t.text;
  std::string_view base = w;
  std::optional<int> arg;
  if (auto p = w.find('('); p != std::string_view::npos && w.ends_with(")")) {
    base = w.substr(0, p);
    arg = parse_int(w.substr(p + 1, w.size() - p - 2));
  }
  struct Name {
    std::string_view word;
    ColumnKind kind;
  };
  static constexpr Name names[] = {
      {"char", ColumnKind::Char},         {"varchar", ColumnKind::Char},     {"string", ColumnKind::Char},
      {"date", ColumnKind::Date},         {"datetime", ColumnKind::DateTime}, {"time", ColumnKind::Time},
      {"timestamp", ColumnKind::Timestamp}, {"decimal", ColumnKind::Decimal}, {"number", ColumnKind::Number},
      {"long", ColumnKind::Long},         {"ulong", ColumnKind::ULong},      {"int", ColumnKind::Int},
      {"integer", ColumnKind::Int},       {"longlong", ColumnKind::LongLong}, {"real", ColumnKind::Real},
      {"double", ColumnKind::Double},     {"blob", ColumnKind::Blob}};
  for (const Name& n : names) {
    if (base == n.word) {
      t.kind = n.kind;
      break;
    }
  }
  if ((t.kind == ColumnKind::Char || t.kind == ColumnKind::Decimal) && arg && *arg >= 0) t.size = *arg;
  return t;
}

bool ColType::is_numeric() const {
  switch (kind) {
    case ColumnKind::Decimal:
    case ColumnKind::Number:
    case ColumnKind::Long:
    case ColumnKind::ULong:
    case ColumnKind::Int:
    case ColumnKind::LongLong:
    case ColumnKind::Real:
    case ColumnKind::Double:
      return true;
    default:
      return false;
  }
}

bool ColType::is_temporal() const {
  return kind == ColumnKind::Date || kind == ColumnKind::DateTime || kind == ColumnKind::Time ||
         kind == ColumnKind::Timestamp;
}

// ---- code tables ------------------------------------------------------------------------------

std::vector<CodeEntry> parse_code_table(std::string_view values) {
  std::vector<CodeEntry> out;
  std::size_t i = 0;
  while (i < values.size()) {
    std::size_t end = values.find('/', i);
    if (end == std::string_view::npos) end = values.size();
    std::string_view entry = values.substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    const std::size_t tab = entry.find('\t');
    if (tab == std::string_view::npos) out.push_back({std::string(entry), std::string(entry)});
    else out.push_back({std::string(entry.substr(0, tab)), std::string(entry.substr(tab + 1))});
  }
  return out;
}

std::string print_code_table(const std::vector<CodeEntry>& entries) {
  std::string out;
  for (const CodeEntry& e : entries) out += e.display + "\t" + e.value + "/";
  return out;
}

std::optional<bool> parse_bool_word(std::string_view w) {
  if (iequals(w, "yes") || iequals(w, "true") || w == "1") return true;
  if (iequals(w, "no") || iequals(w, "false") || w == "0") return false;
  return std::nullopt;
}

// ---- Table ------------------------------------------------------------------------------------

std::string Table::select() const {
  if (!retrieve) return {};
  if (is_pbselect(*retrieve)) {
    if (auto sql = pbselect_to_sql(*retrieve)) return *sql;
  }
  return *retrieve;
}

// ---- Control / Section ------------------------------------------------------------------------

const SyntaxValue* Control::find(std::string_view attr) const { return find_in(attrs, attr); }
SyntaxValue* Control::find(std::string_view attr) { return find_in(attrs, attr); }
std::string Control::get(std::string_view attr) const { return text_of(find(attr)); }
void Control::set(std::string_view attr, SyntaxValue value) { set_in(attrs, attr, std::move(value)); }
bool Control::erase(std::string_view attr) { return erase_in(attrs, attr); }
int Control::column_id() const {
  if (kind != "column") return 0;
  return parse_int(get("id")).value_or(0);
}

const SyntaxValue* Section::find(std::string_view attr) const { return find_in(items, attr); }
SyntaxValue* Section::find(std::string_view attr) { return find_in(items, attr); }
std::string Section::get(std::string_view attr) const { return text_of(find(attr)); }
void Section::set(std::string_view attr, SyntaxValue value) { set_in(items, attr, std::move(value)); }
bool Section::erase(std::string_view attr) { return erase_in(items, attr); }

// ---- Model ------------------------------------------------------------------------------------

Model Model::from_syntax(const SyntaxSource& source) { return from_syntax(SyntaxSource(source)); }

Model Model::from_syntax(SyntaxSource&& source) {
  Model m;
  m.export_header = std::move(source.export_header);
  m.export_comments = std::move(source.export_comments);
  m.release = source.release;
  bool have_table = false;
  for (SyntaxSection& s : source.sections) {
    const std::string k = ascii_lower(s.keyword);
    if (k == "datawindow") {
      for (SyntaxItem& it : s.items) m.datawindow.items.push_back(std::move(it));
    } else if (is_band_keyword(k)) {
      m.bands.push_back(Section{k, std::move(s.items)});
    } else if (k == "table" && !have_table) {
      m.table = read_table(std::move(s.items));
      have_table = true;
    } else if (k == "group") {
      m.groups.push_back(Section{k, std::move(s.items)});
    } else if (k == "data" && !m.data) {
      if (auto d = read_data(s.items)) m.data = std::move(*d);
      else m.others.push_back(Section{std::move(s.keyword), std::move(s.items)});
    } else if (is_control_keyword(k) || (!is_settings_keyword(k) && find_in(s.items, "band") != nullptr)) {
      m.controls.push_back(read_control(std::move(s)));
    } else {
      m.others.push_back(Section{std::move(s.keyword), std::move(s.items)});
    }
  }
  return m;
}

SyntaxSource Model::to_syntax() const {
  SyntaxSource src;
  src.export_header = export_header;
  src.export_comments = export_comments;
  src.release = release;
  src.sections.push_back(SyntaxSection{"datawindow", datawindow.items, 0});
  for (const Section& b : bands) src.sections.push_back(SyntaxSection{b.keyword, b.items, 0});
  src.sections.push_back(SyntaxSection{"table", write_table(table), 0});
  for (const Section& g : groups) src.sections.push_back(SyntaxSection{g.keyword, g.items, 0});
  for (const Control& c : controls) {
    SyntaxSection s{c.kind, {}, 0};
    if (!c.name.empty()) s.items.push_back({"name", SyntaxValue::word(c.name)});
    for (const SyntaxItem& it : c.attrs) s.items.push_back(it);
    src.sections.push_back(std::move(s));
  }
  // The inline rows come last, as the engine writes them, but before any other data section
  // kept as written, so that reading the text back finds them first again.
  bool data_written = false;
  auto write_data = [&] {
    if (!data || data_written) return;
    SyntaxSection s{"data", {}, 0};
    for (const auto& v : *data)
      s.items.push_back({"", v ? SyntaxValue::quoted(*v) : SyntaxValue::word("null")});
    src.sections.push_back(std::move(s));
    data_written = true;
  };
  for (const Section& o : others) {
    if (iequals(o.keyword, "data")) write_data();
    src.sections.push_back(SyntaxSection{o.keyword, o.items, 0});
  }
  write_data();
  return src;
}

std::string Model::print() const { return print_syntax(to_syntax()); }

const Column* Model::column(std::string_view name) const {
  for (const Column& c : table.columns)
    if (iequals(c.name, name)) return &c;
  return nullptr;
}
Column* Model::column(std::string_view name) {
  return const_cast<Column*>(static_cast<const Model*>(this)->column(name));
}
const Column* Model::column(int number) const {
  if (number < 1 || static_cast<std::size_t>(number) > table.columns.size()) return nullptr;
  return &table.columns[static_cast<std::size_t>(number - 1)];
}
Column* Model::column(int number) { return const_cast<Column*>(static_cast<const Model*>(this)->column(number)); }
int Model::column_number(std::string_view name) const {
  const Column* c = column(name);
  return c != nullptr ? c->number : 0;
}

const Control* Model::control(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const Control& c : controls)
    if (iequals(c.name, name)) return &c;
  return nullptr;
}
Control* Model::control(std::string_view name) {
  return const_cast<Control*>(static_cast<const Model*>(this)->control(name));
}
const Control* Model::column_control(int number) const {
  if (number < 1) return nullptr;
  for (const Control& c : controls)
    if (c.kind == "column" && c.column_id() == number) return &c;
  return nullptr;
}
Control* Model::column_control(int number) {
  return const_cast<Control*>(static_cast<const Model*>(this)->column_control(number));
}
std::vector<const Control*> Model::controls_of(std::string_view kind) const {
  std::vector<const Control*> out;
  for (const Control& c : controls)
    if (iequals(c.kind, kind)) out.push_back(&c);
  return out;
}

Control* ControlIndex::control(std::string_view name) const {
  if (name.empty()) return nullptr;
  const auto it = by_name_.find(ascii_lower(name));
  return it == by_name_.end() ? nullptr : &model_.controls[it->second];
}

Control* ControlIndex::column_control(int number) const {
  if (number < 1) return nullptr;
  const auto it = by_column_.find(number);
  return it == by_column_.end() ? nullptr : &model_.controls[it->second];
}

void ControlIndex::add(std::size_t position) {
  const Control& c = model_.controls[position];
  // emplace keeps an earlier entry: the first control of a name or a column wins, as in a scan.
  if (!c.name.empty()) by_name_.emplace(ascii_lower(c.name), position);
  if (c.kind == "column") {
    if (const int id = c.column_id(); id >= 1) by_column_.emplace(id, position);
  }
}

void ControlIndex::appended() {
  if (!model_.controls.empty()) add(model_.controls.size() - 1);
}

void ControlIndex::rebuild() {
  by_name_.clear();
  by_column_.clear();
  by_name_.reserve(model_.controls.size());
  for (std::size_t i = 0; i < model_.controls.size(); ++i) add(i);
}

const Section* Model::band(std::string_view name) const {
  for (const Section& b : bands)
    if (iequals(b.keyword, name)) return &b;
  return nullptr;
}
Section* Model::band(std::string_view name) {
  return const_cast<Section*>(static_cast<const Model*>(this)->band(name));
}
const Section* Model::section(std::string_view keyword) const {
  if (iequals(keyword, "datawindow")) return &datawindow;
  if (const Section* b = band(keyword)) return b;
  for (const Section& o : others)
    if (iequals(o.keyword, keyword)) return &o;
  return nullptr;
}
Section* Model::section(std::string_view keyword) {
  return const_cast<Section*>(static_cast<const Model*>(this)->section(keyword));
}
Section& Model::section_or_add(std::string_view keyword) {
  if (Section* s = section(keyword)) return *s;
  const std::string k = ascii_lower(keyword);
  if (is_band_keyword(k)) {
    bands.push_back(Section{k, {}});
    return bands.back();
  }
  others.push_back(Section{k, {}});
  return others.back();
}
const Section* Model::group(int level) const {
  for (const Section& g : groups)
    if (parse_int(g.get("level")) == level) return &g;
  if (level >= 1 && static_cast<std::size_t>(level) <= groups.size() && !groups[level - 1].find("level"))
    return &groups[static_cast<std::size_t>(level - 1)];
  return nullptr;
}
Section* Model::group(int level) { return const_cast<Section*>(static_cast<const Model*>(this)->group(level)); }

std::vector<XmlTemplate> Model::xml_templates() const {
  std::vector<XmlTemplate> out;
  const Section* s = section("export.xml");
  if (s == nullptr) return out;
  for (const SyntaxItem& it : s->items) {
    if (!iequals(it.name, "template") || !it.value.is_list()) continue;
    XmlTemplate t;
    t.name = text_of(find_in(it.value.items, "name"));
    t.comment = text_of(find_in(it.value.items, "comment"));
    t.encoding = text_of(find_in(it.value.items, "encoding"));
    t.xml = text_of(find_in(it.value.items, "xml"));
    out.push_back(std::move(t));
  }
  return out;
}

void Model::renumber_columns() {
  for (std::size_t i = 0; i < table.columns.size(); ++i) table.columns[i].number = static_cast<int>(i + 1);
}

ModelResult parse_model(std::string_view text) {
  ModelResult r;
  SyntaxResult s = parse_syntax(text);
  if (!s) {
    r.error = s.error;
    return r;
  }
  // An object is made of columns: a source without any (no table section, or an empty one) is
  // refused like bad syntax rather than giving an object nothing can be read into.
  int table_line = 0;
  int last_line = 1;
  for (const SyntaxSection& sec : s.source->sections) {
    last_line = sec.line;
    if (table_line == 0 && iequals(sec.keyword, "table")) table_line = sec.line;
  }
  Model m = Model::from_syntax(std::move(*s.source));
  if (m.table.columns.empty()) {
    r.error = "Line " + std::to_string(table_line ? table_line : last_line) +
              " column 1: expected a table section with at least one column";
    return r;
  }
  r.model = std::move(m);
  return r;
}

}  // namespace platform::dw
