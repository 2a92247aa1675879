// DataWindow source generated from a SELECT statement (the transaction's SyntaxFromSQL): the
// columns with their types and database names from the statement's metadata, the update table
// and its key columns where the database's catalog tells them, and a layout from the
// presentation string (tabular by default: header texts over detail columns).
//
// Not here: reading the source back (syntax.h / model.h) and building a DataStore from it
// (DataStore::create).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::db {
class Transaction;
}

namespace platform::dw {

// The source for `select`, or "" with `error` set: a statement the database refuses (the
// database's error text), a statement without result columns, or a presentation string that
// does not read. `error` is "" on success. The transaction must be connected; its SQLCode
// reports the description of the statement.
//
// The presentation string holds sections of attributes: style(type=tabular|grid|form),
// datawindow(...) attributes for the datawindow section, column(...) and text(...) attributes
// for every generated column and header text. An empty string gives the tabular style.
//
// The update table is the first table of the FROM clause when the statement has no UNION and
// every column of that table's primary key is selected as a plain column; its plain columns are
// then updatable and its key columns keys. Otherwise the object has no update table.
std::string syntax_from_sql(db::Transaction& transaction, std::string_view select,
                            std::string_view presentation, std::string& error);

// What a SELECT's text says about its columns, without the database: used where the driver
// does not report the base table of a column. Only for the generator and its tests.
struct SelectShape {
  struct Table {
    std::string name;   // as written, quotes removed ("dbo.emp" keeps its owner)
    std::string alias;  // "" when none
  };
  struct Item {
    bool star = false;       // "*" or "q.*"
    bool column = false;     // a plain column reference, possibly qualified
    std::string qualifier;   // "q" of "q.col" / "q.*", quotes removed
    std::string name;        // "col" of a plain column reference
  };
  std::vector<Table> tables;  // FROM items that are named tables, in order
  bool first_is_table = false;  // the first FROM item is a named table (no subquery)
  bool compound = false;        // UNION / EXCEPT / INTERSECT at the top level
  std::vector<Item> items;      // the select list
  bool read = false;            // the text read as SELECT ... FROM ...
};
SelectShape read_select_shape(std::string_view select);

}  // namespace platform::dw
