// Tests of the component base on its C++ class: the vote with and without an object context over
// consecutive units of work of one object (a failed unit does not condemn the next), and the
// message members' edge cases (lists created only by the members that write or hand them out).
#include "component/uo_webgen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/session_drive.h"
#include "component/ucom_database.h"
#include "objects/system_library.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/db/transaction.h"
#include "platform/runtime/session.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {

// A component whose member writes a row and reacts to its failure, as business members do.
class webgen_writer : public uo_webgen {
  QUORIN_DECLARE_CLASS(webgen_writer)

 public:
  bool of_insert(const std::string& as_name) {
    platform::db::sqlca(session()).execute("INSERT INTO t (name) VALUES (?)", {platform::rt::Value::string(as_name)});
    return uof_erro_sql("Falha ao gravar");
  }
};

QUORIN_CLASS(webgen_writer, uo_webgen) { c.function("of_insert", &webgen_writer::of_insert, {"as_name"}); }

namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace comrt = platform::comrt;

class Webgen : public ::testing::Test {
 protected:
  void SetUp() override {
    registry->add(ucom_msg::static_class());
    registry->add(webgen_writer::static_class());
    registry->add(nv_datastore::static_class());
    session = std::make_shared<rt::Session>(registry, system_library_list());
    set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    win::testing::write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini",
                              "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes'\n");
    platform::db::Transaction setup;
    setup.dbms = "SQLITE";
    setup.database = (tmp.path() / "drive" / "quorin" / "app.db").string();
    setup.dbparm = "Create='Yes'";
    setup.connect();
    setup.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL UNIQUE)");
    setup.commit();
    ASSERT_EQ(setup.sqlcode, 0) << setup.sqlerrtext;
    writer = session->create_as<webgen_writer>("webgen_writer");
  }
  std::int64_t rows() {
    platform::db::Transaction reader;
    reader.dbms = "SQLITE";
    reader.database = (tmp.path() / "drive" / "quorin" / "app.db").string();
    reader.connect();
    platform::db::Row row;
    reader.select_into("SELECT COUNT(*) FROM t", {}, row);
    EXPECT_EQ(reader.sqlcode, 0) << reader.sqlerrtext;
    return row[0].to_int64();
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::ClassRegistry> registry = std::make_shared<rt::ClassRegistry>();
  std::shared_ptr<rt::Session> session;
  std::shared_ptr<webgen_writer> writer;

  // Each unit: activate, insert the names, vote, deactivate (with a context: end the work).
  void run_units(bool with_context) {
    struct Unit {
      std::vector<std::string> names;
      bool failed;
      std::int64_t rows;  // after the unit
    };
    const Unit units[] = {
        {{"a"}, false, 1},
        {{"b", "a"}, true, 1},       // the duplicate rolls back b too
        {{"c"}, false, 2},           // not condemned by the failure before
        {{"d", "a", "e"}, true, 2},  // e succeeds after the failure: the unit still aborts
        {{"f"}, false, 3},
    };
    for (const Unit& u : units) {
      comrt::ObjectContext ctx;
      std::optional<comrt::ContextScope> scope;
      if (with_context) scope.emplace(&ctx);
      writer->activate();
      ASSERT_TRUE(writer->isconnected());
      bool failed = false;
      for (const std::string& name : u.names) failed = writer->of_insert(name) || failed;
      EXPECT_EQ(failed, u.failed);
      writer->completework();
      if (with_context) {
        EXPECT_EQ(ctx.consistent(), !u.failed);
      }
      writer->deactivate();
      if (with_context) {
        const comrt::WorkResult work = ctx.end_work();
        EXPECT_EQ(work.outcome, u.failed ? comrt::WorkOutcome::RolledBack : comrt::WorkOutcome::Committed);
      }
      EXPECT_EQ(rows(), u.rows);
    }
  }
};

TEST_F(Webgen, AFailedUnitAbortsAndTheNextUnitOfTheSameObjectCommitsWithoutAContext) { run_units(false); }
TEST_F(Webgen, AFailedUnitAbortsAndTheNextUnitOfTheSameObjectCommitsInAContext) { run_units(true); }

TEST_F(Webgen, SqlErrorGivesThePortugueseTextAndForbidsTheCommit) {
  comrt::ObjectContext ctx;
  comrt::ContextScope scope(&ctx);
  writer->activate();
  EXPECT_FALSE(writer->of_insert("x"));
  EXPECT_EQ(writer->i_smensagem, "");
  EXPECT_TRUE(writer->of_insert("x"));
  EXPECT_EQ(writer->uof_get_mensagem(), "Falha ao gravar\nRegistro Duplicado. (2067)");
  EXPECT_FALSE(ctx.consistent());
  EXPECT_FALSE(ctx.done());  // DisableCommit until the vote
  EXPECT_EQ(writer->uof_count_msg_ex_out("erro"), 1);
  writer->completework();
  EXPECT_TRUE(ctx.done());
  EXPECT_FALSE(ctx.consistent());
  writer->deactivate();
  ctx.end_work();
  EXPECT_EQ(rows(), 0);
}

TEST_F(Webgen, MessageMembersCreateListsOnlyWhereTheyWrite) {
  EXPECT_EQ(writer->uof_get_msg(), "");
  EXPECT_EQ(writer->uof_count_msg_out(), 0);
  EXPECT_EQ(writer->uof_count_msg_in(), 0);
  EXPECT_EQ(writer->uof_get_msg_dado_in("x"), std::nullopt);
  EXPECT_EQ(writer->uof_set_msg_obj("   "), 1);
  EXPECT_EQ(writer->uof_set_msg_obj(std::nullopt), 1);
  EXPECT_EQ(writer->uof_import_msg_out(session->create<ucom_msg>()), 0);
  EXPECT_EQ(writer->uof_count_msg_out(), 0);

  struct Case {
    const char* action;
    const char* confirm;
    std::optional<std::string> notconfirm;
  };
  const Case cases[] = {{"save,cancel", "save", "cancel"}, {"save", "save", std::nullopt}};
  for (const Case& c : cases) {
    writer->deactivate();
    EXPECT_TRUE(writer->uof_add_msg_confirm_out("X", "certeza?", c.action, nullptr));
    EXPECT_EQ(writer->uof_get_msg_dado_out("X_CONFIRM"), c.confirm) << c.action;
    EXPECT_EQ(writer->uof_get_msg_dado_out("X_NOTCONFIRM"), c.notconfirm) << c.action;
    EXPECT_EQ(writer->uof_count_msg_ex_out("CONFIRMACAO"), 1) << c.action;
    EXPECT_EQ(writer->uof_get_msg(), "<div class='msg info'>certeza?</div>") << c.action;
  }

  EXPECT_EQ(writer->uof_set_msg_obj("<msg><it><id>k</id><tp>4</tp><tx>v</tx></it></msg>"), 1);
  EXPECT_EQ(writer->uof_get_msg_dado_in("K"), "v");
  EXPECT_EQ(writer->uof_import_msg_in(writer->uof_get_msg_obj_in()), 1);
  EXPECT_EQ(writer->uof_count_msg_in(), 2);  // appended even where the id exists
  writer->deactivate();
  EXPECT_EQ(writer->uof_count_msg_out(), 0);
  EXPECT_EQ(writer->uof_count_msg_in(), 0);
}

// The box of every message type, as the outgoing list holds it (types the members do not add
// included): dado gives none, confirmacao and any other type an information box.
TEST_F(Webgen, EveryMessageTypeHasItsBox) {
  struct Case {
    std::optional<std::int32_t> type;
    const char* html;
  };
  const Case cases[] = {
      {ucom_msg::confirmacao, "<div class='msg info'>t</div>"}, {ucom_msg::informacao, "<div class='msg info'>t</div>"},
      {ucom_msg::erro, "<div class='msg error'>t</div>"},       {ucom_msg::atencao, "<div class='msg warn'>t</div>"},
      {ucom_msg::dado, ""},                                     {ucom_msg::sucesso, "<div class='msg sucess'>t</div>"},
      {7, "<div class='msg info'>t</div>"},                     {std::nullopt, "<div class='msg info'>t</div>"},
  };
  for (const Case& c : cases) {
    writer->deactivate();
    const std::int32_t n = writer->uof_get_msg_obj_out()->uof_add_msg();
    writer->uof_get_msg_obj_out()->uof_set_msg(n, "t");
    writer->uof_get_msg_obj_out()->uof_set_msg_type(n, c.type);
    EXPECT_EQ(writer->uof_get_msg(), c.html) << c.type.value_or(-1);
  }
}

// The browser prompt: answered, skipped or asked. The question and the action are data: HTML
// text in the box, JavaScript string text in the script; the script itself is the system's.
TEST_F(Webgen, PromptIsAnsweredSkippedOrAskedWithItsDataEscaped) {
  auto dw = [&] {
    auto ds = session->create_as<nv_datastore>("nv_datastore");
    std::string e;
    EXPECT_EQ(ds->create("release 10;\ndatawindow(units=0)\ntable(column=(type=long name=id dbname=\"id\"))\n", e), 1) << e;
    EXPECT_EQ(ds->modify("DataWindow.HTMLGen.ObjectName='dw_1'"), "");
    return ds;
  };
  struct Case {
    std::optional<std::string> info_prompt;  // the incoming value, none when nullopt
    const char* sid;
    bool answer;
    int messages;
    const char* what;
  };
  const Case cases[] = {
      {std::nullopt, "X", true, 0, "no incoming info_prompt: skipped"},
      {"a=1 x=OK", "X", true, 0, "answered, in any letter case"},
      {"y=ok", "X", false, 1, "another prompt's answer: asked"},
      {"", "X", false, 1, "an empty answer: asked"},
  };
  for (const Case& c : cases) {
    writer->deactivate();
    if (c.info_prompt) writer->uof_add_msg_dado_in(c.info_prompt, "info_prompt");
    auto ds = dw();
    EXPECT_EQ(writer->uof_add_msg_prompt_out(c.sid, "Excluir?", "save", ds), c.answer) << c.what;
    EXPECT_EQ(writer->uof_count_msg_out(), c.messages) << c.what;
    const std::string args = ds->describe("DataWindow.htmlgen.SelfLinkArgs");
    const std::string expected_args = c.info_prompt ? "|info_prompt='\"" + *c.info_prompt + "\"'" : "?";
    EXPECT_EQ(args, expected_args) << c.what;
  }

  writer->deactivate();
  writer->uof_add_msg_dado_in("", "info_prompt");
  EXPECT_FALSE(writer->uof_add_msg_prompt_out("X", "Excluir <b>'x'</b>?", "save','x", dw()));
  writer->uof_add_msg_erro_out("<SCRIPT>alert(1)</SCRIPT>");
  const std::string expected =
      "<div class='msg error'>Excluir &lt;b&gt;&#39;x&#39;&lt;/b&gt;? "
      "<SCRIPT language='JavaScript'>  function webdw_info_prompt () {  "
      "\tdocument.dw_1_submitForm.info_prompt.value = document.dw_1_submitForm.info_prompt.value +  "
      "\tprompt ( 'Excluir \\x3cb\\x3e\\x27x\\x27\\x3c/b\\x3e?' ) ;   "
      "\tdw_1.performAction ( 'save\\x27,\\x27x' ) ;  }  "
      "addEventListenerFunc ( window, 'onload', webdw_info_prompt ); </SCRIPT> </div>"
      "<div class='msg error'>&lt;SCRIPT&gt;alert(1)&lt;/SCRIPT&gt;</div>";
  EXPECT_EQ(writer->uof_get_msg(), expected);

  // A page that adds the same text by hand gets it escaped: only the object's own prompt keeps
  // its script, and not after deactivation.
  const std::string built = *writer->uof_get_msg_obj_out()->uof_get_msg(1);
  writer->deactivate();
  writer->uof_add_msg_erro_out(built);
  EXPECT_EQ(writer->uof_get_msg().find("<SCRIPT"), std::string::npos);

  // A DataStore whose HTML name cannot be a script name: the question is shown, with the reason.
  writer->deactivate();
  writer->uof_add_msg_dado_in("", "info_prompt");
  auto bad = dw();
  bad->modify("DataWindow.HTMLGen.ObjectName='a;b'");
  EXPECT_FALSE(writer->uof_add_msg_prompt_out("X", "Excluir?", "save", bad));
  EXPECT_EQ(writer->uof_get_msg().find("<SCRIPT"), std::string::npos);
  EXPECT_EQ(writer->uof_count_msg_ex_out("ERRO"), 2);
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The query component's interface: the two base properties, its own two functions, then the
// inherited block of 31 members in order (35 DISPIDs, 37 entries with the puts).
TEST(UcomDatabaseInterface, OwnFunctionsComeBeforeTheInheritedBlock) {
  const auto& members = ucom_database::static_class().interface_members();
  EXPECT_EQ(members.size(), 37u);
  std::vector<std::pair<int, std::string>> methods;
  for (const auto& m : members)
    if (m.kind != platform::rt::MemberKind::PropertyPut) methods.emplace_back(m.dispid, m.name);
  ASSERT_EQ(methods.size(), 35u);
  const std::pair<int, const char*> expected[] = {{1, "i_smensagem"}, {2, "i_busarodbc"}, {3, "query"},
                                                  {4, "queryone"}, {5, "debugstart"}, {12, "uof_get_msg"},
                                                  {20, "uof_add_msg_prompt_out"}, {35, "uof_set_prefix"}};
  for (const auto& [dispid, name] : expected) EXPECT_EQ(methods[dispid - 1], std::make_pair(dispid, std::string(name)));
}

}  // namespace
}  // namespace quorin
