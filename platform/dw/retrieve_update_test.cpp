// Tests of retrieval and update through a transaction, run unchanged against SQLite through its
// own API, the same kind of file through unixODBC, and PostgreSQL through its ODBC driver:
// arguments of every type and lists bound (never spliced), the update-where rules and the
// statements they generate, key in place or delete-and-insert, identity columns, a row changed
// by a second connection, the undo of a failed update, and the order and answers of the events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/dw/events.h"
#include "platform/dw/retrieve.h"

// PostgreSQL's ODBC driver leaks a statement description inside SQLNumResultCols; the leak is
// the driver's and would fail every sanitizer run.
extern "C" const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

namespace platform::dw {
namespace {

using db::testing::Backend;
using db::testing::exec;
using rt::Value;

Value dec(const char* t) { return Value::decimal(*rt::Decimal::parse(t)); }
Value day(const char* t) { return Value::date(*rt::Date::parse(t)); }
Value stamp(const char* t) { return Value::datetime(*rt::DateTime::parse(t)); }
Value text(const char* t) { return Value::string(t); }

const char* type_name(SqlType t) {
  switch (t) {
    case SqlType::Select:
      return "select";
    case SqlType::Insert:
      return "insert";
    case SqlType::Delete:
      return "delete";
    case SqlType::Update:
      return "update";
  }
  return "?";
}

// Records every event with its arguments, and answers as told.
class Recorder : public DataStoreEvents {
 public:
  std::vector<std::string> log;
  std::vector<std::string> statements;  // as previewed (after on_preview)
  std::vector<std::vector<Value>> params;
  std::vector<DbErrorInfo> errors;
  std::optional<long> start_answer, update_answer, finish_answer;
  std::function<std::optional<long>(DataStore&, SqlPreview&)> on_preview;

  std::optional<long> retrievestart(DataStore&) override {
    log.push_back("retrievestart");
    return start_answer;
  }
  std::optional<long> sqlpreview(DataStore& ds, SqlPreview& p) override {
    std::optional<long> answer;
    if (on_preview) answer = on_preview(ds, p);
    log.push_back(std::string("sqlpreview ") + type_name(p.type) + " " +
                  std::to_string(static_cast<int>(p.request)) + " " +
                  std::string(buffer_name(p.buffer)) + " " + std::to_string(p.row));
    statements.push_back(p.statement);
    params.push_back(*p.params);
    return answer;
  }
  std::optional<long> retrieveend(DataStore&, long rows) override {
    log.push_back("retrieveend " + std::to_string(rows));
    return std::nullopt;
  }
  std::optional<long> updatestart(DataStore&) override {
    log.push_back("updatestart");
    return update_answer;
  }
  std::optional<long> dberror(DataStore&, const DbErrorInfo& e) override {
    log.push_back("dberror " + std::string(buffer_name(e.buffer)) + " " + std::to_string(e.row));
    errors.push_back(e);
    return 1;
  }
  std::optional<long> updatefinish(DataStore&) override { return finish_answer; }
  std::optional<long> updateend(DataStore&, long i, long u, long d) override {
    log.push_back("updateend " + std::to_string(i) + " " + std::to_string(u) + " " +
                  std::to_string(d));
    return std::nullopt;
  }
  void clear() {
    log.clear();
    statements.clear();
    params.clear();
    errors.clear();
  }
};

// Every row of every buffer with its statuses and current and original values, as one text.
std::string image(const DataStore& ds) {
  std::string out;
  for (Buffer b : {Buffer::Primary, Buffer::Filter, Buffer::Delete}) {
    out += std::string(buffer_name(b)) + ":\n";
    for (long r = 1; r <= ds.row_count(b); ++r) {
      out += std::string(status_name(*ds.get_item_status(r, 0, b)));
      for (int c = 1; c <= static_cast<int>(ds.model().column_count()); ++c) {
        const Value v = ds.get_item(r, c, b);
        const Value o = ds.get_item(r, c, b, true);
        out += " " + std::string(status_name(*ds.get_item_status(r, c, b))) + "=" +
               (v.is_null() ? "null" : v.to_string()) + "/" +
               (o.is_null() ? "null" : o.to_string());
      }
      out += "\n";
    }
  }
  return out;
}

std::string source(const std::string& retrieve, const std::string& arguments, int updatewhere,
                   bool key_in_place) {
  std::string quoted;
  for (char c : retrieve) {
    if (c == '"') quoted += '~';
    quoted += c;
  }
  return "release 10;\n"
         "datawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id "
         "dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name "
         "dbname=\"qd_item.name\")\n"
         " column=(type=decimal(4) update=yes updatewhereclause=yes name=amount "
         "dbname=\"qd_item.amount\")\n"
         " column=(type=date update=yes updatewhereclause=yes name=born dbname=\"qd_item.born\")\n"
         " column=(type=datetime update=yes updatewhereclause=yes name=stamp "
         "dbname=\"qd_item.stamp\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=note "
         "dbname=\"qd_item.note\")\n"
         " retrieve=\"" +
         quoted + "\" update=\"qd_item\" updatewhere=" + std::to_string(updatewhere) +
         " updatekeyinplace=" + (key_in_place ? "yes" : "no") +
         (arguments.empty() ? "" : " arguments=(" + arguments + ")") + ")\n";
}

const char* const kSelectAll =
    "SELECT id, name, amount, born, stamp, note FROM qd_item ORDER BY id";

class DataSuite : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    db_path_ = (folder_.path() / "data.db").string();
    ASSERT_NO_FATAL_FAILURE(db::testing::start_server(GetParam(), pg_connect_));
    connect(tr_);
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
    const auto d = db::testing::dialect_of(GetParam());
    exec(tr_, "DROP TABLE IF EXISTS qd_item");
    exec(tr_,
         "CREATE TABLE qd_item (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(60), "
         "amount DECIMAL(18,4), born DATE, stamp " +
             d.timestamp + ", note VARCHAR(60))");
    const char* insert =
        "INSERT INTO qd_item (id, name, amount, born, stamp, note) VALUES (?, ?, ?, ?, ?, ?)";
    exec(tr_, insert,
         {Value::long_(1), text("O'Brien \"the\" -- first"), dec("1234.5678"), day("2024-03-05"),
          stamp("2024-03-05 14:30:00.123456"), Value()});
    exec(tr_, insert,
         {Value::long_(2), text("two"), dec("-0.0001"), day("1999-12-31"),
          stamp("1999-12-31 23:59:59.999999"), text("a note")});
    exec(tr_, insert, {Value::long_(3), text("three"), Value(), Value(), Value(), text("x")});
    tr_.commit();
    ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  }

  void connect(db::Transaction& t) { db::testing::connect(t, GetParam(), db_path_, pg_connect_); }

  // A DataStore over the table, bound to tr_ and recording its events.
  std::unique_ptr<DataStore> store(const std::string& retrieve = kSelectAll,
                                   const std::string& arguments = "", int updatewhere = 0,
                                   bool key_in_place = false) {
    auto m = parse_model(source(retrieve, arguments, updatewhere, key_in_place));
    EXPECT_TRUE(m) << m.error;
    auto ds = std::make_unique<DataStore>(m ? *m.model : Model{});
    ds->set_trans_object(&tr_);
    ds->set_events(&rec_);
    return ds;
  }

  // The rows of the table as text, read through a connection of its own.
  std::string table_rows() {
    db::Transaction other;
    connect(other);
    EXPECT_EQ(other.sqlcode, 0) << other.sqlerrtext;
    std::string out;
    auto c = other.declare_cursor(kSelectAll);
    other.open(c);
    db::Row row;
    while (other.fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("null") : v.to_string()) + "|";
      out += "\n";
    }
    other.close(c);
    return out;
  }

  db::testing::TempFolder folder_;
  std::string db_path_;
  std::string pg_connect_;
  db::Transaction tr_;
  Recorder rec_;
};

TEST_P(DataSuite, RetrieveRoundTripsQuotesNullsDecimalsAndMicroseconds) {
  auto ds = store();
  ASSERT_EQ(ds->retrieve(), 3) << ds->last_error();
  EXPECT_EQ(ds->get_item_string(1, "name"), "O'Brien \"the\" -- first");
  EXPECT_EQ(ds->get_item(1, "amount").to_string(), "1234.5678");
  EXPECT_EQ(ds->get_item(2, "amount").to_string(), "-0.0001");
  EXPECT_EQ(ds->get_item_datetime(1, "stamp")->to_string(), "2024-03-05 14:30:00.123456");
  EXPECT_EQ(ds->get_item_datetime(2, "stamp")->to_string(), "1999-12-31 23:59:59.999999");
  EXPECT_EQ(ds->get_item_date(2, "born")->to_string(), "1999-12-31");
  EXPECT_TRUE(ds->get_item(1, "note").is_null());
  EXPECT_TRUE(ds->get_item(3, "amount").is_null());
  EXPECT_TRUE(ds->get_item(3, "stamp").is_null());
  for (long r = 1; r <= 3; ++r)
    EXPECT_EQ(ds->get_item_status(r, 0, Buffer::Primary), ItemStatus::NotModified);

  // Written back unchanged through Update (every column changed to itself and back), the
  // values read again are the same: nothing is lost on the way in or out.
  const std::string before = table_rows();
  ds->set_item(1, "note", text("it's \"quoted\""));
  ds->set_item(3, "amount", dec("0.5000"));
  ASSERT_EQ(ds->update(), 1) << ds->last_error();
  tr_.commit();
  auto again = store();
  ASSERT_EQ(again->retrieve(), 3);
  EXPECT_EQ(again->get_item_string(1, "note"), "it's \"quoted\"");
  EXPECT_EQ(again->get_item(3, "amount").to_string(), "0.5000");
  EXPECT_EQ(again->get_item_datetime(1, "stamp")->to_string(), "2024-03-05 14:30:00.123456");
  EXPECT_NE(table_rows(), before);
}

TEST_P(DataSuite, RetrieveBindsEveryArgumentTypeAndLists) {
  struct Case {
    const char* where;
    const char* arguments;
    std::vector<RetrieveArg> args;
    std::vector<long> ids;
    const char* what;
  };
  const std::vector<Case> cases = {
      {"name = :a_name",
       "(\"a_name\", string)",
       {text("O'Brien \"the\" -- first")},
       {1},
       "a string with quotes and a comment marker is bound, not spliced"},
      {"id = :a_id", "(\"a_id\", number)", {Value::long_(2)}, {2}, "a long"},
      {"amount = :a_amount",
       "(\"a_amount\", number)",
       {dec("1234.5678")},
       {1},
       "a decimal with four places"},
      {"born = :a_born", "(\"a_born\", date)", {day("1999-12-31")}, {2}, "a date"},
      {"stamp = :a_stamp",
       "(\"a_stamp\", datetime)",
       {stamp("2024-03-05 14:30:00.123456")},
       {1},
       "a date-time with microseconds"},
      {"(name = :a_null OR id = 3)",
       "(\"a_null\", string)",
       {Value::null(rt::Kind::String)},
       {3},
       "a null argument matches nothing"},
      {"id IN (:a_ids) AND name <> :a_name",
       "(\"a_ids\", numberlist),(\"a_name\", string)",
       {std::vector<Value>{Value::long_(1), Value::long_(3), Value::long_(9)}, text("x")},
       {1, 3},
       "a list argument becomes one bound marker per element"},
      {"id IN (:a_ids)",
       "(\"a_ids\", numberlist)",
       {std::vector<Value>{}},
       {},
       "an empty list matches nothing"},
      {"name IN (:a_names) AND id = :a_id",
       "(\"a_names\", stringlist),(\"a_id\", number)",
       {Value::string_array({"two", "three"}), text("2")},
       {2},
       "a string array is a list; a text converts to the declared number"},
  };
  for (const auto& c : cases) {
    rec_.clear();
    auto ds = store(std::string("SELECT id, name, amount, born, stamp, note FROM qd_item WHERE ") +
                        c.where + " ORDER BY id",
                    c.arguments);
    ASSERT_EQ(ds->retrieve(c.args), static_cast<long>(c.ids.size()))
        << c.what << ": " << ds->last_error();
    for (std::size_t i = 0; i < c.ids.size(); ++i)
      EXPECT_EQ(ds->get_item(static_cast<long>(i) + 1, "id").to_int64(), c.ids[i]) << c.what;
    ASSERT_EQ(rec_.statements.size(), 1u);
    EXPECT_EQ(rec_.statements[0].find(':'), std::string::npos)
        << c.what << ": " << rec_.statements[0];
    EXPECT_EQ(rec_.statements[0].find("O'Brien"), std::string::npos) << c.what;
  }
  // The list's markers, as sent.
  rec_.clear();
  auto ds = store(
      "SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id IN (:ids) "
      "ORDER BY id",
      "(\"ids\", numberlist)");
  EXPECT_EQ(ds->retrieve(std::vector<Value>{Value::long_(1), Value::long_(2)}), 2);
  EXPECT_EQ(
      rec_.statements.at(0),
      "SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id IN (?, ?) ORDER BY id");
  // Variadic form with 16 arguments, and too many.
  auto many = store("SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id = :a1",
                    "(\"a1\", number),(\"a2\", number),(\"a3\", number),(\"a4\", number),"
                    "(\"a5\", number),(\"a6\", number),(\"a7\", number),(\"a8\", number),"
                    "(\"a9\", number),(\"a10\", number),(\"a11\", number),(\"a12\", number),"
                    "(\"a13\", number),(\"a14\", number),(\"a15\", number),(\"a16\", number)");
  EXPECT_EQ(many->retrieve(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 1)
      << many->last_error();
  std::vector<RetrieveArg> seventeen(17, RetrieveArg(1));
  EXPECT_EQ(many->retrieve(seventeen), -1);
  EXPECT_NE(many->last_error(), "");
}

TEST_P(DataSuite, RetrieveEventsAnswersAndFailures) {
  auto ds = store();
  ASSERT_EQ(ds->retrieve(), 3);
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"retrievestart", "sqlpreview select 1 Primary! 0",
                                                "retrieveend 3"}));
  ds->set_item(1, "name", text("changed"));

  rec_.clear();
  rec_.start_answer = 1;  // no retrieval: the rows stay as they are
  EXPECT_EQ(ds->retrieve(), -1);
  EXPECT_EQ(rec_.log, std::vector<std::string>{"retrievestart"});
  EXPECT_EQ(ds->get_item_string(1, "name"), "changed");

  rec_.clear();
  rec_.start_answer = 2;  // append
  EXPECT_EQ(ds->retrieve(), 6);
  EXPECT_EQ(ds->get_item_string(1, "name"), "changed");
  EXPECT_EQ(ds->get_item_status(4, 0, Buffer::Primary), ItemStatus::NotModified);

  rec_.clear();
  rec_.start_answer.reset();
  rec_.on_preview = [](DataStore&, SqlPreview&) { return 1L; };  // stop
  EXPECT_EQ(ds->retrieve(), -1);
  EXPECT_EQ(ds->row_count(), 6);

  rec_.on_preview = [](DataStore&, SqlPreview&) { return 2L; };  // skip the statement
  EXPECT_EQ(ds->retrieve(), 0);

  // SetSQLPreview replaces the statement; the bound values stay.
  rec_.clear();
  rec_.on_preview = [](DataStore& d, SqlPreview& p) -> std::optional<long> {
    EXPECT_EQ(d.get_sql_preview(), p.statement);
    EXPECT_EQ(
        d.set_sql_preview("SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id = 2"),
        1);
    return std::nullopt;
  };
  EXPECT_EQ(ds->retrieve(), 1);
  EXPECT_EQ(ds->get_item(1, "id").to_int64(), 2);
  EXPECT_EQ(ds->set_sql_preview("x"), -1);  // outside the event
  EXPECT_EQ(ds->get_sql_preview(),
            "SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id = 2");

  // A failing statement: dberror with the database's text and the statement, -1, no rows.
  rec_.clear();
  rec_.on_preview = [](DataStore& d, SqlPreview&) -> std::optional<long> {
    d.set_sql_preview("SELECT id, name, amount, born, stamp, note FROM qd_missing");
    return std::nullopt;
  };
  EXPECT_EQ(ds->retrieve(), -1);
  ASSERT_EQ(rec_.errors.size(), 1u);
  EXPECT_NE(rec_.errors[0].text, "");
  EXPECT_EQ(rec_.errors[0].syntax, "SELECT id, name, amount, born, stamp, note FROM qd_missing");
  EXPECT_EQ(ds->last_error(), rec_.errors[0].text);
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"retrievestart", "sqlpreview select 1 Primary! 0",
                                                "dberror Primary! 0"}));
  EXPECT_EQ(ds->row_count(), 0);

  // A SELECT of the wrong width, a DataStore without transaction.
  rec_.on_preview = [](DataStore& d, SqlPreview&) -> std::optional<long> {
    d.set_sql_preview("SELECT id, name FROM qd_item");
    return std::nullopt;
  };
  EXPECT_EQ(ds->retrieve(), -1);
  EXPECT_NE(ds->last_error().find("columns"), std::string::npos) << ds->last_error();
  DataStore none(ds->model());
  EXPECT_EQ(none.retrieve(), -1);
  EXPECT_NE(none.last_error(), "");
}

TEST_P(DataSuite, UpdateWhereRulesGenerateTheirWhereClauses) {
  struct Case {
    int rule;
    const char* update;
    const char* what;
  };
  const Case cases[] = {
      {0, "UPDATE qd_item SET name = ? WHERE id = ?", "key columns only"},
      {1,
       "UPDATE qd_item SET name = ? WHERE id = ? AND name = ? AND amount = ? AND born = ? AND "
       "stamp = ? AND note IS NULL",
       "key and updatable columns, a null original as IS NULL"},
      {2, "UPDATE qd_item SET name = ? WHERE id = ? AND name = ?", "key and modified columns"},
  };
  for (const auto& c : cases) {
    rec_.clear();
    auto ds = store(kSelectAll, "", c.rule);
    ASSERT_EQ(ds->retrieve(), 3);
    ds->set_item(1, "name", text(c.what));
    rec_.clear();
    ASSERT_EQ(ds->update(), 1) << c.what << ": " << ds->last_error();
    ASSERT_EQ(rec_.statements.size(), 1u) << c.what;
    EXPECT_EQ(rec_.statements[0], c.update) << c.what;
    EXPECT_EQ(rec_.params[0].at(0).to_string(), c.what);
    EXPECT_EQ(rec_.log, (std::vector<std::string>{"updatestart", "sqlpreview update 3 Primary! 1",
                                                  "updateend 0 1 0"}));
    EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), ItemStatus::NotModified);
    tr_.commit();
    auto check = store();
    ASSERT_EQ(check->retrieve(), 3);
    EXPECT_EQ(check->get_item_string(1, "name"), c.what);
  }

  // Deletes first, then modified and new rows, each with its statement.
  auto ds = store(kSelectAll, "", 2);
  ASSERT_EQ(ds->retrieve(), 3);
  ds->set_item(3, "note", text("third"));
  const long row = ds->insert_row(1);  // a new row before row 1
  ds->set_item(row, "id", Value::long_(7));
  ds->set_item(row, "name", text("seven"));
  ds->set_item(row, "amount", dec("7.0007"));
  ASSERT_EQ(ds->delete_row(3), 1);  // the row "two"
  rec_.clear();
  ASSERT_EQ(ds->update(), 1) << ds->last_error();
  EXPECT_EQ(rec_.statements,
            (std::vector<std::string>{"DELETE FROM qd_item WHERE id = ?",
                                      "INSERT INTO qd_item (id, name, amount) VALUES (?, ?, ?)",
                                      "UPDATE qd_item SET note = ? WHERE id = ? AND note = ?"}));
  EXPECT_EQ(rec_.log,
            (std::vector<std::string>{"updatestart", "sqlpreview delete 3 Delete! 1",
                                      "sqlpreview insert 3 Primary! 1",
                                      "sqlpreview update 3 Primary! 3", "updateend 1 1 1"}));
  EXPECT_EQ(ds->deleted_count(), 0);
  EXPECT_EQ(ds->rows_inserted(), 1);
  tr_.commit();
  EXPECT_EQ(table_rows().find("two|"), std::string::npos);
  EXPECT_NE(table_rows().find("7|seven|7.0007|null|null|null|"), std::string::npos) << table_rows();
}

TEST_P(DataSuite, ChangedKeyIsUpdatedInPlaceOrDeletedAndInserted) {
  for (bool in_place : {false, true}) {
    rec_.clear();
    auto ds = store(kSelectAll, "", 0, in_place);
    ASSERT_EQ(ds->retrieve(), 3);
    const long new_id = in_place ? 20 : 10;
    ds->set_item(2, "id", Value::long_(static_cast<std::int32_t>(new_id)));
    rec_.clear();
    ASSERT_EQ(ds->update(), 1) << ds->last_error();
    if (in_place) {
      EXPECT_EQ(rec_.statements,
                std::vector<std::string>{"UPDATE qd_item SET id = ? WHERE id = ?"});
    } else {
      EXPECT_EQ(rec_.statements,
                (std::vector<std::string>{"DELETE FROM qd_item WHERE id = ?",
                                          "INSERT INTO qd_item (id, name, amount, born, stamp, "
                                          "note) VALUES (?, ?, ?, ?, ?, ?)"}));
    }
    EXPECT_EQ(rec_.log.back(), "updateend 0 1 0");
    tr_.commit();
    const std::string rows = table_rows();
    EXPECT_NE(rows.find(std::to_string(new_id) +
                        "|two|-0.0001|1999-12-31|1999-12-31 23:59:59.999999|a note|"),
              std::string::npos)
        << rows;
    // Back to 2 for the next round.
    exec(tr_, "UPDATE qd_item SET id = 2 WHERE id = ?",
         {Value::long_(static_cast<std::int32_t>(new_id))});
    tr_.commit();
  }
}

TEST_P(DataSuite, RowChangedBySecondConnectionFailsAndLeavesTheStoreAsItWas) {
  auto ds = store(kSelectAll, "", 1);
  ASSERT_EQ(ds->retrieve(), 3);
  tr_.commit();  // ends the read (ODBC drivers keep a unit of work open after a SELECT)
  // Pending work of every kind: a deletion, a new row, a change of the row that will conflict.
  ds->delete_row(3);
  const long row = ds->insert_row(0);
  ds->set_item(row, "id", Value::long_(8));
  ds->set_item(row, "name", text("eight"));
  ds->set_item(1, "amount", dec("1.2345"));
  const std::string before = image(*ds);

  db::Transaction other;
  connect(other);
  ASSERT_EQ(other.sqlcode, 0) << other.sqlerrtext;
  exec(other, "UPDATE qd_item SET name = 'changed by someone else' WHERE id = 1");
  other.commit();

  rec_.clear();
  EXPECT_EQ(ds->update(), -1);
  ASSERT_EQ(rec_.errors.size(), 1u);
  EXPECT_EQ(rec_.errors[0].code, -3);
  EXPECT_NE(rec_.errors[0].text.find("changed"), std::string::npos) << rec_.errors[0].text;
  EXPECT_EQ(rec_.errors[0].buffer, Buffer::Primary);
  EXPECT_EQ(rec_.errors[0].row, 1);
  EXPECT_EQ(rec_.errors[0].syntax.rfind("UPDATE qd_item SET amount = ? WHERE id = ?", 0), 0u);
  EXPECT_EQ(ds->last_error(), rec_.errors[0].text);
  EXPECT_EQ(rec_.log.back(), "dberror Primary! 1");  // no updateend
  EXPECT_EQ(image(*ds), before);
  tr_.rollback();  // the caller's unit of work, as with the engine
  EXPECT_NE(table_rows().find("2|two|"), std::string::npos) << "the deletion is rolled back";

  // ReselectRow reads the row as it is now; the change then goes through.
  ASSERT_EQ(ds->reselect_row(1), 1) << ds->last_error();
  EXPECT_EQ(ds->get_item_string(1, "name"), "changed by someone else");
  EXPECT_EQ(ds->get_item_status(1, 0, Buffer::Primary), ItemStatus::NotModified);
  ds->set_item(1, "amount", dec("1.2345"));
  EXPECT_EQ(ds->update(), 1) << ds->last_error();
  tr_.commit();
  EXPECT_NE(table_rows().find("1|changed by someone else|1.2345|"), std::string::npos)
      << table_rows();
  EXPECT_NE(table_rows().find("8|eight|"), std::string::npos);
  EXPECT_EQ(ds->reselect_row(99), -1);
}

TEST_P(DataSuite, FailingStatementRaisesDberrorAndOwnConnectionRollsBack) {
  // SetTrans: the store's own connection; a failed update rolls back its earlier statements.
  auto ds = store();
  ds->set_trans(tr_);
  tr_.disconnect();
  ASSERT_EQ(ds->retrieve(), 3) << ds->last_error();
  ds->delete_row(1);
  ds->set_item(1, "id", Value::long_(3));  // row "two" takes the key of row "three"
  const std::string before = image(*ds);
  rec_.clear();
  EXPECT_EQ(ds->update(), -1);
  ASSERT_EQ(rec_.errors.size(), 1u);
  EXPECT_NE(rec_.errors[0].text, "");
  EXPECT_NE(rec_.errors[0].code, -3);
  EXPECT_EQ(image(*ds), before);
  const std::string rows = table_rows();
  EXPECT_NE(rows.find("1|O'Brien"), std::string::npos) << "the deletion was rolled back: " << rows;
  EXPECT_NE(rows.find("2|two|"), std::string::npos) << rows;
  EXPECT_EQ(ds->transaction()->is_connected(), false);

  // Once the conflict is gone the same update goes through, committed by the store itself.
  ds->set_item(1, "id", Value::long_(4));
  ASSERT_EQ(ds->update(), 1) << ds->last_error();
  EXPECT_EQ(ds->transaction()->is_connected(), false);
  const std::string after = table_rows();
  EXPECT_EQ(after.find("1|O'Brien"), std::string::npos) << after;
  EXPECT_NE(after.find("4|two|"), std::string::npos) << after;
  EXPECT_EQ(&tr_ == ds->transaction(), false);
}

TEST_P(DataSuite, UpdateEventAnswers) {
  auto ds = store();
  ASSERT_EQ(ds->retrieve(), 3);
  ds->set_item(1, "note", text("n1"));
  ds->set_item(2, "note", text("n2"));
  const std::string before = image(*ds);

  rec_.clear();
  rec_.update_answer = 1;  // not performed: -1, nothing sent, nothing changed
  EXPECT_EQ(ds->update(), -1);
  EXPECT_EQ(rec_.log, std::vector<std::string>{"updatestart"});
  EXPECT_EQ(image(*ds), before);
  rec_.update_answer.reset();

  rec_.clear();
  rec_.on_preview = [](DataStore&, SqlPreview& p) -> std::optional<long> {
    return p.row == 1 ? std::optional<long>(1) : std::nullopt;  // stop at the first row
  };
  EXPECT_EQ(ds->update(), -1);
  EXPECT_EQ(image(*ds), before);
  EXPECT_TRUE(rec_.errors.empty());

  rec_.clear();
  rec_.on_preview = [](DataStore& d, SqlPreview& p) -> std::optional<long> {
    if (p.row == 1) return 2;     // skip row 1's statement
    p.statement += " AND 1 = 1";  // changed in place: sent as changed
    EXPECT_EQ(d.get_sql_preview(), p.statement);
    return std::nullopt;
  };
  EXPECT_EQ(ds->update(true, false), 1) << ds->last_error();
  EXPECT_EQ(rec_.log.back(), "updateend 0 1 0");
  EXPECT_EQ(rec_.statements.back(), "UPDATE qd_item SET note = ? WHERE id = ? AND 1 = 1");
  // resetflag false: the statuses stay
  EXPECT_EQ(ds->get_item_status(2, 0, Buffer::Primary), ItemStatus::DataModified);
  tr_.commit();
  const std::string rows = table_rows();
  EXPECT_EQ(rows.find("n1"), std::string::npos);
  EXPECT_NE(rows.find("n2"), std::string::npos);
  EXPECT_EQ(ds->reset_update(), 1);

  // An exception of a handler undoes the update and reaches the caller.
  ds->set_item(1, "note", text("n3"));
  const std::string pending = image(*ds);
  rec_.on_preview = [](DataStore& d, SqlPreview&) -> std::optional<long> {
    d.set_item(2, "name", Value::string("changed inside the event"));
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(ds->update(), std::runtime_error);
  EXPECT_EQ(image(*ds), pending);
  tr_.rollback();
  ds->set_item(1, "note", Value::null(rt::Kind::String));
  ds->reset_update();

  // updatefinish answers 1 after every statement went through: the update fails as a failed
  // statement does, the rows as they were and no updateend.
  rec_.clear();
  rec_.on_preview = nullptr;
  ds->set_item(1, "note", text("n4"));
  const std::string unfinished = image(*ds);
  rec_.finish_answer = 1;
  EXPECT_EQ(ds->update(), -1);
  EXPECT_EQ(ds->last_error(), "Update stopped by updatefinish");
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"updatestart", "sqlpreview update 3 Primary! 1"}));
  EXPECT_EQ(image(*ds), unfinished);
  tr_.rollback();
  rec_.finish_answer.reset();
  ds->set_item(1, "note", Value::null(rt::Kind::String));
  ds->reset_update();

  // Nothing to send: the events still run, Update answers 1.
  rec_.clear();
  rec_.on_preview = nullptr;
  EXPECT_EQ(ds->update(), 1);
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"updatestart", "updateend 0 0 0"}));
}

TEST_P(DataSuite, ObjectFilterAndSortApplyAndFilteredRowsAreUpdated) {
  auto ds = store();
  ASSERT_EQ(ds->set_filter("id <> 2"), 1);
  ASSERT_EQ(ds->set_sort("id D"), 1);
  ASSERT_EQ(ds->retrieve(), 2);
  EXPECT_EQ(ds->filtered_count(), 1);
  EXPECT_EQ(ds->get_item(1, "id").to_int64(), 3);
  EXPECT_EQ(rec_.log.back(), "retrieveend 3");  // the rows read, before the filter
  ASSERT_EQ(ds->set_item(1, "note", text("in filter"), Buffer::Filter), 1);
  rec_.clear();
  ASSERT_EQ(ds->update(), 1) << ds->last_error();
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"updatestart", "sqlpreview update 3 Filter! 1",
                                                "updateend 0 1 0"}));
  tr_.commit();
  EXPECT_NE(table_rows().find("2|two|-0.0001|1999-12-31|1999-12-31 23:59:59.999999|in filter|"),
            std::string::npos)
      << table_rows();
}

TEST_P(DataSuite, IdentityColumnIsReadBackAfterInsert) {
  const bool pg = GetParam() == Backend::PostgresOdbc;
  exec(tr_, "DROP TABLE IF EXISTS qd_auto");
  exec(tr_, pg ? "CREATE TABLE qd_auto (id SERIAL PRIMARY KEY, name VARCHAR(20))"
               : "CREATE TABLE qd_auto (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20))");
  exec(tr_, "INSERT INTO qd_auto (name) VALUES ('first')");
  tr_.commit();
  auto m = parse_model(
      "release 10;\ndatawindow(units=0)\n"
      "table(column=(type=long key=yes identity=yes name=id dbname=\"qd_auto.id\")\n"
      " column=(type=char(20) update=yes name=name dbname=\"qd_auto.name\")\n"
      " retrieve=\"SELECT id, name FROM qd_auto ORDER BY id\" update=\"qd_auto\" updatewhere=0)\n");
  ASSERT_TRUE(m) << m.error;
  DataStore ds(*m.model);
  ds.set_trans_object(&tr_);
  ds.set_events(&rec_);
  ASSERT_EQ(ds.retrieve(), 1);
  const long r1 = ds.insert_row(0);
  ds.set_item(r1, "name", text("second"));
  const long r2 = ds.insert_row(0);
  ds.set_item(r2, "name", text("third"));
  rec_.clear();
  ASSERT_EQ(ds.update(), 1) << ds.last_error();
  EXPECT_EQ(rec_.statements.at(0), "INSERT INTO qd_auto (name) VALUES (?)");
  EXPECT_EQ(ds.get_item(r1, "id").to_int64(), 2);
  EXPECT_EQ(ds.get_item(r2, "id").to_int64(), 3);
  // The identity read back is the key of later updates.
  ds.set_item(r2, "name", text("THIRD"));
  ASSERT_EQ(ds.update(), 1) << ds.last_error();
  tr_.commit();
  db::Row got;
  tr_.select_into("SELECT name FROM qd_auto WHERE id = 3", {}, got);
  ASSERT_EQ(tr_.sqlcode, 0) << tr_.sqlerrtext;
  EXPECT_EQ(got.at(0).to_string(), "THIRD");
}

TEST(DataBinding, ReferencesInQuotesCommentsAndCastsStayAsWritten) {
  const std::vector<Argument> declared = {{"a", "string"}, {"b", "numberlist"}};
  const std::vector<RetrieveArg> args = {
      RetrieveArg("v"), RetrieveArg(std::vector<Value>{Value::long_(1), Value::long_(2)})};
  std::string error;
  auto bound = bind_retrieve_arguments(
      "SELECT ':a', \":a\", x::text, '10:30' /* :a */ -- :a\n FROM t WHERE c = :A AND d IN (:b)",
      declared, args, error);
  ASSERT_TRUE(bound) << error;
  EXPECT_EQ(
      bound->sql,
      "SELECT ':a', \":a\", x::text, '10:30' /* :a */ -- :a\n FROM t WHERE c = ? AND d IN (?, ?)");
  ASSERT_EQ(bound->params.size(), 3u);
  EXPECT_EQ(bound->params[0].as_string(), "v");

  struct Case {
    const char* sql;
    std::vector<Argument> declared;
    std::vector<RetrieveArg> args;
    const char* what;
  };
  const std::vector<Case> refused = {
      {"SELECT :d", {{"d", "date"}}, {RetrieveArg("not a date")}, "a value that does not convert"},
      {"SELECT 1", {}, {RetrieveArg(1)}, "more values than declared arguments"},
      {"SELECT :a, :other", declared, args,
       "a reference to no argument (SQLite would bind it as null)"},
      {"SELECT :a",
       {{"a", "number"}},
       {RetrieveArg(std::vector<Value>{Value::long_(1), Value::long_(2)})},
       "a list for an argument that is no list is taken as a list"},
  };
  for (std::size_t i = 0; i + 1 < refused.size(); ++i) {
    error.clear();
    EXPECT_FALSE(
        bind_retrieve_arguments(refused[i].sql, refused[i].declared, refused[i].args, error))
        << refused[i].what;
    EXPECT_NE(error, "") << refused[i].what;
  }
  const Case& list = refused.back();
  bound = bind_retrieve_arguments(list.sql, list.declared, list.args, error);
  ASSERT_TRUE(bound) << list.what;
  EXPECT_EQ(bound->sql, "SELECT ?, ?") << list.what;
  // A declared argument without a value is bound as null.
  bound = bind_retrieve_arguments("SELECT :d", {{"d", "date"}}, {}, error);
  ASSERT_TRUE(bound);
  EXPECT_TRUE(bound->params.at(0).is_null());
}

TEST(DataBinding, UpdateRefusesNamesThatAreNotPlainColumnNames) {
  auto m = parse_model(
      "release 10;\ndatawindow(units=0)\n"
      "table(column=(type=long key=yes name=id dbname=\"t.id; DROP TABLE t\")\n"
      " retrieve=\"SELECT id FROM t\" update=\"t\" updatewhere=0)\n");
  ASSERT_TRUE(m) << m.error;
  DataStore ds(*m.model);
  ds.append_retrieved_row({Value::long_(1)});
  ds.set_item(1, "id", Value::long_(2));
  db::Transaction unconnected;
  ds.set_trans_object(&unconnected);
  EXPECT_EQ(ds.update(), -1);
  EXPECT_NE(ds.last_error().find("plain"), std::string::npos) << ds.last_error();
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), ItemStatus::DataModified);
}

// The rewriting of statements at preview: a UNION split into its parts, retrieved one after the
// other with the values of each part, and a condition added with a value of its own; a statement
// whose markers and values disagree is refused and nothing changes.
TEST_P(DataSuite, PreviewReplacesTheStatementWithItsValues) {
  const std::string part = "SELECT id, name, amount, born, stamp, note FROM qd_item WHERE id = :";
  auto ds = store(part + "a UNION ALL " + part + "b", "(\"a\", number),(\"b\", number)");
  std::vector<std::string> parts;
  std::vector<std::vector<Value>> values;
  rec_.on_preview = [&](DataStore& d, SqlPreview& p) -> std::optional<long> {
    if (parts.empty()) {  // first statement: split it, one marker per part
      const std::string sep = " UNION ALL ";
      const std::size_t at = p.statement.find(sep);
      parts = {p.statement.substr(0, at), p.statement.substr(at + sep.size())};
      values = {{(*p.params)[0]}, {(*p.params)[1]}};
    }
    const std::size_t k = rec_.statements.size();
    EXPECT_EQ(d.set_sql_preview(parts[k] + " AND name <> ? AND note <> '?'", {values[k][0], text("zzz")}), 1);
    return std::nullopt;
  };
  ASSERT_EQ(ds->retrieve(Value::long_(1), Value::long_(2)), 0) << ds->last_error() << " (row 1 has a null note)";
  rec_.start_answer = 2;  // the second part's rows are appended
  ASSERT_EQ(ds->retrieve(Value::long_(1), Value::long_(2)), 1) << ds->last_error();
  EXPECT_EQ(ds->get_item(1, "id").to_int64(), 2);
  ASSERT_EQ(rec_.statements.size(), 2u);
  EXPECT_EQ(rec_.statements[1], parts[1] + " AND name <> ? AND note <> '?'");
  EXPECT_EQ(rec_.params[1], (std::vector<Value>{values[1][0], text("zzz")}));
  EXPECT_EQ(ds->get_sql_preview(), rec_.statements[1]);

  // Markers and values that disagree: the statement is not sent, the rows stay, and the error
  // names both counts.
  struct Case {
    const char* what;
    std::function<void(DataStore&, SqlPreview&)> change;
  };
  const Case cases[] = {
      {"a marker added without its value",
       [](DataStore& d, SqlPreview& p) { d.set_sql_preview(p.statement + " AND id > ?"); }},
      {"a value too many", [](DataStore& d, SqlPreview& p) {
         std::vector<Value> v = *p.params;
         v.push_back(Value::long_(1));
         d.set_sql_preview(p.statement, v);
       }},
      {"the values replaced in the preview itself", [](DataStore&, SqlPreview& p) { p.new_params.emplace(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_.clear();
    rec_.start_answer.reset();
    rec_.on_preview = [&](DataStore& d, SqlPreview& p) -> std::optional<long> {
      c.change(d, p);
      return std::nullopt;
    };
    EXPECT_EQ(ds->retrieve(Value::long_(1), Value::long_(3)), -1);
    EXPECT_NE(ds->last_error().find("markers"), std::string::npos) << ds->last_error();
    EXPECT_EQ(ds->row_count(), 1);
    EXPECT_EQ(ds->get_item(1, "id").to_int64(), 2);
    EXPECT_TRUE(rec_.errors.empty()) << "no database error: nothing was sent";
  }

  // The same refusal in an update: nothing is written and the row stays modified.
  auto all = store(kSelectAll);
  rec_.on_preview = nullptr;
  ASSERT_EQ(all->retrieve(), 3);
  const std::string before = table_rows();
  all->set_item(2, "name", text("renamed"));
  rec_.on_preview = [](DataStore& d, SqlPreview& p) -> std::optional<long> {
    if (p.request == SqlRequest::Update) d.set_sql_preview(p.statement + " AND id <> ?");
    return std::nullopt;
  };
  EXPECT_EQ(all->update(), -1);
  EXPECT_NE(all->last_error().find("markers"), std::string::npos) << all->last_error();
  tr_.rollback();
  EXPECT_EQ(table_rows(), before);
  EXPECT_EQ(all->get_item_status(2, 0, Buffer::Primary), ItemStatus::DataModified);
}

// The object's own sort as sources write it (keys separated by blanks) orders the rows read; a
// sort or filter that does not compile fails the retrieval before anything changes.
TEST_P(DataSuite, RetrieveAppliesTheObjectsSortOrFailsWithIt) {
  auto m = parse_model(source(kSelectAll, "", 0, false));
  ASSERT_TRUE(m) << m.error;
  m.model->table.sort = "name D id A ";
  DataStore ds(*m.model);
  ds.set_trans_object(&tr_);
  ASSERT_EQ(ds.retrieve(), 3) << ds.last_error();
  EXPECT_EQ(ds.get_item(1, "id").to_int64(), 2);  // "two", "three", "O'Brien ..."
  EXPECT_EQ(ds.get_item(2, "id").to_int64(), 3);
  EXPECT_EQ(ds.get_item(3, "id").to_int64(), 1);

  struct Case {
    const char* what;
    std::optional<std::string> sort, filter;
  };
  const Case cases[] = {
      {"a sort key naming no column", "nosuch A", std::nullopt},
      {"a blank-separated sort with a bad key", "id A nosuch D ", std::nullopt},
      {"a filter that does not compile", std::nullopt, "id >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Model bad = *m.model;
    bad.table.sort = c.sort;
    bad.table.filter = c.filter;
    DataStore other(bad);
    other.set_trans_object(&tr_);
    other.insert_row(0);
    EXPECT_EQ(other.retrieve(), -1);
    EXPECT_FALSE(other.last_error().empty());
    EXPECT_EQ(other.row_count(), 1) << "the rows before the call stay";
  }
}

// A stored-procedure source retrieves through the driver's call escape: PostgreSQL runs a set
// function, SQLite through ODBC fails in the driver (a database error), and SQLite itself, which
// has no procedures, is refused with a clear error before anything is sent.
TEST_P(DataSuite, ProcedureSourceRetrievesThroughTheCallEscape) {
  auto m = parse_model(source(kSelectAll, "(\"lo\", number)", 0, false));
  ASSERT_TRUE(m) << m.error;
  m.model->table.retrieve.reset();
  m.model->table.procedure = "1 execute qd_items_from;1 @lo = :lo";
  DataStore ds(*m.model);
  ds.set_trans_object(&tr_);
  ds.set_events(&rec_);
  ds.insert_row(0);
  switch (GetParam()) {
    case Backend::PostgresOdbc:
      exec(tr_,
           "CREATE OR REPLACE FUNCTION qd_items_from(lo integer) RETURNS SETOF qd_item AS "
           "'SELECT * FROM qd_item WHERE id >= lo ORDER BY id' LANGUAGE sql");
      tr_.commit();
      ASSERT_EQ(ds.retrieve(Value::long_(2)), 2) << ds.last_error();
      EXPECT_EQ(ds.get_item(1, "id").to_int64(), 2);
      EXPECT_EQ(ds.get_item_string(2, "name"), "three");
      ASSERT_FALSE(rec_.statements.empty());
      EXPECT_EQ(rec_.statements.back(), "{call qd_items_from(?)}");
      ASSERT_EQ(rec_.params.back().size(), 1u);
      EXPECT_EQ(rec_.params.back()[0].to_string(), "2");
      break;
    case Backend::SqliteOdbc:
      EXPECT_EQ(ds.retrieve(Value::long_(2)), -1);
      EXPECT_EQ(rec_.errors.size(), 1u) << "the driver's refusal is a database error";
      break;
    case Backend::SqliteNative:
      EXPECT_EQ(ds.retrieve(Value::long_(2)), -1);
      EXPECT_NE(ds.last_error().find("SQLite has no stored procedures"), std::string::npos) << ds.last_error();
      EXPECT_TRUE(rec_.statements.empty()) << "nothing was sent";
      EXPECT_EQ(ds.row_count(), 1);
      break;
  }
}

TEST(DataBinding, ProcedureSourcesBecomeCallEscapes) {
  struct Case {
    const char* procedure;
    const char* call;  // nullptr: refused
  };
  const Case cases[] = {
      {"1 execute dbo.sp_items;1 @lo = :lo, @name = :name", "{call dbo.sp_items(:lo, :name)}"},
      {"execute sp_all", "{call sp_all()}"},
      {"1 EXEC [dbo].[sp x];2 :a, 'x, y', 3", "{call [dbo].[sp x](:a, 'x, y', 3)}"},
      {"1 execute p;1 @total = :total output", "{call p(:total)}"},
      {"1 select * from t", nullptr},
      {"1 execute ", nullptr},
      {"1 execute p;1 @a = 'open", nullptr},
      {"1 execute p;1 @a", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto call = procedure_call(c.procedure, error);
    if (c.call == nullptr) {
      EXPECT_FALSE(call) << c.procedure;
      EXPECT_FALSE(error.empty()) << c.procedure;
    } else {
      ASSERT_TRUE(call) << c.procedure << ": " << error;
      EXPECT_EQ(*call, c.call);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, DataSuite,
                         ::testing::Values(Backend::SqliteNative, Backend::SqliteOdbc,
                                           Backend::PostgresOdbc),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return std::string(db::testing::backend_name(info.param));
                         });

}  // namespace
}  // namespace platform::dw
