// Tests of the Web DataWindow server component in a session of its own over SQLite: an object
// from its source, the page's retrieval arguments, the HTML (the engine's, or a service class's),
// a service class that is not there, and the update bookkeeping with its vote.
#include "component/ucom_remote_datawindow.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;

// A service class that makes the whole HTML itself.
class own_html : public rt::Object {
  QUORIN_DECLARE_CLASS(own_html)

 public:
  rt::Value generate(const std::shared_ptr<nv_datastore>& ds) {
    return rt::Value::string("<p>" + std::to_string(ds->rowcount()) + " linhas</p>");
  }
};
QUORIN_CLASS(own_html, rt::Object) { c.event("generate", &own_html::generate, {"ds"}); }

const char* item_source =
    "release 10;\ndatawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " retrieve=\"SELECT id, name FROM qd_item WHERE id IN (:ids) ORDER BY id\" update=\"qd_item\" updatewhere=0"
    " updatekeyinplace=no arguments=((\"ids\", numberlist)))\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";

class RemoteDataWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, ucom_remote_datawindow, own_html>(*registry);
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
    dw = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    dw->activate();
  }
  std::string name_of(long id) {
    db::Row r;
    db::sqlca(*s).select_into("SELECT name FROM qd_item WHERE id = ?", {rt::Value::long_(static_cast<std::int32_t>(id))}, r);
    return r.empty() ? "<none>" : r[0].to_string();
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<ucom_remote_datawindow> dw;
};

TEST_F(RemoteDataWindow, ObjectArgumentsAndHtml) {
  EXPECT_EQ(dw->create(std::string(item_source)), "");
  EXPECT_EQ(dw->describe(std::string("DataWindow.htmldw")), "yes");
  EXPECT_EQ(dw->settransobject(), 1);
  EXPECT_EQ(dw->retrieveex(std::string("1\\t3")), 2);
  const std::string html = dw->generate();
  EXPECT_NE(html.find("tres"), std::string::npos) << html;
  EXPECT_EQ(html.find("dois"), std::string::npos) << html;
  EXPECT_EQ(dw->retrieveex(std::string("x")), -1);
  EXPECT_EQ(dw->retrieveex(std::string("")), 0);

  EXPECT_EQ(dw->setserverserviceclasses(std::string("own_html; nao_existe")), -1);
  EXPECT_EQ(dw->getlasterrorstring(), "nao_existe;");
  EXPECT_EQ(dw->setserverserviceclasses(std::string("own_html")), 1);
  EXPECT_EQ(dw->getlasterrorstring(), "");
  EXPECT_EQ(dw->generate(), "<p>2 linhas</p>");
  EXPECT_EQ(dw->create(std::string("not a datawindow")).empty(), false);
}

TEST_F(RemoteDataWindow, UpdateAndVote) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  ASSERT_EQ(dw->retrieveex(std::string("1")), 1);
  dw->datastore()->setitem(1, "name", rt::Value::string("UM"));
  EXPECT_EQ(dw->update(), 1);
  dw->deactivate();  // a successful update is committed at deactivation
  EXPECT_EQ(dw->rowcount(), 0);
  db::sqlca(*s).rollback();
  EXPECT_EQ(name_of(1), "UM");

  dw->activate();
  ASSERT_EQ(dw->retrieveex(std::string("2")), 1);
  dw->datastore()->setitem(1, "id", rt::Value::long_(1));  // the key of another row: the update fails
  EXPECT_EQ(dw->update(), -1);
  dw->completework();  // rolls back
  EXPECT_EQ(name_of(2), "dois");
}

}  // namespace
}  // namespace quorin
