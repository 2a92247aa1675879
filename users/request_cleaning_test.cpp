// Tests of the request cleaning: the SQL fragment validator's table (order of the fragments,
// letter case, no second pass) and the request filter read from the web application's settings
// file (letter case of items and values, blanks, empty items, null values, the portal's file).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/session_drive.h"
#include "platform/runtime/session.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"
#include "users/f_tratar_requisicao.h"
#include "users/u_nv_security_validator.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

TEST(SecurityValidator, FragmentTable) {
  struct Case {
    const char* what;
    const char* text;
    const char* cleaned;
  };
  const Case cases[] = {
      {"fragment 1 before fragment 3", "SELECT * FROM t", "FROM t"},
      {"lower case untouched", "select * from t", "select * from t"},
      {"fragment 2 before fragment 7", "1 UNION SELECT 2", "1 UNION 2"},
      {"every occurrence", "WHERE a WHERE b", " a  b"},
      {"no second pass", "SELSELECT ECT x", "SELECT x"},
      {"char forms", "a+CHAR(1)+ CHAR(2)+ CHAR (3)", "a1)2)3)"},
      {"catalog names", "SYS.ALL_TABLES USER_TAB_COLUMNS OBJECTS", "ALL USER "},
      {"delete and drop", "DELETE FROM x; DROP TABLE y", "FROM x; TABLE y"},
      {"nothing to clean", "Maria da Silva", "Maria da Silva"},
      {"empty", "", ""},
  };
  u_nv_security_validator v;
  ASSERT_EQ(v.sql_injection_array.size(), 17u);
  win::DebugCapture debug;
  for (const Case& c : cases) {
    std::string s = c.text;
    v.uof_sanitize_sql(s);
    EXPECT_EQ(s, c.cleaned) << c.what;
  }
  // The debug lines name fragments only: no cleaned text reaches the debug output.
  for (const std::string& line : debug.lines()) {
    EXPECT_EQ(line.find("Maria"), std::string::npos) << line;
    EXPECT_EQ(line.find("FROM t"), std::string::npos) << line;
    EXPECT_EQ(line.find("USER"), std::string::npos) << line;
  }
}

TEST(RequestFilter, ItemsAgainstValues) {
  struct Case {
    std::vector<std::string> filter;
    const char* value;
    bool passes;
  };
  const Case cases[] = {
      {{}, "<script>", true},
      {{"<SCRIPT"}, "<script>", false},           // the value is upper-cased first
      {{"<SCRIPT"}, "<ScRiPt>", false},
      {{"<script"}, "<script>", true},            // an item with lower case never matches
      {{" DROP"}, "x drop y", false},             // the blank is part of the item
      {{" DROP"}, "x;drop y", true},
      {{"A", "B"}, "cb", false},
      {{"AÇÃO"}, "ação", false},                  // Latin-1 letters are upper-cased too
      {{"X"}, "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(f_tratar_requisicao(c.filter, c.value), c.passes) << c.value;
}

TEST(RequestFilter, ReadFromTheSettingsFile) {
  win::testing::TempFolder tmp;
  auto session = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>());
  set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
  // No file: everything passes.
  EXPECT_TRUE(f_filtro_requisicao(*session).empty());
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("<SCRIPT>")));
  const fs::path folder = tmp.path() / "drive" / "inetpub" / "wwwroot" / "tellavo";
  fs::create_directories(folder);
  std::ofstream(folder / "Tellavo.ini") << "[FiltroRequisicao]\r\nfiltro=<SCRIPT,, DROP,\r\n";
  EXPECT_EQ(f_filtro_requisicao(*session), (std::vector<std::string>{"<SCRIPT", " DROP"}));
  EXPECT_FALSE(f_tratar_requisicao(*session, std::string("a<script>")));
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("anything else")));
  EXPECT_TRUE(f_tratar_requisicao(*session, std::nullopt));  // null always passes
}

}  // namespace
}  // namespace quorin
