// Where a DataStore's object comes from: Create with good and bad sources, DataObject by name
// from the library list (letter case, first library wins, missing objects), from .srd and .psr
// files, and the system's own library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/test_backends.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/session.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;

const char* const kSource = R"(release 11;
datawindow(units=0 processing=0 )
header(height=80 )
detail(height=88 )
table(column=(type=long key=yes update=yes name=id dbname="t.id" )
 column=(type=char(20) update=yes name=label dbname="t.label" )
 retrieve="SELECT id, label FROM t" update="t" updatewhere=0 )
column(band=detail id=1 x="9" y="4" height="76" width="200" name=id )
column(band=detail id=2 x="220" y="4" height="76" width="400" name=label )
)";

std::string with_rows(const std::string& rows) { return std::string(kSource) + "data(" + rows + ")\n"; }

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Objects : public ::testing::Test {
 protected:
  fs::path lib(const char* name) { return folder_.path() / name; }
  db::testing::TempFolder folder_;
};

TEST_F(Objects, CreateReplacesTheObjectOrKeepsThePreviousOne) {
  DataStore ds;
  std::string error = "stale";
  ASSERT_EQ(ds.create(with_rows("1 \"one\" 2 \"two ~\"quoted~\"\" 3 null"), error), 1) << error;
  EXPECT_EQ(error, "");
  ASSERT_EQ(ds.row_count(), 3);
  EXPECT_EQ(ds.get_item_string(2, "label"), "two \"quoted\"");
  EXPECT_FALSE(ds.get_item_string(3, "label").has_value());
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), ItemStatus::NotModified);
  EXPECT_EQ(ds.describe("datawindow.table.updatetable"), "t");

  struct Case {
    std::string source;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"release 11;\ndatawindow(units=0)\ntable(column=(type=long name=a)\n", "line", "an unclosed section"},
      {"release 11;\ndatawindow(units=0)\n", "column", "no column"},
      {"", "column", "an empty source"},
      {with_rows("1 \"one\" 2"), "rows", "a data section that is not whole rows"},
      {with_rows("x \"one\""), "not a valid long", "a data value that does not fit its column"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.create(c.source, error), -1) << c.what;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(ds.last_error(), error);
    // The previous object and its rows are still there.
    EXPECT_EQ(ds.row_count(), 3) << c.what;
    EXPECT_EQ(ds.describe("label.dbname"), "t.label") << c.what;
  }
}

TEST_F(Objects, DataObjectFromTheLibraryList) {
  write(lib("first.pbd") / "d_obj.srd", kSource);
  write(lib("second.pbd") / "D_OBJ.srd",
        "release 11;\ntable(column=(type=long name=other dbname=\"x.other\"))\n");
  write(lib("second.pbd") / "d_only_second.srd", kSource);
  write(lib("second.pbd") / "d_broken.srd", "release 11;\ntable(column=(type=long name=a\n");
  write(folder_.path() / "outside.srd", kSource);
  rt::LibraryList list({lib("first.pbd"), lib("second.pbd")});
  DataStore ds;
  ds.set_library_list(&list);

  ASSERT_EQ(ds.set_dataobject("D_Obj"), 1) << ds.last_error();
  EXPECT_EQ(ds.dataobject(), "D_Obj");
  EXPECT_EQ(ds.describe("label.dbname"), "t.label");  // the first library's, not the second's
  EXPECT_EQ(ds.set_dataobject("d_only_second"), 1);
  EXPECT_EQ(ds.describe("datawindow.units"), "0");

  struct Case {
    const char* name;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"d_missing", "not found", "an object in no library"},
      {"../outside", "not found", "a name that climbs out of the library"},
      {"first.pbd/d_obj", "not found", "a name with a folder"},
      {"d_broken", "line", "a source that does not read"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ds.set_dataobject("d_obj"), 1);
    ds.insert_row(0);
    EXPECT_EQ(ds.set_dataobject(c.name), -1) << c.what;
    EXPECT_NE(ds.last_error().find(c.error_has), std::string::npos) << c.what << ": " << ds.last_error();
    EXPECT_NE(ds.last_error().find(c.name), std::string::npos) << c.what;
    // The store is left without an object: Describe answers nothing, the rows are gone.
    EXPECT_EQ(ds.describe("datawindow.units"), "") << c.what;
    EXPECT_EQ(ds.row_count(), 0);
    EXPECT_EQ(ds.dataobject(), "");
  }
  DataStore no_list;
  EXPECT_EQ(no_list.set_dataobject("d_obj"), -1);
  EXPECT_EQ(no_list.set_dataobject(""), 1);
}

TEST_F(Objects, DataObjectFromSourceAndSavedReportFiles) {
  const fs::path srd = folder_.path() / "a.srd";
  write(srd, std::string("$PBExportHeader$a.srd\r\n") + kSource);
  const fs::path psr_text = folder_.path() / "text.psr";
  write(psr_text, with_rows("7 \"seven\" 8 \"eight\""));
  // A binary report: a header, the source, a NUL, then rows in a format that is not read.
  const fs::path psr_binary = folder_.path() / "binary.psr";
  write(psr_binary, std::string("PSR\x01\x00\x00", 6) + with_rows("9 \"nine\"") + std::string("\0\x03\xff\xfe", 4));
  // The same in UTF-16LE, with a character outside ASCII.
  std::string wide = "\xff\xfe";
  const std::string rows = with_rows("10 \"tên\"");
  for (std::size_t i = 0; i < rows.size();) {
    const rt::Utf8Char d = rt::utf8_decode(rows, i);
    i += d.size;
    wide += static_cast<char>(d.cp & 0xFF);
    wide += static_cast<char>(d.cp >> 8);
  }
  wide += std::string("\0\0\x01\x02", 4);
  const fs::path psr_wide = folder_.path() / "wide.PSR";
  write(psr_wide, wide);

  struct Case {
    fs::path path;
    long rows;
    const char* first_label;
    const char* what;
  };
  const Case cases[] = {
      {srd, 0, nullptr, "a source file"},
      {psr_text, 2, "seven", "a saved report as text"},
      {psr_binary, 1, "nine", "a binary saved report with the source inside"},
      {psr_wide, 1, "tên", "a UTF-16 saved report"},
  };
  for (const Case& c : cases) {
    DataStore ds;
    ASSERT_EQ(ds.set_dataobject(c.path.string()), 1) << c.what << ": " << ds.last_error();
    EXPECT_EQ(ds.dataobject(), c.path.string());
    EXPECT_EQ(ds.row_count(), c.rows) << c.what;
    if (c.first_label) {
      EXPECT_EQ(ds.get_item_string(1, "label"), c.first_label) << c.what;
    }
    EXPECT_EQ(ds.describe("label.dbname"), "t.label") << c.what;
  }
  const fs::path no_source = folder_.path() / "junk.psr";
  write(no_source, std::string("\x01\x02\0\x03", 4));
  for (const fs::path& p : {folder_.path() / "missing.psr", folder_.path() / "missing.srd", no_source}) {
    DataStore ds;
    EXPECT_EQ(ds.set_dataobject(p.string()), -1) << p;
    EXPECT_FALSE(ds.last_error().empty());
    EXPECT_EQ(ds.describe("datawindow.units"), "");
  }
}

TEST_F(Objects, SystemLibraryObjects) {
  const char* dir = std::getenv("QUORIN_SOURCE_DIR");
  const fs::path root = dir ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path().parent_path();
  const fs::path library = root / "objects" / "quorin.pbd";
  if (!fs::exists(library)) GTEST_SKIP() << "no system library at " << library;
  rt::LibraryList list({library});
  for (const char* name : {"d_msg01ext", "d_context01ext", "D_MSG01EXT"}) {
    DataStore ds;
    ds.set_library_list(&list);
    ASSERT_EQ(ds.set_dataobject(name), 1) << name << ": " << ds.last_error();
    EXPECT_NE(ds.describe("datawindow.units"), "");
    EXPECT_GT(ds.model().column_count(), 0u);
    EXPECT_GT(ds.insert_row(0), 0);
  }
}

}  // namespace
}  // namespace platform::dw
