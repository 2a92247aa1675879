// The DataStore core: the rows of a DataWindow object in the primary, filter and delete buffers,
// row and item status with the engine's transitions, typed item access (current and original
// values), edit and display formats, code tables, Find, Filter, Sort, computed fields and
// property expressions per row. Not here: retrieval and update against a database (they feed and
// read the rows through append_retrieved_row, row_view and the statuses), Describe / Modify
// (describe.h works on model()), HTML and XML generation (html_gen.h, export_xml.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dw/events.h"
#include "platform/dw/expression.h"
#include "platform/dw/format.h"
#include "platform/dw/item.h"
#include "platform/dw/model.h"
#include "platform/dw/retrieve.h"
#include "platform/dw/row_store.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"

namespace platform::db {
class Transaction;
struct Cell;
}

namespace platform::rt {
class LibraryList;
}

namespace platform::win {
class DriveMap;
}

namespace platform::dw {

// A column by name (any letter case) or by number (1-based).
class ColumnRef {
 public:
  ColumnRef(int number) : number_(number) {}                // NOLINT: implicit by design
  ColumnRef(std::string_view name) : name_(name) {}         // NOLINT
  ColumnRef(const char* name) : name_(name ? name : "") {}  // NOLINT
  ColumnRef(const std::string& name) : name_(name) {}       // NOLINT
  int number() const { return number_; }
  const std::string& name() const { return name_; }
  bool by_number() const { return name_.empty() && number_ >= 0; }

 private:
  int number_ = -1;
  std::string name_;
};

enum class SaveAsType : int;  // exchange.h
struct HtmlState;            // html_gen.h
class PrintServices;         // print.h

class DataStore {
 public:
  DataStore();
  explicit DataStore(Model model);
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;
  ~DataStore();

  // --- the object
  // Loads an object; every row is dropped, as a new DataObject does.
  void set_model(Model model);
  const Model& model() const { return model_; }
  // For Describe / Modify. Call model_changed() after a change of the column list.
  Model& model() { return model_; }
  void model_changed();
  // How many times model_changed() brought the rows and the derived state up to date: a pass
  // over every row. A Modify statement makes at most one, and none when no column changed.
  long model_updates() const { return model_updates_; }

  // The clock of Today() / Now() and of "today" initial values (the system clock by default).
  void set_clock(const rt::Clock* clock) { clock_ = clock; }
  // Describe() as expressions see it (describe("datawindow.querymode")). By default the
  // DataStore's own describe().
  void set_describe(std::function<std::string(std::string_view)> describe);

  // Describe and Modify of the object (describe.h), with the properties that come from the rows:
  // DataWindow.Data (the primary buffer's rows, values separated by TAB, rows by CR LF),
  // Evaluate('expression', row), and expressions checked against this object. A Modify that
  // destroys a column drops its values from every row.
  std::string describe(std::string_view properties);
  std::string modify(std::string_view statement);
  // DataWindow.Data: the rows of a buffer as text.
  std::string data_text(Buffer b = Buffer::Primary) const;
  void set_regional(Regional r) { regional_ = std::move(r); }

  // The text of the last error (a refused value, a bad expression ...). Every member that
  // answers success or failure (a status, an error text) sets it when it fails and clears it when
  // it succeeds; members that only read (RowCount, GetItem, Describe, GetSQLPreview ...) leave it,
  // so that it can be read after other questions about the failure.
  const std::string& last_error() const { return last_error_; }

  // --- rows and buffers
  // A new row before `row` (0 or past the end: appended) of the primary buffer, with the
  // columns' initial values, status New!. The new row's number, or -1.
  long insert_row(long row);
  // Moves the row (0: the current row) to the delete buffer, or discards it when the object
  // has no update table. 1 or -1.
  int delete_row(long row);
  long row_count() const { return static_cast<long>(primary_.size()); }
  long deleted_count() const { return static_cast<long>(delete_.size()); }
  long filtered_count() const { return static_cast<long>(filter_.size()); }
  // Rows of the primary and filter buffers that are DataModified! or NewModified!.
  long modified_count() const;
  long row_count(Buffer b) const;
  long get_row() const { return current_row_; }
  int set_row(long row);
  int get_column() const { return current_column_; }
  int set_column(ColumnRef column);
  // Drops every row of every buffer.
  int reset();
  // Empties the delete buffer and makes every row and item NotModified!, the current values
  // becoming the original ones.
  int reset_update();
  // Rows start..end of `from` before row `before` of `to` in `target` (which may be *this).
  // Between DataStores the rows arrive NewModified!; within one they keep their status. The
  // objects must have the same number of columns of compatible types. 1 or -1.
  int rows_move(long start, long end, Buffer from, DataStore& target, long before, Buffer to);
  // The same, copying: the copies are NewModified!, their items DataModified!.
  int rows_copy(long start, long end, Buffer from, DataStore& target, long before, Buffer to);
  // Removes rows start..end of the buffer without a trace (no delete buffer).
  int rows_discard(long start, long end, Buffer b);

  // Seam for retrieval: a row as read from the database (status NotModified!), values in column
  // order converted to the columns' types. The new row's number, or -1 (wrong count or type).
  long append_retrieved_row(std::vector<rt::Value> values);
  // The current values of a row, read in place (for update and export); empty when there is no
  // such row. Valid while the row does not change.
  RowView row_view(long row, Buffer b = Buffer::Primary) const;

  // --- status
  // Column 0 gives the row status; nullopt for a row, column or buffer that does not exist.
  std::optional<ItemStatus> get_item_status(long row, ColumnRef column, Buffer b) const;
  // The engine's rules: for a row, NewModified! -> NotModified! gives New!, DataModified! ->
  // New! gives NewModified!, New! -> NotModified! and NewModified! -> New! are refused (-1);
  // NotModified! and New! make every item NotModified!. For an item only NotModified! and
  // DataModified! apply; DataModified! makes a NotModified! row DataModified! and a New! row
  // NewModified!. 1 or -1.
  int set_item_status(long row, ColumnRef column, Buffer b, ItemStatus status);
  // The first row after `row` in the buffer that is DataModified! or NewModified!; 0 if none.
  long get_next_modified(long row, Buffer b) const;

  // --- items
  // The value (null of the column's kind when null). Throws rt::RuntimeError for a row or
  // column that does not exist, as the engine raises its "invalid row/column" error.
  rt::Value get_item(long row, ColumnRef column, Buffer b = Buffer::Primary,
                     bool original = false) const;
  // Typed reads: nullopt for null. Throw rt::RuntimeError for a missing row or column and for a
  // column of another type (a date-time reads a date column at midnight; numbers of any numeric
  // column).
  std::optional<rt::Decimal> get_item_number(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                             bool original = false) const;
  std::optional<std::string> get_item_string(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                             bool original = false) const;
  std::optional<rt::Date> get_item_date(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                        bool original = false) const;
  std::optional<rt::Time> get_item_time(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                        bool original = false) const;
  std::optional<rt::DateTime> get_item_datetime(long row, ColumnRef column,
                                                Buffer b = Buffer::Primary,
                                                bool original = false) const;
  // Sets an item of the primary buffer (or of another buffer) and marks it DataModified!. A
  // value that does not fit the column's type gives -1 and changes nothing; a null is accepted
  // for every column; a text longer than char(n) is kept whole, as the engine keeps it. 1 or -1.
  int set_item(long row, ColumnRef column, const rt::Value& value, Buffer b = Buffer::Primary);

  // The item under the column's display format (`format`), or the code table's display value.
  std::string get_item_formatted_string(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                        bool original = false) const;
  // The item's plain text (numbers without grouping, dates "yyyy-mm-dd"); "" for null.
  std::string get_item_unformatted_string(long row, ColumnRef column, Buffer b = Buffer::Primary,
                                          bool original = false) const;
  // The edit text of the current row and column: under the edit mask, or the code table's
  // display value. "" when there is no current row.
  std::string get_text() const;
  // Reads the text through the edit mask (or the code table, display value to data value) and
  // sets the current item with it. 1, or -1 when the text does not fit.
  int set_text(std::string_view text);

  // --- expressions
  // The first row from `start` to `end` (backwards when start > end) of the primary buffer where
  // the expression is true; 0 when none; -1 for a bad expression (last_error()).
  long find(std::string_view expression, long start, long end);
  // Sets the filter (DataWindow.Table.Filter); "" removes it. 1, or -1 for a bad expression.
  int set_filter(std::string_view expression);
  // Applies the filter: rows of the primary buffer that fail it go to the filter buffer, rows of
  // the filter buffer that pass come back at the end of the primary buffer. 1 or -1.
  int filter();
  // Sets the sort ("col A, #2 D, upper(name) A"); "" removes it. 1 or -1.
  int set_sort(std::string_view sort);
  // Sorts the primary buffer by the sort keys, stable; texts in dictionary order (accents and
  // case only break ties); rows with a null key first in either direction. 1 or -1.
  int sort();

  // The value of an expression (or of a computed field's expression) at a row of a buffer.
  // nullopt with last_error() for a bad expression or one that fails at that row.
  std::optional<rt::Value> evaluate(std::string_view expression, long row,
                                    Buffer b = Buffer::Primary);
  // The value of the computed field (compute control) of that name at a row; null when the
  // field does not exist or fails.
  rt::Value computed_value(std::string_view name, long row, Buffer b = Buffer::Primary);
  // A property in the engine's expression form "default<TAB>expression" evaluated at a row:
  // the expression's text; the default when the expression fails; the text itself when it
  // holds no TAB. Surrounding quotes of the whole property are removed.
  std::string evaluate_property(std::string_view property, long row, Buffer b = Buffer::Primary);

  // --- State blobs: GetFullState / SetFullState / GetChanges / SetChanges (state.cpp)
  // A blob names the object by a digest of its column definitions (column_identity()); a blob
  // that does not read completely, is damaged or belongs to another object is refused with a
  // negative answer and last_error(), and nothing changes.
  enum class ConflictResolution { FailOnAnyConflict = 0, AllowPartialChanges = 1 };
  // The object's source and every row of the three buffers with the row and item statuses and
  // the current and original values. The number of rows in the blob, or -1 (also without an
  // object).
  long get_full_state(rt::Blob& blob);
  // Replaces the object and every buffer by the blob's. A store with an object takes only a
  // blob of the same column definitions and table section (filter and sort aside): 1; a store
  // without columns takes the blob's object: 3; -1 on refusal.
  int set_full_state(const rt::Blob& blob);
  // The changed rows (new and modified rows of the primary and filter buffers, rows of the
  // delete buffer that were not new), with the key columns they are matched by. The number of
  // rows; 0 (and an empty blob) when nothing changed; -1 on failure.
  long get_changes(rt::Blob& blob);
  // Applies a change blob: 1 all applied, 2 some conflicting rows discarded (AllowPartialChanges),
  // -1 bad blob, -2 a conflict (nothing applied), -3 other column definitions.
  int set_changes(const rt::Blob& blob,
                  ConflictResolution resolution = ConflictResolution::FailOnAnyConflict);
  std::uint64_t column_identity() const;
  class StateRows;  // state.cpp: rows to and from blob images

  // --- import and export (import.cpp, export_xml.cpp, saveas.cpp; types in exchange.h)
  // ImportString: rows of tab-separated text (one row a line, CR LF or LF), of CSV text, or of
  // XML (through the object's import template, or the default form: one element a row under
  // the root, one child element a column by name), appended to the primary buffer as
  // NewModified! rows. Rows start_row..end_row and columns start_column..end_column of the text
  // (0 or less: the defaults, the first / the last) fill the object's columns from
  // dw_start_column on (XML: the row range only). Text in UTF-16 with its byte-order mark, or in
  // a single-byte code page, is read as such. Without a type, text whose first character is '<'
  // is XML. Every value is converted through its column's type before any row is added: one that
  // does not fit imports nothing. The number of rows imported, or an import_answer code
  // (last_error() says why).
  long import_string(std::string_view text, long start_row = 1, long end_row = 0,
                     long start_column = 1, long end_column = 0, long dw_start_column = 1);
  long import_string(SaveAsType type, std::string_view text, long start_row = 1,
                     long end_row = 0, long start_column = 1, long end_column = 0,
                     long dw_start_column = 1);
  // DataWindow.Data.XML: the primary buffer through the export template (export.xml
  // usetemplate) or in the default form; "" with last_error() when the template is unusable.
  std::string data_xml();
  // SaveAs to a host path: Text!, CSV!, XML!, HTMLTable! and SQLInsert!; any other type answers
  // -1 with last_error(). The file is written beside its final name and renamed into place, so
  // a failure leaves no partial file. 1 or -1.
  int save_as(const std::string& file, SaveAsType type, bool headings);
  // What PDF! saves and prints go through (print.h; not owned, null for none: PDF! answers -1).
  void set_print_services(PrintServices* services) { print_services_ = services; }
  PrintServices* print_services() const { return print_services_; }

 private:
  // A row: its items in one compact block in the store's layout (row_store.h), the original
  // values in a second block once one of its items changed (most rows never do), the status.
  struct Row {
    const RowLayout* layout = nullptr;
    RowBlock data;
    RowBlock originals;  // empty while the values are the original ones
    std::int32_t detail_height = -1;  // SetDetailHeight; -1: the detail band's height
    ItemStatus status = ItemStatus::New;

    std::size_t size() const { return layout ? layout->columns() : 0; }
    ItemView item(std::size_t c) const { return layout->item(data.data(), c); }
    rt::Value value(std::size_t c) const { return item(c).value(); }
    std::vector<rt::Value> values() const { return layout->decode(data); }
    RowView view() const { return {layout, data.data()}; }
    bool has_originals() const { return !originals.empty(); }
    // The value as it was before the row's items changed (the current one when none changed).
    rt::Value original(std::size_t c) const {
      return originals.empty() ? value(c) : layout->item(originals.data(), c).value();
    }
    // Replaces an item (a value of the column's kind or null); the DataModified! bits stay.
    void set(std::size_t c, const rt::Value& v) { layout->set(data, c, v); }
    void set_original(std::size_t c, const rt::Value& v) {
      if (!originals.empty()) layout->set(originals, c, v);
    }
    // Keeps the current values as the original ones, unless the row has them already.
    void keep_originals() {
      if (originals.empty()) originals = data;
    }
    bool modified(std::size_t c) const { return layout->modified(data.data(), c); }
    void set_modified(std::size_t c, bool on) { layout->set_modified(data.data(), c, on); }
    void fill_modified(bool on) { layout->fill_modified(data.data(), on); }
  };
  class BufferContext;
  friend class BufferContext;
  class Host;
  friend class Host;
  void drop_column(int column);

  std::vector<Row>& rows(Buffer b);
  const std::vector<Row>& rows(Buffer b) const;
  int resolve(ColumnRef column) const;  // 1-based, 0 when absent
  const Row* find_row(long row, Buffer b) const;
  Row* find_row(long row, Buffer b);
  const Row& row_or_throw(long row, Buffer b) const;
  int column_or_throw(ColumnRef column) const;
  Row new_row() const;
  std::optional<rt::Value> fit(int column, const rt::Value& v, std::string& why) const;
  // A retrieved value in the column's kind: as fit, and besides a number, truth value or date
  // read into a text column as its text, and a text read into a number or date column parsed,
  // as the product's driver converts to the bound column. Products that keep no declared type
  // (SQLite's expressions, dates in a TEXT column) hand over values of another kind.
  std::optional<rt::Value> fit_retrieved(int column, const rt::Value& v, std::string& why) const;
  const Expression* compiled(std::string_view text, std::string& error) const;
  void trim_cache();
  rt::Value computed_at(int index, long row, const BufferContext& ctx) const;
  std::vector<const Control*> computes() const;
  bool compatible_with(const DataStore& other) const;
  int transfer(long start, long end, Buffer from, DataStore& target, long before, Buffer to,
               bool move);
  void clamp_current_row();
  const Control* column_control(int column) const;
  std::string display_text(int column, const rt::Value& v, bool edit) const;
  // The display value of the column's drop-down child or code table for `v`; nullopt when
  // neither has one.
  std::optional<std::string> code_display(int column, const rt::Value& v) const;

  // A row of the store's layout from values in column order (each of its column's kind or
  // null), with no item DataModified!.
  Row make_row(const rt::Value* values, ItemStatus status) const;
  // Re-encodes the rows of every buffer into the current layout (after the columns changed),
  // the values moved by `column_map` (new column -> old column, -1: a new null column).
  void relayout(const std::vector<int>& column_map);
  // A fetched row (values converted in place to the columns' kinds) appended to the primary
  // buffer, written into `spare`'s memory when it has room. As append_retrieved_row.
  long append_fetched(std::vector<rt::Value>& values, RowBlock spare);
  // A row read in place (one cell a column) appended as append_fetched appends the values the
  // cells stand for, without making those values where the cells hold the columns' kinds.
  // `values` and `items` hold one entry a column, reused from row to row.
  long append_cells(const db::Cell* cells, std::vector<rt::Value>& values,
                    std::vector<StoredItem>& items, RowBlock spare);

  Model model_;
  std::vector<rt::Kind> kinds_;  // per column
  // The rows' layout; the layouts of earlier column lists stay alive while a copy of old rows
  // may still point to them (an update's saved buffers).
  std::shared_ptr<const RowLayout> layout_;
  std::vector<std::shared_ptr<const RowLayout>> old_layouts_;
  int keep_layouts_ = 0;  // while above 0 (an update with saved rows), old layouts are kept
  long model_updates_ = 0;
  std::vector<Row> primary_, filter_, delete_;
  long current_row_ = 0;
  int current_column_ = 0;
  const rt::Clock* clock_ = nullptr;
  std::function<std::string(std::string_view)> describe_;
  Regional regional_;
  std::string last_error_;
  PrintServices* print_services_ = nullptr;
  // Compiled expressions by text (filters, sorts, finds, computed fields, properties).
  struct Compiled;
  mutable std::vector<std::unique_ptr<Compiled>> cache_;
  mutable int computing_depth_ = 0;

  // --- Retrieval and update through a transaction (retrieve.cpp, update.cpp; events.h)
 public:
  // The handler of the retrieve / update events (not owned; null for none).
  void set_events(DataStoreEvents* events) { events_ = events; }
  DataStoreEvents* events() const { return events_; }
  // The transaction the store retrieves and updates through, not owned: the caller connects it
  // and commits or rolls back after Update (the engine's SetTransObject). 1, or -1 for null.
  int set_trans_object(db::Transaction* transaction);
  // A connection of the store's own, made from the properties of `transaction`: each Retrieve,
  // ReselectRow and Update connects it, commits (or rolls back a failed update) and disconnects
  // (the engine's SetTrans). 1.
  int set_trans(const db::Transaction& transaction);
  // The transaction in use (the caller's, or the store's own); null when none was set.
  db::Transaction* transaction() const;

  // Retrieves the rows of the object's SELECT with 0 to 16 arguments (`:name` references bound
  // as parameters, lists expanded; see retrieve.h). Raises retrievestart (1: no retrieval, -1;
  // 2: append), sqlpreview (1: stop, -1; 2: skip the statement) and retrieveend(rows read). The
  // rows arrive NotModified!, then the object's filter and sort apply. The rows of the primary
  // buffer, or -1 with last_error() (and dberror for a failed statement); a failed retrieval
  // leaves no row of its own behind.
  long retrieve(const std::vector<RetrieveArg>& args = {});
  template <class... A>
    requires(sizeof...(A) >= 1 && sizeof...(A) <= kMaxRetrieveArgs &&
             !(sizeof...(A) == 1 &&
               (std::is_same_v<std::remove_cvref_t<A>, std::vector<RetrieveArg>> && ...)))
  long retrieve(A&&... args) {
    return retrieve(std::vector<RetrieveArg>{RetrieveArg(std::forward<A>(args))...});
  }
  // Sends the changes of every buffer to the update table (update.cpp). 1, or -1 with
  // last_error() after dberror; a failed update leaves every buffer and status as before it.
  // `accept` is kept for the engine's signature: a DataStore has no pending edit to accept.
  // `reset_flags` makes the rows NotModified! and empties the delete buffer after success.
  int update(bool accept = true, bool reset_flags = true);
  // Reads the row again by its key values (original values of the key columns); the row
  // becomes NotModified!. 1, or -1 (no such row, no key, the row is gone, a failed statement).
  int reselect_row(long row);
  // Inside sqlpreview: replaces the statement about to be sent (the second form with the values
  // bound to its markers, in order). 1, or -1 outside the event. The markers and values are
  // checked when the event ends (see SqlPreview).
  int set_sql_preview(std::string_view statement);
  int set_sql_preview(std::string_view statement, std::vector<rt::Value> values);
  // Inside sqlpreview the statement about to be sent, else the last statement sent.
  std::string get_sql_preview() const;
  // Counts of the last successful update.
  long rows_inserted() const { return rows_inserted_; }
  long rows_updated() const { return rows_updated_; }
  long rows_deleted() const { return rows_deleted_; }

 private:
  class UpdatePlan;  // update.cpp
  friend class UpdatePlan;
  // Raises sqlpreview for a statement; the answer (0, 1 stop, 2 skip), or -1 with last_error()
  // when a changed statement's markers and values disagree. The statement and values may change.
  long preview(SqlRequest request, SqlType type, std::string& statement,
               std::vector<rt::Value>& params, Buffer b, long row);
  void raise_dberror(long code, const std::string& text, const std::string& syntax, Buffer b,
                     long row);
  bool begin_work(std::string& error);  // connects the store's own transaction
  void end_work(bool success);          // commits / rolls back and disconnects it

  DataStoreEvents* events_ = nullptr;
  db::Transaction* transaction_ = nullptr;
  std::shared_ptr<db::Transaction> own_transaction_;
  SqlPreview* preview_ = nullptr;
  std::string last_sql_;
  long rows_inserted_ = 0, rows_updated_ = 0, rows_deleted_ = 0;

  // --- Objects from sources, libraries and files; drop-down child DataWindows (objects.cpp,
  // child.cpp)
 public:
  // Create(syntax, error): replaces the object by the source (and its inline data rows, which
  // arrive NotModified!). 1; -1 with the parser's error text (the line and what was expected),
  // the previous object and rows left as they were.
  int create(std::string_view syntax, std::string& error);
  // The library list DataObject names and drop-down objects are found in (not owned; null for
  // none). Children get the same list.
  void set_library_list(const rt::LibraryList* libraries) { libraries_ = libraries; }
  const rt::LibraryList* library_list() const { return libraries_; }
  // DataObject: an object name found in the library list (letter case ignored, first library
  // wins), or the path of a ".srd" source or of a ".psr" saved report (its source and rows; see
  // objects.cpp for what a .psr may hold). "" leaves the store without an object. 1; -1 with
  // last_error() when the object is not found or does not read, the store then without object.
  int set_dataobject(std::string_view name);
  const std::string& dataobject() const { return dataobject_; }
  // The child DataStore of a drop-down DataWindow column (dddw.name), owned by this store and
  // loaded from the library list on first use (again after dddw.name changed). 1; -1 with
  // last_error() for a column without drop-down DataWindow or an object not found.
  int get_child(ColumnRef column, DataStore*& child);

 private:
  struct Children;  // child.cpp
  // The display value of a drop-down column's data value, from its child; nullopt when the
  // column has no child or the child has no row with that data value.
  std::optional<std::string> child_display(int column, const rt::Value& value) const;
  // The data value of the child row whose display value is `text`; nullopt when none.
  std::optional<rt::Value> child_data(int column, std::string_view text) const;

  const rt::LibraryList* libraries_ = nullptr;
  std::string dataobject_;
  std::shared_ptr<Children> children_;

  // --- Groups and layout operations (groups.cpp)
 public:
  // GroupCalc: group breaks are found from the rows each time an operation needs them, so
  // nothing is left to recompute after a change. 1, or -1 when the store has no object.
  int group_calc();
  // FindGroupChange: the first row from `row` on (0 counts as 1) that starts a group of that
  // level, row 1 always starting one; 0 when no row from there on does; -1 for a negative row,
  // a level the object has no group of, or a group break that cannot be computed (last_error()).
  long find_group_change(long row, int level);
  // SetPosition: moves the control to another band ("header", "detail", "footer", "summary",
  // "header.n", "trailer.n", or the layers "foreground" and "background"; "" keeps its band)
  // and, with `bring_to_front`, to the front of the drawing order. 1, or -1 for an unknown
  // control or band.
  int set_position(std::string_view control, std::string_view band, bool bring_to_front);
  // SetDetailHeight: the detail band's height for rows start..end of the primary buffer (the
  // object's units). 1, or -1 for rows that do not exist, start after end or a negative height.
  int set_detail_height(long start, long end, long height);
  // A row's detail height: its own, or the detail band's; -1 when the row does not exist.
  long detail_height(long row) const;

 private:
  // The first row of each group of that level in a buffer, ascending; empty when the object
  // has no such group. `by` names columns or computed fields (evaluated through `ctx`).
  std::vector<long> group_starts(int level, Buffer b, const ExpressionContext& ctx) const;
  std::vector<long> group_starts(int level, Buffer b) const;  // its own context (datastore.cpp)

  // --- What expressions see beyond the rows (expression_env.cpp)
 public:
  // The arguments of the last Retrieve, which expressions read by their declared names (null
  // before any Retrieve and for arguments not given; a list argument has no single value and
  // reads as null). Called by retrieve() once its arguments are bound.
  void set_retrieve_arguments(const std::vector<RetrieveArg>& args);
  const std::vector<rt::Value>& retrieve_arguments() const { return retrieve_arguments_; }
  // The drive ProfileInt in expressions reads ini files from (not owned); by
  // default the process's drive (QUORIN_DRIVE). Every file name, relative ones too, is taken
  // under the drive root: an expression cannot read outside it.
  void set_drive(const win::DriveMap* drive) { drive_ = drive; }

 private:
  int argument_index(std::string_view name) const;  // -1 when not declared
  std::optional<rt::Kind> argument_value_kind(int index) const;
  rt::Value argument_value(int index) const;
  long profile_int(std::string_view file, std::string_view section, std::string_view key,
                   long default_value) const;

  std::vector<rt::Value> retrieve_arguments_;
  const win::DriveMap* drive_ = nullptr;

  // --- The Web DataWindow (datastore_html.cpp, html_gen.h)
 public:
  // DataWindow.Data.HTML: the form of the rows of the current page with its JavaScript.
  std::string data_html();
  // SetHTMLAction(action, context): applies what the browser posted (html_gen.h). The action's
  // answer (the row for InsertRow / DeleteRow, 1 otherwise), or negative with last_error().
  long set_html_action(std::string_view action, std::string_view context);

 private:
  std::shared_ptr<HtmlState> html_state_;  // the page the last action left
};

// The runtime kind that holds a column type's values.
rt::Kind column_value_kind(const ColType& type);

}  // namespace platform::dw
