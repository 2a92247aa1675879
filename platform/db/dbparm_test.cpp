// DBParm parsing and the quoting helpers that keep settings values from changing the items.
#include "platform/db/dbparm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::db {
namespace {

TEST(DbParm, ParsesItemsQuotesAndEscapes) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    const char* what;
  };
  const Case cases[] = {
      {"ConnectString='DSN=x;UID=sa;PWD=p'", "ConnectString", "DSN=x;UID=sa;PWD=p", "quoted value with ;"},
      {"A=1,ConnectOption ='SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT;',B=2", "ConnectOption",
       "SQL_DRIVER_CONNECT,SQL_DRIVER_NOPROMPT;", "blank before = and a comma inside quotes"},
      {"A=1,ConnectOption ='x,y',CommitOnDisconnect='No'", "commitondisconnect", "No",
       "names compare without letter case"},
      {"DisableBind=1, StaticBind = 0 ", "StaticBind", "0", "bare values are trimmed"},
      {"Provider='SQLNCLI10',DateTimeFormat='\\''yyyy-mm-dd hh:mm:ss.fff\\'''", "DateTimeFormat",
       "'yyyy-mm-dd hh:mm:ss.fff'", "escaped quotes around a quoted piece"},
      {"X=\"double \\\"quoted\\\"\"", "X", "double \"quoted\"", "double quotes, backslash escapes"},
      {"X='a'b'c'", "X", "abc", "pieces are joined"},
      {"X='unclosed", "X", "unclosed", "an unclosed quote runs to the end"},
      {"Flag,Y=2", "Flag", "", "an item without a value"},
      {"X=1,X=2", "X", "1", "the first item of a name wins"},
  };
  for (const auto& c : cases) {
    auto v = DbParm::parse(c.text).get(c.name);
    ASSERT_TRUE(v.has_value()) << c.what;
    EXPECT_EQ(*v, c.value) << c.what;
  }
  EXPECT_FALSE(DbParm::parse("").get("X").has_value());
  EXPECT_FALSE(DbParm::parse(",,,").get("X").has_value());
}

TEST(DbParm, QuotedValuesCannotAddItems) {
  // A value from the settings that tries to close its quote and add an item stays one value.
  const std::string hostile = "x',CommitOnDisconnect='Yes";
  DbParm p;
  p.set("ConnectString", "DSN=a;PWD=" + hostile + "\\");
  p.set("CommitOnDisconnect", "No");
  DbParm back = DbParm::parse(p.to_string());
  ASSERT_EQ(back.items().size(), 2u);
  EXPECT_EQ(back.get_or("ConnectString", ""), "DSN=a;PWD=" + hostile + "\\");
  EXPECT_FALSE(back.get_bool("CommitOnDisconnect", true));
  EXPECT_EQ(DbParm::parse("ConnectString=" + quote_dbparm_value(hostile)).get_or("ConnectString", ""), hostile);
}

TEST(DbParm, BooleanItems) {
  DbParm p = DbParm::parse("A='Yes',B=no,C=1,D=maybe");
  EXPECT_TRUE(p.get_bool("A", false));
  EXPECT_FALSE(p.get_bool("B", true));
  EXPECT_TRUE(p.get_bool("C", false));
  EXPECT_TRUE(p.get_bool("D", true)) << "unknown text gives the fallback";
  EXPECT_FALSE(p.get_bool("missing", false));
}

TEST(DbParm, WholeNumbersAreReadOrRefusedNamingTheItem) {
  struct Case {
    const char* text;
    std::optional<long long> value;
    bool refused;
    const char* what;
  };
  const Case cases[] = {
      {"Timeout=250", 250, false, "a number"},
      {"Timeout=' 0 '", 0, false, "blanks around it"},
      {"Other=1", std::nullopt, false, "missing: nullopt without an error"},
      {"Timeout='abc'", std::nullopt, true, "not a number (was read as 0)"},
      {"Timeout=-5", std::nullopt, true, "below the range"},
      {"Timeout=12abc", std::nullopt, true, "digits then other text"},
      {"Timeout=1.5", std::nullopt, true, "a fraction"},
      {"Timeout=", std::nullopt, true, "empty"},
      {"Timeout=99999999999999999999999", std::nullopt, true, "beyond 64 bits"},
      {"Timeout=3000000000", std::nullopt, true, "beyond the given maximum"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(DbParm::parse(c.text).get_whole_number("Timeout", 0, INT32_MAX, error), c.value) << c.what;
    EXPECT_EQ(!error.empty(), c.refused) << c.what << ": " << error;
    if (c.refused) {
      EXPECT_NE(error.find("Timeout"), std::string::npos) << error;
    }
  }
}

TEST(ConnectString, ItemsAreBracedWhenNeededAndPasswordsMasked) {
  EXPECT_EQ(odbc_connect_item("UID", "sa"), "UID=sa");
  EXPECT_EQ(odbc_connect_item("PWD", "a;b}c"), "PWD={a;b}}c}");
  auto items = parse_connect_string("DSN=x;" + odbc_connect_item("PWD", "a;b}c") + ";Port=5");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].value, "a;b}c");
  EXPECT_EQ(items[2].value, "5");
  const std::string masked = mask_connect_string("Driver=x.so;UID=sa;PWD={s;cr}}t};Password=p2;Port=1");
  EXPECT_EQ(masked.find("s;cr"), std::string::npos);
  EXPECT_EQ(masked.find("p2"), std::string::npos);
  EXPECT_NE(masked.find("UID=sa"), std::string::npos);
  EXPECT_NE(masked.find("Port=1"), std::string::npos);
}

}  // namespace
}  // namespace platform::db
