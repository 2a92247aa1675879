// Tests of the Web DataWindow server component in a session of its own over SQLite: an object
// from its source, the page's retrieval arguments, the HTML (the engine's, or a service class's),
// a service class that is not there, and the update bookkeeping with its vote; the one-trip
// cycle: escaping, the HTML settings, the error text in front of the HTML, what one activation
// leaves to the next, and the service-class names an AJAX page sends back.
#include "component/ucom_remote_datawindow.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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
  EXPECT_EQ(dw->generate(), "<div class=\"dw\"><p>2 linhas</p></div>");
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

TEST_F(RemoteDataWindow, EscapingForModifyTexts) {
  struct Case {
    std::string in, once, triple;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", "plain"},
      {"a'b", "a~'b", "a~~~~~~~'b"},
      {"say \"x\"", "say ~\"x~\"", "say ~~~~~~~\"x~~~~~~~\""},
      {"~", "~~", "~~~~~~~~"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dw->of_escapequotes(c.in), c.once) << c.in;
    EXPECT_EQ(dw->of_escapequotestriple(c.in), c.triple) << c.in;
  }
  EXPECT_EQ(dw->of_escapequotes(std::nullopt), "");
}

TEST_F(RemoteDataWindow, OneTripListsAndPages) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  const std::string html = dw->onetripex(std::string("d_item"), std::string("1\\t2\\t3"), std::string("Chrome"),
                                         std::string("/dw/item?x='1'"), std::string(""), std::string(""),
                                         std::string(""));
  ASSERT_EQ(html.rfind("<div class=\"dw\"><div id='c", 0), 0u) << html.substr(0, 300);
  EXPECT_NE(html.find("dois"), std::string::npos);
  EXPECT_NE(html.find("<SCRIPT LANGUAGE=\"JavaScript\" _RC"), std::string::npos);
  EXPECT_EQ(html.find("<SCRIPT LANGUAGE=\"JavaScript\" SRC"), std::string::npos);
  EXPECT_NE(html.find("<script>try{d_item.rowCount=3; d_item.pageSize='500' - 0; }catch(catch_e){}</script>"),
            std::string::npos);
  EXPECT_EQ(dw->describe(std::string("DataWindow.htmlgen.SelfLink")), "/dw/item?x='1'");
  EXPECT_EQ(dw->describe(std::string("DataWindow.HTMLGen.PageSize")), "500");

  // Settings members: an empty link with a target sets neither; new self-link arguments go first.
  EXPECT_EQ(dw->setcolumnlink(std::string("name"), std::string(""), std::nullopt, std::string("_top")), "");
  EXPECT_EQ(dw->describe(std::string("name.HTML.LinkTarget")).find("_top"), std::string::npos);
  EXPECT_EQ(dw->setselflink(std::nullopt, std::string("a='1'")), "");
  EXPECT_EQ(dw->setselflink(std::nullopt, std::string("b=id")), "");
  EXPECT_EQ(dw->describe(std::string("DataWindow.htmlgen.SelfLinkArgs")), "b=id|a='1'");
  EXPECT_EQ(dw->setpagesize(2), "");
  EXPECT_NE(dw->generate().find("d_item.pageSize='2' - 0;"), std::string::npos);
  EXPECT_EQ(dw->setserversidestate(true), "");

  // Without an object name there is no paging script, but the wrapper stays.
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  const std::string bare = dw->onetrip(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::string(""),
                                       std::string(""));
  EXPECT_EQ(bare.rfind("<div class=\"dw\">", 0), 0u);
  EXPECT_EQ(bare.find("<script>try{"), std::string::npos);
}

TEST_F(RemoteDataWindow, RefusedActionErrorInFrontOfTheHtmlAsText) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  dw->datastore()->adderrormessage("<img src=x onerror=alert(1)>", -1);
  const std::string html = dw->onetripex(std::string("d_item"), std::string("1"), std::nullopt, std::nullopt,
                                         std::nullopt, std::string("Explode"), std::string(""));
  EXPECT_EQ(html.find("<img"), std::string::npos) << html.substr(0, 300);
  EXPECT_EQ(html.rfind("&lt;img src=x onerror=alert(1)&gt;", 0), 0u) << html.substr(0, 300);
  EXPECT_NE(html.find("<div class=\"dw\">"), std::string::npos);
  EXPECT_NE(html.find("um"), std::string::npos);  // the rows retrieved before the action
  // onetrip answers the error text alone.
  const std::string old = dw->onetrip(std::string("d_item"), std::nullopt, std::nullopt, std::nullopt,
                                      std::string("Explode"), std::string(""));
  EXPECT_EQ(old.find("<div class=\"dw\">"), std::string::npos);
  EXPECT_NE(old.find("&lt;img"), std::string::npos);
}

TEST_F(RemoteDataWindow, LaterActionKeepsAnEarlierUpdatesCommit) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  ASSERT_EQ(dw->retrieveex(std::string("3")), 1);
  dw->datastore()->setitem(1, "name", rt::Value::string("TRES"));
  ASSERT_EQ(dw->update(), 1);
  EXPECT_LT(dw->setaction(std::string("Explode"), std::string("")), 0);  // a later, failed, non-update action
  dw->deactivate();
  db::sqlca(*s).rollback();
  EXPECT_EQ(name_of(3), "TRES");
}

TEST_F(RemoteDataWindow, NothingLeaksToTheNextActivation) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  ASSERT_EQ(dw->setserverserviceclasses(std::string("nao_existe")), -1);
  EXPECT_LT(dw->setaction(std::string("Explode"), std::string("")), 0);
  ASSERT_EQ(dw->retrieveex(std::string("1\\t2")), 2);
  dw->set_ajax(true);
  dw->add_selflinkarg({"secret", "of the first page", true});
  ASSERT_NE(dw->getlasterrorstring(), "");
  dw->deactivate();

  dw->activate();
  EXPECT_EQ(dw->getlasterrorstring(), "");
  EXPECT_TRUE(dw->selflinkargs().empty());
  dw->set_ajax(true);
  ASSERT_EQ(dw->sethtmlobjectname(std::string("o")), "");
  dw->generate();
  std::string params;
  for (const auto& a : dw->selflinkargs()) {
    EXPECT_NE(a.name, "secret");
    if (a.name == "o_params") params = a.value;
  }
  EXPECT_EQ(params, "");  // the first page's retrieval arguments are gone
  EXPECT_NE(dw->generate().find("o.ajax=true;"), std::string::npos);
}

TEST_F(RemoteDataWindow, ServiceClassNamesFromTheBrowserAreChecked) {
  ASSERT_EQ(dw->create(std::string(item_source)), "");
  ASSERT_EQ(dw->setserverserviceclasses(std::string("own_html")), 1);
  struct Case {
    std::optional<std::string> sent;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"own_html", "own_html"},
      {"OWN_HTML; nv_datastore", "own_html"},
      {"ucom_remote_datawindow", ""},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dw->checked_serviceclassnames(c.sent), c.kept) << c.sent.value_or("null");
  // In AJAX mode the page's names go to the browser.
  dw->set_ajax(true);
  dw->sethtmlobjectname(std::string("o"));
  dw->generate();
  bool sent = false;
  for (const auto& a : dw->selflinkargs()) sent = sent || (a.name == "o_servclass" && a.value == "own_html");
  EXPECT_TRUE(sent);
}

// While the session's trace runs, the object, the service classes (and those not found) and the
// actions with their contexts are recorded as user records; without a trace nothing is written.
TEST_F(RemoteDataWindow, TraceUserRecords) {
  dw->setserverserviceclasses(std::string("own_html"));  // no trace yet: dropped
  auto& trace = s->trace();
  const fs::path file = tmp.path() / "quorin" / "t.pbp";
  ASSERT_EQ(trace.open(file, 0), rt::TraceStatus::ok);
  ASSERT_EQ(trace.begin("tellavo"), rt::TraceStatus::ok);
  EXPECT_EQ(dw->setdwobject(std::string("nada.xyz"), std::string("d_x")), -1);
  EXPECT_EQ(dw->setdwobjectex(std::string("d_y")), -1);
  EXPECT_EQ(dw->setserverserviceclasses(std::string("own_html;sem_classe")), -1);
  EXPECT_EQ(dw->create(std::string(item_source)), "");
  dw->settransobject();
  dw->setaction(std::string("PageNext"), std::string(""));
  ASSERT_EQ(trace.end(), rt::TraceStatus::ok);
  ASSERT_EQ(trace.close(), rt::TraceStatus::ok);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> users;
  std::string line;
  while (std::getline(text, line))
    if (auto p = line.find("USER\t"); p != std::string::npos && (p == 0 || line[p - 1] == '\t'))
      users.push_back(line.substr(p + 5));
  const std::vector<std::string> expected = {"0\td_x, nada.xyz", "0\td_y",     "0\town_html;sem_classe",
                                             "999\tsem_classe;",  "0\tPageNext", "0\t"};
  EXPECT_EQ(users, expected) << text.str();
}

// createfrom: the object and rows of a result set, the three settings applied; a failure answers
// "" too and leaves the object as it was.
TEST_F(RemoteDataWindow, CreateFromAResultSet) {
  platform::dw::DataStore from;
  std::string error;
  ASSERT_EQ(from.create("release 10;\ndatawindow(units=0)\n"
                        "table(column=(type=long name=id dbname=\"id\") column=(type=char(20) name=name dbname=\"name\"))\n"
                        "data(1 \"um\" 2 \"dois\")\n",
                        error),
            1)
      << error;
  std::shared_ptr<platform::dw::ResultSet> rs;
  ASSERT_EQ(platform::dw::generate_result_set(from, rs), 1);
  EXPECT_EQ(dw->createfrom(rs), "");
  EXPECT_EQ(dw->rowcount(), 2);
  EXPECT_EQ(dw->datastore()->getitem(2, "name").to_string(), "dois");
  EXPECT_EQ(dw->describe(std::string("DataWindow.htmldw")), "yes") << "the settings applied";
  EXPECT_EQ(dw->createfrom(nullptr), "") << "no result set";
  EXPECT_EQ(dw->createfrom(std::make_shared<platform::dw::ResultSet>()), "") << "no columns";
  EXPECT_EQ(dw->rowcount(), 2) << "a failed createfrom changes nothing";
}

}  // namespace
}  // namespace quorin
