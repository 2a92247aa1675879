// Tests of the request filter: a table of values against one list (letter case, leading blanks,
// empty items, null), then where the list is read from (the running web application's settings
// file only, afresh on every call, however long it is).
#include "users/f_tratar_requisicao.h"

#include <gtest/gtest.h>

#include "base/request_scope_test.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using platform::win::testing::TempFolder;
using platform::win::testing::write_bytes;

class RequestRefusal : public ::testing::Test {
 protected:
  fs::path drive() const { return tmp.path() / "drive"; }
  fs::path tellavo_ini() const { return drive() / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini"; }
  fs::path orvex_ini() const { return drive() / "inetpub" / "wwwroot" / "orvex" / "Orvex.ini"; }
  void set_filter(const fs::path& file, const std::string& list) {
    write_bytes(file, "[Version]\r\nNumber=11\r\n[FiltroRequisicao]\r\nfiltro=" + list + "\r\n");
  }

  TempFolder tmp;
  std::shared_ptr<platform::rt::Session> session = testing::make_session(tmp.path() / "drive");
};

TEST_F(RequestRefusal, TableOfValues) {
  set_filter(tellavo_ini(), "<SCRIPT,,DROP TABLE, OR 1=1,javascript,ÇÃO,");
  struct Case {
    std::optional<std::string> value;
    bool passes;
    const char* catches;
  };
  const Case cases[] = {
      {"<SCRIPT>", false, "an item as written"},
      {"<ScRiPt src=x>", false, "the value is upper-cased before the search"},
      {"x; drop table usr", false, "an item with a blank inside"},
      {"javascript:alert(1)", true, "an item with a lower-case letter never matches"},
      {"a or 1=1", false, "an item after a comma and a blank is found with its blank"},
      {"or 1=1", true, "... and not without it"},
      {"ação", false, "upper-casing by characters: ação holds ÇÃO"},
      {"plain text", true, "empty items (two commas, a trailing comma) refuse nothing"},
      {"", true, "the empty value"},
      {std::nullopt, true, "a null value is never refused"},
  };
  platform::win::DebugCapture capture;
  for (const Case& c : cases)
    EXPECT_EQ(f_tratar_requisicao(*session, c.value), c.passes)
        << c.catches << " [" << c.value.value_or("null") << "]";
  EXPECT_TRUE(capture.lines().empty()) << "the filter writes nothing, refused values included";
}

TEST_F(RequestRefusal, ItemsAreCutAtEveryCommaAndKeptAsWritten) {
  struct Case {
    const char* list;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {",,,", {}},
      {"A", {"A"}},
      {"A, B ,C", {"A", " B ", "C"}},  // the file's reader trims only the whole value
      {",A,,B,", {"A", "B"}},
  };
  for (const Case& c : cases) {
    set_filter(tellavo_ini(), c.list);
    EXPECT_EQ(f_filtro_requisicao(*session), c.items) << "[" << c.list << "]";
  }
}

TEST_F(RequestRefusal, TheListComesFromTheRunningWebApplicationsFileOnly) {
  // Without any file nothing is refused.
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("<SCRIPT>")));
  // The main settings file and a client file are not read for the filter.
  write_bytes(drive() / "quorin" / "quorin.ini", "[FiltroRequisicao]\r\nfiltro=<SCRIPT\r\n");
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("<SCRIPT>")));

  set_filter(tellavo_ini(), "TELLAVO");
  set_filter(orvex_ini(), "ORVEX");
  EXPECT_FALSE(f_tratar_requisicao(*session, std::string("tellavo")));
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("orvex")));
  {
    // The laboratory-report portal runs: its own file.
    testing::RequestScope scope(testing::request_with(7, {{"APP_NAME", "Orvex"}}));
    EXPECT_TRUE(f_tratar_requisicao(*session, std::string("tellavo")));
    EXPECT_FALSE(f_tratar_requisicao(*session, std::string("orvex")));
  }
  // Read afresh: a changed list holds at the next call.
  set_filter(tellavo_ini(), "OUTRO");
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("tellavo")));
  EXPECT_FALSE(f_tratar_requisicao(*session, std::string("outro")));
}

TEST_F(RequestRefusal, ALongListKeepsEveryItem) {
  // More items than the split helper hands out: the last ones still refuse on their own.
  std::string list;
  for (int i = 0; i < 6000; ++i) list += "ITEM" + std::to_string(i) + "#,";
  list += "ULTIMO";
  set_filter(tellavo_ini(), list);
  EXPECT_EQ(f_filtro_requisicao(*session).size(), 6001u);
  EXPECT_FALSE(f_tratar_requisicao(*session, std::string("o último? não: ultimo")));
  EXPECT_FALSE(f_tratar_requisicao(*session, std::string("item5999#")));
  EXPECT_TRUE(f_tratar_requisicao(*session, std::string("item6000#")));
}

}  // namespace
}  // namespace quorin
