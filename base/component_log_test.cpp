// Tests of the component log writer on a drive of the test's own: the line format with its
// indentation, the session-wide switch with one open file, a second debugstart, debugend and the
// file's CR LF lines.
#include "base/component_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/request_scope_test.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;

int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class ComponentLogTest : public ::testing::Test {
 protected:
  ComponentLogTest() : session_(testing::make_session(tmp_.path() / "drive")) {
    fs::create_directories(tmp_.path() / "drive" / "quorin");
  }
  std::string file() const {
    std::ifstream in(tmp_.path() / "drive" / "quorin" / "QuorinComDW.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  platform::win::testing::TempFolder tmp_;
  std::shared_ptr<rt::Session> session_;
};

TEST(ComponentLogLine, Format) {
  struct Case {
    const char* class_name;
    std::int32_t indent;
    const char* msg;
    const char* line;
    const char* catches;
  };
  const Case cases[] = {
      {"ucom_user", 2, "x", "UCOM_USER:       x\r\n", "class upper-cased, six blanks at level 2"},
      {"ucom_user", 0, "x", "UCOM_USER: x\r\n", "level 0: one blank after the colon"},
      {"ucom_user", -1, "x", "UCOM_USER: x\r\n", "a level below zero gives no blanks"},
      {"u_ação", 1, "", "U_AÇÃO:    \r\n", "characters upper-cased, not bytes; empty text"},
      {"a", 0, "one\r\ntwo\nthree", "A: one  two three\r\n", "a text's breaks cannot make lines"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(component_log::line(c.class_name, c.indent, c.msg), c.line) << c.catches;
}

TEST_F(ComponentLogTest, LinesGoToTheFileWhileTheSwitchIsOn) {
  component_log log;
  log.of_log(*session_, "ucom_user", "before");  // off: nothing, no file
  EXPECT_FALSE(fs::exists(tmp_.path() / "drive" / "quorin" / "QuorinComDW.log"));

  log.debugstart(*session_);
  ASSERT_TRUE(log.is_open());
  log.of_log_enter(*session_, "ucom_user", "uof_login");
  log.of_log(*session_, "ucom_user", "inside");
  log.of_log_enter(*session_, "ucom_user", "of_check");
  log.of_log(*session_, "ucom_user", "deeper");
  log.of_log_exit(*session_, "ucom_user", "of_check");
  log.of_log_exit(*session_, "ucom_user", "uof_login");
  log.debugend(*session_);
  EXPECT_FALSE(log.is_open());
  log.of_log(*session_, "ucom_user", "after");  // off again
  EXPECT_EQ(file(),
            "UCOM_USER: Entering uof_login\r\n"
            "UCOM_USER:    inside\r\n"
            "UCOM_USER:    Entering of_check\r\n"
            "UCOM_USER:       deeper\r\n"
            "UCOM_USER:    Exiting of_check\r\n"
            "UCOM_USER: Exiting uof_login\r\n");

  // The level is per writer and debugstart does not reset it; the file is appended to.
  log.of_log_exit(*session_, "ucom_user", "unbalanced");
  EXPECT_EQ(log.indent(), -1);
  log.debugstart(*session_);
  log.of_log(*session_, "ucom_user", "at -1");
  log.debugend(*session_);
  EXPECT_EQ(file().substr(file().size() - 18), "UCOM_USER: at -1\r\n");
}

TEST_F(ComponentLogTest, TheSwitchIsTheSessionsTheFileTheWritersOwn) {
  component_log starter, other;
  starter.debugstart(*session_);
  other.of_log(*session_, "ucom_a", "no file of its own");
  starter.of_log(*session_, "ucom_b", "written");
  EXPECT_EQ(file(), "UCOM_B: written\r\n");

  // Another session's switch is its own.
  auto second = testing::make_session(tmp_.path() / "drive");
  component_log third;
  third.debugstart(*second);
  third.debugend(*second);
  starter.of_log(*session_, "ucom_b", "still on");
  EXPECT_EQ(file(), "UCOM_B: written\r\nUCOM_B: still on\r\n");

  // Any writer's debugend turns the session's switch off; the starter keeps its file.
  other.debugend(*session_);
  starter.of_log(*session_, "ucom_b", "off");
  EXPECT_EQ(file(), "UCOM_B: written\r\nUCOM_B: still on\r\n");
  EXPECT_TRUE(starter.is_open());
}

TEST_F(ComponentLogTest, SecondDebugstartOpensNothingMoreAndTheWriterClosesItsFile) {
  const int before = open_descriptors();
  {
    component_log log;
    log.debugstart(*session_);
    EXPECT_EQ(open_descriptors(), before + 1);
    log.debugstart(*session_);
    EXPECT_EQ(open_descriptors(), before + 1) << "a second debugstart leaks no handle";
    log.of_log(*session_, "c", "once");
  }
  EXPECT_EQ(open_descriptors(), before) << "a writer that goes closes its file";
  EXPECT_EQ(file(), "C: once\r\n") << "one open, one line";
}

TEST_F(ComponentLogTest, AFileThatCannotBeOpenedLosesOnlyTheLines) {
  fs::remove_all(tmp_.path() / "drive" / "quorin");
  component_log log;
  log.debugstart(*session_);
  EXPECT_FALSE(log.is_open());
  log.of_log(*session_, "c", "nowhere");
  log.debugend(*session_);
  EXPECT_FALSE(fs::exists(tmp_.path() / "drive" / "quorin"));
}

}  // namespace
}  // namespace quorin
