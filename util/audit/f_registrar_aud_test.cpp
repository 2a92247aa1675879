// Tests of f_registrar_aud on fresh SQLite files: a program's first call, the switches, the
// series of the record's year, the caller's unit of work (neither committed nor rolled back, and
// the records stay), and a write the database refuses.
#include "util/audit/f_registrar_aud.h"

#include "platform/runtime/error.h"
#include "util/audit/audit_test_support.h"

namespace quorin {
namespace {

using testing::dt;

class RegistrarAud : public testing::TrailDb {};

constexpr const char* kAud =
    "SELECT aud_serie, aud_num, aud_pad_num, aud_usr_login, aud_dthr, aud_tipo, aud_sqlsyntax, aud_dwsyntax, "
    "aud_dados FROM aud ORDER BY aud_serie, aud_num";

TEST_F(RegistrarAud, AFirstCallCreatesTheProgramAndTheNextOneRecords) {
  EXPECT_TRUE(f_registrar_aud(*s, 42, "A", "UPDATE x SET y = 1", "maria"));
  EXPECT_EQ(committed("SELECT pad_num, pad_nome, pad_audit_incl, pad_audit_alt, pad_audit_excl, pad_usr_login, "
                      "pad_dthr FROM pad"),
            std::vector<std::string>{"42|?|S|S|S|maria|2025-01-01 08:30:00"});
  EXPECT_TRUE(committed(kAud).empty()) << "the first call of a program records no I, A or D";

  EXPECT_TRUE(f_registrar_aud(*s, 42, "A", "UPDATE x SET y = 1", "maria"));
  EXPECT_EQ(committed(kAud),
            std::vector<std::string>{"125|1|42|maria|2025-01-01 08:30:00|A|UPDATE x SET y = 1|~|~"})
      << "1 January 2025 is series 125";

  // Another type is recorded on a program's first call too.
  EXPECT_TRUE(f_registrar_aud(*s, 7, "X", "CALL p", "joao"));
  EXPECT_EQ(committed(kAud).size(), 2u);
  EXPECT_EQ(committed("SELECT aud_num, aud_tipo FROM aud WHERE aud_pad_num = 7"), std::vector<std::string>{"2|X"});
}

TEST_F(RegistrarAud, SwitchesOfTheProgram) {
  struct Case {
    const char* incl;
    const char* alt;
    const char* excl;
    const char* type;
    bool records;
    const char* what;
  };
  const Case cases[] = {
      {"S", "N", "S", "A", false, "changes off"},
      {"S", nullptr, "S", "A", true, "a Null switch does not prevent"},
      {"S", "", "S", "A", false, "an empty switch prevents"},
      {"N", "S", "S", "I", false, "inserts off"},
      {"S", "S", "s", "D", false, "only an upper-case S records"},
      {"S", "S", "S", "D", true, "deletions on"},
      {"N", "N", "N", "Z", true, "other types are always recorded"},
  };
  std::int32_t program = 100;
  for (const Case& c : cases) {
    ++program;
    auto text = [](const char* v) { return v ? platform::rt::Value::string(v) : platform::rt::Value::null(platform::rt::Kind::String); };
    sqlca().execute("INSERT INTO pad (pad_num, pad_nome, pad_audit_incl, pad_audit_alt, pad_audit_excl) VALUES (?, 'p', ?, ?, ?)",
                    {platform::rt::Value::long_(program), text(c.incl), text(c.alt), text(c.excl)});
    ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
    sqlca().commit();
    EXPECT_TRUE(f_registrar_aud(*s, program, c.type, "sql", "u")) << c.what;
    const auto rows = committed("SELECT aud_tipo FROM aud WHERE aud_pad_num = " + std::to_string(program));
    EXPECT_EQ(rows.size(), c.records ? 1u : 0u) << c.what;
  }
}

TEST_F(RegistrarAud, TheCallersWorkIsNeitherCommittedNorRolledBackAndTheRecordsStay) {
  auto& t = sqlca();
  t.execute("INSERT INTO cfg (cfg_matriz) VALUES ('caller')");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  EXPECT_TRUE(f_registrar_aud(*s, 9, "I", "INSERT 1", "ana"));
  // The program's row waits for the caller's unit; the next call already counts it as created.
  EXPECT_TRUE(f_registrar_aud(*s, 9, "I", "INSERT 2", "ana"));
  EXPECT_TRUE(committed("SELECT cfg_matriz FROM cfg").empty()) << "the caller's work was committed";
  platform::db::Row row;
  t.select_into("SELECT COUNT(*) FROM cfg", {}, row);
  EXPECT_EQ(row[0].to_int64(), 1) << "the caller's work was rolled back";
  t.rollback();
  EXPECT_TRUE(committed("SELECT cfg_matriz FROM cfg").empty());
  EXPECT_EQ(committed("SELECT pad_num, pad_nome FROM pad"), std::vector<std::string>{"9|?"});
  EXPECT_EQ(committed("SELECT aud_num, aud_sqlsyntax FROM aud"), std::vector<std::string>{"1|INSERT 2"});
  // Once written, the row is read from the table.
  EXPECT_TRUE(f_registrar_aud(*s, 9, "I", "INSERT 3", "ana"));
  EXPECT_EQ(committed("SELECT aud_num FROM aud ORDER BY aud_num"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(committed("SELECT COUNT(*) FROM pad"), std::vector<std::string>{"1"});
}

TEST_F(RegistrarAud, ARefusedWriteIsARuntimeErrorWithTheDatabasesText) {
  auto& t = sqlca();
  t.execute("DROP TABLE aud");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.commit();
  EXPECT_TRUE(f_registrar_aud(*s, 5, "I", "x", "u")) << "the first call writes only the program";
  try {
    f_registrar_aud(*s, 5, "I", "x", "u");
    FAIL() << "no error";
  } catch (const platform::rt::RuntimeError& e) {
    const std::string what = e.what();
    EXPECT_EQ(what.rfind(std::string(audit_error_text) + "\n", 0), 0u) << what;
    EXPECT_NE(what.find("no such table"), std::string::npos) << what;
  }
}

TEST_F(RegistrarAud, SwitchesThatCannotBeReadRecordNothing) {
  sqlca().execute("DROP TABLE pad");
  sqlca().commit();
  EXPECT_TRUE(f_registrar_aud(*s, 5, "Z", "x", "u"));
  EXPECT_TRUE(committed(kAud).empty());
}

}  // namespace
}  // namespace quorin
