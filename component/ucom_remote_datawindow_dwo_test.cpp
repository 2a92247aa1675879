// Tests of the Web DataWindow server's stored objects and column protection in a session of its
// own over SQLite with the system's schema: the object from a library of the application's folder
// replaced by a stored version for its tester, a library name that leaves the folder, column
// protection per kind and situation (one table), the logins and objects it leaves alone, the
// "use_dwo" message and the "ADM_DWO" link, and the web-call log rows of object selections.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "component/ucom_remote_datawindow.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace asp = platform::asp;
namespace comrt = platform::comrt;
namespace fs = std::filesystem;

std::string source(const std::string& where, const std::string& update = "qd_item") {
  return "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
         " column=(type=char(10) update=yes updatewhereclause=yes name=code dbname=\"qd_item.code\")\n"
         " retrieve=\"SELECT id, name, code FROM qd_item " + where + " ORDER BY id\"" +
         (update.empty() ? std::string() : " update=\"" + update + "\" updatewhere=0") + ")\n"
         "text(band=header x=\"0\" y=\"0\" height=\"10\" width=\"10\" text=\"Nome\" name=name_l)\n"
         "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tag=\"Nome\" tabsequence=10)\n"
         "column(band=detail id=3 x=\"20\" y=\"0\" height=\"10\" width=\"10\" name=code tabsequence=20)\n";
}

// A service class that records the data messages it is given.
class msg_recorder : public rt::Object {
  QUORIN_DECLARE_CLASS(msg_recorder)

 public:
  std::int32_t uof_add_msg_dado_in(const std::optional<std::string>& msg, const std::optional<std::string>& id) {
    got.push_back(id.value_or("") + "=" + msg.value_or(""));
    return 1;
  }
  std::vector<std::string> got;
};
QUORIN_CLASS(msg_recorder, rt::Object) {
  c.function("uof_add_msg_dado_in", &msg_recorder::uof_add_msg_dado_in, {"p_smsg", "p_smsgid"});
}

class Page {
 public:
  explicit Page(const std::string& login) : request_(std::make_shared<asp::RequestContext>()) {
    request_->add(asp::Scope::session, "userLoged", login);
    request_->add(asp::Scope::server, "PATH_INFO", "/tellavo/lista.asp");
    context_.attach(request_);
    for (const char* name : {"Session", "Request", "Response", "Server", "Application"})
      context_.set_item(name, request_->item(name));
    scope_.emplace(&context_);
  }

 private:
  std::shared_ptr<asp::RequestContext> request_;
  comrt::ObjectContext context_;
  std::optional<comrt::ContextScope> scope_;
};

class RemoteDwo : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path lib = tmp.path() / "quorin" / "pbd11" / "tellavo" / "web.pbd";
    fs::create_directories(lib);
    std::ofstream(lib / "d_qd.srd") << source("WHERE id <= 2");
    std::ofstream(lib / "d_ro.srd") << source("WHERE id <= 2", "");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, ucom_remote_datawindow, msg_recorder>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60), code VARCHAR(10))");
    t.execute("INSERT INTO qd_item VALUES (1, 'um', 'A'), (2, NULL, NULL), (3, 'tres', 'C')");
    // F_EDIT restricts by a group right that nobody here holds; ANA has it by a per-user grant.
    t.execute("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('F_EDIT', 'ADM', '1')");
    t.execute("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('ANA', 'F_EDIT', 'S')");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
    dw = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    dw->activate();
  }
  void bind(const std::string& object, const std::string& kind, const std::string& campos, const char* web = "S") {
    auto& t = db::sqlca(*s);
    t.execute("DELETE FROM fnc");
    t.execute("INSERT INTO fnc (fnc_cod, fnc_dataobject, fnc_ind_web, fnc_dw_campos, fnc_dw_tipo) VALUES "
              "('F_EDIT', ?, ?, ?, ?)",
              {rt::Value::string(object), rt::Value::string(web), rt::Value::string(campos), rt::Value::string(kind)});
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
  }
  // The protect expression of a column (after the TAB) evaluated at a row: "1" protected.
  std::string protect_at(const std::string& column, long row) {
    const std::string p = dw->datastore()->describe(column + ".Protect");
    if (p.find('\t') == std::string::npos) return p == "1" ? "1" : "0";
    // As the HTML generation reads it, row by row.
    return const_cast<platform::dw::DataStore&>(dw->datastore()->engine()).evaluate_property(p, row);
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<ucom_remote_datawindow> dw;
};

TEST_F(RemoteDwo, TheLibraryObjectOrItsStoredVersion) {
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_release, dwo_status, dwo_usr_login_teste, "
            "dwo_syntax) VALUES (4, 'd_qd', 'W', '1', 'T', 'TESTE', ?)",
            {rt::Value::string(source("WHERE id = 3"))});
  t.commit();
  {
    // A library name that leads out of the application's folder is never added.
    fs::create_directories(tmp.path() / "quorin" / "evil.pbd");
    std::ofstream(tmp.path() / "quorin" / "evil.pbd" / "d_evil.srd") << source("");
    Page page("TESTE");
    EXPECT_EQ(dw->setdwobject(std::string("..\\..\\evil.pbd"), std::string("d_evil")), -1);
    EXPECT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_nada")), -1) << "no such object";
  }
  {
    Page page("MARIA");
    EXPECT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1);
    EXPECT_EQ(dw->datastore()->i_ndwoid, 0) << "no version for this login";
    dw->settransobject();
    EXPECT_EQ(dw->retrieve(), 2);
  }
  {
    Page page("TESTE");
    EXPECT_EQ(dw->setdwobjectdwo(std::string("web.pbd"), std::string("d_qd")), 1);
    EXPECT_EQ(dw->datastore()->i_ndwoid, 4) << "the tester's version";
    EXPECT_EQ(dw->describe(std::string("DataWindow.htmldw")), "yes") << "the object settings apply to it too";
    dw->settransobject();
    EXPECT_EQ(dw->retrieve(), 1);
    EXPECT_EQ(dw->datastore()->getitem(1, "id").to_int64(), 3);
  }
  {
    Page page("TESTE");
    auto other = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    other->activate();
    EXPECT_EQ(other->setdwobjectex(std::string("d_qd")), 1) << "the session's list holds the library now";
    EXPECT_EQ(other->datastore()->i_ndwoid, 0) << "setdwobjectex looks for no stored version";
    other->settransobject();
    EXPECT_EQ(other->retrieve(), 2) << "setdwobjectex: the library's own object";
  }
}

TEST_F(RemoteDwo, ColumnProtectionPerSituation) {
  struct Case {
    const char* kind;
    const char* campos;
    const char* login;
    const char* web;
    const char* object;
    // name's protection at the retrieved row 1 (filled), row 2 (null name) and a new row; "" none
    const char* retrieved;
    const char* empty;
    const char* fresh;
    const char* tag;  // name's tag after the step
    const char* why;
  };
  const Case cases[] = {
      {"A", "name", "BETO", "S", "d_qd", "1", "1", "0", "Nome (F:A)", "A: new rows only"},
      {"P", "name; code", "BETO", "S", "d_qd", "1", "0", "0", "Nome (F:P)", "P: while the column is empty"},
      {"G", "name", "BETO", "S", "d_qd", "1", "1", "1", "Nome (F:G)", "G: query mode only"},
      {"X", "name", "BETO", "S", "d_qd", "", "", "", "Nome", "another kind protects nothing"},
      {"A", "name", "ANA", "S", "d_qd", "", "", "", "Nome", "a login with the function edits freely"},
      {"A", "name", "BETO", "N", "d_qd", "", "", "", "Nome", "a binding not for the web"},
      {"A", "  ", "BETO", "S", "d_qd", "", "", "", "Nome", "no columns listed"},
      {"A", "name", "BETO", "S", "d_ro", "", "", "", "Nome", "a read-only object is left alone"},
      {"A", "name' tag='x", "BETO", "S", "d_qd", "", "", "", "Nome", "a column list that is no name is skipped"},
  };
  for (const Case& c : cases) {
    bind(c.object, c.kind, c.campos, c.web);
    Page page(c.login);
    ASSERT_EQ(dw->setdwobject(std::string("web.pbd"), std::string(c.object)), 1) << c.why;
    dw->settransobject();
    ASSERT_EQ(dw->retrieve(), 2) << c.why;
    dw->datastore()->insertrow(0);
    dw->uof_controle_acesso_custom(dw->datastore());
    EXPECT_EQ(protect_at("name", 1), *c.retrieved ? c.retrieved : "0") << c.why;
    EXPECT_EQ(protect_at("name", 2), *c.empty ? c.empty : "0") << c.why;
    EXPECT_EQ(protect_at("name", 3), *c.fresh ? c.fresh : "0") << c.why;
    EXPECT_EQ(dw->describe(std::string("name.Tag")), c.tag) << c.why;
    if (std::string(c.kind) == "G" && *c.retrieved) {
      EXPECT_EQ(dw->describe(std::string("name.Background.Color")), "12632256") << "greyed";
      dw->datastore()->modify("DataWindow.QueryMode=yes");
      EXPECT_EQ(protect_at("name", 1), "0") << "editable in query mode";
    }
    if (std::string(c.kind) == "P") {
      EXPECT_EQ(protect_at("code", 1), "1") << "each column of the list, by its own value";
      EXPECT_EQ(protect_at("code", 2), "0");
    }
  }
  // Each generation applies the step again: the tag receives its suffix once more.
  bind("d_qd", "A", "name");
  Page page("BETO");
  ASSERT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1);
  dw->settransobject();
  dw->retrieve();
  dw->generate();
  dw->generate();
  EXPECT_EQ(dw->describe(std::string("name.Tag")), "Nome (F:A) (F:A)");
}

TEST_F(RemoteDwo, ObjectAccessCheckByTheObjectsFunctionList) {
  // F_RPT restricts by the same group right, and nobody holds it.
  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('F_RPT', 'ADM', '1')");
  t.commit();
  struct Case {
    const char* fnc;  // the text of the object's text object "fnc"; nullptr: no such object
    const char* login;
    bool by_name;  // setdwobjectex instead of setdwobject with the library
    int result;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, "BETO", false, 1, "an object without a function list passes"},
      {"F", "BETO", false, 1, "a one-character text names no function"},
      {"F_EDIT", "ANA", false, 1, "the login's grant"},
      {"F_EDIT", "BETO", false, -2, "a login without the function"},
      {"F_EDIT,F_RPT", "ANA", false, -2, "the second code is refused"},
      {"F_FREE,F_EDIT", "ANA", false, 1, "a code nobody restricts is open"},
      {"F_EDIT,F_RPT", "ANA", true, -2, "setdwobjectex checks as well"},
      {"F_EDIT", "ANA", true, 1, "setdwobjectex with the grant"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "d_fnc" + std::to_string(++n);
    std::string text = source("WHERE id <= 2");
    if (c.fnc)
      text += std::string("text(band=header x=\"0\" y=\"0\" height=\"10\" width=\"10\" text=\"") + c.fnc +
              "\" name=fnc visible=\"0\")\n";
    std::ofstream(tmp.path() / "quorin" / "pbd11" / "tellavo" / "web.pbd" / (name + ".srd")) << text;
    Page page(c.login);
    if (c.by_name) {
      ASSERT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1);
    }
    const int r = c.by_name ? dw->setdwobjectex(name) : dw->setdwobject(std::string("web.pbd"), name);
    EXPECT_EQ(r, c.result) << c.why;
    if (c.result == -2) {
      EXPECT_EQ(dw->datastore()->dataobject(), "") << c.why << ": the object is cleared";
      EXPECT_EQ(dw->datastore()->engine().model().column_count(), 0u) << c.why;
      EXPECT_NE(dw->describe(std::string("DataWindow.htmldw")), "yes") << c.why << ": no settings applied";
    } else {
      EXPECT_EQ(dw->datastore()->dataobject(), name) << c.why;
      dw->settransobject();
      EXPECT_EQ(dw->retrieve(), 2) << c.why;
    }
  }
}

// The context the page posts back, as the generated HTML holds it (its markup escapes undone).
std::string posted_context(const std::string& html) {
  const std::string marker = "_context\" VALUE=\"";
  const auto p = html.find(marker);
  if (p == std::string::npos) return "";
  const auto start = p + marker.size();
  const std::string v = html.substr(start, html.find('"', start) - start);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v.compare(i, 6, "&quot;") == 0) out += '"', i += 5;
    else if (v.compare(i, 5, "&amp;") == 0) out += '&', i += 4;
    else if (v.compare(i, 4, "&lt;") == 0) out += '<', i += 3;
    else if (v.compare(i, 4, "&gt;") == 0) out += '>', i += 3;
    else if (v.compare(i, 5, "&#39;") == 0) out += '\'', i += 4;
    else out += v[i];
  }
  return out;
}

// Column protection holds for the browser's post too: a forged change to a column the login may
// not edit on that row is refused and the database keeps its value; the unchanged value echoed
// back, an open column and a login with the right pass.
TEST_F(RemoteDwo, AForgedPostCannotChangeAProtectedColumn) {
  bind("d_qd", "A", "name");
  struct Case {
    const char* login;
    const char* edit;  // the row-1 edit put into the posted context
    bool refused;
    const char* name;  // qd_item 1's name afterwards
    const char* why;
  };
  const Case cases[] = {
      {"BETO", "{\"name\":\"forjado\"}", true, "um", "a retrieved row's protected column"},
      {"BETO", "{\"name\":\"um\"}", false, "um", "the value echoed unchanged"},
      {"BETO", "{\"code\":\"Z\"}", false, "um", "an open column"},
      {"ANA", "{\"name\":\"livre\"}", false, "livre", "a login with the function"},
  };
  auto& t = db::sqlca(*s);
  for (const Case& c : cases) {
    Page page(c.login);
    auto comp = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    comp->activate();
    ASSERT_EQ(comp->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1) << c.why;
    comp->settransobject();
    ASSERT_EQ(comp->retrieve(), 2) << c.why;
    // The page as drawn, then the browser's post with the edit.
    std::string ctx = posted_context(comp->generate());
    const auto at = ctx.find("{\"o\":1}");
    ASSERT_NE(at, std::string::npos) << ctx;
    ctx.replace(at, 7, std::string("{\"o\":1,\"e\":") + c.edit + "}");
    comp->deactivate();

    // The next request: a fresh object, the page's action with the posted context.
    auto next = s->create_as<ucom_remote_datawindow>("ucom_remote_datawindow");
    next->activate();
    ASSERT_EQ(next->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1) << c.why;
    next->settransobject();
    ASSERT_EQ(next->retrieve(), 2) << c.why;  // the page retrieves: no retrieval arguments
    const std::string html = next->onetripex(std::string("dw_1"), std::string(""), std::string("Chrome"),
                                             std::string(""), std::string(""), std::string("Update"), ctx);
    if (c.refused) {
      EXPECT_NE(html.find("protegida"), std::string::npos) << c.why << ": the refusal in front";
    } else {
      EXPECT_EQ(html.find("protegida"), std::string::npos) << c.why << ": " << html.substr(0, 300);
    }
    next->deactivate();
    db::Row row;
    t.select_into("SELECT name FROM qd_item WHERE id = 1", {}, row);
    EXPECT_EQ(row[0].to_string(), c.name) << c.why;
  }
}

TEST_F(RemoteDwo, UseDwoAndTheAdministrationLink) {
  Page page("BETO");
  ASSERT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1);
  ASSERT_EQ(dw->setserverserviceclasses(std::string("msg_recorder")), 1);
  dw->uof_dwo();
  auto recorder = std::dynamic_pointer_cast<msg_recorder>(dw->datastore()->service_objects().at(0));
  ASSERT_TRUE(recorder);
  EXPECT_EQ(recorder->got, std::vector<std::string>{"use_dwo=S"});
  EXPECT_EQ(dw->describe(std::string("dwo_indic.band")), "!") << "no ADM_DWO function: no link for anybody";

  auto& t = db::sqlca(*s);
  t.execute("INSERT INTO fnc (fnc_cod) VALUES ('ADM_DWO')");
  t.execute("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('ADM_DWO', 'ADM', '1')");
  t.commit();
  dw->uof_dwo();
  EXPECT_EQ(dw->describe(std::string("dwo_indic.band")), "!") << "a login without the function";
  t.execute("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('BETO', 'ADM_DWO', 'S')");
  t.commit();
  dw->uof_dwo();
  EXPECT_EQ(dw->describe(std::string("dwo_indic.band")), "detail");
  EXPECT_EQ(dw->describe(std::string("dwo_indic.html.link")), "javascript:YAHOO.Tellavo.util.loadPanelDwo( 'd_qd' );");
}

TEST_F(RemoteDwo, WebCallLogRows) {
  std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[QUORIN]\r\nTELLAVO_LOG=S\r\n";
  auto& t = db::sqlca(*s);
  auto count = [&](const char* where) {
    db::Row row;
    t.select_into(std::string("SELECT COUNT(*) FROM kvt WHERE ") + where, {}, row);
    return row[0].to_int64();
  };
  Page page("BETO");
  ASSERT_EQ(dw->setdwobject(std::string("web.pbd"), std::string("d_qd")), 1);
  ASSERT_EQ(dw->setserverserviceclasses(std::string("msg_recorder")), 1);
  EXPECT_EQ(count("kvt_status = 'E' AND kvt_object = 'htmldw' AND kvt_msg_ini = 'd_qd' AND "
                  "kvt_url = '/tellavo/lista.asp' AND kvt_usr_login = 'BETO'"),
            1);
  t.execute("INSERT INTO qd_item VALUES (9, 'nove', 'N')");
  t.rollback();  // the page's work goes, the row stays
  dw->deactivate();
  EXPECT_EQ(count("kvt_status = 'C' AND kvt_msg_fim = 'msg_recorder'"), 1) << "closed with the service classes";
  db::Row row;
  t.select_into("SELECT COUNT(*) FROM qd_item WHERE id = 9", {}, row);
  EXPECT_EQ(row[0].to_int64(), 0);
}

}  // namespace
}  // namespace quorin
