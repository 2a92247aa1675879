// Tests of the retrieval-argument parser (by table of argument texts and descriptions), the
// retrieval with parsed arguments on SQLite, and the lenient date-time conversion.
#include "component/nv_retreival_arg.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
namespace fs = std::filesystem;

std::string show(const std::vector<dw::RetrieveArg>& values) {
  std::string out;
  for (const auto& a : values) {
    out += a.list ? "[" : "";
    for (std::size_t i = 0; i < a.values.size(); ++i) {
      const auto& v = a.values[i];
      out += (i ? "," : "") + (v.is_null() ? std::string("NULL")
                                           : std::string(rt::kind_name(v.kind())) + ":" + v.to_string());
    }
    out += a.list ? "]" : "";
    out += ";";
  }
  return out;
}

TEST(RetrievalArgs, ParseTable) {
  struct Case {
    const char* args;
    const char* description;
    int result;
    const char* values;  // when the result is 1
  };
  const Case cases[] = {
      {"10\\nabc", "a\tnumber\nb\tstring", 1, "double:10;string:abc;"},
      {"1\\t2\\t3", "a\tnumberlist", 1, "[double:1,double:2,double:3];"},
      {"5", "a\tnumberlist", 1, "[double:5];"},
      {"x\\ty", "a\tstring", 1, "[string:x,string:y];"},  // list separators make a list
      {"NULL!\\nNull!", "a\tnumber\nb\tdate", 1, "NULL;NULL;"},
      {"2024-03-05 14:30:00", "a\tdatetime", 1, "datetime:2024-03-05 14:30:00;"},
      {"2024-03-05", "a\tdatetime", 1, "datetime:2024-03-05 00:00:00;"},
      {"2024-03-05\\n08:15", "a\tdate\nb\ttime", 1, "date:2024-03-05;time:08:15:00;"},
      {"1", "a\tblob", -1, ""},
      {"abc", "a\tnumber", -1, ""},
      {"2024-13-40", "a\tdate", -1, ""},
  };
  for (const auto& c : cases) {
    std::vector<dw::RetrieveArg> values;
    EXPECT_EQ(of_parseargs(c.args, values, c.description), c.result) << c.args;
    if (c.result == 1) {
      EXPECT_EQ(show(values), c.values) << c.args;
    }
  }
  // A value without a declared argument: more values than arguments, or a line without a tab.
  std::vector<dw::RetrieveArg> values;
  EXPECT_THROW(of_parseargs("1\\n2", values, "a\tnumber"), rt::RuntimeError);
  EXPECT_THROW(of_parseargs("1\\n2", values, "bad line\nb\tnumber"), rt::RuntimeError);
  EXPECT_THROW(of_parseargs("1", values, ""), rt::RuntimeError);
}

TEST(RetrievalArgs, StringToDateTime) {
  struct Case {
    const char* text;
    const char* expected;  // "" for null
  };
  const Case cases[] = {
      {"2024-03-05 14:30:00.000000", "2024-03-05 14:30:00"},
      {"2024-03-05", "2024-03-05 00:00:00"},
      {"  2024-03-05 08:00 ", "2024-03-05 08:00:00"},
      {"nada", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto dt = of_convertstringtodatetime(c.text);
    EXPECT_EQ(dt ? rt::Value::datetime(*dt).to_string() : std::string(), c.expected) << c.text;
  }
}

class RetrieveWithArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL)");
    t.execute("INSERT INTO qd_item VALUES (1, 'um'), (2, 'dois'), (3, 'tres')");
    t.commit();
    ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    ASSERT_EQ(ds->create("release 10;\ndatawindow(units=0)\n"
                         "table(column=(type=long key=yes name=id dbname=\"qd_item.id\")\n"
                         " column=(type=char(60) name=name dbname=\"qd_item.name\")\n"
                         " retrieve=\"SELECT id, name FROM qd_item WHERE id IN (:ids) OR name = :n ORDER BY id\""
                         " arguments=((\"ids\", numberlist),(\"n\", string)))\n",
                         e),
              1)
        << e;
    ds->settransobject(t);
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<nv_datastore> ds;
};

TEST_F(RetrieveWithArgs, RetrievesWithTheParsedValues) {
  EXPECT_EQ(retrieve_with_args(*ds, std::string("1\\t3\\ntres")), 2) << ds->getlasterrorstring();
  EXPECT_EQ(retrieve_with_args(*ds, std::string("2\\nnull!")), 1);
  EXPECT_EQ(retrieve_with_args(*ds, std::string("")), 0);
  EXPECT_EQ(retrieve_with_args(*ds, std::nullopt), 0);
  std::string seventeen = "1";
  for (int i = 0; i < 16; ++i) seventeen += "\\n1";
  EXPECT_THROW(retrieve_with_args(*ds, seventeen), rt::RuntimeError);  // only two are declared
  EXPECT_EQ(retrieve_with_args(*ds, std::string("x\\ny")), -1);        // not a number
  EXPECT_EQ(ds->rowcount(), 1);  // nothing retrieved by the refused calls
}

}  // namespace
}  // namespace quorin
