// Tests of nv_datastore on a fresh SQLite database with the system's schema and a small table of
// the test's own: loading by kind of source, item access by database name, the row hooks and a
// hook's exception, filters, the error text (database errors with column labels), saving, XML,
// creation by name, and the global helpers over the table dwo.
#include "datawindow/nv_datastore.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/library_list.h"
#include "base/session_drive.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/syntax_from_sql.h"
#include "platform/runtime/error.h"
#include "platform/win/paths.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
namespace fs = std::filesystem;

// An object over qd_item with a column control carrying a Tag, a time column and two columns of
// one database name (nome and a_nome) for the table.column rule.
std::string item_source(const std::string& release = "release 10;") {
  return release +
         "\ndatawindow(units=0)\n"
         "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qd_item.name\")\n"
         " column=(type=decimal(2) update=yes updatewhereclause=yes name=amount dbname=\"qd_item.amount\")\n"
         " column=(type=date update=yes updatewhereclause=yes name=born dbname=\"qd_item.born\")\n"
         " column=(type=datetime update=yes updatewhereclause=yes name=stamp dbname=\"qd_item.stamp\")\n"
         " column=(type=time name=hour dbname=\"qd_item.hour\")\n"
         " column=(type=char(10) name=nome dbname=\"a.nome\")\n"
         " column=(type=char(10) name=a_nome dbname=\"a.nome\")\n"
         " retrieve=\"SELECT id, name, amount, born, stamp, hour, nome, a_nome FROM qd_item ORDER BY id\""
         " update=\"qd_item\" updatewhere=0 updatekeyinplace=no)\n"
         "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tag=\"Nome do item.x\" tabsequence=10"
         " edit.limit=0 edit.case=any)\n"
         "column(band=detail id=3 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=amount tag=\"\""
         " edit.limit=0 edit.case=any)\n";
}

// Service classes of a test: answers and a record of what they were told.
struct Services : datastore_services {
  long excluir_end_answer = 1;
  long novo_start_answer = 1, excluir_start_answer = 1, updatestart_answer = 0, retrievestart_answer = 0;
  bool throw_in_novo_start = false, throw_in_retrievestart = false;
  std::vector<long> novo_end_rows, excluir_end_rows;
  int excluir_start_calls = 0;
  long novo_start(nv_datastore&) override {
    if (throw_in_novo_start) throw rt::RuntimeError("classe recusou");
    return novo_start_answer;
  }
  void novo_end(nv_datastore&, long row) override { novo_end_rows.push_back(row); }
  long excluir_start(nv_datastore&) override {
    ++excluir_start_calls;
    return excluir_start_answer;
  }
  long excluir_end(nv_datastore&, long row) override {
    excluir_end_rows.push_back(row);
    return excluir_end_answer;
  }
  long updatestart(nv_datastore&) override { return updatestart_answer; }
  long htmlcontext_answer = 0;
  bool throw_in_htmlcontext = false;
  std::vector<std::string> htmlcontext_actions;
  long htmlcontextapplied(nv_datastore&, const std::string& action) override {
    htmlcontext_actions.push_back(action);
    if (throw_in_htmlcontext) throw rt::RuntimeError("contexto recusado");
    return htmlcontext_answer;
  }
  long retrievestart(nv_datastore&) override {
    if (throw_in_retrievestart) throw std::runtime_error("");
    return retrievestart_answer;
  }
};

struct Rules : datastore_data_rules {
  long excluir = 1;
  long excluir_start(nv_datastore&, long) override { return excluir; }
};

struct Printers : datastore_printers {
  std::vector<std::string> list;
  bool can_switch = false;
  std::string current = "Padrão";
  std::vector<std::string> switches;
  std::vector<std::string> installed() override { return list; }
  std::string default_printer() override { return current; }
  bool set_default_printer(const std::string& p) override {
    if (!can_switch) return false;
    switches.push_back(p);
    current = p;
    return true;
  }
};

class NvDatastore : public ::testing::Test {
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
    apply_schema(t);
    t.execute(
        "CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, amount DECIMAL(9,2), "
        "born DATE, stamp DATETIME, hour TIME, nome VARCHAR(10), a_nome VARCHAR(10))");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute(
        "INSERT INTO qd_item VALUES (1, 'um', 10.5, '2024-05-06', '2024-05-06 07:08:09', '10:00:00', 'n1', 'a1'),"
        " (2, 'dois', NULL, NULL, NULL, NULL, 'n2', 'a2')");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
  }
  std::shared_ptr<nv_datastore> loaded(const std::string& release = "release 10;") {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    EXPECT_EQ(ds->create(item_source(release), e), 1) << e;
    ds->settransobject(db::sqlca(*s));
    EXPECT_EQ(ds->retrieve(), 2) << ds->engine().last_error();
    return ds;
  }
  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((tmp.path() / rel).parent_path());
    std::ofstream(tmp.path() / rel, std::ios::binary) << text;
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
};

TEST_F(NvDatastore, SetDwObjectByKindOfSource) {
  write("x/d_item.srd", item_source("release 9;"));
  write("x/d_old.srd", item_source("release 8;"));
  write("x/empty.srd", "");
  write("x/bad.srd", "isto não é uma fonte");
  write("x/d_item.psr", item_source());
  write("x/a.txt", item_source());
  struct Case {
    const char* source;
    const char* name;
    int expected;
    bool has_object;
    bool older;
    const char* why;
  };
  const Case cases[] = {
      {"", "d_msg01ext", 1, true, false, "an empty source loads the object by name"},
      {"", "d_nao_existe", -1, false, false, "a name the library list lacks"},
      {"arquivo", "d_msg01ext", -1, false, false, "a non-empty source without extension loads nothing"},
      {"\\x\\d_item.srd", "", 1, true, false, "a syntax file"},
      {"\\x\\d_old.srd", "", 1, true, true, "a syntax file of an older release sets the flag"},
      {"\\x\\missing.srd", "", -1, false, false, "a missing syntax file"},
      {"\\x\\empty.srd", "", -1, false, false, "an empty syntax file"},
      {"\\x\\bad.srd", "", -1, false, true, "a syntax file that does not compile (the flag is set before)"},
      {"\\x\\D_ITEM.PSR", "", 1, true, false, "a result file, extension in any case"},
      {"\\x\\missing.psr", "", -1, false, false, "a missing result file"},
      {"\\x\\a.txt", "", -1, false, false, "another kind"},
  };
  for (const auto& c : cases) {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    EXPECT_EQ(ds->setdwobject(c.source, c.name), c.expected) << c.why;
    EXPECT_EQ(ds->engine().model().column_count() > 0, c.has_object) << c.why;
    EXPECT_EQ(ds->isolderversion(), c.older) << c.why;
    if (c.expected == 1) {
      EXPECT_EQ(ds->describe("datawindow.htmldw"), "yes") << c.why;
    }
  }
}

TEST_F(NvDatastore, SetDwObjectFromALibraryAddsItOnce) {
  write("quorin/pbd11/tellavo/extra.pbd/d_extra.srd", item_source());
  const std::string lib = "\\quorin\\pbd11\\tellavo\\extra.pbd";
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  EXPECT_EQ(ds->setdwobject(lib, "d_extra"), 1);
  const std::string after_first = get_library_list(*s);
  EXPECT_NE(after_first.find("extra.pbd"), std::string::npos);
  EXPECT_EQ(ds->setdwobject(lib, "d_extra"), 1) << "the list already holds it";
  EXPECT_EQ(get_library_list(*s), after_first) << "the list is unchanged";
  EXPECT_EQ(ds->setdwobject(lib, "d_none"), -1) << "the result is the object's own answer";
  EXPECT_EQ(get_library_list(*s), after_first);
}

TEST_F(NvDatastore, GetItemByDatabaseName) {
  auto ds = loaded();
  struct Case {
    const char* name;
    long row;
    rt::Value expected;
    const char* error;  // the runtime error's text, or null
  };
  const Case cases[] = {
      {"qd_item.name", 1, rt::Value::string("um"), nullptr},
      {"QD_ITEM.Name", 2, rt::Value::string("dois"), nullptr},
      {"qd_item.amount", 1, rt::Value::decimal(rt::Decimal::parse("10.50").value()), nullptr},
      {"qd_item.id", 2, rt::Value::decimal(rt::Decimal::parse("2").value()), nullptr},
      {"qd_item.born", 1, rt::Value::datetime(rt::DateTime{{2024, 5, 6}, {0, 0, 0, 0}}), nullptr},
      {"qd_item.stamp", 1, rt::Value::datetime(rt::DateTime{{2024, 5, 6}, {7, 8, 9, 0}}), nullptr},
      {"qd_item.born", 2, rt::Value::null(rt::Kind::DateTime), nullptr},
      {"a.nome", 1, rt::Value::string("a1"), nullptr},  // the column a_nome, not the first match
      {"qd_item.name", 0, {}, "Invalid row especified. (0/qd_item.name)"},
      {"qd_item.name", 3, {}, "Invalid row especified. (3/qd_item.name)"},
      {"qd_item.nope", 1, {}, "Invalid DBName. (qd_item.nope)"},
      {"qd_item.hour", 1, {}, "Invalid DBName. (qd_item.hour)"},  // a time column answers nothing
  };
  for (const auto& c : cases) {
    if (c.error) {
      try {
        ds->getitemdbname(c.name, static_cast<std::int32_t>(c.row));
        ADD_FAILURE() << c.name << " " << c.row << ": no error";
      } catch (const rt::RuntimeError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      continue;
    }
    const rt::Value v = ds->getitemdbname(c.name, static_cast<std::int32_t>(c.row));
    EXPECT_EQ(v.kind(), c.expected.kind()) << c.name;
    EXPECT_EQ(v.is_null(), c.expected.is_null()) << c.name;
    if (!v.is_null()) {
      EXPECT_EQ(v.to_string(), c.expected.to_string()) << c.name << " row " << c.row;
    }
  }
}

TEST_F(NvDatastore, SetItemByDatabaseName) {
  auto ds = loaded();
  EXPECT_EQ(ds->setitemdbname(2, "qd_item.stamp", rt::Value::string("2023-01-02 03:04:05")), 1);
  EXPECT_EQ(ds->getitem(2, "stamp").to_string(), rt::Value::datetime(rt::DateTime{{2023, 1, 2}, {3, 4, 5, 0}}).to_string());
  EXPECT_EQ(ds->setitemdbname(2, "qd_item.amount", rt::Value::string("12.25")), 1);
  EXPECT_EQ(ds->getitem(2, "amount").to_string(), "12.25");
  EXPECT_EQ(ds->setitemdbname(2, "qd_item.name", rt::Value::long_(7)), 1);
  EXPECT_EQ(ds->getitem(2, "name").to_string(), "7");
  EXPECT_EQ(ds->setitemdbname(2, "a.nome", rt::Value::string("x")), 1);
  EXPECT_EQ(ds->getitem(2, "a_nome").to_string(), "x");
  EXPECT_EQ(ds->getitem(2, "nome").to_string(), "n2");
  EXPECT_EQ(ds->setitemdbname(1, "qd_item.amount", rt::Value::string("abc")), -1) << "no number";
  EXPECT_EQ(ds->getitem(1, "amount").to_string(), "10.50") << "unchanged";
  EXPECT_THROW(ds->setitemdbname(1, "qd_item.nope", rt::Value::string("x")), rt::RuntimeError);
}

TEST_F(NvDatastore, RowHooks) {
  auto ds = loaded();
  auto services = std::make_shared<Services>();
  ds->set_services(services);

  EXPECT_EQ(ds->insertrow(0), 3);
  EXPECT_EQ(services->novo_end_rows, std::vector<long>{3});

  services->novo_start_answer = -1;
  EXPECT_EQ(ds->insertrow(0), -4) << "refused insertion";
  EXPECT_EQ(ds->rowcount(), 3) << "no row inserted";

  services->novo_start_answer = 1;
  services->throw_in_novo_start = true;
  EXPECT_EQ(ds->insertrow(0), -4) << "an exception refuses the insertion";
  EXPECT_EQ(ds->rowcount(), 3);
  EXPECT_EQ(ds->getlasterrorstring().rfind("Fatal Error!\r\nclasse recusou (", 0), 0u) << ds->getlasterrorstring();
  EXPECT_EQ(ds->getlasterror(), -1);

  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(services->excluir_end_rows, (std::vector<long>{1, 2})) << "the position in the delete buffer";

  services->excluir_end_answer = -1;
  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(ds->deletedcount(), 2) << "a class took the deletion back";
  EXPECT_EQ(ds->rowcount(), 1);
  services->excluir_end_answer = 1;

  services->excluir_start_answer = -1;
  EXPECT_EQ(ds->deleterow(1), -4);
  EXPECT_EQ(ds->rowcount(), 1) << "the row stays";

  auto rules = std::make_shared<Rules>();
  rules->excluir = -1;
  hooks_of(*s).rules = rules;
  services->excluir_start_answer = 1;
  const int calls = services->excluir_start_calls;
  EXPECT_EQ(ds->deleterow(1), -4) << "a data rule refuses";
  EXPECT_EQ(services->excluir_start_calls, calls) << "no class is asked after a rule refused";
  EXPECT_EQ(ds->sethtmlaction("DeleteRow", ""), -1) << "the refusal is answered at once";
  EXPECT_EQ(ds->rowcount(), 1);
  rules->excluir = 1;
}

// A browser action goes through the engine's SetHTMLAction between the row hooks: the insertion
// is refused inside the engine's htmlcontextapplied, the hooks after it see the engine's row.
TEST_F(NvDatastore, BrowserActionsPassTheRowHooks) {
  auto ds = loaded();
  auto services = std::make_shared<Services>();
  ds->set_services(services);
  const long rows = ds->rowcount();

  services->novo_start_answer = -1;
  EXPECT_EQ(ds->sethtmlaction("InsertRow", ""), 1) << "htmlcontextapplied answered 1: nothing applied";
  EXPECT_EQ(ds->rowcount(), rows);
  EXPECT_TRUE(services->novo_end_rows.empty());

  services->novo_start_answer = 1;
  EXPECT_EQ(ds->sethtmlaction("InsertRow", ""), rows + 1);
  EXPECT_EQ(ds->rowcount(), rows + 1);
  EXPECT_EQ(services->novo_end_rows, std::vector<long>{rows + 1});

  // A deletion arrives as the next request does: on a store fresh from its retrieval, with the
  // browser's context naming the current row (here the first).
  auto fresh = loaded();
  fresh->set_services(services);
  const long retrieved = fresh->rowcount();
  auto context = [&] {
    const std::string html = fresh->describe("DataWindow.Data.HTML");
    const std::string marker = "_context\" VALUE=\"";
    const auto p = html.find(marker);
    EXPECT_NE(p, std::string::npos) << html;
    std::string v = html.substr(p + marker.size(), html.find('"', p + marker.size()) - p - marker.size());
    for (std::string::size_type q; (q = v.find("&quot;")) != std::string::npos;) v.replace(q, 6, "\"");
    const auto c = v.find("\"current\":");
    v.replace(c, v.find_first_of(",}", c) - c, "\"current\":1");
    return v;
  };
  services->excluir_end_answer = -1;
  EXPECT_EQ(fresh->sethtmlaction("DeleteRow", context()), 1) << fresh->getlasterrorstring();
  EXPECT_EQ(fresh->rowcount(), retrieved) << "a class took the deletion back";
  EXPECT_EQ(fresh->deletedcount(), 0);
  services->excluir_end_answer = 1;
  auto again = loaded();
  again->set_services(services);
  fresh = again;
  EXPECT_EQ(fresh->sethtmlaction("DeleteRow", context()), 1) << fresh->getlasterrorstring();
  EXPECT_EQ(fresh->rowcount(), retrieved - 1);
  EXPECT_EQ(services->excluir_end_rows, (std::vector<long>{1, 1})) << "the position in the delete buffer";

  EXPECT_LT(ds->sethtmlaction("Explode", ""), 0);
  EXPECT_FALSE(ds->getlasterrorstring().empty()) << "the engine's refusal is in the error text";
}

// The audit trail tells the DataStore each record it writes; an update starts with none.
TEST_F(NvDatastore, TheLastAuditRecordOfTheLastUpdate) {
  struct Audit : datastore_audit {
    std::int32_t next = 0;
    bool write = true;
    bool updateend(nv_datastore& ds) override {
      if (!write) return true;
      ds.set_auditoria(125, ++next);
      ds.set_auditoria(125, ++next);
      return true;
    }
  };
  auto audit = std::make_shared<Audit>();
  hooks_of(*s).audit = audit;
  auto ds = loaded();
  std::int32_t serie = -1, num = -1;
  EXPECT_FALSE(ds->get_auditoria(serie, num));
  EXPECT_EQ(serie, -1);
  EXPECT_EQ(ds->setitem(1, "name", rt::Value::string("a")), 1);
  EXPECT_EQ(ds->update(), 1) << ds->engine().last_error();
  EXPECT_TRUE(ds->get_auditoria(serie, num));
  EXPECT_EQ(serie, 125);
  EXPECT_EQ(num, 2) << "the last of the update's records";
  audit->write = false;
  EXPECT_EQ(ds->setitem(1, "name", rt::Value::string("b")), 1);
  EXPECT_EQ(ds->update(), 1) << ds->engine().last_error();
  serie = num = -1;
  EXPECT_FALSE(ds->get_auditoria(serie, num)) << "an update that wrote none";
  EXPECT_EQ(num, -1);
}

TEST_F(NvDatastore, EventsReachTheServicesAndExceptionsBecomeErrors) {
  auto ds = loaded();
  auto services = std::make_shared<Services>();
  ds->set_services(services);
  services->retrievestart_answer = 1;
  EXPECT_EQ(ds->retrieve(), -1) << "no retrieval";
  EXPECT_EQ(ds->rowcount(), 2) << "rows left as they were";
  services->retrievestart_answer = 0;
  services->throw_in_retrievestart = true;
  EXPECT_EQ(ds->retrieve(), -1) << "an exception answers 1";
  EXPECT_NE(ds->getlasterrorstring().find("exception exception occured."), std::string::npos)
      << "a blank text names the exception's class: " << ds->getlasterrorstring();
  services->throw_in_retrievestart = false;

  EXPECT_EQ(ds->setitem(1, "name", rt::Value::string("novo")), 1);
  services->updatestart_answer = 1;
  EXPECT_EQ(ds->update(), -1) << "vetoed";
  services->updatestart_answer = 0;
  ds->insertrow(0);
  ds->setitem(3, "id", rt::Value::long_(3));
  ds->setitem(3, "name", rt::Value::string("três"));
  ds->deleterow(2);
  EXPECT_EQ(ds->update(), 1) << ds->engine().last_error();
  EXPECT_EQ(ds->getrowsinserted(), 1);
  EXPECT_EQ(ds->getrowsupdated(), 1);
  EXPECT_EQ(ds->getrowsdeleted(), 1);
}

// Hooks of a test that write down the order in which the DataStore calls them.
struct Journal {
  std::vector<std::string> calls;
};
struct JournalRewriting : datastore_sql_rewriting {
  explicit JournalRewriting(Journal& j) : j(j) {}
  bool retrievestart(nv_datastore&) override { return j.calls.push_back("rewriting.retrievestart"), false; }
  long sqlpreview(nv_datastore&, dw::SqlPreview& p) override {
    j.calls.push_back("rewriting.sqlpreview " + std::to_string(static_cast<int>(p.type)));
    return skip_deletes && p.type == dw::SqlType::Delete ? 2 : 0;
  }
  long sqlpreview_end(nv_datastore&, dw::SqlPreview&) override { return j.calls.push_back("rewriting.end"), 0; }
  void retrieveend(nv_datastore&, long rows) override { j.calls.push_back("rewriting.retrieveend " + std::to_string(rows)); }
  Journal& j;
  bool skip_deletes = false;
};
struct JournalAudit : datastore_audit {
  explicit JournalAudit(Journal& j) : j(j) {}
  void capture(nv_datastore&, const dw::SqlPreview&) override { j.calls.push_back("audit.capture"); }
  void updatestart(nv_datastore&) override { j.calls.push_back("audit.updatestart"); }
  void updatestart_end(nv_datastore&) override { j.calls.push_back("audit.updatestart_end"); }
  bool updateend(nv_datastore&) override { return j.calls.push_back("audit.updateend"), true; }
  Journal& j;
};
struct JournalRules : datastore_data_rules {
  explicit JournalRules(Journal& j) : j(j) {}
  bool save_check(nv_datastore&) override { return j.calls.push_back("rules.save_check"), save; }
  Journal& j;
  bool save = true;
};
struct JournalServices : datastore_services {
  explicit JournalServices(Journal& j) : j(j) {}
  long sqlpreview(nv_datastore&, dw::SqlPreview&) override { return j.calls.push_back("services.sqlpreview"), 0; }
  long updatestart(nv_datastore&) override { return j.calls.push_back("services.updatestart"), 0; }
  void updateend(nv_datastore&, long i, long u, long d) override {
    j.calls.push_back("services.updateend " + std::to_string(i) + std::to_string(u) + std::to_string(d));
  }
  Journal& j;
};

TEST_F(NvDatastore, HooksAreCalledInTheirOrder) {
  Journal j;
  auto rewriting = std::make_shared<JournalRewriting>(j);
  auto rules = std::make_shared<JournalRules>(j);
  hooks_of(*s).rewriting = rewriting;
  hooks_of(*s).audit = std::make_shared<JournalAudit>(j);
  hooks_of(*s).rules = rules;
  auto ds = loaded();
  ds->set_services(std::make_shared<JournalServices>(j));
  j.calls.clear();
  ASSERT_EQ(ds->retrieve(), 2);
  EXPECT_EQ(j.calls, (std::vector<std::string>{"rewriting.retrievestart", "audit.capture", "rewriting.sqlpreview 1",
                                                "services.sqlpreview", "rewriting.end", "rewriting.retrieveend 2"}));

  j.calls.clear();
  ds->setitem(1, "name", rt::Value::string("outro"));
  rules->save = false;
  EXPECT_EQ(ds->update(), -1) << "the save check refuses";
  EXPECT_EQ(j.calls, (std::vector<std::string>{"audit.updatestart", "rules.save_check", "audit.updatestart_end"}))
      << "no class is asked after the rules refused";

  j.calls.clear();
  rules->save = true;
  rewriting->skip_deletes = true;
  ds->deleterow(2);
  EXPECT_EQ(ds->update(), 1) << ds->engine().last_error();
  EXPECT_EQ(j.calls, (std::vector<std::string>{"audit.updatestart", "rules.save_check", "services.updatestart",
                                                "audit.updatestart_end", "audit.capture", "rewriting.sqlpreview 3",
                                                "services.sqlpreview", "rewriting.end", "audit.capture",
                                                "rewriting.sqlpreview 4", "services.sqlpreview", "rewriting.end",
                                                "audit.updateend", "services.updateend 010"}));
  db::sqlca(*s).commit();
  EXPECT_EQ(ds->retrieve(), 2) << "the skipped DELETE was never sent";
}

// The answer to the engine's htmlcontextapplied: 1 keeps the engine from applying the action.
TEST_F(NvDatastore, HtmlContextAppliedTable) {
  struct Case {
    const char* action;
    long class_answer;
    long novo_start;
    bool throws;
    std::int32_t answer;
    const char* what;
  };
  const Case cases[] = {
      {"InsertRow", 0, 1, false, 0, "nothing refuses: the insertion goes on"},
      {"InsertRow", 1, 1, false, 1, "a class answers 1"},
      {"insertrow", 0, -1, false, 1, "the insert hook refuses (action in any case)"},
      {"DeleteRow", 0, -1, false, 0, "the insert hook is asked for InsertRow only"},
      {"InsertRow", 5, 1, false, 0, "only 1 suppresses"},
      {"InsertRow", 0, 1, true, 1, "an exception refuses and becomes an error"},
  };
  for (const Case& c : cases) {
    auto ds = loaded();
    auto services = std::make_shared<Services>();
    services->htmlcontext_answer = c.class_answer;
    services->novo_start_answer = c.novo_start;
    services->throw_in_htmlcontext = c.throws;
    ds->set_services(services);
    EXPECT_EQ(ds->htmlcontextapplied(c.action), c.answer) << c.what;
    EXPECT_EQ(services->htmlcontext_actions, std::vector<std::string>{c.action}) << c.what;
    EXPECT_EQ(ds->haderror(), c.throws) << c.what;
    if (c.throws) {
      EXPECT_EQ(ds->getlasterrorstring().rfind("Fatal Error!\r\ncontexto recusado (", 0), 0u);
    }
    EXPECT_EQ(ds->rowcount(), 2) << c.what;
  }
}

TEST_F(NvDatastore, OwnOutgoingMessagesAreMadeByTheFirstMessage) {
  auto ds = loaded();
  EXPECT_EQ(ds->messages_out(), nullptr);
  ds->uof_add_msg_erro_out("falhou <x>");
  ds->invoke("uof_add_msg_atencao_out", {rt::Value::string("cuidado")});
  ds->uof_add_msg_erro_out(std::nullopt);
  ASSERT_NE(ds->messages_out(), nullptr);
  const auto& msgs = *ds->messages_out();
  EXPECT_EQ(msgs.uof_get_msg_count(), 3);
  EXPECT_EQ(msgs.uof_get_msg_count_ex("ERRO"), 2);
  EXPECT_EQ(msgs.uof_get_msg_count_ex("atencao"), 1);
  EXPECT_EQ(msgs.uof_get_msg(1), "falhou <x>");
  EXPECT_EQ(msgs.uof_get_msg(2), "cuidado");
  EXPECT_FALSE(ds->haderror()) << "messages are not the error text";
}

TEST_F(NvDatastore, MembersByName) {
  auto ds = loaded();
  EXPECT_EQ(ds->invoke("setfiltercumulative", {rt::Value::string("id > 1")}).to_string(), "1");
  EXPECT_EQ(ds->invoke("getitemdbname", {rt::Value::string("qd_item.name"), rt::Value::long_(1)}).to_string(), "um");
  EXPECT_EQ(ds->invoke("insertrow", {rt::Value::long_(0)}).to_string(), "3");
  ds->invoke("adderrormessage", {rt::Value::string("erro"), rt::Value::long_(3)});
  EXPECT_EQ(ds->invoke("getlasterrorstring", {}).to_string(), "erro ()");
}

TEST_F(NvDatastore, DatabaseErrorsNameTheColumnByItsLabel) {
  auto ds = loaded();
  ds->setitem(1, "name", rt::Value::null(rt::Kind::String));
  EXPECT_EQ(ds->update(), -1);
  const std::string text = ds->getlasterrorstring();
  EXPECT_EQ(text.rfind("O campo 'Nome do item' (name) deve ser preenchido.", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 3), " ()") << "ends with the object name (none here)";
  EXPECT_NE(ds->getlasterror(), 0);
  db::sqlca(*s).rollback();
}

TEST_F(NvDatastore, ErrorTextAccumulates) {
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  ASSERT_EQ(ds->set_dataobject("d_msg01ext"), 1);
  ds->adderrormessage("primeiro", 5);
  ds->adderrormessage("segundo", 7);
  EXPECT_EQ(ds->getlasterrorstring(), "primeiro (d_msg01ext)\r\nsegundo (d_msg01ext)");
  EXPECT_EQ(ds->getlasterror(), 7);
  EXPECT_TRUE(ds->haderror());
}

TEST_F(NvDatastore, FilterCumulative) {
  auto ds = loaded();
  EXPECT_EQ(ds->setfiltercumulative("id > 0"), 1);
  EXPECT_EQ(ds->describe("DataWindow.Table.Filter"), "id > 0") << "no current filter: alone";
  EXPECT_EQ(ds->setfiltercumulative("id < 2"), 1);
  EXPECT_EQ(ds->describe("DataWindow.Table.Filter"), "id < 2 and ( id > 0 )");
  ds->filter();
  EXPECT_EQ(ds->rowcount(), 1);
}

TEST_F(NvDatastore, StatusesColumnsAndProtection) {
  auto ds = loaded();
  ds->uof_set_status_data_modified(0);
  for (long r = 1; r <= 2; ++r)
    EXPECT_EQ(ds->engine().get_item_status(r, 0, dw::Buffer::Primary), dw::ItemStatus::DataModified);
  ds->uof_set_status_not_modified(2);
  EXPECT_EQ(ds->engine().get_item_status(2, 0, dw::Buffer::Primary), dw::ItemStatus::NotModified);
  EXPECT_EQ(ds->engine().get_item_status(2, "name", dw::Buffer::Primary), dw::ItemStatus::NotModified);
  EXPECT_EQ(ds->engine().get_item_status(1, 0, dw::Buffer::Primary), dw::ItemStatus::DataModified);

  std::vector<std::string> campos;
  ds->of_get_campos(campos, "");
  EXPECT_EQ(campos, (std::vector<std::string>{"name", "amount"}));
  ds->of_get_campos(campos, "text");
  EXPECT_TRUE(campos.empty());
  ds->uof_set_protected("name, nope");
  EXPECT_EQ(ds->describe("name.TabSequence"), "0");
  const std::string select = ds->describe("DataWindow.Table.Select");
  ds->uof_set_protected("amount.TabSequence=0 DataWindow.Table.Select='DELETE FROM qd_item'");
  ds->uof_set_required("amount.Edit.Style DataWindow.Table.Select='DELETE FROM qd_item'");
  EXPECT_EQ(ds->describe("DataWindow.Table.Select"), select) << "a column list cannot carry another change";
  ds->uof_set_required("name;nope");
  EXPECT_EQ(ds->describe("name.Edit.Required"), "yes");
}

TEST_F(NvDatastore, SavingAndXml) {
  auto ds = loaded();
  // Text and XML are written; the old file goes first.
  write("out/a.txt", "velho");
  EXPECT_EQ(ds->saveas("\\out\\a.txt", dw::SaveAsType::Text, false), 1);
  std::ifstream in(tmp.path() / "out" / "a.txt");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved.find("velho"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dois"), std::string::npos);

  const std::string xml = ds->to_xml();
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>", 0), 0u);
  EXPECT_EQ(xml.substr(59), ds->describe("DataWindow.Data.XML").substr(59));

  struct Case {
    const char* ps_printer;  // "" for none in the settings file
    std::vector<std::string> printers;
    const char* release;  // a source without "release 9" is of the older kind
    int result;
    std::string text;
  };
  const Case cases[] = {
      {"", {}, "release 9;", -1,
       "Erro salvando DataWindow no arquivo '\\out\\a.pdf'. (-1)\r\nA impressora 'Sybase DataWindow PS' não "
       "existe. (2)\r\nNão há impressoras instaladas no sistema. ()"},
      {"PS1", {}, "release 9;", -1, "Erro: A impressora 'PS1' não existe. (1)\r\nNão há impressoras instaladas no sistema. ()"},
      {"PS1", {"A", "B"}, "release 9;", -1,
       "Erro: A impressora 'PS1' não existe. (1)\r\nAs impressoras instaladas no sistema são:\r\nA\r\nB ()"},
      {"PS1", {"PS1"}, "release 9;", -1, "Erro salvando DataWindow no arquivo '\\out\\a.pdf'. (-1) ()"},
      {"PS1", {"PS1"}, "release 10;", -1, "Erro alterando impressora padrão para 'PS1' ()"},
  };
  for (const auto& c : cases) {
    write("quorin/quorin.ini", *c.ps_printer ? std::string("[QUORIN]\r\nPS_PRINTER=") + c.ps_printer + "\r\n" : "");
    auto printers = std::make_shared<Printers>();
    printers->list = c.printers;
    hooks_of(*s).printers = printers;
    auto pdf = loaded(c.release);
    EXPECT_EQ(pdf->saveas("\\out\\a.pdf", dw::SaveAsType::PDF, true), c.result) << c.ps_printer;
    EXPECT_EQ(pdf->getlasterrorstring(), c.text) << c.ps_printer << " " << c.release;
  }

  {
    // An older object switches the default printer to the PostScript one and back.
    write("quorin/quorin.ini", "[QUORIN]\r\nPS_PRINTER=PS1\r\n");
    auto printers = std::make_shared<Printers>();
    printers->list = {"PS1"};
    printers->can_switch = true;
    hooks_of(*s).printers = printers;
    auto pdf = loaded("release 10;");
    EXPECT_EQ(pdf->saveas("\\out\\a.pdf", dw::SaveAsType::PDF, true), -1);
    EXPECT_EQ(printers->switches, (std::vector<std::string>{"PS1", "Padrão"}));
    EXPECT_EQ(pdf->getlasterrorstring(), "Erro salvando DataWindow no arquivo '\\out\\a.pdf'. (-1) ()");
  }

  std::string name;
  EXPECT_EQ(ds->savetempas(name, dw::SaveAsType::Text, false), 1);
  EXPECT_TRUE(name.ends_with(".txt")) << name;
  EXPECT_TRUE(fs::exists(tmp.path() / "quorin" / "temp" / name));
  EXPECT_EQ(ds->savetempas(name, dw::SaveAsType::PSReport, false), -1);
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
}

TEST_F(NvDatastore, CreateDatastoreAndStoredObjects) {
  std::shared_ptr<u_ds_print> print;
  EXPECT_EQ(f_create_datastore(*s, print, "SELECT id, name FROM qd_item ORDER BY id"), "");
  ASSERT_TRUE(print);
  EXPECT_EQ(print->rowcount(), 2);
  std::shared_ptr<u_ds_print> none;
  EXPECT_NE(f_create_datastore(*s, none, "SELECT nope FROM nada"), "");
  EXPECT_FALSE(none) << "nothing created when the syntax fails";

  // A report DataStore raises its database error.
  auto& t = db::sqlca(*s);
  std::string e;
  auto report = s->make<u_ds_print>();
  ASSERT_EQ(report->create(dw::syntax_from_sql(t, "SELECT id FROM qd_item", "", e), e), 1) << e;
  t.execute("DROP TABLE qd_item");
  report->settransobject(t);
  try {
    report->retrieve();
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& err) {
    EXPECT_EQ(std::string(err.what()).rfind("Erro na busca dos dados.\r\n", 0), 0u) << err.what();
    EXPECT_NE(std::string(err.what()).find("\r\n\r\nQuery: \r\nSELECT"), std::string::npos) << err.what();
  }
  t.rollback();

  t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_syntax) VALUES (5, 'd_item', ?), (6, 'd_item', 'ruim')",
            {rt::Value::string(item_source())});
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  std::string accented = item_source("release 9;");
  accented.replace(accented.find("Nome do item"), 12, "Nome é");
  t.execute("INSERT INTO dwo (dwo_id, dwo_dataobject, dwo_syntax) VALUES (7, 'd_item', ?)",
            {rt::Value::blob(f_convert_blob(*s, accented))});
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  auto ds = s->create_as<nv_datastore>("nv_datastore");
  EXPECT_TRUE(f_create_dw_from_dwo(*s, ds.get(), 7)) << "a syntax stored as a binary value";
  EXPECT_EQ(ds->describe("name.tag"), "Nome é.x");
  EXPECT_TRUE(f_create_dw_from_dwo(*s, ds.get(), 5));
  EXPECT_EQ(ds->engine().model().column_count(), 8u);
  EXPECT_FALSE(f_create_dw_from_dwo(*s, ds.get(), 99));
  EXPECT_FALSE(f_create_dw_from_dwo(*s, nullptr, 5));
  try {
    f_create_dw_from_dwo(*s, ds.get(), 6);
    ADD_FAILURE() << "no error";
  } catch (const rt::RuntimeError& err) {
    EXPECT_EQ(std::string(err.what()).rfind("Erro na montagem da datawindow (ID:6). \n", 0), 0u) << err.what();
  }
  EXPECT_EQ(ds->engine().model().column_count(), 8u) << "the object stays";

  EXPECT_TRUE(ds->uof_set_dataobject("d_msg01ext"));
  EXPECT_EQ(ds->dataobject(), "d_msg01ext") << "no stored version: the library object";
  EXPECT_EQ(ds->i_ndwoid, 0);
}

TEST_F(NvDatastore, TraceSwitchIsSharedAndOpensTheLog) {
  auto a = s->create_as<nv_datastore>("nv_datastore");
  auto b = s->create_as<nv_datastore>("nv_datastore");
  a->debugstart();
  EXPECT_TRUE(b->ib_trace()) << "one switch per session";
  const auto log = tmp.path() / "quorin" / "QuorinComDW.log";
  ASSERT_TRUE(fs::exists(log));
  EXPECT_EQ(fs::status(log).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(fs::file_size(log), 0u) << "the DataStore writes nothing";
  b->debugend();
  EXPECT_FALSE(a->ib_trace());
}

TEST_F(NvDatastore, ConvertBlobIsUtf16OnSqlite) {
  struct Case {
    std::string text;
    rt::Blob expected;
  };
  const Case cases[] = {
      {"", {}},
      {"aé", {0x61, 0x00, 0xE9, 0x00}},
      {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE}},  // a surrogate pair
      {"\xFFz", {0xFD, 0xFF, 0x7A, 0x00}},              // a byte that starts no sequence
  };
  for (const auto& c : cases) EXPECT_EQ(f_convert_blob(*s, c.text), c.expected) << c.text;
}

TEST_F(NvDatastore, BlobRule) {
  struct Case {
    const char* command;
    long size;
    const char* blob_up;  // settings file value, "" for none
    bool expected;
  };
  const Case cases[] = {
      {"U", 40000, "", true}, {"U", 100, "N", false}, {"U", 100, "T", true},
      {"U", 100, "", true},   {"S", 0, "N", true},    {"X", 0, "", true},
  };
  for (const auto& c : cases) {
    write("quorin/quorin.ini", *c.blob_up ? std::string("[QUORIN]\r\nBLOB_UP=") + c.blob_up + "\r\n" : "");
    EXPECT_EQ(f_usar_blob(*s, c.command, c.size), c.expected) << c.command << " " << c.size << " " << c.blob_up;
  }
}

}  // namespace
}  // namespace quorin
