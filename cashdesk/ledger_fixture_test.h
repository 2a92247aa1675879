// The ledger's and calendar's test fixture: a session with the ledger classes, the system
// library, a fixed clock, a drive in a temporary folder and a fresh SQLite database with the
// schema; helpers to run statements, store settings rows and dump the tables a step writes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/session_drive.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin::testing {

namespace rt = platform::rt;
namespace db = platform::db;

class FixedClock : public rt::Clock {
 public:
  explicit FixedClock(const char* at) : at_(*rt::DateTime::parse(at)) {}
  rt::DateTime now() const override { return at_; }

 private:
  rt::DateTime at_;
};

inline rt::DateTime dt(const char* text) { return *rt::DateTime::parse(text); }
inline rt::Decimal dec(const char* text) { return *rt::Decimal::parse(text); }

// Rows of `sql` as text, one line per row, each value followed by "|", "~" for null.
inline std::string rows_of(db::Transaction& t, const std::string& sql) {
  std::string out;
  db::Cursor c = t.declare_cursor(sql);
  t.open(c);
  EXPECT_EQ(t.sqlcode, 0) << sql << ": " << t.sqlerrtext;
  db::Row row;
  while (t.fetch(c, row)) {
    for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
    out += "\n";
  }
  t.close(c);
  return out;
}

class LedgerFixture : public ::testing::Test {
 protected:
  // Today is Wednesday 2024-06-12 10:00.
  static constexpr const char* today = "2024-06-12 10:00:00";

  void SetUp() override {
    std::filesystem::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<uof_conta_corrente, nv_datastore, u_ds_print>(*registry);
    more_classes(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    s->set_clock(std::make_shared<FixedClock>(today));
    auto& t = sqlca();
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
  }
  void TearDown() override {
    for (auto& other : others_) db::sqlca(*other).disconnect();
    if (s) sqlca().disconnect();
  }

  // Connects the main session again, waiting at most 50 ms for a lock another session holds.
  void wait_little_for_locks() {
    sqlca().disconnect();
    sqlca().dbparm = "Timeout=50";
    sqlca().connect();
    ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
  }
  // A second session with the same classes, drive and clock and a connection of its own to the
  // same file (by default waiting at most 50 ms for locks); disconnected at TearDown.
  std::shared_ptr<rt::Session> second_session(const std::string& dbparm = "Timeout=50") {
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<uof_conta_corrente, nv_datastore, u_ds_print>(*registry);
    more_classes(*registry);
    auto other = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*other, platform::win::DriveMap::at(tmp.path()));
    other->set_clock(std::make_shared<FixedClock>(today));
    connect_own(db::sqlca(*other), dbparm);
    others_.push_back(other);
    return other;
  }
  // Connects `t` to the fixture's file on a connection of its own (to read the committed state).
  void connect_own(db::Transaction& t, const std::string& dbparm = "Timeout=50") {
    t.dbms = "SQLITE";
    t.database = sqlca().database;
    t.dbparm = dbparm;
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  }

  // Further classes a test's session creates by name.
  virtual void more_classes(rt::ClassRegistry&) {}

  db::Transaction& sqlca() { return db::sqlca(*s); }
  void exec(const std::string& sql, const db::Params& params = {}) {
    sqlca().execute(sql, params);
    ASSERT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
  }
  void setting(const char* group, const char* code, const char* value) {
    exec("INSERT OR REPLACE INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES (?, ?, ?)",
         {rt::Value::string(group), rt::Value::string(code), rt::Value::string(value)});
  }
  // The first column of the first row of `sql` as text ("<null>" for null, "<none>" without a row).
  std::string scalar(const std::string& sql, const db::Params& params = {}) {
    db::Row row;
    sqlca().select_into(sql, params, row);
    if (sqlca().sqlcode == 100) return "<none>";
    EXPECT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
    if (row.empty() || row[0].is_null()) return "<null>";
    return row[0].to_string();
  }
  // Every row of the tables the ledger writes, in key order, as text.
  std::string dump() {
    std::string out;
    for (const char* sql : {"SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq", "SELECT * FROM ccr ORDER BY ccr_cod",
                            "SELECT * FROM chq ORDER BY chq_ccr_banco, chq_numero", "SELECT * FROM rdi ORDER BY rdi_id",
                            "SELECT * FROM lct ORDER BY lct_id"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  // Statements the transaction object does not run as one text (a trigger's body), on a
  // connection of their own.
  void raw_sql(const std::string& sql) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open((tmp.path() / "quorin" / "quorin.db").c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(handle);
    ASSERT_EQ(rc, SQLITE_OK) << text;
  }
  // Triggers that abort the n-th write (counted by the table `fault`) on the tables named.
  void install_faults(std::initializer_list<const char*> tables) {
    std::string sql = "CREATE TABLE fault (remaining INTEGER); INSERT INTO fault VALUES (0);";
    for (const char* table : tables)
      for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        sql += std::string("CREATE TRIGGER fault_") + table + "_" + op + " BEFORE " + op + " ON " + table +
               " BEGIN SELECT RAISE(ABORT, 'falha de teste') WHERE (SELECT remaining FROM fault) = 1; "
               "UPDATE fault SET remaining = remaining - 1; END;";
    raw_sql(sql);
  }
  std::shared_ptr<uof_conta_corrente> ledger() {
    auto l = s->create_as<uof_conta_corrente>("uof_conta_corrente");
    l->uof_set_login_remoto(std::string("caixa1"));
    return l;
  }
  // Account `cod` of type `tipo` (nature "C" unless given), initial date 2024-01-01.
  void account(const char* cod, int tipo, const char* nat = "C", const char* sini = "0", int tcc = 0) {
    exec("INSERT INTO ccr (ccr_cod, ccr_tit, ccr_tipo, ccr_tcc_cod, ccr_nat, ccr_dini, ccr_sini, ccr_rec, ccr_sld, "
         "ccr_gcc_cod, ccr_fluxo_caixa) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 'G1', 'F')",
         {rt::Value::string(cod), rt::Value::string(std::string("Conta ") + cod), rt::Value::long_(tipo),
          tcc ? rt::Value::long_(tcc) : rt::Value::null(rt::Kind::Long), rt::Value::string(nat),
          rt::Value::datetime(dt("2024-01-01 00:00:00")), rt::Value::decimal(dec(sini))});
  }
  void closing(const char* cod, const char* end, const char* status = "F", const char* conc = nullptr) {
    exec("INSERT INTO fcx (fcx_ccr_caixa, fcx_dthr_fim, fcx_status, fcx_saldo_conc) VALUES (?, ?, ?, ?)",
         {rt::Value::string(cod), rt::Value::datetime(dt(end)), rt::Value::string(status),
          conc ? rt::Value::decimal(dec(conc)) : rt::Value::null(rt::Kind::Decimal)});
  }
  std::string error_file() {
    std::ifstream in(tmp.path() / "quorin" / "ERROLOG.TXT", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::vector<std::shared_ptr<rt::Session>> others_;
};

}  // namespace quorin::testing
