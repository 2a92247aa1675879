// comhost end to end, in process: registration, the class listing, calls with ASP values and
// JSON lines, and clear refusals of bad input.
#include "tools/comhost/comhost.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome comhost(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = quorin::comhost::run(args, out, err);
  return {status, out.str(), err.str()};
}

class ComhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = fs::temp_directory_path() / ("quorin-comhost-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(drive_);
    fs::create_directories(drive_);
    ::setenv("QUORIN_DRIVE", drive_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(drive_); }
  fs::path drive_;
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
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.ucom_database", "--", "queryone", "select 1"});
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

}  // namespace
