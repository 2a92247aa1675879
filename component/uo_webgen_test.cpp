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
        {{"b", "a"}, true, 1},  // the duplicate rolls back b too
        {{"c"}, false, 2},      // not condemned by the failure before
    };
    for (const Unit& u : units) {
      comrt::ObjectContext ctx;
      std::optional<comrt::ContextScope> scope;
      if (with_context) scope.emplace(&ctx);
      writer->activate();
      ASSERT_TRUE(writer->isconnected());
      bool failed = false;
      for (const std::string& name : u.names) failed = writer->of_insert(name);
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
