// The DataWindow expression language: an expression text is compiled once against the names of a
// DataWindow (columns by name or #n, computed fields) and then evaluated per row through an
// ExpressionContext. Used by Find, SetFilter/Filter, SetSort/Sort, computed fields and property
// expressions (Protect, Background.Color). Not for the property language of Describe/Modify nor
// for SQL: those have their own parsers.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/item.h"
#include "platform/dw/row_store.h"
#include "platform/dw/sort_order.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/error.h"
#include "platform/runtime/value.h"

namespace platform::dw {

// Raised by evaluation when a row's values do not fit the operation (a text compared with a
// number at run time, an overflow). Compile errors are not exceptions: see Expression::compile.
class ExpressionError : public rt::RuntimeError {
 public:
  using rt::RuntimeError::RuntimeError;
};

// What an expression sees of its DataWindow. Names are resolved once, at compile time; per row
// only numbers are passed.
class ExpressionContext {
 public:
  virtual ~ExpressionContext() = default;

  // --- compile time
  // 1-based column number of a column name (any letter case); 0 when there is none.
  virtual int find_column(std::string_view name) const = 0;
  virtual int column_count() const = 0;
  // The kind of a column's values, for the type checks made at compile time; nullopt when not
  // known (then only evaluation checks).
  virtual std::optional<rt::Kind> column_kind(int column) const { (void)column; return std::nullopt; }
  // Index (0-based) of a computed field by name; -1 when there is none.
  virtual int find_computed(std::string_view name) const { (void)name; return -1; }

  // --- per row (rows are 1-based, in the buffer being evaluated)
  virtual const rt::Value& column_value(long row, int column) const = 0;
  // The items of a row in a DataStore's compact storage, which evaluation then reads in place
  // (one call per row instead of one per column read, no value built per item); empty when the
  // row does not exist or the context keeps no such storage, and then column_value() is asked.
  // Valid while the rows do not change.
  virtual RowView row_items(long row) const { (void)row; return {}; }
  virtual rt::Value computed_value(long row, int index) const;
  virtual long row_count() const = 0;
  // The DataStore's current row (CurrentRow()).
  virtual long current_row() const { return 0; }
  virtual ItemStatus row_status(long row) const { (void)row; return ItemStatus::NotModified; }
  // Describe() of the DataWindow; "!" when there is none.
  virtual std::string describe(std::string_view property) const;
  // The clock of Today() and Now().
  virtual rt::DateTime now() const;
  // First and last row of the group of that level holding `row`; nullopt when the DataWindow
  // has no such group.
  virtual std::optional<std::pair<long, long>> group_range(int level, long row) const {
    (void)level; (void)row;
    return std::nullopt;
  }

  // Retrieval arguments by name: index (0-based) of a declared argument, -1 when there is none
  // (compile time); its kind; its value (the last Retrieve's, null before any).
  virtual int find_argument(std::string_view name) const { (void)name; return -1; }
  virtual std::optional<rt::Kind> argument_kind(int index) const {
    (void)index;
    return std::nullopt;
  }
  virtual rt::Value argument_value(int index) const;
  // Page() / PageCount() / PageCountAcross(). A DataWindow that is not printed is one page.
  virtual long page(long row) const { (void)row; return 1; }
  virtual long page_count() const { return 1; }
  virtual long page_count_across() const { return 1; }
  // LookUpDisplay(column): the display value that the column's code table or drop-down child
  // gives the row's value; the value's own text when there is none.
  virtual std::string lookup_display(long row, int column) const {
    const rt::Value& v = column_value(row, column);
    return v.is_null() ? std::string() : v.to_string();
  }
  // GetText(): the edit text of the current row and column (validation rules test it).
  virtual std::string edit_text() const { return ""; }
  // ProfileInt of an ini file (a Windows path); the default when the file, the section or the
  // key is missing, or when the context reads no files. (ProfileString is not offered: filters
  // and finds may come from pages, and the settings files hold connection texts.)
  virtual long profile_int(std::string_view file, std::string_view section, std::string_view key,
                           long default_value) const;
};

// Results of the aggregates (sum(x for all) ...) of one pass over the rows, so that a filter or
// a sort over n rows computes each aggregate once and not n times. Keep one per pass; the rows
// must not change while it is in use.
class AggregateCache {
 public:
  void clear() { values_.clear(); }

 private:
  friend struct ExpressionEvaluator;
  // (owner program, aggregate node, first row of its range, row of a running total or 0)
  // -> value
  std::map<std::tuple<const void*, int, long, long>, rt::Value> values_;
};


class Expression {
 public:
  // Maximum nesting of parentheses, unary operators and calls; deeper texts are refused. A run
  // of operands of one binary operator level (a + b + c ...) is not nesting: it may be of any
  // length.
  static constexpr int max_depth = 200;

  // The compiled expression, or nullopt with `error` set to a text naming what is wrong and
  // where ("Unknown column 'x' at position 5").
  static std::optional<Expression> compile(std::string_view text, const ExpressionContext& ctx,
                                           std::string& error);

  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  Expression(const Expression&);
  Expression& operator=(const Expression&);
  ~Expression();

  // The value at `row` (numbers are Decimal, texts String, truth values Boolean; null of its
  // kind when null). Throws ExpressionError.
  rt::Value evaluate(long row, const ExpressionContext& ctx, AggregateCache* cache = nullptr) const;
  // The truth of the expression at `row`: null and false are false; a number is true when it is
  // not zero. Throws ExpressionError when the value is a text or a date.
  bool test(long row, const ExpressionContext& ctx, AggregateCache* cache = nullptr) const;
  // The first row from `from` to `to` (backwards when from > to) where test() is true; 0 when
  // none. Throws as test() does.
  long first_true(long from, long to, const ExpressionContext& ctx,
                  AggregateCache* cache = nullptr) const;

  const std::string& text() const;
  // Whether the expression uses an aggregate or the row count, so that its value depends on
  // other rows than the one evaluated.
  bool uses_other_rows() const;
  // The column number when the whole expression is one column reference, else 0 (lets a sort
  // or a filter read the stored values directly).
  int column_reference() const;

 // The compiled form; opaque outside expression.cpp.
  struct Program;

 private:
  friend struct ExpressionEvaluator;
  explicit Expression(std::unique_ptr<Program> p);
  std::unique_ptr<Program> program_;
};

}  // namespace platform::dw
