// Tests of the stored DataWindow objects on a fresh SQLite database with the system's schema: the
// choice of a version by login, status, kind and release (one table), the rebuild of an
// nv_datastore with its marker and the id in the SQL comment, kind "A", a source the engine
// refuses, the report DataStore's own choice, the marker and link texts, and the custom-mode
// header before an export.
#include "datawindow/dwo_store.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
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

// An object over qd_item whose SELECT tells the versions apart by their WHERE.
std::string source(const std::string& where) {
  return "release 10;\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
         " retrieve=\"SELECT id, name FROM qd_item " + where + " ORDER BY id\" update=\"qd_item\" updatewhere=0)\n"
         "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";
}

// An object context whose ASP session holds the login (and the custom mode), current for its life.
class Page {
 public:
  explicit Page(const std::string& login, const std::string& modo_custom = "N")
      : request_(std::make_shared<asp::RequestContext>()) {
    request_->add(asp::Scope::session, "userLoged", login);
    request_->add(asp::Scope::session, "modo_custom", modo_custom);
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

// Records the statements as the DataStore's service classes see them (the comment appended).
struct Recorder : datastore_services {
  std::vector<std::string> statements;
  long sqlpreview(nv_datastore&, platform::dw::SqlPreview& p) override {
    statements.push_back(p.statement);
    return 0;
  }
};

struct Version {
  int id;
  const char* tipo;  // nullptr: null
  const char* release;
  const char* status;
  const char* login_status;
  const char* login_teste;
};

class StoredObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    fs::create_directories(tmp.path() / "app.pbd");
    std::ofstream(tmp.path() / "app.pbd" / "d_qd.srd") << source("WHERE id = 1");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list({tmp.path() / "app.pbd"}), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60))");
    t.execute("INSERT INTO qd_item VALUES (1, 'um'), (2, 'dois'), (3, 'tres'), (4, 'quatro')");
    t.commit();
  }
  // The versions of d_qd, each a source selecting the row of its own id.
  void store(const std::vector<Version>& versions) {
    auto& t = db::sqlca(*s);
    t.execute("DELETE FROM dwo");
    auto text = [](const char* p) { return p ? rt::Value::string(p) : rt::Value::null(rt::Kind::String); };
    for (const Version& v : versions) {
      t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_tipo, dwo_release, dwo_status, dwo_usr_login_status, "
                "dwo_usr_login_teste, dwo_syntax) VALUES (?, 'd_qd', ?, ?, ?, ?, ?, ?)",
                {rt::Value::long_(v.id), text(v.tipo), text(v.release), text(v.status), text(v.login_status),
                 text(v.login_teste), rt::Value::string(source("WHERE id = " + std::to_string(v.id % 4 + 1)))});
      ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    }
    t.commit();
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
};

TEST_F(StoredObjects, TheVersionALoginSees) {
  struct Case {
    std::vector<Version> versions;
    const char* login;
    std::optional<int> chosen;
    const char* why;
  };
  const Case cases[] = {
      {{}, "ANA", std::nullopt, "no version: the library object"},
      {{{5, "W", "1", "P", nullptr, nullptr}}, "ANA", 5, "a production version for everybody"},
      {{{5, "W", "1", "P", nullptr, nullptr}, {8, "W", "2", "P", nullptr, nullptr}}, "ANA", 8, "the newest production"},
      {{{5, "W", "1", "T", nullptr, "ANA"}, {9, "W", "2", "P", nullptr, nullptr}}, "ANA", 5,
       "the login's test version wins over a newer production one"},
      {{{5, "W", "1", "T", nullptr, "ANA"}, {9, "W", "2", "P", nullptr, nullptr}}, "BETO", 9,
       "another login sees production"},
      {{{5, "W", "1", "T", "ANA", nullptr}, {9, "W", "2", "P", nullptr, nullptr}}, "ANA", 5,
       "dwo_usr_login_status names a tester too"},
      {{{6, "W", "1", "T", nullptr, "ANA"}}, "BETO", std::nullopt, "a test version is nobody else's"},
      {{{10, "W", "1", "P", nullptr, nullptr}, {12, "N", "1", "P", nullptr, nullptr}}, "ANA", 10,
       "a W version wins over a newer one of another kind"},
      {{{10, "W", nullptr, "P", nullptr, nullptr}}, "ANA", 10, "the W search does not look at the release"},
      {{{12, "N", nullptr, "P", nullptr, nullptr}}, "ANA", std::nullopt, "another kind needs a release"},
      {{{12, nullptr, "3", "P", nullptr, nullptr}}, "ANA", std::nullopt, "a null kind never qualifies"},
      {{{12, "N", "3", "P", nullptr, nullptr}, {7, "N", "3", "P", nullptr, nullptr}}, "ANA", 12, "the highest id"},
      {{{5, "N", "1", "T", nullptr, "ANA"}, {9, "W", "2", "P", nullptr, nullptr}}, "ANA", 5,
       "a test version of any kind hides the W production version from its tester"},
      {{{5, "N", "1", "X", nullptr, "ANA"}}, "ANA", std::nullopt, "another status is neither test nor production"},
  };
  for (const Case& c : cases) {
    store(c.versions);
    Page page(c.login);
    const auto id = dwo_choose_version(*s, "d_qd", c.login);
    EXPECT_EQ(id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt, c.chosen) << c.why;

    auto ds = s->create_as<nv_datastore>("nv_datastore");
    EXPECT_TRUE(ds->uof_set_dataobject("d_qd")) << "always true";
    EXPECT_EQ(ds->i_ndwoid, c.chosen.value_or(0)) << c.why;
    ds->settransobject(db::sqlca(*s));
    ASSERT_EQ(ds->retrieve(), 1) << c.why;
    // Each version selects the row of its id; the library's object row 1.
    EXPECT_EQ(ds->getitem(1, "id").to_int64(), c.chosen ? *c.chosen % 4 + 1 : 1) << c.why;
    EXPECT_EQ(ds->describe("dwo_indic.band") == "footer", c.chosen.has_value()) << c.why << ": the footer marker";
  }
}

TEST_F(StoredObjects, TheCommentKindAAndRefusedSources) {
  store({{5, "W", "1", "P", nullptr, nullptr}});
  Page page("ANA");
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  auto recorder = std::make_shared<Recorder>();
  ds->set_services(recorder);
  ds->uof_set_dataobject("d_qd");
  ds->settransobject(db::sqlca(*s));
  ASSERT_EQ(ds->retrieve(), 1);
  EXPECT_NE(ds->uof_get_last_query_executed().find("id = 2"), std::string::npos) << "the stored version's SELECT";
  ASSERT_EQ(recorder->statements.size(), 1u);
  EXPECT_NE(recorder->statements[0].find(", dwo: 5, login: ANA,"), std::string::npos) << recorder->statements[0];

  // Kind A: kept, not used; the object and i_ndwoid stay.
  store({{9, "A", "1", "P", nullptr, nullptr}});
  EXPECT_FALSE(ds->uof_check_dwo());
  EXPECT_EQ(ds->i_ndwoid, 5);
  ASSERT_EQ(ds->retrieve(), 1);
  EXPECT_EQ(ds->getitem(1, "id").to_int64(), 2) << "the object is not rebuilt";

  // A source the engine refuses ends the selection with the builder's error.
  auto& t = db::sqlca(*s);
  t.execute("UPDATE dwo SET dwo_tipo = 'W', dwo_syntax = 'nada disso' WHERE dwo_id = 9");
  t.commit();
  try {
    ds->uof_set_dataobject("d_qd");
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Erro na montagem da datawindow (ID:9). \n", 0), 0u) << e.what();
  }
  // A failed search finds nothing: the library object stays.
  t.execute("DROP TABLE dwo");
  t.commit();
  auto other = s->create_as<nv_datastore>("nv_datastore");
  EXPECT_TRUE(other->uof_set_dataobject("d_qd"));
  EXPECT_EQ(other->i_ndwoid, 0);
  EXPECT_EQ(other->dataobject(), "d_qd");
}

TEST_F(StoredObjects, TheReportChoosesAmongEveryKind) {
  // The report DataStore looks at no kind and no release, and never builds a kind-A version.
  store({{5, "N", nullptr, "P", nullptr, nullptr}, {9, nullptr, nullptr, "T", nullptr, "ANA"}});
  Page page("ANA");
  // The report knows its object by the export header of its source.
  auto report_of = [&] {
    auto r = s->make<u_ds_print>();
    std::string e;
    EXPECT_EQ(r->create("$PBExportHeader$d_qd.srd\n" + source("WHERE id = 1"), e), 1) << e;
    return r;
  };
  auto report = report_of();
  EXPECT_TRUE(report->uof_check_dwo());
  EXPECT_EQ(report->i_ndwoid, 9) << "the login's test version, whatever its kind";
  EXPECT_EQ(report->describe("dwo_indic.band"), "footer");
  EXPECT_EQ(dwo_choose_version(*s, "d_qd", "ANA"), std::nullopt) << "which nv_datastore would not use";
  store({{5, "A", "1", "P", nullptr, nullptr}});
  auto other = report_of();
  EXPECT_FALSE(other->uof_check_dwo()) << "kind A is never built";
  EXPECT_EQ(other->i_ndwoid, 0);
}

TEST_F(StoredObjects, MarkerLinkAndCustomHeader) {
  struct Case {
    std::string statement;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {dwo_marker_modify(), {"band=footer", "name=dwo_indic", "expression=\"'*'\"", "width=\"70\"", "height=\"70\""}},
      {dwo_admin_link_modify("d_qd"),
       {"band=detail", "name=dwo_indic", "width=\"450\"",
        "html.link=\"javascript:YAHOO.Tellavo.util.loadPanelDwo( 'd_qd' );\""}},
      {dwo_custom_header_modify("d_qd"),
       {"band=header", "name=adwo_a_mensagens", "expression=\"' DW: d_qd'\"", "font.weight=\"700\"",
        "background.color=\"11534335\"", "width.autosize=yes"}},
  };
  for (const Case& c : cases)
    for (const auto& part : c.parts) EXPECT_NE(c.statement.find(part), std::string::npos) << part << " in " << c.statement;
  EXPECT_EQ(dwo_admin_link_modify("d_qd' ); alert(1); ('"), "") << "only a plain object name reaches the script";
  EXPECT_EQ(dwo_custom_header_modify("x\"y"), "");

  // The three create a compute the engine accepts.
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  ds->uof_set_dataobject("d_qd");
  EXPECT_EQ(ds->modify(dwo_marker_modify()), "");
  EXPECT_NE(ds->modify(dwo_admin_link_modify("d_qd")), "") << "the name dwo_indic is taken";
  EXPECT_EQ(ds->modify(dwo_custom_header_modify("d_qd")), "");
  EXPECT_EQ(ds->describe("adwo_a_mensagens.band"), "header");

  // Before an export, custom mode only.
  for (const char* mode : {"N", "s", "S"}) {
    Page page("ANA", mode);
    auto e = s->create_as<nv_datastore>("nv_datastore");
    e->uof_set_dataobject("d_qd");
    e->uof_check_modo_customizacao();
    EXPECT_EQ(e->describe("adwo_a_mensagens.band") == "header", std::string(mode) == "S") << mode;
  }
}

}  // namespace
}  // namespace quorin
