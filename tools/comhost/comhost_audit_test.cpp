// An audited update as a page makes one: "orvex11.HTMLDataWindow" created by ProgID through
// comhost, called late-bound in an object context over a SQLite database under the test's drive.
// The object, from a run-time library folder, carries the audited program in its text `pad`; the
// folder's service class makes the page's edit and carries the reason the page gave in its ASP
// session. The update writes the change and its `aud` row with that reason; the vote commits both.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;

const char* audited_source =
    "release 10;\ndatawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " retrieve=\"SELECT id, name FROM qd_item WHERE id IN (:ids) ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " updatekeyinplace=yes arguments=((\"ids\", numberlist)))\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tag=\"Nome do item\" tabsequence=10)\n"
    "text(band=header text=\"125\" x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=pad)\n";

class ComhostAuditTest : public DriveTest {
 protected:
  ComhostAuditTest() : DriveTest("quorin-comhost-audit-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n";
    // The run-time library: the object's source and the service class, copied (never linked).
    const fs::path library = drive_ / "quorin" / "pbd11" / "tellavo" / "audit_teste.pbd";
    fs::create_directories(library);
    std::ofstream(library / "d_qd_audit.srd") << audited_source;
    fs::copy_file(QUORIN_AUDIT_TEST_LIBRARY, library / "classes.so");
    ::chmod((library / "classes.so").c_str(), 0755);
    for (fs::path p = library; p != drive_.parent_path(); p = p.parent_path()) ::chmod(p.c_str(), 0755);
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    for (const char* sql : {"CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL)",
                            "INSERT INTO qd_item VALUES (1, 'um'), (2, 'dois')",
                            "INSERT INTO mot (mot_tipo, mot_cod, mot_descr) VALUES ('MAS', '07', 'Erro de digitação')"}) {
      db.execute(sql);
      ASSERT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    }
    db.commit();
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    auto cursor = db.declare_cursor(sql);
    db.open(cursor);
    EXPECT_EQ(db.sqlcode, 0) << sql << ": " << db.sqlerrtext;
    platform::db::Row row;
    while (db.fetch(cursor, row)) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i)
        line += (i ? "|" : "") + (row[i].is_null() ? std::string("~") : row[i].to_string());
      out.push_back(line);
    }
    db.close(cursor);
    return out;
  }
  platform::db::Transaction db;
};

TEST_F(ComhostAuditTest, AnAuditedUpdateWritesItsRowWithTheReasonGiven) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.HTMLDataWindow", "--session", "APP_NAME=tellavo", "--session",
                       "userLoged=maria", "--session", "AUD_MOTIVO=07", "--session", "AUD_OBS=pedido do paciente",
                       "--", "setdwobject", "audit_teste.pbd", "d_qd_audit", "--",
                       "settransobject", "--", "setserverserviceclasses", "n_cst_audit_teste", "--", "retrieveex",
                       "1\\t2", "--", "update", "--", "getlasterrorstring", "--", "completework"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("setdwobject", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("setserverserviceclasses", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("update", "1")), std::string::npos) << r.out;

  EXPECT_EQ(rows("SELECT name FROM qd_item ORDER BY id"), (std::vector<std::string>{"alterado pela pagina", "dois"}));
  const auto aud = rows("SELECT aud_pad_num, aud_usr_login, aud_tipo, aud_dados, aud_modulo FROM aud");
  ASSERT_EQ(aud.size(), 1u) << "the record was committed with the change";
  EXPECT_EQ(aud[0],
            "125|maria|A|Alterações: qd_item.name (Nome do item) = 'alterado pela pagina', onde qd_item.id = 1."
            "  Justificativa:  Erro de digitação (pedido do paciente)|TELV");
  EXPECT_EQ(rows("SELECT pad_nome, pad_audit_alt FROM pad WHERE pad_num = 125"), std::vector<std::string>{"?|S"})
      << "the program met for the first time";
}

}  // namespace
