// Drop-down DataWindow children: GetChild loads the column's dddw.name from the library list
// into a DataStore the parent owns; the child is filled by InsertRow, RowsCopy, ImportString
// and Retrieve through the parent's transaction, filtered like any DataStore, and gives the
// parent column its display values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/session.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;

const char* const kParent = R"(release 11;
datawindow(units=0 processing=0 )
detail(height=88 )
table(column=(type=long update=yes key=yes name=emp_id dbname="emp.emp_id" )
 column=(type=long update=yes name=dept_id dbname="emp.dept_id" )
 column=(type=char(10) update=yes name=kind dbname="emp.kind" )
 retrieve="SELECT emp_id, dept_id, kind FROM emp" update="emp" updatewhere=0 )
column(band=detail id=1 x="9" y="4" height="76" width="200" name=emp_id )
column(band=detail id=2 x="220" y="4" height="76" width="400" name=dept_id dddw.name=d_dddw_dept dddw.datacolumn=dept_id dddw.displaycolumn=dept_name dddw.allowedit=no )
column(band=detail id=3 x="640" y="4" height="76" width="400" name=kind dddw.name=d_dddw_nowhere dddw.datacolumn=a dddw.displaycolumn=b )
)";

const char* const kDept = R"(release 11;
datawindow(units=0 processing=0 )
detail(height=88 )
table(column=(type=long name=dept_id dbname="dept.dept_id" )
 column=(type=char(30) name=dept_name dbname="dept.dept_name" )
 retrieve="SELECT dept_id, dept_name FROM dept ORDER BY dept_id" )
column(band=detail id=1 x="9" y="4" height="76" width="200" name=dept_id )
column(band=detail id=2 x="220" y="4" height="76" width="400" name=dept_name )
)";

const char* const kOther = R"(release 11;
datawindow(units=0 processing=0 )
table(column=(type=long name=code ) column=(type=char(30) name=text ) )
data(1 "Other one" 2 "Other two")
)";

const char* const kCodes = R"(release 11;
table(column=(type=char(2) name=code ) column=(type=char(20) name=text ) )
data("A" "Active" "I" "Inactive")
)";

class Children : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lib = folder_.path() / "app.pbd";
    fs::create_directories(lib);
    std::ofstream(lib / "d_dddw_dept.srd") << kDept;
    std::ofstream(lib / "d_dddw_other.srd") << kOther;
    std::ofstream(lib / "d_dddw_codes.srd") << kCodes;
    list_.set({lib});
    parent_.set_library_list(&list_);
    std::string error;
    ASSERT_EQ(parent_.create(kParent, error), 1) << error;
    const long row = parent_.insert_row(0);
    parent_.set_item(row, "emp_id", rt::Value::long_(1));
    parent_.set_item(row, "dept_id", rt::Value::long_(20));
  }

  static void add(DataStore& ds, long id, const char* name) {
    const long r = ds.insert_row(0);
    ds.set_item(r, 1, rt::Value::long_(id));
    ds.set_item(r, 2, rt::Value::string(name));
  }

  db::testing::TempFolder folder_;
  rt::LibraryList list_;
  DataStore parent_;
};

TEST_F(Children, GetChildLoadsOwnsAndAnswersMinusOneWithoutDropDown) {
  DataStore* child = nullptr;
  ASSERT_EQ(parent_.get_child("DEPT_ID", child), 1) << parent_.last_error();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->dataobject(), "d_dddw_dept");
  EXPECT_EQ(child->row_count(), 0);
  DataStore* again = nullptr;
  EXPECT_EQ(parent_.get_child(2, again), 1);
  EXPECT_EQ(again, child);  // the same child, not a new one

  struct Case {
    ColumnRef column;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"emp_id", "no drop-down", "a column without drop-down DataWindow"},
      {"nope", "does not exist", "a column that does not exist"},
      {9, "does not exist", "a column number past the end"},
      {"kind", "not found", "a drop-down object in no library"},
  };
  for (const Case& c : cases) {
    DataStore* none = nullptr;
    EXPECT_EQ(parent_.get_child(c.column, none), -1) << c.what;
    EXPECT_EQ(none, nullptr) << c.what;
    EXPECT_NE(parent_.last_error().find(c.error_has), std::string::npos) << c.what << ": " << parent_.last_error();
  }
  // A new drop-down object for the column gives a new child; a new parent object drops them.
  EXPECT_EQ(parent_.modify("dept_id.dddw.name=d_dddw_other dept_id.dddw.datacolumn=code "
                           "dept_id.dddw.displaycolumn=text"),
            "");
  ASSERT_EQ(parent_.get_child("dept_id", child), 1) << parent_.last_error();
  EXPECT_EQ(child->dataobject(), "d_dddw_other");
  EXPECT_EQ(child->row_count(), 2);  // the object's inline rows
  parent_.set_item(1, "dept_id", rt::Value::long_(2));
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "Other two");
}

TEST_F(Children, DisplayValuesComeFromTheChild) {
  DataStore* child = nullptr;
  ASSERT_EQ(parent_.get_child("dept_id", child), 1);
  // No child row for the value yet: the data value itself.
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "20");
  add(*child, 10, "Lab");
  add(*child, 20, "Radiology");
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "Radiology");
  EXPECT_EQ(parent_.get_item_unformatted_string(1, "dept_id"), "20");
  ASSERT_EQ(parent_.set_row(1), 1);
  ASSERT_EQ(parent_.set_column("dept_id"), 1);
  EXPECT_EQ(parent_.get_text(), "Radiology");
  // The edit text is read back through the child: display value to data value.
  EXPECT_EQ(parent_.set_text("Lab"), 1) << parent_.last_error();
  EXPECT_EQ(parent_.get_item_number(1, "dept_id"), rt::Decimal(10));
  EXPECT_EQ(parent_.set_text("20"), 1);
  EXPECT_EQ(parent_.get_item_number(1, "dept_id"), rt::Decimal(20));
  // A filtered-out child row no longer gives the display value.
  ASSERT_EQ(child->set_filter("dept_id <> 20"), 1);
  ASSERT_EQ(child->filter(), 1);
  EXPECT_EQ(child->row_count(), 1);
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "20");
  // A text key: the child's rows from its source's inline data.
  ASSERT_EQ(parent_.modify("kind.dddw.name=d_dddw_codes kind.dddw.datacolumn=code kind.dddw.displaycolumn=text"), "");
  DataStore* codes = nullptr;
  ASSERT_EQ(parent_.get_child("kind", codes), 1) << parent_.last_error();
  parent_.set_item(1, "kind", rt::Value::string("I"));
  EXPECT_EQ(parent_.get_item_formatted_string(1, "kind"), "Inactive");
  parent_.set_item(1, "kind", rt::Value::string("X"));
  EXPECT_EQ(parent_.get_item_formatted_string(1, "kind"), "X");
  // A null item shows nothing.
  parent_.set_item(1, "dept_id", rt::Value::null(rt::Kind::Long));
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "");
}

TEST_F(Children, ChildIsFilledByRowsCopyImportStringAndRetrieve) {
  DataStore* child = nullptr;
  ASSERT_EQ(parent_.get_child("dept_id", child), 1);
  // RowsCopy from a DataStore of the same shape, in front of the child's rows.
  add(*child, 30, "Pharmacy");
  DataStore source;
  std::string error;
  ASSERT_EQ(source.create(kDept, error), 1) << error;
  add(source, 20, "Radiology");
  ASSERT_EQ(source.rows_copy(1, 1, Buffer::Primary, *child, 1, Buffer::Primary), 1) << source.last_error();
  ASSERT_EQ(child->row_count(), 2);
  EXPECT_EQ(child->get_item_string(1, "dept_name"), "Radiology");
  EXPECT_EQ(parent_.get_item_formatted_string(1, "dept_id"), "Radiology");
  // ImportString of tab-separated rows.
  EXPECT_EQ(child->import_string("40\tSurgery\r\n"), 1) << child->last_error();
  EXPECT_EQ(child->row_count(), 3);

  // Retrieve through the parent's transaction.
  db::Transaction tr;
  tr.dbms = "SQLITE";
  tr.database = (folder_.path() / "c.db").string();
  tr.dbparm = "Create='Yes'";
  tr.connect();
  ASSERT_EQ(tr.sqlcode, 0) << tr.sqlerrtext;
  tr.execute("CREATE TABLE dept (dept_id INTEGER PRIMARY KEY, dept_name VARCHAR(30))");
  tr.execute("INSERT INTO dept VALUES (10, 'Lab'), (20, 'Radiology ''X''')");
  ASSERT_EQ(tr.sqlcode, 0) << tr.sqlerrtext;
  DataStore parent;
  parent.set_library_list(&list_);
  ASSERT_EQ(parent.create(kParent, error), 1);
  ASSERT_EQ(parent.set_trans_object(&tr), 1);
  DataStore* kid = nullptr;
  ASSERT_EQ(parent.get_child("dept_id", kid), 1);
  EXPECT_EQ(kid->transaction(), &tr);
  EXPECT_EQ(kid->retrieve(), 2) << kid->last_error();
  parent.set_item(parent.insert_row(0), "dept_id", rt::Value::long_(20));
  EXPECT_EQ(parent.get_item_formatted_string(1, "dept_id"), "Radiology 'X'");

  // A parent with a connection of its own (SetTrans) gives the child one made the same way.
  tr.commit();
  DataStore own;
  own.set_library_list(&list_);
  ASSERT_EQ(own.create(kParent, error), 1);
  ASSERT_EQ(own.set_trans(tr), 1);
  ASSERT_EQ(own.get_child("dept_id", kid), 1);
  ASSERT_NE(kid->transaction(), nullptr);
  EXPECT_NE(kid->transaction(), &tr);
  EXPECT_EQ(kid->retrieve(), 2) << kid->last_error();
  // Without a transaction the child cannot retrieve, and says so.
  DataStore lone;
  lone.set_library_list(&list_);
  ASSERT_EQ(lone.create(kParent, error), 1);
  ASSERT_EQ(lone.get_child("dept_id", kid), 1);
  EXPECT_EQ(kid->transaction(), nullptr);
  EXPECT_EQ(kid->retrieve(), -1);
  EXPECT_FALSE(kid->last_error().empty());
}

}  // namespace
}  // namespace platform::dw
