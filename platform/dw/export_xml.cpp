// XML export of the DataStore's rows: DataWindow.Data.XML and the document SaveAs XML! writes,
// through the object's export template or in the engine's default form. A template is an XML
// document whose element marked `__pbband="detail"` repeats once a row; an element's text or an
// attribute's value that names a column (or a computed field) is that column's value, anything
// else is static text written as it stands. Elements before and after the detail element are
// written once, their column references with the first row's values. Not here: import
// (import.cpp), the file itself (saveas.cpp).
#include <libxml/tree.h>

#include <cctype>
#include <string>
#include <unordered_map>

#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"
#include "platform/dw/xml_safe.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

constexpr std::string_view latin1_declaration =
    R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?>)";
constexpr std::string_view engine_declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-16LE\" standalone=\"no\"?>\r\n";

// An element name made of the object's name: characters XML does not allow in names become '_'.
std::string xml_name(std::string_view s) {
  std::string out;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
    out += ok ? ch : '_';
  }
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0])) || out[0] == '-' || out[0] == '.')
    out.insert(out.begin(), '_');
  return out;
}

// The object's name: the DataObject it was loaded as (a file's name without folder and
// extension), else the name its source was exported under.
std::string object_name(const DataStore& ds) {
  std::string name = ds.dataobject();
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty()) name = ds.model().export_header;
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name.empty() ? std::string("datawindow") : xml_name(name);
}

std::string qualified_name(const xmlNode* n) {
  std::string name = xml::name_of(n);
  if (n->ns && n->ns->prefix) name = std::string(reinterpret_cast<const char*>(n->ns->prefix)) + ":" + name;
  return name;
}

bool is_detail(const xmlNode* n) {
  std::string band;
  return xml::attribute(n, "__pbband", band) && iequals(rt::trim(band, true), "detail");
}

class Writer {
 public:
  Writer(DataStore& ds, bool latin1, bool whitespace)
      : ds_(ds), m_(ds.model()), latin1_(latin1), whitespace_(whitespace) {}

  std::string& out() { return out_; }

  void escaped(std::string_view text, bool attribute) {
    append_xml_escaped(out_, text, latin1_, attribute);
  }

  void line(int depth) {
    if (!whitespace_) return;
    out_ += "\r\n";
    out_.append(static_cast<std::size_t>(depth), '\t');
  }

  // The value a template text stands for: a column's or a computed field's at the row (empty
  // when there is no row), or nullopt when the text names neither. What a template node names
  // is looked up once, not once a row.
  std::optional<std::string> reference(const void* node, std::string_view text, long row) {
    auto it = refs_.find(node);
    if (it == refs_.end()) it = refs_.emplace(node, resolve(text)).first;
    const Ref& ref = it->second;
    if (ref.column == 0 && ref.compute.empty()) return std::nullopt;
    if (row < 1) return std::string();
    if (ref.column > 0) {
      const RowView values = ds_.row_view(row);
      return values ? export_text(values.value(static_cast<std::size_t>(ref.column) - 1)) : std::string();
    }
    return export_text(ds_.computed_value(ref.compute, row));
  }

  void node(const xmlNode* n, long row, int depth, bool in_detail) {
    if (!in_detail && is_detail(n)) {
      for (long r = 1; r <= ds_.row_count(); ++r) element(n, r, depth, true);
      return;
    }
    element(n, row, depth, in_detail);
  }

  void element(const xmlNode* n, long row, int depth, bool in_detail) {
    const std::string name = qualified_name(n);
    if (depth > 0) line(depth);
    out_ += '<';
    out_ += name;
    for (const xmlNs* ns = n->nsDef; ns; ns = ns->next) {
      out_ += ns->prefix ? " xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix)) : " xmlns";
      out_ += "=\"";
      escaped(ns->href ? reinterpret_cast<const char*>(ns->href) : "", true);
      out_ += '"';
    }
    for (const xmlAttr* a = n->properties; a; a = a->next) {
      const std::string an = xml::name_of(reinterpret_cast<const xmlNode*>(a));
      if (iequals(an, "__pbband")) continue;
      const std::string value = xml::value_of(a);
      out_ += ' ';
      if (a->ns && a->ns->prefix) out_ += std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":";
      out_ += an;
      out_ += "=\"";
      escaped(reference(a, value, row).value_or(value), true);
      out_ += '"';
    }
    out_ += '>';
    bool element_children = false;
    for (const xmlNode* c = n->children; c; c = c->next) {
      if (c->type == XML_ELEMENT_NODE) {
        element_children = true;
        node(c, row, depth + 1, in_detail);
      } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        const std::string text = c->content ? reinterpret_cast<const char*>(c->content) : "";
        if (auto v = reference(c, text, row)) {
          escaped(*v, false);
        } else {
          const std::string t = rt::trim(text, true);
          if (!t.empty()) escaped(t, false);
        }
      }
    }
    if (element_children) line(depth);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

  // The default form: the object's name, one `<name>_row` element a row, one element a column.
  void plain() {
    const std::string root = object_name(ds_);
    const std::string row_name = root + "_row";
    out_ += '<' + root + '>';
    for (long r = 1; r <= ds_.row_count(); ++r) {
      const RowView values = ds_.row_view(r);
      line(1);
      out_ += '<' + row_name + '>';
      for (std::size_t c = 0; c < m_.table.columns.size(); ++c) {
        const std::string col = xml_name(m_.table.columns[c].name);
        line(2);
        out_ += '<' + col + '>';
        if (values) escaped(export_text(values.value(c)), false);
        out_ += "</" + col + '>';
      }
      line(1);
      out_ += "</" + row_name + '>';
    }
    if (ds_.row_count() > 0) line(0);
    out_ += "</" + root + '>';
  }

 private:
  struct Ref {
    int column = 0;
    std::string compute;
  };
  Ref resolve(std::string_view text) const {
    Ref ref;
    const std::string name = rt::trim(text, true);
    if (name.empty()) return ref;
    ref.column = m_.column_number(name);
    if (ref.column > 0) return ref;
    for (const Control* ctl : m_.controls_of("compute"))
      if (iequals(ctl->name, name)) ref.compute = ctl->name;
    return ref;
  }

  DataStore& ds_;
  const Model& m_;
  std::unordered_map<const void*, Ref> refs_;
  bool latin1_;
  bool whitespace_;
  std::string out_;
};

}  // namespace

XmlExport export_xml_document(DataStore& ds, bool for_file) {
  XmlExport r;
  const Model& m = ds.model();
  const Section* section = m.section("export.xml");
  const std::string use = section ? rt::trim(section->get("usetemplate"), true) : std::string();
  const bool whitespace =
      section && parse_bool_word(rt::trim(section->get("includewhitespace"), true)).value_or(false);

  std::optional<XmlTemplate> chosen;
  if (!use.empty()) {
    for (XmlTemplate& t : m.xml_templates())
      if (iequals(t.name, use)) chosen = std::move(t);
    if (!chosen) {
      r.error = "The XML export template '" + use + "' does not exist";
      return r;
    }
  }
  const std::string declared = chosen ? canonical_encoding(chosen->encoding) : std::string();
  std::string encoding;
  if (for_file) encoding = declared.empty() ? std::string("UTF-16LE") : declared;
  else encoding = declared == "ISO-8859-1" ? declared : std::string("UTF-16LE");
  const bool latin1 = encoding == "ISO-8859-1";

  xml::ReadResult parsed;
  if (chosen) {
    parsed = xml::read(chosen->xml);
    if (!parsed.doc) {
      r.error = "The XML export template '" + chosen->name + "' is unusable: " + parsed.error;
      return r;
    }
  }

  Writer w(ds, latin1, whitespace);
  if (latin1) w.out() += latin1_declaration;
  else if (for_file)
    w.out() += "<?xml version=\"1.0\" encoding=\"" + encoding + "\" standalone=\"no\"?>\r\n";
  else w.out() += engine_declaration;
  if (parsed.doc) {
    const xmlNode* root = xmlDocGetRootElement(parsed.doc.get());
    w.node(root, ds.row_count() > 0 ? 1 : 0, 0, false);
  } else {
    w.plain();
  }
  r.text = std::move(w.out());
  r.encoding = encoding;
  return r;
}

std::string DataStore::data_xml() {
  last_error_.clear();
  XmlExport x = export_xml_document(*this, false);
  if (!x.error.empty()) {
    last_error_ = x.error;
    return {};
  }
  return std::move(x.text);
}

}  // namespace platform::dw
