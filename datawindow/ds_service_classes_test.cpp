// Tests of the service classes of an nv_datastore: creation by name from a ";" list, the answer
// combinations of every event with recording classes created through the session, a class
// without events, exceptions inside events, and the message members.
#include "datawindow/ds_service_classes.h"

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace fs = std::filesystem;

// What the recording classes answer and what they were told, per session.
struct ServiceScript {
  std::map<std::string, rt::Value> answers;  // "rec_a.retrievestart" -> answer
  std::set<std::string> throws;              // "rec_b.novo_start": raise instead
  std::vector<std::string> log;              // "rec_a.gravar_start 2"
  std::string new_statement;                 // what rec_a's sqlpreview puts in place, when set
};

class recorder : public rt::Object {
 public:
  rt::Value retrievestart(const std::shared_ptr<nv_datastore>& ds) { return note("retrievestart", "", ds); }
  rt::Value sqlpreview(std::int32_t request, std::int32_t sqltype, std::string& statement, std::int32_t buffer,
                       std::int32_t row, const std::shared_ptr<nv_datastore>& ds) {
    auto& script = session().state<ServiceScript>();
    if (class_name() == "rec_a" && !script.new_statement.empty()) statement = script.new_statement;
    return note("sqlpreview", std::to_string(request) + " " + std::to_string(sqltype) + " " +
                                  std::to_string(buffer) + " " + std::to_string(row),
                ds);
  }
  rt::Value retrieveend(std::int32_t rowcount, const std::shared_ptr<nv_datastore>& ds) {
    return note("retrieveend", std::to_string(rowcount), ds);
  }
  rt::Value updatestart(const std::shared_ptr<nv_datastore>& ds) { return note("updatestart", "", ds); }
  rt::Value gravar_start(const std::shared_ptr<nv_datastore>& ds, std::int32_t row) {
    return note("gravar_start", std::to_string(row), ds);
  }
  rt::Value updateend(std::int32_t i, std::int32_t u, std::int32_t d, const std::shared_ptr<nv_datastore>& ds) {
    return note("updateend", std::to_string(i) + " " + std::to_string(u) + " " + std::to_string(d), ds);
  }
  rt::Value novo_start(const std::shared_ptr<nv_datastore>& ds) { return note("novo_start", "", ds); }
  rt::Value novo_end(std::int32_t row, const std::shared_ptr<nv_datastore>& ds) {
    return note("novo_end", std::to_string(row), ds);
  }
  rt::Value excluir_start(const std::shared_ptr<nv_datastore>& ds) { return note("excluir_start", "", ds); }
  rt::Value excluir_end(std::int32_t row, const std::shared_ptr<nv_datastore>& ds) {
    return note("excluir_end", std::to_string(row), ds);
  }
  rt::Value htmlcontextapplied(const std::string& action, const std::shared_ptr<nv_datastore>& ds) {
    return note("htmlcontextapplied", action, ds);
  }
  rt::Value generate(const std::shared_ptr<nv_datastore>& ds) { return note("generate", "", ds); }
  rt::Value generate_end(const std::shared_ptr<nv_datastore>& ds, std::string& html) {
    html += "<!-- " + class_name() + " -->";
    return note("generate_end", "", ds);
  }
  // Message members as the component base has them.
  std::int32_t uof_set_msg_obj(const std::optional<std::string>& m) {
    note("uof_set_msg_obj", m.value_or("null"), nullptr);
    return 1;
  }
  std::optional<std::string> uof_get_msg_dado_out(const std::optional<std::string>& id) {
    const rt::Value v = note("uof_get_msg_dado_out", id.value_or(""), nullptr);
    return v.is_null() ? std::nullopt : std::optional<std::string>(v.to_string());
  }
  std::int32_t uof_add_msg_dado_in(const std::optional<std::string>& m, const std::optional<std::string>& id) {
    const rt::Value v = note("uof_add_msg_dado_in", m.value_or("") + " " + id.value_or(""), nullptr);
    return v.is_null() ? 1 : static_cast<std::int32_t>(v.to_int64());
  }

 private:
  rt::Value note(const std::string& event, const std::string& detail, const std::shared_ptr<nv_datastore>& ds) {
    auto& script = session().state<ServiceScript>();
    const std::string key = class_name() + "." + event;
    script.log.push_back(key + (detail.empty() ? "" : " " + detail) + (ds ? "" : " (no ds)"));
    if (script.throws.count(key)) throw rt::RuntimeError("classe falhou em " + event);
    auto it = script.answers.find(key);
    return it == script.answers.end() ? rt::Value() : it->second;
  }
};

template <class T>
void describe_recorder(rt::ClassBuilder<T>& c) {
  c.event("retrievestart", &T::retrievestart, {"ds"});
  c.event("sqlpreview", &T::sqlpreview, {"request", "sqltype", "sqlsyntax", "buffer", "row", "ds"});
  c.event("retrieveend", &T::retrieveend, {"rowcount", "ds"});
  c.event("updatestart", &T::updatestart, {"ds"});
  c.event("gravar_start", &T::gravar_start, {"ds", "row"});
  c.event("updateend", &T::updateend, {"rowsinserted", "rowsupdated", "rowsdeleted", "ds"});
  c.event("novo_start", &T::novo_start, {"ds"});
  c.event("novo_end", &T::novo_end, {"row", "ds"});
  c.event("excluir_start", &T::excluir_start, {"ds"});
  c.event("excluir_end", &T::excluir_end, {"row", "ds"});
  c.event("htmlcontextapplied", &T::htmlcontextapplied, {"action", "ds"});
  c.event("generate", &T::generate, {"ds"});
  c.event("generate_end", &T::generate_end, {"ds", "html"});
  c.function("uof_set_msg_obj", &T::uof_set_msg_obj, {"p_smsg"});
  c.function("uof_get_msg_dado_out", &T::uof_get_msg_dado_out, {"p_sid"});
  c.function("uof_add_msg_dado_in", &T::uof_add_msg_dado_in, {"p_smsg", "p_sid"});
}

class rec_a : public recorder {
  QUORIN_DECLARE_CLASS(rec_a)
};
class rec_b : public recorder {
  QUORIN_DECLARE_CLASS(rec_b)
};
// A service class without any event or message member.
class rec_silent : public rt::Object {
  QUORIN_DECLARE_CLASS(rec_silent)
};

QUORIN_CLASS(rec_a, rt::Object) { describe_recorder(c); }
QUORIN_CLASS(rec_b, rt::Object) { describe_recorder(c); }
QUORIN_CLASS(rec_silent, rt::Object) {}

const char* item_source =
    "release 10;\n"
    "datawindow(units=0)\n"
    "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
    " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
    " retrieve=\"SELECT id, name FROM qd_item ORDER BY id\" update=\"qd_item\" updatewhere=0 updatekeyinplace=no)\n"
    "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tabsequence=10)\n";

class ServiceClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, rec_a, rec_b, rec_silent>(*registry);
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
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
    ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    ASSERT_EQ(ds->create(item_source, e), 1) << e;
    ds->settransobject(t);
  }
  ServiceScript& script() { return s->state<ServiceScript>(); }
  void classes(const std::string& names) {
    std::string notfound;
    ASSERT_EQ(ds->setserviceclasses(names, notfound), 1) << notfound;
  }
  std::vector<std::string> log_of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : script().log)
      if (l.find(prefix) != std::string::npos) out.push_back(l);
    return out;
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::shared_ptr<nv_datastore> ds;
};

TEST_F(ServiceClasses, CreatedByNameFromTheList) {
  std::string notfound = "old";
  EXPECT_EQ(ds->setserviceclasses(" rec_a ;; REC_B;", notfound), 1);
  EXPECT_EQ(notfound, "");
  EXPECT_EQ(ds->getserviceclassesnames(), "rec_a; rec_b");

  // A missing class: -1, its name with ";", and the classes set before stay.
  EXPECT_EQ(ds->setserviceclasses("rec_silent;nao_existe; outra", notfound), -1);
  EXPECT_EQ(notfound, "nao_existe;outra;");
  EXPECT_EQ(ds->getserviceclassesnames(), "rec_a; rec_b");

  // By name, as a page calls it.
  rt::Argument args[] = {{rt::Value::string("rec_silent"), rt::ArgMode::ByValue},
                         {rt::Value::string("x"), rt::ArgMode::ByReference}};
  EXPECT_EQ(ds->invoke("setserviceclasses", args).to_int64(), 1);
  EXPECT_EQ(args[1].value.to_string(), "");
  EXPECT_EQ(ds->invoke("getserviceclassesnames", {}).to_string(), "rec_silent");
  EXPECT_EQ(ds->setserviceclasses("", notfound), 1);
  EXPECT_EQ(ds->getserviceclassesnames(), "");
}

// The answer combinations of the walks over every class.
TEST_F(ServiceClasses, AnswerCombinations) {
  struct Case {
    const char* event;
    rt::Value a, b;
    long expected;
  };
  const rt::Value none;
  const auto n = [](long v) { return rt::Value::long_(static_cast<std::int32_t>(v)); };
  const Case cases[] = {
      {"retrievestart", n(2), n(1), 1},
      {"retrievestart", n(1), n(2), 1},
      {"retrievestart", n(2), none, 2},
      {"retrievestart", none, none, 0},
      {"retrievestart", rt::Value::string("x"), n(3), 0},
      {"retrievestart", rt::Value::string("2"), none, 2},
      {"sqlpreview", n(2), n(1), 1},
      {"sqlpreview", n(1), n(2), 1},
      {"sqlpreview", none, n(2), 2},
      {"htmlcontextapplied", n(1), n(0), 1},
      {"htmlcontextapplied", n(0), none, 0},
      {"htmlcontextapplied", rt::Value::string("sim"), none, 0},
      {"novo_start", n(-1), n(1), -1},
      {"novo_start", n(1), n(-5), -1},
      {"novo_start", none, rt::Value::string("nao"), 1},
      {"excluir_start", n(0), n(-1), -1},
      {"excluir_start", none, none, 1},
      {"excluir_end", n(-1), none, -1},
      {"excluir_end", rt::Value::string("nao"), n(0), 1},
      {"updatestart", n(1), none, 1},
      {"updatestart", none, n(0), 0},
  };
  classes("rec_a;rec_b");
  auto* sc = ds->service_classes();
  ASSERT_NE(sc, nullptr);
  for (const auto& c : cases) {
    script().answers = {{std::string("rec_a.") + c.event, c.a}, {std::string("rec_b.") + c.event, c.b}};
    script().log.clear();
    const std::string ev = c.event;
    platform::dw::SqlPreview preview;
    const std::vector<rt::Value> params;
    preview.params = &params;
    long got = 0;
    if (ev == "retrievestart") got = sc->retrievestart(*ds);
    else if (ev == "sqlpreview") got = sc->sqlpreview(*ds, preview);
    else if (ev == "htmlcontextapplied") got = sc->htmlcontextapplied(*ds, "InsertRow");
    else if (ev == "novo_start") got = sc->novo_start(*ds);
    else if (ev == "excluir_start") got = sc->excluir_start(*ds);
    else if (ev == "excluir_end") got = sc->excluir_end(*ds, 1);
    else if (ev == "updatestart") got = sc->updatestart(*ds);
    EXPECT_EQ(got, c.expected) << ev << " " << c.a.to_string() << " / " << c.b.to_string();
    // The walk never stops early: both classes heard the event.
    EXPECT_EQ(log_of("." + ev).size(), 2u) << ev;
  }
}

TEST_F(ServiceClasses, EventsReachTheClassesThroughTheDataStore) {
  classes("rec_a;rec_silent;rec_b");
  script().new_statement = "SELECT id, name FROM qd_item WHERE id > 1 ORDER BY id";
  EXPECT_EQ(ds->retrieve(), 2);  // rec_a's statement was sent
  EXPECT_EQ(log_of("retrievestart"), (std::vector<std::string>{"rec_a.retrievestart", "rec_b.retrievestart"}));
  EXPECT_EQ(log_of("sqlpreview"), (std::vector<std::string>{"rec_a.sqlpreview 1 1 1 0", "rec_b.sqlpreview 1 1 1 0"}));
  EXPECT_EQ(log_of("retrieveend"), (std::vector<std::string>{"rec_a.retrieveend 2", "rec_b.retrieveend 2"}));
  script().new_statement.clear();

  // A retrievestart of 1 from any class: no retrieval.
  script().answers["rec_b.retrievestart"] = rt::Value::long_(1);
  EXPECT_EQ(ds->retrieve(), -1);
  script().answers.clear();

  script().log.clear();
  EXPECT_EQ(ds->insertrow(0), 3);
  EXPECT_EQ(log_of("novo_"), (std::vector<std::string>{"rec_a.novo_start", "rec_b.novo_start", "rec_a.novo_end 3",
                                                       "rec_b.novo_end 3"}));
  ds->setitem(3, "id", rt::Value::long_(9));
  ds->setitem(3, "name", rt::Value::string("nove"));
  ds->setitem(1, "name", rt::Value::string("DOIS"));
  script().log.clear();
  EXPECT_EQ(ds->update(), 1);
  EXPECT_EQ(log_of("a."), (std::vector<std::string>{"rec_a.gravar_start 1", "rec_a.gravar_start 3", "rec_a.updatestart",
                                                    "rec_a.sqlpreview 3 4 1 1", "rec_a.sqlpreview 3 2 1 3",
                                                    "rec_a.updateend 1 1 0"}));

  script().log.clear();
  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(log_of("excluir"), (std::vector<std::string>{"rec_a.excluir_start", "rec_b.excluir_start",
                                                         "rec_a.excluir_end 1", "rec_b.excluir_end 1"}));
  // A class taking the deletion back: the row returns to the primary buffer.
  script().answers["rec_b.excluir_end"] = rt::Value::long_(-1);
  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(ds->deletedcount(), 1);
  EXPECT_EQ(ds->rowcount(), 2);
}

TEST_F(ServiceClasses, ANegativeGravarStartSkipsOnlyThatClassesUpdateStart) {
  ASSERT_EQ(ds->retrieve(), 3);
  classes("rec_a;rec_b");
  ds->setitem(1, "name", rt::Value::string("UM"));
  ds->setitem(3, "name", rt::Value::string("TRES"));
  script().answers["rec_a.gravar_start"] = rt::Value::long_(-1);
  script().log.clear();
  EXPECT_EQ(ds->update(), -1);
  EXPECT_EQ(script().log, (std::vector<std::string>{"rec_a.gravar_start 1", "rec_a.gravar_start 3", "rec_b.gravar_start 1",
                                                    "rec_b.gravar_start 3", "rec_b.updatestart"}));
  // Nothing was written.
  ds->reset();
  ASSERT_EQ(ds->retrieve(), 3);
  EXPECT_EQ(ds->getitem(1, "name").to_string(), "um");
}

TEST_F(ServiceClasses, ExceptionsBecomeErrorTextsAndTheirAnswers) {
  ASSERT_EQ(ds->retrieve(), 3);
  classes("rec_a;rec_b");
  script().throws = {"rec_b.novo_start"};
  EXPECT_EQ(ds->insertrow(0), -4);
  EXPECT_EQ(ds->getlasterrorstring().rfind("Fatal Error!", 0), 0u) << ds->getlasterrorstring();
  EXPECT_EQ(ds->rowcount(), 3);
  // rec_a was still asked first, and the walk went on past the exception.
  script().throws = {"rec_a.retrievestart"};
  script().log.clear();
  EXPECT_EQ(ds->retrieve(), -1);
  EXPECT_EQ(log_of("retrievestart").size(), 2u);
  // gravar_start's exception answers -1: no update.
  script().throws = {"rec_b.gravar_start"};
  ds->setitem(1, "name", rt::Value::string("x"));
  EXPECT_EQ(ds->update(), -1);
}

TEST_F(ServiceClasses, GenerationAnswers) {
  classes("rec_silent;rec_a;rec_b");
  auto* sc = ds->service_classes();
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->generate(*ds), std::nullopt);  // nobody answers: the DataStore makes its own
  script().answers["rec_b.generate"] = rt::Value::string("<p>b</p>");
  EXPECT_EQ(sc->generate(*ds), "<p>b</p>");
  script().answers["rec_a.generate"] = rt::Value::string("<p>a</p>");
  EXPECT_EQ(sc->generate(*ds), "<p>a</p>");
  std::string html = "<x/>";
  sc->generate_end(*ds, html);
  EXPECT_EQ(html, "<x/><!-- rec_a --><!-- rec_b -->");
  // An exception in generation is ignored and leaves no error text.
  script().throws = {"rec_a.generate"};
  EXPECT_EQ(sc->generate(*ds), "<p>b</p>");
  EXPECT_EQ(ds->getlasterrorstring(), "");
}

TEST_F(ServiceClasses, MessageMembers) {
  classes("rec_a;rec_b");
  ds->uof_set_msg_to_serv_class(std::string("<msg/>"));
  EXPECT_EQ(log_of("uof_set_msg_obj"), (std::vector<std::string>{"rec_a.uof_set_msg_obj <msg/> (no ds)",
                                                                  "rec_b.uof_set_msg_obj <msg/> (no ds)"}));
  EXPECT_EQ(ds->uof_get_msg_dado_out(std::string("k")), std::nullopt);
  script().answers["rec_b.uof_get_msg_dado_out"] = rt::Value::string("vb");
  EXPECT_EQ(ds->uof_get_msg_dado_out(std::string("k")), "vb");
  script().answers["rec_a.uof_get_msg_dado_out"] = rt::Value::string("va");
  EXPECT_EQ(ds->uof_get_msg_dado_out(std::string("k")), "va");

  EXPECT_EQ(ds->uof_add_msg_dado_in(std::string("m"), std::string("k")), 1);
  script().answers["rec_a.uof_add_msg_dado_in"] = rt::Value::long_(-3);
  script().log.clear();
  EXPECT_EQ(ds->uof_add_msg_dado_in(std::string("m"), std::string("k")), -3);
  EXPECT_EQ(log_of("uof_add_msg_dado_in").size(), 1u);  // the first negative answer ends the walk

  // A message member the class lacks reaches the caller as a runtime error.
  classes("rec_silent");
  EXPECT_THROW(ds->uof_set_msg_to_serv_class(std::string("<msg/>")), rt::RuntimeError);
}

}  // namespace
}  // namespace quorin
