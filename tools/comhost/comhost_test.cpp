// comhost end to end, in process: registration, the class listing, calls with ASP values and
// JSON lines, the object context's unit of work after deactivation, and clear refusals of bad
// input.
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/automation/variant.h"
#include "platform/db/transaction.h"

namespace {

namespace fs = std::filesystem;

using namespace quorin::comhost::testing;

class ComhostTest : public DriveTest {
 protected:
  ComhostTest() : DriveTest("quorin-comhost-") {}
};

TEST_F(ComhostTest, RegisteredLibraryListsItsThirteenClassesWithBothProgIds) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"classes"});
  ASSERT_EQ(r.status, 0) << r.err;
  const char* classes[] = {"ucom_database", "ucom_file_system", "ucom_invoke_function", "ucom_noticias",
                           "ucom_server_validate", "ucom_user", "ucom_util", "ucom_msg", "HTMLDataWindow",
                           "ucom_txt", "ucom_cep", "ucom_caixa_postal", "ucom_pesqa"};
  for (const char* c : classes) {
    const std::string line = std::string("orvex11.") + c + "\torvex11." + c + ".1.0\t";
    EXPECT_NE(r.out.find(line), std::string::npos) << c;
  }
}

TEST_F(ComhostTest, ClassNotBuiltYetFailsCreationWith8305) {
  // Every class of both libraries is built; the probe module keeps one whose business class is not.
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  Outcome r = comhost({"call", "probe11.ProbeMissing", "--", "uof_nothing"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("\"status\": -8305"), std::string::npos) << r.out;
}

TEST_F(ComhostTest, CallsPrintOneJsonLinePerMemberWithReferenceValues) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  Outcome r = comhost({"call", "probe11.probe_component", "--session", "APP_NAME=tellavo", "--form", "x=1",
                   "--", "of_append", "a\"b", "ç", "--", "il_counter", "41", "--", "il_counter", "--", "of_fail", "keep"});
  EXPECT_EQ(r.status, 1);  // of_fail fails
  EXPECT_NE(r.out.find("{\"member\": \"of_append\", \"status\": 0, \"result\": 4, \"byref\": [\"a\\\"bç\"]}"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"member\": \"il_counter\", \"status\": 0, \"result\": null, \"byref\": []}"), std::string::npos);
  EXPECT_NE(r.out.find("{\"member\": \"il_counter\", \"status\": 0, \"result\": 41, \"byref\": []}"), std::string::npos);
  EXPECT_NE(r.out.find("{\"member\": \"of_fail\", \"status\": -8319, \"result\": null, \"byref\": [\"keep\"]}"),
            std::string::npos) << r.out;

  Outcome ok = comhost({"call", "probe11.probe_component", "--", "of_upper", "x"});
  EXPECT_EQ(ok.status, 0);
}

TEST_F(ComhostTest, AComObjectFindsTheSystemObjectsByName) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  Outcome r = comhost({"call", "probe11.probe_library", "--", "of_column_count", "d_msg01ext"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("{\"member\": \"of_column_count\", \"status\": 0, \"result\": 3, \"byref\": []}"),
            std::string::npos) << r.out;
}

// A component that connects at activation and disconnects at deactivation: its vote decides,
// after the deactivation, what is left in the table.
TEST_F(ComhostTest, TheVoteDecidesTheComponentsWorkAfterDeactivation) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  struct Case {
    std::vector<std::string> calls;  // after "call probe11.probe_database --session PROBE_DB=..."
    std::int64_t rows;
    int status;
    const char* work;  // the last line
    const char* what;
  };
  const Case cases[] = {
      {{"--", "of_insert", "a", "--", "of_setcomplete"}, 1, 0,
       R"({"work": "committed", "vote": "commit", "committed": 1, "rolled_back": 0, "errors": []})",
       "insert then SetComplete: committed after the deactivation disconnected"},
      {{"--", "of_insert", "a", "--", "of_setabort"}, 0, 0,
       R"({"work": "rolled back", "vote": "abort", "committed": 0, "rolled_back": 1, "errors": []})",
       "insert then SetAbort: nothing"},
      {{"--", "of_insert", "a", "--", "of_throw", "--", "of_setcomplete"}, 0, 1,
       R"({"work": "rolled back", "vote": "abort", "committed": 0, "rolled_back": 1, "errors": []})",
       "an unhandled error dooms the work, whatever the vote after it"},
      {{"--", "of_insert", "a", "--", "of_insert", "b", "--", "of_count"}, 2, 0,
       R"({"work": "committed", "vote": "commit", "committed": 1, "rolled_back": 0, "errors": []})",
       "no vote: the unit starts consistent"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string db = (drive_ / ("work" + std::to_string(n++) + ".db")).string();
    {
      platform::db::Transaction setup;
      setup.dbms = "SQLITE";
      setup.database = db;
      setup.dbparm = "Create='Yes'";
      setup.connect();
      setup.execute("CREATE TABLE probe_rows (id INTEGER PRIMARY KEY, name VARCHAR(20))");
      setup.commit();
      ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    }
    std::vector<std::string> args = {"call", "probe11.probe_database", "--session", "PROBE_DB=" + db};
    args.insert(args.end(), c.calls.begin(), c.calls.end());
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("{\"member\": \"of_insert\", \"status\": 0, \"result\": 0, \"byref\": []}"),
              std::string::npos) << c.what << ": " << r.out;
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last, std::string(c.work) + "\n") << c.what;

    platform::db::Transaction reader;
    reader.dbms = "SQLITE";
    reader.database = db;
    reader.connect();
    platform::db::Row row;
    reader.select_into("SELECT COUNT(*) FROM probe_rows", {}, row);
    ASSERT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    EXPECT_EQ(row[0].to_int64(), c.rows) << c.what;
  }
}

TEST_F(ComhostTest, ACommitThatFailsIsReportedAndFailsTheCall) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  const std::string db = (drive_ / "deferred.db").string();
  {
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = db;
    setup.dbparm = "Create='Yes'";
    setup.connect();
    // A deferred check that every insert breaks: the commit at the end of the work fails.
    setup.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    setup.execute("CREATE TABLE probe_rows (id INTEGER PRIMARY KEY, name VARCHAR(20) "
                  "REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
    setup.commit();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
  }
  Outcome r = comhost({"call", "probe11.probe_database", "--session", "PROBE_DB=" + db, "--", "of_insert", "x", "--",
                       "of_setcomplete"});
  EXPECT_EQ(r.status, 1) << "every call returned 0, but the work did not commit";
  EXPECT_NE(r.out.find(R"({"work": "rolled back", "vote": "commit", "committed": 0, "rolled_back": 1, "errors": ["FOREIGN KEY)"),
            std::string::npos) << r.out;
  EXPECT_NE(r.err.find("FOREIGN KEY"), std::string::npos) << r.err;
}

TEST_F(ComhostTest, BadInputGetsAClearMessageAndANonZeroStatus) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"call", "probe11.nothing", "--", "x"}, "não registrado"},
      {{"call", "probe11.probe_component", "--", "of_nothing"}, "membro desconhecido"},
      {{"call", "probe11.probe_component", "--", "of_upper"}, "espera 1 argumento"},
      {{"call", "probe11.probe_component", "--", "of_add", "x", "1"}, "não se converte"},
      {{"call", "probe11.probe_component", "--session", "novalue", "--", "of_upper", "x"}, "não é K=V"},
      {{"call", "probe11.probe_component", "--bogus", "a=b", "--", "of_upper", "x"}, "opção desconhecida"},
      {{"call", "probe11.probe_component"}, "nenhum membro"},
      {{"register", QUORIN_NON_MODULE}, "pontos de entrada"},
      {{"register", "/nonexistent.so"}, "nonexistent"},
      {{"frobnicate"}, "comando desconhecido"},
  };
  for (const Case& c : cases) {
    Outcome r = comhost(c.args);
    EXPECT_NE(r.status, 0) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
  }
}

// --session-id sets Session.SessionID (a long); anything that is not one is refused.
TEST(ComhostParse, SessionIdSetsTheAspSessionId) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::int32_t> id;
    const char* what;
  };
  const Case cases[] = {
      {{"p.x", "--session-id", "42", "--", "m"}, 42, "a number"},
      {{"p.x", "--session", "A=1", "--session-id", "-7", "--", "m"}, -7, "beside other values"},
      {{"p.x", "--", "m"}, 0, "none given: 0"},
      {{"p.x", "--session-id", "2147483647", "--", "m"}, 2147483647, "the largest long"},
      {{"p.x", "--session-id", "2147483648", "--", "m"}, std::nullopt, "beyond a long"},
      {{"p.x", "--session-id", "abc", "--", "m"}, std::nullopt, "no number"},
      {{"p.x", "--session-id", "1.5", "--", "m"}, std::nullopt, "a fraction"},
      {{"p.x", "--session-id", "", "--", "m"}, std::nullopt, "empty"},
      {{"p.x", "--session-id"}, std::nullopt, "no value"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto r = quorin::comhost::parse_call(c.args, error);
    ASSERT_EQ(r.has_value(), c.id.has_value()) << c.what << ": " << error;
    if (r) {
      EXPECT_EQ(r->request->session().session_id(), *c.id) << c.what;
    } else {
      EXPECT_NE(error.find("--session-id"), std::string::npos) << c.what << ": " << error;
    }
  }
}

// A stream that keeps what was flushed apart from what still waits in it, as a pipe to another
// process sees the output of a program that crashes now.
class FlushRecorder : public std::streambuf {
 public:
  std::string flushed, pending;
  std::vector<std::string> at_each_flush;

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) pending += traits_type::to_char_type(c);
    return c;
  }
  int sync() override {
    flushed += pending;
    pending.clear();
    at_each_flush.push_back(flushed);
    return 0;
  }
};

TEST_F(ComhostTest, EachJsonLineIsFlushedAsItIsWritten) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  FlushRecorder rec;
  std::ostream out(&rec);
  std::ostringstream err;
  const int status = quorin::comhost::run(
      {"call", "probe11.probe_component", "--", "of_upper", "a", "--", "of_upper", "b", "--", "of_nothing"}, out, err);
  EXPECT_NE(status, 0);
  EXPECT_EQ(rec.pending, "") << "nothing left unflushed";
  // Three calls and the line of the work.
  ASSERT_EQ(std::count(rec.flushed.begin(), rec.flushed.end(), '\n'), 4) << rec.flushed;
  EXPECT_NE(rec.flushed.find("{\"work\": \"rolled back\", \"vote\": \"abort\""), std::string::npos) << rec.flushed;
  // Each line was out before the next call began.
  ASSERT_GE(rec.at_each_flush.size(), 3u);
  EXPECT_NE(rec.at_each_flush[0].find("\"result\": \"A\""), std::string::npos) << rec.at_each_flush[0];
  EXPECT_EQ(rec.at_each_flush[0].find("\"B\""), std::string::npos) << "flushed before the second call";
}

// The last instants of 9999-12-31 reach the page as that day's last millisecond, with status 0
// and a value; a date with no text is never status 0 without a value.
TEST_F(ComhostTest, DatesAtTheEndOfTheRangeKeepAValue) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  for (const char* text : {"9999-12-31 23:59:59.9995", "9999-12-31 23:59:59.999999"}) {
    Outcome r = comhost({"call", "probe11.probe_component", "--", "of_datetime", text});
    EXPECT_EQ(r.status, 0) << text << ": " << r.err;
    EXPECT_NE(r.out.find("\"status\": 0, \"result\": \"9999-12-31 23:59:59.999000\""), std::string::npos)
        << text << ": " << r.out;
  }
  EXPECT_EQ(quorin::comhost::variant_json(platform::automation::Variant::date(2958466.0).raw()), "null")
      << "a DATE in the year 10000 has no text";
}

// Only the setup makes the drive: a mistyped QUORIN_DRIVE is refused by every command and not
// created.
TEST_F(ComhostTest, MissingDriveIsRefusedAndNotCreated) {
  const fs::path mistyped = drive_.string() + "-mistyped";
  ::setenv("QUORIN_DRIVE", mistyped.c_str(), 1);
  const std::vector<std::vector<std::string>> commands = {
      {"register", QUORIN_PROBE_MODULE},
      {"unregister", QUORIN_PROBE_MODULE},
      {"classes"},
      {"call", "probe11.probe_component", "--", "of_upper", "x"},
  };
  for (const auto& args : commands) {
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("não existe"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find(mistyped.string()), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_FALSE(fs::exists(mistyped)) << args[0] << " created the drive";
  }
}

// A damaged store is reported as a store that cannot be read, by every command, and left as it is.
TEST_F(ComhostTest, DamagedStoreSaysItCannotBeRead) {
  ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
  const fs::path store = drive_ / "registry.db";
  for (const char* extra : {"-wal", "-shm"}) fs::remove(store.string() + extra);
  const std::string junk(8192, 'x');
  { std::ofstream(store, std::ios::binary | std::ios::trunc) << junk; }
  const std::vector<std::vector<std::string>> commands = {
      {"register", QUORIN_PROBE_MODULE},
      {"classes"},
      {"call", "probe11.probe_component", "--", "of_upper", "x"},
  };
  for (const auto& args : commands) {
    Outcome r = comhost(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("não pode ser lido"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_NE(r.err.find("danificado"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err.find("não registrado"), std::string::npos) << args[0] << ": " << r.err;
  }
  std::ifstream in(store, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk) << "the damaged store is left as it was";
}

}  // namespace
