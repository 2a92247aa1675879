// ImportString: rows from tab-separated text, CSV text or XML into the primary buffer. The whole
// text is read and every value converted through its column's type first; only then are the rows
// added, so a value that does not fit, a bad range or a refused document imports nothing. XML is
// read by xml_safe.h (no network, no DTD, no entities). Not here: export (export_xml.cpp,
// saveas.cpp).
#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"
#include "platform/dw/xml_safe.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

struct Ranges {
  long start_row, end_row, start_column, end_column, dw_start_column;
};

// Lines of tab-separated text: CR LF, LF or a lone CR end a line; line ends after the last
// line with data make no rows.
std::vector<std::vector<std::string>> read_tabbed(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\t' && text[end] != '\r' && text[end] != '\n') ++end;
    fields.emplace_back(text.substr(i, end - i));
    if (end == text.size()) {
      i = end;
      break;
    }
    const char ch = text[end];
    i = end + 1;
    if (ch == '\t') {
      if (i == text.size()) fields.emplace_back();  // a TAB ends the text: one more empty field
      continue;
    }
    if (ch == '\r' && i < text.size() && text[i] == '\n') ++i;
    rows.push_back(std::move(fields));
    fields = {};
  }
  if (!fields.empty()) rows.push_back(std::move(fields));
  while (!rows.empty() && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// CSV records: fields separated by commas, a field between double quotes may hold commas, line
// breaks and doubled quotes. nullopt for a quote that is never closed.
std::optional<std::vector<std::vector<std::string>>> read_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields(1);
  bool any = false, quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        fields.back() += ch;
      }
      continue;
    }
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.push_back(std::move(fields));
      fields.assign(1, std::string());
      any = was_quoted = false;
      continue;
    }
    any = true;
    if (ch == ',') {
      fields.emplace_back();
      was_quoted = false;
    } else if (ch == '"' && fields.back().empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else {
      fields.back() += ch;
    }
  }
  if (quoted) return std::nullopt;
  if (any) rows.push_back(std::move(fields));
  while (!rows.empty() && rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

bool starts_as_xml(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto p = text.find_first_not_of(" \t\r\n");
  return p != std::string_view::npos && text[p] == '<';
}

// The first element of the tree (depth first) marked as the detail band.
const xmlNode* find_detail(const xmlNode* n) {
  for (; n; n = n->next) {
    if (!xml::is_element(n)) continue;
    std::string band;
    if (xml::attribute(n, "__pbband", band) && iequals(rt::trim(band, true), "detail")) return n;
    if (const xmlNode* d = find_detail(n->children)) return d;
  }
  return nullptr;
}

const xmlNode* first_child(const xmlNode* n, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (xml::is_element(c) && iequals(xml::name_of(c), name)) return c;
  return nullptr;
}

// Where a template puts a column inside the detail element: the element path below it and, for
// an attribute, the attribute's name.
struct Mapping {
  std::vector<std::string> path;
  std::string attribute;
  int column = 0;
};

void collect(const Model& m, const xmlNode* e, std::vector<std::string>& path, std::vector<Mapping>& out) {
  for (const xmlAttr* a = e->properties; a; a = a->next) {
    const std::string an = xml::name_of(reinterpret_cast<const xmlNode*>(a));
    if (iequals(an, "__pbband")) continue;
    const std::string value = xml::value_of(a);
    if (const int c = m.column_number(rt::trim(value, true)); c > 0) out.push_back({path, an, c});
  }
  std::string text;
  for (const xmlNode* c = e->children; c; c = c->next) {
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content) text += reinterpret_cast<const char*>(c->content);
    } else if (xml::is_element(c)) {
      path.push_back(xml::name_of(c));
      collect(m, c, path, out);
      path.pop_back();
    }
  }
  if (const int c = m.column_number(rt::trim(text, true)); c > 0) out.push_back({path, "", c});
}

}  // namespace

long DataStore::import_string(std::string_view text, long start_row, long end_row, long start_column,
                              long end_column, long dw_start_column) {
  std::string decoded;
  if (needs_decoding(text)) {
    decoded = decoded_text(text);
    text = decoded;
  }
  return import_string(starts_as_xml(text) ? SaveAsType::XML : SaveAsType::Text, text, start_row,
                       end_row, start_column, end_column, dw_start_column);
}

long DataStore::import_string(SaveAsType type, std::string_view text, long start_row, long end_row,
                              long start_column, long end_column, long dw_start_column) {
  last_error_.clear();
  const long columns = static_cast<long>(model_.column_count());
  const auto fail = [&](long code, std::string why) {
    last_error_ = "ImportString: " + std::move(why);
    return code;
  };
  if (type != SaveAsType::Text && type != SaveAsType::CSV && type != SaveAsType::XML)
    return fail(import_answer::invalid_argument,
                "the type " + std::string(saveas_type_name(type)) + " cannot be imported");
  Ranges g{start_row > 0 ? start_row : 1, end_row > 0 ? end_row : 0,
           start_column > 0 ? start_column : 1, end_column > 0 ? end_column : 0,
           dw_start_column > 0 ? dw_start_column : 1};
  if (g.end_row > 0 && g.end_row < g.start_row)
    return fail(import_answer::invalid_argument, "the end row is before the start row");
  if (g.end_column > 0 && g.end_column < g.start_column)
    return fail(import_answer::invalid_argument, "the end column is before the start column");
  if (columns == 0 || g.dw_start_column > columns)
    return fail(import_answer::invalid_argument,
                "the object has no column " + std::to_string(g.dw_start_column));

  // A text as the value of a column: texts as they are; other types from the trimmed text, an
  // empty one being null.
  std::string why;
  const auto convert = [&](int column, std::string& raw) -> std::optional<rt::Value> {
    const rt::Kind kind = kinds_[static_cast<std::size_t>(column) - 1];
    if (kind == rt::Kind::String) return rt::Value::string(std::move(raw));
    if (kind == rt::Kind::Blob) return rt::Value::blob(rt::Blob(raw.begin(), raw.end()));
    const std::string t = rt::trim(raw, true);
    if (t.empty()) return rt::Value::null(kind);
    try {
      return rt::Value::string(t).convert_to(kind);
    } catch (const rt::RuntimeError& e) {
      why = "the value '" + rt::left(t, 60) + "' does not fit column '" + model_.table.columns[column - 1].name +
            "' (" + model_.table.columns[column - 1].type.text + "): " + e.text();
      return std::nullopt;
    }
  };

  std::string decoded;
  if (needs_decoding(text)) {
    decoded = decoded_text(text);
    text = decoded;
  }
  // Each row to add starts as a new row (the columns' initial values); the imported items are
  // changed in it, so the row is NewModified! and its original values are the new row's.
  const Row blank = new_row();
  const auto finish = [&](Row& row, bool changed) {
    if (changed) row.originals = blank.data;
    row.status = ItemStatus::NewModified;
  };
  std::vector<Row> pending;
  if (type != SaveAsType::XML) {
    std::vector<std::vector<std::string>> lines;
    if (type == SaveAsType::CSV) {
      auto csv = read_csv(text);
      if (!csv) return fail(import_answer::invalid_input, "a quoted CSV field is not closed");
      lines = std::move(*csv);
    } else {
      lines = read_tabbed(text);
    }
    const long count = static_cast<long>(lines.size());
    if (count == 0 || g.start_row > count)
      return fail(import_answer::no_rows, count == 0 ? "there are no rows in the text"
                                                     : "the start row is past the last row");
    const long last = g.end_row > 0 ? std::min(g.end_row, count) : count;
    for (long r = g.start_row; r <= last; ++r) {
      auto& fields = lines[static_cast<std::size_t>(r) - 1];
      const long field_count = static_cast<long>(fields.size());
      const long to = g.end_column > 0 ? std::min(g.end_column, field_count) : field_count;
      if (to >= g.start_column && g.dw_start_column + (to - g.start_column) > columns)
        return fail(import_answer::too_many_columns,
                    "row " + std::to_string(r) + " has more columns than the object");
      Row row = blank;
      for (long f = g.start_column; f <= to; ++f) {
        const long column = g.dw_start_column + (f - g.start_column);
        auto v = convert(static_cast<int>(column), fields[static_cast<std::size_t>(f) - 1]);
        if (!v) return fail(import_answer::invalid_input, "row " + std::to_string(r) + ": " + why);
        row.set(static_cast<std::size_t>(column) - 1, *v);
        row.set_modified(static_cast<std::size_t>(column) - 1, true);
      }
      finish(row, to >= g.start_column);
      pending.push_back(std::move(row));
    }
  } else {
    xml::ReadResult doc = xml::read(text);
    if (!doc.doc) return fail(import_answer::xml_parse_error, doc.error);
    const xmlNode* root = xmlDocGetRootElement(doc.doc.get());

    const Section* section = model_.section("import.xml");
    const std::string use = section ? rt::trim(section->get("usetemplate"), true) : std::string();
    std::vector<const xmlNode*> occurrences;
    std::vector<Mapping> mappings;
    xml::ReadResult tmpl;
    if (!use.empty()) {
      std::optional<XmlTemplate> chosen;
      for (XmlTemplate& t : model_.xml_templates())
        if (iequals(t.name, use)) chosen = std::move(t);
      if (!chosen)
        return fail(import_answer::xml_template, "the XML import template '" + use + "' does not exist");
      tmpl = xml::read(chosen->xml);
      if (!tmpl.doc)
        return fail(import_answer::xml_template,
                    "the XML import template '" + use + "' is unusable: " + tmpl.error);
      const xmlNode* troot = xmlDocGetRootElement(tmpl.doc.get());
      const xmlNode* detail = find_detail(troot);
      if (!detail)
        return fail(import_answer::xml_template,
                    "the XML import template '" + use + "' has no detail element");
      std::vector<std::string> rel;
      collect(model_, detail, rel, mappings);
      if (mappings.empty())
        return fail(import_answer::xml_template,
                    "the XML import template '" + use + "' refers to no column");
      // The element names from below the root down to the detail element.
      std::vector<std::string> down;
      for (const xmlNode* n = detail; n && n != troot; n = n->parent) down.insert(down.begin(), xml::name_of(n));
      std::vector<const xmlNode*> level{root};
      if (detail == troot && !iequals(xml::name_of(root), xml::name_of(troot))) level.clear();
      for (const std::string& name : down) {
        std::vector<const xmlNode*> next;
        for (const xmlNode* p : level)
          for (const xmlNode* c = p->children; c; c = c->next)
            if (xml::is_element(c) && iequals(xml::name_of(c), name)) next.push_back(c);
        level = std::move(next);
      }
      occurrences = std::move(level);
    } else {
      for (const xmlNode* c = root->children; c; c = c->next)
        if (xml::is_element(c)) occurrences.push_back(c);
    }
    const long count = static_cast<long>(occurrences.size());
    if (count == 0 || g.start_row > count)
      return fail(import_answer::no_rows, count == 0 ? "the XML document holds no rows"
                                                     : "the start row is past the last row");
    const long last = g.end_row > 0 ? std::min(g.end_row, count) : count;
    for (long r = g.start_row; r <= last; ++r) {
      const xmlNode* occurrence = occurrences[static_cast<std::size_t>(r) - 1];
      Row row = blank;
      bool changed = false;
      const auto add = [&](int column, std::string raw) -> bool {
        auto v = convert(column, raw);
        if (!v) return false;
        row.set(static_cast<std::size_t>(column) - 1, *v);
        row.set_modified(static_cast<std::size_t>(column) - 1, true);
        changed = true;
        return true;
      };
      if (!use.empty()) {
        for (const Mapping& mp : mappings) {
          const xmlNode* e = occurrence;
          for (const std::string& step : mp.path) e = first_child(e, step);
          if (!e) continue;  // a missing element leaves the column as a new row has it
          std::string raw;
          if (!mp.attribute.empty()) {
            if (!xml::attribute(e, mp.attribute.c_str(), raw)) continue;
          } else {
            raw = xml::text_of(e);
          }
          if (!add(mp.column, raw))
            return fail(import_answer::invalid_input, "row " + std::to_string(r) + ": " + why);
        }
      } else {
        for (const xmlNode* c = occurrence->children; c; c = c->next) {
          if (!xml::is_element(c)) continue;
          const int column = model_.column_number(xml::name_of(c));
          if (column <= 0) continue;
          if (!add(column, xml::text_of(c)))
            return fail(import_answer::invalid_input, "row " + std::to_string(r) + ": " + why);
        }
      }
      finish(row, changed);
      pending.push_back(std::move(row));
    }
  }

  // Every value fits: add the rows.
  primary_.reserve(primary_.size() + pending.size());
  for (Row& row : pending) primary_.push_back(std::move(row));
  clamp_current_row();
  return static_cast<long>(pending.size());
}

}  // namespace platform::dw
