// Tests of the Web DataWindow server's item access and DataStore members over SQLite: the buffer,
// status and save-as name tables, the guarded getters' error path, buffers and original values,
// statuses given back as they were read, the export folder of saveas, dates as texts, the update
// bookkeeping and the state blobs a page hands back.
#include "component/ucom_remote_datawindow.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
namespace fs = std::filesystem;
using Text = std::optional<std::string>;

const char* item_source =
    "release 10;\ndatawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " column=(type=date update=yes updatewhereclause=yes name=born dbname=\"qd_item.born\")\n"
    " column=(type=datetime update=yes updatewhereclause=yes name=at dbname=\"qd_item.at\")\n"
    " column=(type=time update=yes updatewhereclause=yes name=t dbname=\"qd_item.t\")\n"
    " column=(type=decimal(2) update=yes updatewhereclause=yes name=amount dbname=\"qd_item.amount\")\n"
    " retrieve=\"SELECT id, name, born, at, t, amount FROM qd_item ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " updatekeyinplace=no)\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";

class RemoteDataWindowItems : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin" / "temp");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, ucom_remote_datawindow>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, born DATE, at DATETIME,"
              " t TIME, amount DECIMAL(10,2))");
    t.execute("INSERT INTO qd_item VALUES (1, 'um', '2024-03-05', '2024-03-05 14:30:00', '14:30:00', 1.5),"
              " (2, 'dois', NULL, NULL, NULL, NULL)");
    t.commit();
    dw = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    dw->activate();
    ASSERT_EQ(dw->create(std::string(item_source)), "");
    ASSERT_EQ(dw->settransobject(), 1);
    ASSERT_EQ(dw->retrieve(), 2) << dw->getlasterrorstring();
  }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::size_t lines(const std::string& s) {
    if (s.empty()) return 0;
    std::size_t n = 1;
    for (std::size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
    return n;
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<ucom_remote_datawindow> dw;
};

TEST(RemoteDataWindowNames, BufferTable) {
  struct Case {
    Text text;
    std::optional<dw::Buffer> expected;
    const char* why;
  };
  const Case cases[] = {
      {"PRIMARY!", dw::Buffer::Primary, "the engine's spelling"},
      {"primary", dw::Buffer::Primary, "lower case without the !"},
      {"Delete!", dw::Buffer::Delete, "mixed case"},
      {"delete", dw::Buffer::Delete, "lower case delete"},
      {"FILTER", dw::Buffer::Filter, "upper case without the !"},
      {"filter!", dw::Buffer::Filter, "lower case with the !"},
      {"", std::nullopt, "empty"},
      {"PRIMARY!!", std::nullopt, "two marks"},
      {"prim", std::nullopt, "a prefix"},
      {" primary", std::nullopt, "a leading blank is not trimmed"},
      {std::nullopt, std::nullopt, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ucom_remote_datawindow::buffer_of(c.text), c.expected) << c.why;
}

TEST(RemoteDataWindowNames, StatusTable) {
  struct Case {
    Text text;
    std::optional<dw::ItemStatus> expected;
  };
  const Case cases[] = {
      {"NotModified!", dw::ItemStatus::NotModified}, {"NOTMODIFIED", dw::ItemStatus::NotModified},
      {"datamodified!", dw::ItemStatus::DataModified}, {"DataModified", dw::ItemStatus::DataModified},
      {"New!", dw::ItemStatus::New}, {"NEW", dw::ItemStatus::New},
      {"newmodified", dw::ItemStatus::NewModified}, {"NewModified!", dw::ItemStatus::NewModified},
      {"Modified!", std::nullopt}, {"New!!", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ucom_remote_datawindow::status_of(c.text), c.expected) << c.text.value_or("<null>");
  // The four texts getitemstatus answers, each read back by the table.
  const std::pair<dw::ItemStatus, const char*> names[] = {{dw::ItemStatus::NotModified, "NotModified!"},
                                                          {dw::ItemStatus::DataModified, "DataModified!"},
                                                          {dw::ItemStatus::New, "New!"},
                                                          {dw::ItemStatus::NewModified, "NewModified!"}};
  for (const auto& [status, name] : names) {
    EXPECT_EQ(ucom_remote_datawindow::status_text(status), Text(name));
    EXPECT_EQ(ucom_remote_datawindow::status_of(ucom_remote_datawindow::status_text(status)), status);
  }
  EXPECT_EQ(ucom_remote_datawindow::status_text(std::nullopt), std::nullopt);
  EXPECT_EQ(ucom_remote_datawindow::status_text(static_cast<dw::ItemStatus>(7)), std::nullopt) << "outside the four";
}

TEST(RemoteDataWindowNames, SaveAsTable) {
  struct Case {
    const char* text;
    dw::SaveAsType expected;
  };
  const Case cases[] = {
      {"CLIPBOARD", dw::SaveAsType::Clipboard}, {"CSV", dw::SaveAsType::CSV},
      {"DBASE2", dw::SaveAsType::DBase2},       {"DBASE3", dw::SaveAsType::DBase3},
      {"DIF", dw::SaveAsType::DIF},             {"EXCEL", dw::SaveAsType::Excel},
      {"EXCEL5", dw::SaveAsType::Excel5},       {"HTMLTABLE", dw::SaveAsType::HTMLTable},
      {"PDF", dw::SaveAsType::PDF},             {"PSREPORT", dw::SaveAsType::PSReport},
      {"SQLINSERT", dw::SaveAsType::SQLInsert}, {"SYLK", dw::SaveAsType::SYLK},
      {"TEXT", dw::SaveAsType::Text},           {"WKS", dw::SaveAsType::WKS},
      {"WK1", dw::SaveAsType::WK1},             {"WMF", dw::SaveAsType::WMF},
      {"XML", dw::SaveAsType::XML},             {"XSLFO", dw::SaveAsType::XSLFO},
  };
  for (const auto& c : cases) {
    const std::string upper = c.text;
    const std::string lower = rt::ascii_lower(upper);
    for (const std::string& t : {upper, upper + "!", lower, lower + "!"})
      EXPECT_EQ(ucom_remote_datawindow::saveas_type_of(t), c.expected) << t;
  }
  for (const Text& t : {Text("EXCEL8"), Text("CSVX"), Text(""), Text("CSV!!"), Text(std::nullopt)})
    EXPECT_EQ(ucom_remote_datawindow::saveas_type_of(t), std::nullopt) << t.value_or("<null>");
}

TEST_F(RemoteDataWindowItems, GuardedGettersAnswerTheInitialValueAndRecordTheError) {
  struct Case {
    const char* member;
    std::function<Text()> call;
    Text expected;
  };
  const Case cases[] = {
      {"getitemnumber", [&] { auto n = dw->getitemnumber(99, std::string("amount")); return n ? Text(std::to_string(*n)) : Text(); },
       std::to_string(0.0)},
      {"getitemstring", [&] { return dw->getitemstring(99, std::string("name")); }, ""},
      {"getitemdate", [&] { return dw->getitemdate(99, std::string("born")); }, "1900-01-01"},
      {"getitemdatetime", [&] { return dw->getitemdatetime(99, std::string("at")); }, "1900-01-01 00:00:00.000000"},
      {"getitemstring of an unknown column", [&] { return dw->getitemstring(1, std::string("nada")); }, ""},
      {"getitemdate of a text column", [&] { return dw->getitemdate(1, std::string("name")); }, "1900-01-01"},
  };
  for (const auto& c : cases) {
    const std::size_t before = lines(dw->getlasterrorstring());
    EXPECT_EQ(c.call(), c.expected) << c.member;
    EXPECT_EQ(lines(dw->getlasterrorstring()), before + 1) << c.member << ": " << dw->getlasterrorstring();
    EXPECT_EQ(dw->getlasterror(), -1) << c.member;
  }
  // The guarded getters read as usual otherwise; a null item is a null text.
  EXPECT_EQ(dw->getitemdate(1, std::string("born")), Text("2024-03-05"));
  EXPECT_EQ(dw->getitemdate(2, std::string("born")), std::nullopt);
  EXPECT_EQ(dw->getitemdatetime(1, std::string("at")), Text("2024-03-05 14:30:00.000000"));
  EXPECT_EQ(dw->getitemnumber(1, std::string("amount")), 1.5);
  EXPECT_EQ(dw->getitemnumber(2, std::string("amount")), std::nullopt);
  // The other getters leave the engine's error to the caller (the page sees the call fail).
  EXPECT_THROW(dw->getitemtime(99, std::string("t")), rt::RuntimeError);
  EXPECT_THROW(dw->getitemdatebycolnum(99, 3), rt::RuntimeError);
}

TEST_F(RemoteDataWindowItems, BuffersAndOriginalValues) {
  ASSERT_EQ(dw->setitemstring(1, std::string("name"), std::string("UM")), 1);
  EXPECT_EQ(dw->getitemstringex(1, std::string("name"), std::string("primary!"), true), Text("um"));
  EXPECT_EQ(dw->getitemstringex(1, std::string("name"), std::string("Primary"), false), Text("UM"));
  EXPECT_EQ(dw->getitemstringbycolnumex(1, 2, std::string("PRIMARY!"), true), Text("um"));
  ASSERT_EQ(dw->deleterow(1), 1);
  EXPECT_EQ(dw->deletedcount(), 1);
  EXPECT_EQ(dw->getitemtimeex(1, std::string("t"), std::string("delete"), false), Text("14:30:00.000000"));
  EXPECT_EQ(dw->getitemtimebycolnumex(1, 5, std::string("DELETE!"), false), Text("14:30:00.000000"));
  EXPECT_EQ(dw->getitemnumberex(1, std::string("amount"), std::string("Delete!"), false), 1.5);
  // An unknown buffer name is a null buffer: the call answers null / fails.
  EXPECT_EQ(dw->getitemtimeex(1, std::string("t"), std::string("deleted"), false), std::nullopt);
  EXPECT_EQ(dw->getitemnumberbycolnumex(1, 6, std::nullopt, false), std::nullopt);
  EXPECT_EQ(dw->getitemstatusbycolnum(1, 0, std::string("bogus")), std::nullopt);
  EXPECT_EQ(dw->rowsdiscard(1, 1, std::string("bogus")), -1);
  EXPECT_EQ(dw->deletedcount(), 1);
  EXPECT_EQ(dw->rowsdiscard(1, 1, std::string("delete")), 1);
  EXPECT_EQ(dw->deletedcount(), 0);
}

TEST_F(RemoteDataWindowItems, StatusTextsGoBackUnchanged) {
  const std::int32_t row = dw->insertrow(0);
  ASSERT_EQ(row, 3);
  EXPECT_EQ(dw->getitemstatusbycolnum(row, 0, std::string("primary!")), Text("New!"));
  ASSERT_EQ(dw->setitemnumber(row, std::string("id"), 3.0), 1);
  const Text status = dw->getitemstatusbycolnum(row, 0, std::string("primary!"));
  EXPECT_EQ(status, Text("NewModified!"));
  EXPECT_EQ(dw->getitemstatus(row, std::string("id"), std::string("primary!")), Text("DataModified!"));
  // The text read back is accepted as it is, and in any case with or without the "!".
  EXPECT_EQ(dw->setitemstatusbycolnum(row, 0, std::string("Primary!"), status), 1);
  EXPECT_EQ(dw->setitemstatus(1, std::string("name"), std::string("primary"), std::string("datamodified")), 1);
  EXPECT_EQ(dw->getitemstatusbycolnum(1, 0, std::string("primary")), Text("DataModified!"));
  EXPECT_EQ(dw->setitemstatus(1, std::string("name"), std::string("primary"), std::string("NOTMODIFIED!")), 1);
  EXPECT_EQ(dw->getitemstatus(1, std::string("name"), std::string("primary")), Text("NotModified!"));
  EXPECT_EQ(dw->setitemstatus(1, std::string("name"), std::string("primary"), std::string("changed")), -1);
  EXPECT_EQ(dw->modifiedcount(), 2);
}

TEST_F(RemoteDataWindowItems, SaveAsStaysInTheExportFolder) {
  const fs::path folder = tmp.path() / "quorin" / "temp";
  ASSERT_EQ(dw->saveas(std::string("a.csv"), std::string("CSV!"), true), 1) << dw->getlasterrorstring();
  ASSERT_EQ(dw->saveas(std::string("b.csv"), std::string("csv"), true), 1) << dw->getlasterrorstring();
  EXPECT_FALSE(read(folder / "a.csv").empty());
  EXPECT_EQ(read(folder / "a.csv"), read(folder / "b.csv"));
  EXPECT_EQ(dw->saveas(std::string("\\quorin\\temp\\c.txt"), std::string("text"), false), 1);
  EXPECT_TRUE(fs::exists(folder / "c.txt"));
  struct Case {
    const char* name;
    const char* why;
  };
  const Case refused[] = {
      {"..\\quorin.ini", "a parent step"},
      {"\\quorin\\quorin.ini", "another folder of the drive"},
      {"C:\\windows\\x.csv", "a drive path elsewhere"},
      {"\\quorin\\temp\\..\\x.csv", "out of the folder after its name"},
      {"", "no name"},
  };
  for (const auto& c : refused) {
    const std::size_t before = lines(dw->getlasterrorstring());
    EXPECT_EQ(dw->saveas(std::string(c.name), std::string("CSV!"), true), -1) << c.why;
    EXPECT_EQ(lines(dw->getlasterrorstring()), before + 1) << c.why;
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "x.csv"));
  EXPECT_EQ(dw->saveas(std::string("d.csv"), std::string("CSV2"), true), -1) << "an unknown type";
  EXPECT_FALSE(fs::exists(folder / "d.csv"));
}

TEST_F(RemoteDataWindowItems, DatesAndTimesAsTexts) {
  EXPECT_EQ(dw->setitemdatetime(2, std::string("at"), std::string("2024-03-05")), 1);
  EXPECT_EQ(dw->getitemdatetime(2, std::string("at")), Text("2024-03-05 00:00:00.000000"));
  EXPECT_EQ(dw->setitemdatetimebycolnum(2, 4, std::string("2024-03-06 10:11:12")), 1);
  EXPECT_EQ(dw->getitemdatetimebycolnum(2, 4), Text("2024-03-06 10:11:12.000000"));
  EXPECT_EQ(dw->setitemdate(2, std::string("born"), std::string("2023-12-31")), 1);
  EXPECT_EQ(dw->getitemdatebycolnum(2, 3), Text("2023-12-31"));
  EXPECT_EQ(dw->setitemtime(2, std::string("t"), std::string("08:09:10")), 1);
  EXPECT_EQ(dw->getitemtime(2, std::string("t")), Text("08:09:10.000000"));
  // A text that is no date changes nothing.
  EXPECT_EQ(dw->setitemdate(2, std::string("born"), std::string("31/31/2023")), -1);
  EXPECT_EQ(dw->getitemdate(2, std::string("born")), Text("2023-12-31"));
  EXPECT_EQ(dw->setitemdate(2, std::string("born"), std::nullopt), 1);
  EXPECT_EQ(dw->getitemdate(2, std::string("born")), std::nullopt);
  EXPECT_EQ(dw->getitemunformattedstring(1, std::string("amount")), Text("1.50"));
}

TEST_F(RemoteDataWindowItems, UpdateExRollsBackAtOnce) {
  ASSERT_EQ(dw->setitemnumberbycolnum(2, 1, 1.0), 1);  // the key of the other row
  EXPECT_EQ(dw->updateex(true, true), -1);
  EXPECT_EQ(dw->setitemnumberbycolnum(2, 1, 2.0), 1);
  EXPECT_EQ(dw->setitemstring(2, std::string("name"), std::string("DOIS")), 1);
  EXPECT_EQ(dw->updateex(true, false), 1) << dw->getlasterrorstring();
  EXPECT_EQ(dw->modifiedcount(), 1) << "flags kept without reset";
  EXPECT_EQ(dw->resetupdate(), 1);
  EXPECT_EQ(dw->modifiedcount(), 0);
}

TEST_F(RemoteDataWindowItems, StateBlobsFromThePage) {
  const rt::Blob full = dw->getfullstate();
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(dw->setitemstring(1, std::string("name"), std::string("mudou")), 1);
  const rt::Blob changes = dw->getchanges();
  EXPECT_FALSE(changes.empty());
  EXPECT_EQ(dw->setfullstate(full), 1);
  EXPECT_EQ(dw->getitemstring(1, std::string("name")), Text("um"));
  EXPECT_EQ(dw->setchanges(changes), 1);
  EXPECT_EQ(dw->getitemstring(1, std::string("name")), Text("mudou"));
  // Damaged or missing blobs change nothing.
  rt::Blob damaged = full;
  damaged.resize(damaged.size() / 2);
  EXPECT_LT(dw->setfullstate(damaged), 0);
  EXPECT_LT(dw->setchanges(rt::Blob{1, 2, 3}), 0);
  EXPECT_EQ(dw->setfullstate(std::nullopt), -1);
  EXPECT_EQ(dw->getitemstring(1, std::string("name")), Text("mudou"));
  // A component without an object takes no object from the page.
  auto other = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
  EXPECT_TRUE(other->getchanges().empty());
  EXPECT_TRUE(other->getfullstate().empty());
  EXPECT_EQ(other->setfullstate(full), -1);
  EXPECT_EQ(other->uof_setfullstate(full), -1);
  EXPECT_EQ(other->describe(std::string("DataWindow.Table.Select")).find("qd_item"), std::string::npos);
}

TEST_F(RemoteDataWindowItems, ForwardedMembers) {
  EXPECT_EQ(dw->setsort(std::string("id D")), 1);
  EXPECT_EQ(dw->sort(), 1);
  EXPECT_EQ(dw->getitemnumber(1, std::string("id")), 2.0);
  EXPECT_EQ(dw->setfilter(std::string("id = 1")), 1);
  EXPECT_EQ(dw->filter(), 1);
  EXPECT_EQ(dw->rowcount(), 1);
  EXPECT_EQ(dw->filteredcount(), 1);
  EXPECT_EQ(dw->setcolumn(std::string("name")), 1);
  EXPECT_EQ(dw->getcolumn(), 2);
  EXPECT_EQ(dw->getcolumnname(), "name");
  EXPECT_EQ(dw->setrow(1), 1);
  EXPECT_EQ(dw->getrow(), 1);
  EXPECT_EQ(dw->find(std::string("name = 'um'"), 1, 1), 1);
  EXPECT_EQ(dw->setvalue(std::string("name"), 1, std::string("Um\tum")), 1);
  EXPECT_EQ(dw->getvalue(std::string("name"), 1), "Um\tum");
  EXPECT_EQ(dw->getvaluebycolnum(2, 1), "Um\tum");
  EXPECT_EQ(dw->clearvalues(std::string("name")), 1);
  EXPECT_EQ(dw->getvalue(std::string("name"), 1), "");
  EXPECT_EQ(dw->setvalidate(std::string("id"), std::string("id > 0")), 1);
  EXPECT_EQ(dw->getvalidatebycolnum(1), "id > 0");
  EXPECT_EQ(dw->modify(std::string("nada.Visible=0")).empty(), false);
  EXPECT_EQ(dw->importstring(std::string("7\tsete\r\n")), 1);
  EXPECT_EQ(dw->importstring(std::string("x\tbad\r\n")), -4) << "a value that does not fit imports nothing";
  EXPECT_EQ(dw->importstringex(std::string("csv!"), std::string("8,oito\r\n"), 1, 0, 1, 0, 1), 1);
  EXPECT_EQ(dw->importstringex(std::string("csvv"), std::string("9,nove\r\n"), 1, 0, 1, 0, 1), -1);
  EXPECT_EQ(dw->rowcount(), 3);
  EXPECT_EQ(dw->reset(), 1);
  EXPECT_EQ(dw->rowcount(), 0);
}

}  // namespace
}  // namespace quorin
