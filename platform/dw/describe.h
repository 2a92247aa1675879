// Describe and Modify: the engine's property language over the object model. Describe reads
// properties (`DataWindow.Table.Select`, `column.ColType`, `#3.Name`, `pad.Text`, several at once)
// and Modify changes them (`prop=value` items, `create kind(...)`, `destroy [column] name`).
// What belongs to rows (DataWindow.Data, Evaluate) comes from a PropertyHost, which the DataStore
// implements; without one those properties answer "!".
//
// Modify works item by item, as the engine does: the whole statement is read first (a syntax
// error anywhere applies nothing); then each item is checked completely and applied. A refused
// item changes nothing and stops the statement: items before it stay applied, items after it
// are not applied, and the answer is an error text that names the refused item.
//
// Answers: an attribute's value as stored (escapes resolved); a property expression in the
// engine's form, the default value, a TAB and the expression inside double quotes; a value that
// is itself "!" or "?" in double quotes too. The settings sections (DataWindow.HTMLGen.*,
// DataWindow.Export.*, DataWindow.Import.*, ...) take any attribute name: one not set answers
// "?". Error texts: "Line L Column C: incorrect syntax." for a statement that does not read, else
// "Line L Column C: <reason> (<the item as written>)".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dw/model.h"

namespace platform::dw {

// What changed through Modify, for a host that keeps state derived from the model.
enum class ModelChange {
  Property,          // an attribute of an object or of the DataWindow (name: the property path)
  ControlCreated,    // create kind(...)        (name: the new control's name)
  ControlDestroyed,  // destroy name            (name: the control's name)
  ColumnDestroyed,   // destroy column name     (column: the number it had; later ones moved down)
  Table,             // the table section (select, update table, sort, filter ...)
};

class PropertyHost {
 public:
  virtual ~PropertyHost() = default;
  // Properties made from the rows or the run-time state: DataWindow.Data, DataWindow.Data.XML,
  // DataWindow.Data.HTML, DataWindow.FirstRowOnPage, DataWindow.Table.SQLSelect ... The path
  // comes lower case, without "datawindow.". nullopt: not known to the host.
  virtual std::optional<std::string> runtime_property(std::string_view path) {
    (void)path;
    return std::nullopt;
  }
  // Describe's Evaluate('expression', row): the value as text; nullopt for a bad expression.
  virtual std::optional<std::string> evaluate(std::string_view expression, long row) {
    (void)expression;
    (void)row;
    return std::nullopt;
  }
  // The error text for a property expression (the part after the TAB) that does not compile
  // against this DataWindow; "" when it compiles.
  virtual std::string check_expression(std::string_view expression) {
    (void)expression;
    return {};
  }
  // Called after each applied Modify item.
  virtual void model_changed(ModelChange change, std::string_view name, int column) {
    (void)change;
    (void)name;
    (void)column;
  }
};

// Describe: the answers to a blank-separated list of properties, joined by line feeds. An unknown
// property answers "!" and ends the list; a known property without a value answers "?".
std::string describe(const Model& model, std::string_view properties, PropertyHost* host = nullptr);

// Modify: "" when every item was applied, else the error text of the refused item.
std::string modify(Model& model, std::string_view statement, PropertyHost* host = nullptr);

// SetSQLSelect: replaces the SELECT of the table section; 1, or -1 when the text is no SELECT.
int set_sql_select(Model& model, std::string_view select);

// The shorthands of Describe/Modify that the DataStore exposes as functions. Columns by number.
// GetFormat / SetFormat: the display format of the column's control ("" when none).
std::string get_format(const Model& model, int column);
int set_format(Model& model, int column, std::string_view format);
// GetValidate / SetValidate: the column's validation rule ("" when none).
std::string get_validate(const Model& model, int column);
int set_validate(Model& model, int column, std::string_view rule);
// GetValue / SetValue / ClearValues: entry `index` (1-based) of the code table, "display\tvalue".
std::string get_value(const Model& model, int column, int index);
int set_value(Model& model, int column, int index, std::string_view display_tab_value);
int clear_values(Model& model, int column);

// The engine's colour encoding: red + 256 * green + 65536 * blue.
constexpr std::int64_t rgb(int red, int green, int blue) {
  return static_cast<std::int64_t>(red) + 256 * static_cast<std::int64_t>(green) +
         65536 * static_cast<std::int64_t>(blue);
}

// Whether a property value holds an expression in the engine's form: a default value, a TAB and
// the expression. `expression` receives the part after the TAB.
bool is_property_expression(std::string_view value, std::string* expression = nullptr);

}  // namespace platform::dw
