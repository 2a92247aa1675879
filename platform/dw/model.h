// The DataWindow object model: what a DataWindow source declares, interpreted where the engine
// needs it (the columns and their types, the table section, the controls and their bands) and
// kept as written everywhere else, so that Describe answers and printing round-trips. Rows and
// buffers are not here (datastore.h); the property language is in describe.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dw/syntax.h"

namespace platform::dw {

// The type of a column as the table section declares it.
enum class ColumnKind {
  Char,       // char(n), also varchar(n) / string
  Date,
  DateTime,
  Time,
  Timestamp,
  Decimal,    // decimal(n): n places
  Number,     // number: a double in the engine, an exact Decimal here
  Long,
  ULong,
  Int,
  LongLong,
  Real,
  Double,
  Blob,
  Other,      // any other word: kept, read and written as text
};

struct ColType {
  ColumnKind kind = ColumnKind::Other;
  int size = 0;      // char(n): n characters; decimal(n): n places; else 0
  std::string text;  // the ColType text, lower case: "char(40)", "decimal(2)", "long", "datetime"

  static ColType parse(std::string_view declared);
  bool is_text() const { return kind == ColumnKind::Char || kind == ColumnKind::Other; }
  bool is_numeric() const;
  // Date, DateTime, Time or Timestamp.
  bool is_temporal() const;
  bool operator==(const ColType& o) const { return text == o.text; }
};

// One entry of a code table (`values="display~tvalue/display~tvalue/"`).
struct CodeEntry {
  std::string display;
  std::string value;
  bool operator==(const CodeEntry&) const = default;
};
// Reads / writes the code-table text (entries separated by "/", display and value by a TAB).
std::vector<CodeEntry> parse_code_table(std::string_view values);
std::string print_code_table(const std::vector<CodeEntry>& entries);

// A column of the table section.
struct Column {
  int number = 0;  // 1-based position: the `#n` of the property language and of expressions
  std::string name;
  std::string dbname;
  ColType type;
  bool key = false;
  bool update = false;
  bool updatewhereclause = false;
  bool identity = false;
  std::optional<std::string> initial;        // initial value text ("0", "today", "null" ...)
  std::optional<std::string> values;         // code table text, see parse_code_table
  std::optional<std::string> validation;     // validation expression
  std::optional<std::string> validationmsg;  // its message expression
  std::vector<SyntaxItem> extra;             // every other attribute, in order

  std::vector<CodeEntry> code_table() const { return parse_code_table(values.value_or("")); }
  bool operator==(const Column&) const = default;
};

// A retrieval argument: its name and the type word (number, string, date, datetime, time,
// numberlist, stringlist, ...).
struct Argument {
  std::string name;
  std::string type;
  bool operator==(const Argument&) const = default;
};

struct Table {
  std::vector<Column> columns;
  std::optional<std::string> retrieve;       // SQL text or PBSELECT(...) painter text, as written
  std::optional<std::string> procedure;      // a stored procedure instead of a SELECT
  std::optional<std::string> update;         // the update table
  std::optional<int> updatewhere;            // 0 key columns, 1 key + updatable, 2 key + modified
  std::optional<bool> updatekeyinplace;
  std::vector<Argument> arguments;
  std::optional<std::string> sort;           // "col A, col2 D"
  std::optional<std::string> filter;         // filter expression
  std::vector<SyntaxItem> extra;             // every other attribute (delete=, insert= ...), in order

  // The SELECT the object retrieves with: the retrieve text, with a PBSELECT painter text turned
  // into SQL; "" when there is none.
  std::string select() const;
  bool operator==(const Table&) const = default;
};

// Any visual object: text, column, compute, line, rectangle, roundrectangle, ellipse, bitmap,
// report, groupbox, graph, button, ole, ... The name is kept apart (the printer writes it first,
// as the engine's own syntax does); every other attribute stays in order.
struct Control {
  std::string kind;                // the keyword, lower case
  std::string name;                // may be empty
  std::vector<SyntaxItem> attrs;   // every attribute but `name`, in order

  // The attribute by name (case-insensitive), or null.
  const SyntaxValue* find(std::string_view attr) const;
  SyntaxValue* find(std::string_view attr);
  // The attribute's text ("" for a list or when absent).
  std::string get(std::string_view attr) const;
  bool has(std::string_view attr) const { return find(attr) != nullptr; }
  // Replaces the attribute in place, or appends it.
  void set(std::string_view attr, SyntaxValue value);
  bool erase(std::string_view attr);

  std::string band() const { return get("band"); }
  // The column number of a column control (`id=n`), 0 for other controls.
  int column_id() const;
  bool operator==(const Control&) const = default;
};

// A section of attributes only: the datawindow section, the bands, groups, htmlgen, export.xml,
// data(...) and every section the model does not interpret.
struct Section {
  std::string keyword;             // as written ("header", "export.xml", "group")
  std::vector<SyntaxItem> items;

  const SyntaxValue* find(std::string_view attr) const;
  SyntaxValue* find(std::string_view attr);
  std::string get(std::string_view attr) const;
  void set(std::string_view attr, SyntaxValue value);
  bool erase(std::string_view attr);
  bool operator==(const Section&) const = default;
};

// An XML export template of export.xml(... template=(name= comment= encoding= xml=) ...).
struct XmlTemplate {
  std::string name;
  std::string comment;
  std::string encoding;
  std::string xml;  // the template document; `__pbband="detail"` marks the repeated element
  bool operator==(const XmlTemplate&) const = default;
};

class Model {
 public:
  std::string export_header;    // "$PBExportHeader$" value, e.g. "d_address.srd"
  std::string export_comments;
  std::optional<std::string> release;    // as written: "19", "11.5"
  Section datawindow{"datawindow", {}};  // units, processing, htmldw, print.*, ...
  std::vector<Section> bands;            // header, summary, footer, detail, in source order
  std::vector<Section> groups;           // group(level=n header.height=.. by=(..) ...)
  Table table;
  std::vector<Control> controls;         // in source order (drawing order)
  std::vector<Section> others;           // htmltable, htmlgen, export.xml, import.xml, ...
  // Inline rows of a `data(...)` section, values in column order, row after row; null for the
  // word null. Absent when the source has no data section.
  std::optional<std::vector<std::optional<std::string>>> data;

  // Builds the model from a parsed source. A source without a table section gives an empty
  // table; sections the model does not know go to `others`.
  static Model from_syntax(const SyntaxSource& source);
  static Model from_syntax(SyntaxSource&& source);
  SyntaxSource to_syntax() const;
  // The object's source text (DataWindow.Syntax); parse of it gives an equal model.
  std::string print() const;

  // Columns: by name (case-insensitive) or by number (1-based); null when absent.
  const Column* column(std::string_view name) const;
  Column* column(std::string_view name);
  const Column* column(int number) const;
  Column* column(int number);
  int column_number(std::string_view name) const;  // 0 when absent
  std::size_t column_count() const { return table.columns.size(); }

  // Controls by name (case-insensitive); the column control of column n (`id=n`).
  const Control* control(std::string_view name) const;
  Control* control(std::string_view name);
  const Control* column_control(int number) const;
  Control* column_control(int number);
  // Controls of one kind, in order ("compute" gives the computed fields).
  std::vector<const Control*> controls_of(std::string_view kind) const;

  // A band (header, summary, footer, detail) or another section by keyword; null when absent.
  const Section* band(std::string_view name) const;
  Section* band(std::string_view name);
  const Section* section(std::string_view keyword) const;
  Section* section(std::string_view keyword);
  // The section, created at the end of `others` when absent.
  Section& section_or_add(std::string_view keyword);
  // The group of level n (1-based).
  const Section* group(int level) const;
  Section* group(int level);

  std::vector<XmlTemplate> xml_templates() const;

  // Renumbers the columns 1..n after a change of the column list.
  void renumber_columns();

  bool operator==(const Model&) const = default;
};

// The controls of a model by name (case-insensitive) and the column control of each column
// number, for work that looks up many names while it changes the control list (a Modify
// statement). It answers what Model::control and Model::column_control answer, the first
// control in drawing order, as long as every change of `controls` is told to it: `appended`
// after a push_back, `rebuild` after anything else (erase, reorder, a changed name or id). It
// holds positions, not pointers, so growth of the vector does not invalidate it.
class ControlIndex {
 public:
  explicit ControlIndex(Model& model) : model_(model) { rebuild(); }

  Control* control(std::string_view name) const;
  Control* column_control(int number) const;

  void appended();  // the last control of the list is new
  void rebuild();

 private:
  void add(std::size_t position);

  Model& model_;
  std::unordered_map<std::string, std::size_t> by_name_;  // lower-case name -> first position
  std::unordered_map<int, std::size_t> by_column_;        // column id -> first column control
};

// Outcome of reading a source into a model.
struct ModelResult {
  std::optional<Model> model;
  std::string error;  // "" on success; else names the line and what was expected
  explicit operator bool() const { return model.has_value(); }
};
// Reads a source into a model; a source that does not read, or that declares no column, is
// refused with an error text naming the line and what was expected.
ModelResult parse_model(std::string_view text);

// The words yes/no, true/false, 1/0 as the engine reads boolean attributes; nullopt otherwise.
std::optional<bool> parse_bool_word(std::string_view w);

}  // namespace platform::dw
