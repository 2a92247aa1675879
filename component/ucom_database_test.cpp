// Tests of the query component on its C++ class, connected by its activation from a settings file
// written by the test: the answers of queryone and query for rows, no rows, numbers, dates and a
// null first item, refused and failing statements (an error message, never an empty success), and
// the AutoCommit switch around the syntax generation on a JDBC connection (through unixODBC's
// SQLite driver), which "TRACE JDBC" and ODBC leave alone.
#include "component/ucom_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/dw/result_set.h"
#include "platform/runtime/session.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

constexpr const char* sqlite_odbc_driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

class QueryComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    registry->add(ucom_msg::static_class());
    registry->add(ucom_database::static_class());
    session = std::make_shared<rt::Session>(registry, system_library_list());
    set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = db_file().string();
    setup.dbparm = "Create='Yes'";
    win::testing::write_bytes(tmp.path() / "drive" / "quorin" / "placeholder", "");
    setup.connect();
    setup.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20), amount DECIMAL(9,2), born DATE)");
    setup.execute("INSERT INTO t VALUES (1, 'um', 10.5, '2024-05-06'), (2, NULL, 2, '2023-01-02')");
    setup.commit();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
  }
  fs::path db_file() const { return tmp.path() / "drive" / "quorin" / "app.db"; }
  void settings(const std::string& section) {
    win::testing::write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini", "[quorin]\n" + section);
  }
  std::string odbc_settings(const std::string& dbms) const {
    return "dbms=" + dbms + "\ndbparm=ConnectString='Driver=" + sqlite_odbc_driver + ";Database=" +
           db_file().string() + "'\n";
  }
  std::shared_ptr<ucom_database> activated() {
    auto c = session->create_as<ucom_database>("ucom_database");
    c->activate();
    EXPECT_TRUE(c->isconnected()) << c->uof_get_msg();
    return c;
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::ClassRegistry> registry = std::make_shared<rt::ClassRegistry>();
  std::shared_ptr<rt::Session> session;
};

TEST_F(QueryComponent, AnswersOfQueryOneAndQuery) {
  settings("dbms=SQLITE\nDatabase=\\quorin\\app.db\n");
  auto c = activated();
  struct Case {
    const char* sql;
    std::optional<std::string> one;  // queryone
    int records;                     // query's RecordCount, -1 for no result set
    int errors;                      // erro messages left by the two calls
    const char* what;
  };
  const Case cases[] = {
      {"SELECT name, id FROM t ORDER BY id", "um", 2, 0, "several rows and columns: row 1, column 1"},
      {"SELECT id FROM t WHERE id < 0", "", 0, 0, "no rows: \"\" and an empty result set"},
      {"SELECT amount FROM t ORDER BY id", "10.50", 2, 0, "a decimal in its default text (the scale kept)"},
      {"SELECT born FROM t ORDER BY id", "2024-05-06", 2, 0, "a date in its default text"},
      {"SELECT name FROM t WHERE id = 2", std::nullopt, 1, 0, "a null first item: null"},
      {"select id from t order by id desc;", "2", 2, 0, "a final ; is one statement"},
      {"SELECT nothing FROM nowhere", "", -1, 2, "a failing statement: an error message each"},
      {"DELETE FROM t", "", -1, 2, "a statement that writes is refused"},
      {"SELECT 1; DELETE FROM t", "", -1, 2, "a second statement is refused"},
      {"", "", -1, 2, "no statement"},
  };
  for (const Case& k : cases) {
    c->deactivate();
    c->activate();
    EXPECT_EQ(c->queryone(k.sql), k.one) << k.what;
    const std::shared_ptr<platform::dw::ResultSet> rs = c->query(k.sql);
    if (k.records < 0) {
      EXPECT_EQ(rs, nullptr) << k.what;
    } else {
      ASSERT_NE(rs, nullptr) << k.what;
      EXPECT_EQ(rs->RecordCount, k.records) << k.what;
    }
    EXPECT_EQ(c->uof_count_msg_ex_out("ERRO"), k.errors) << k.what << ": " << c->uof_get_msg();
  }
  platform::db::Transaction reader;
  reader.dbms = "SQLITE";
  reader.database = db_file().string();
  reader.connect();
  platform::db::Row row;
  reader.select_into("SELECT COUNT(*) FROM t", {}, row);
  EXPECT_EQ(row[0].to_int64(), 2) << "nothing was deleted";
}

TEST_F(QueryComponent, AutoCommitIsOffAfterTheCallOnJdbcOnly) {
  struct Case {
    const char* dbms;
    bool before;
    bool after;
    const char* what;
  };
  const Case cases[] = {
      {"JDBC", true, false, "JDBC: generated with AutoCommit on, off afterwards"},
      {"JDBC", false, false, "JDBC: off afterwards whatever it was"},
      {"TRACE JDBC", true, true, "the trace prefix: not equal to JDBC, untouched"},
      {"ODBC", true, true, "ODBC: untouched"},
  };
  for (const Case& k : cases) {
    settings(odbc_settings(k.dbms));
    auto c = activated();
    platform::db::Transaction& sqlca = platform::db::sqlca(*session);
    ASSERT_EQ(sqlca.dbms, k.dbms) << k.what;
    sqlca.autocommit = k.before;
    EXPECT_EQ(c->queryone("SELECT name FROM t ORDER BY id"), "um") << k.what << ": " << c->uof_get_msg();
    EXPECT_EQ(sqlca.autocommit, k.after) << k.what << " (queryone)";
    sqlca.autocommit = k.before;
    const auto rs = c->query("SELECT id, name FROM t");
    ASSERT_NE(rs, nullptr) << k.what << ": " << c->uof_get_msg();
    EXPECT_EQ(rs->RecordCount, 2) << k.what;
    EXPECT_EQ(sqlca.autocommit, k.after) << k.what << " (query)";
    c->deactivate();
  }
}

}  // namespace
}  // namespace quorin
