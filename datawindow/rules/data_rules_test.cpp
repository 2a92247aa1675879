// The web data rules on a small object over a fresh SQLite database: the token table of
// f_dce_from_dw (its drop-down form answers the substituted SQL unrun), new-row checks and
// defaults, the save and delete checks through nv_datastore's events, and the script lists.
#include "datawindow/rules/data_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/request_scope_test.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/rules/f_dce_from_dw.h"
#include "datawindow/u_ds_print.h"
#include "messages/ucom_msg.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;

const char* item_source = R"(release 10;
datawindow(units=0 processing=1 )
header(height=80 color="536870912" )
detail(height=88 color="536870912" )
table(column=(type=long update=yes updatewhereclause=yes key=yes name=id dbname="rule_item.id" )
 column=(type=char(40) update=yes updatewhereclause=yes name=name dbname="rule_item.name" )
 column=(type=long update=yes updatewhereclause=yes name=qty dbname="rule_item.qty" )
 column=(type=decimal(2) update=yes updatewhereclause=yes name=amount dbname="rule_item.amount" )
 column=(type=datetime update=yes updatewhereclause=yes name=stamp dbname="rule_item.stamp" )
 retrieve="SELECT id, name, qty, amount, stamp FROM rule_item ORDER BY id" update="rule_item" updatewhere=0 updatekeyinplace=no )
column(band=detail id=1 x="9" y="4" height="76" width="200" name=id tag="Código.id" )
column(band=detail id=2 x="209" y="4" height="76" width="400" name=name tag="Nome do item" )
column(band=detail id=3 x="609" y="4" height="76" width="200" name=qty )
column(band=detail id=4 x="809" y="4" height="76" width="200" name=amount )
column(band=detail id=5 x="1009" y="4" height="76" width="200" name=stamp )
htmlgen(objectname="dw_item" )
)";

class DataRules : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    fs::create_directories(tmp.path() / "lib");
    std::ofstream(tmp.path() / "lib" / "d_rule_item.srd", std::ios::binary) << item_source;
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list({tmp.path() / "lib"}), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path(), tmp.path()));
    auto& t = sqlca();
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    t.execute(
        "CREATE TABLE rule_item (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, "
        "amount DECIMAL(9,2), stamp DATETIME)");
    t.execute("INSERT INTO rule_item VALUES (1, 'O''Neil', 3, 12.6, '2024-05-06 07:08:09'), "
              "(2, 'dois', NULL, NULL, NULL)");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
    install_data_rules(*s);
  }
  db::Transaction& sqlca() { return db::sqlca(*s); }
  void rule(int id, const std::string& kind, const std::string& parameter, const std::string& query,
            const std::string& name = "web_d_rule_item", const std::string& fnc = "") {
    db::DynamicStatement st;
    sqlca().prepare(st,
                    "INSERT INTO dce (dce_id, dce_nome, dce_funcao, dce_parametro, dce_query, "
                    "dce_tipo, dce_fnc_cod) VALUES (?, ?, ?, ?, ?, 'S', ?)");
    sqlca().execute(st, {rt::Value::long_(id), rt::Value::string(name), rt::Value::string(kind),
                         rt::Value::string(parameter), rt::Value::string(query),
                         fnc.empty() ? rt::Value::null(rt::Kind::String) : rt::Value::string(fnc)});
    ASSERT_EQ(sqlca().sqlcode, 0) << sqlca().sqlerrtext;
    sqlca().commit();
  }
  std::shared_ptr<nv_datastore> items() {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    EXPECT_EQ(ds->set_dataobject("d_rule_item"), 1);
    ds->settransobject(sqlca());
    EXPECT_EQ(ds->retrieve(), 2) << ds->engine().last_error();
    return ds;
  }
  long count(const std::string& sql) {
    db::Row row;
    sqlca().select_into(sql, {}, row);
    return row.empty() ? -1 : static_cast<long>(row[0].to_int64());
  }

  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
};

TEST_F(DataRules, TokensBecomeLiterals) {
  testing::RequestScope scope(testing::request_with(7, {{"userLoged", "O'BRIEN"}}));
  std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[web]\nlimite=25\nnome=A'B\n";
  auto ds = items();
  struct Case {
    const char* what;
    const char* query;
    int row;
    const char* expected;
  };
  const Case cases[] = {
      {"login, quote doubled", "SELECT :login;", 1, "SELECT 'O''BRIEN'"},
      {"settings: quoted, number, missing number, empty section", "SELECT :ini(web, nome);, :inin(web,limite);, :inin(web,falta);, :ini( ,x);",
       1, "SELECT 'A''B', 25, 0, '?'"},
      {"empty key of a number token", "SELECT :inin(web,);", 1, "SELECT -1"},
      {"text column quoted with the quote doubled", "SELECT 1 WHERE x = :name;", 1,
       "SELECT 1 WHERE x = 'O''Neil'"},
      {"a decimal column without decimals", "SELECT :amount; + :qty;", 1, "SELECT 13 + 3"},
      {"null columns", "SELECT :amount;, :name;, :stamp;", 2, "SELECT null, 'dois', null"},
      {"a date-time column as the product's literal", "SELECT :stamp;", 1,
       "SELECT '2024-05-06 07:08:09.000'"},
      {"a time literal is passed over", "SELECT '10:30' || :ID;", 1, "SELECT '10:30' || 1"},
      {"a value holding a token is not searched again", "SELECT :name; || ':qty;'", 1,
       "SELECT 'O''Neil' || '3'"},
  };
  int id = 10;
  for (const Case& c : cases) {
    rule(++id, "DWX", "", c.query, "tok");
    EXPECT_EQ(f_dce_from_dw(*s, "@D DCE-" + std::to_string(id), ds.get(), c.row), c.expected)
        << c.what;
  }
  // An unknown column makes the value "?"; without a DataStore every column is unknown.
  rule(50, "DWX", "", "SELECT :nada;", "tok");
  EXPECT_EQ(f_dce_from_dw(*s, "x DCE-50 y", ds.get(), 1), "x ? y");
  rule(51, "DWX", "", "SELECT :name;", "tok");
  EXPECT_EQ(f_dce_from_dw(*s, "DCE-51", nullptr, 1), "?");
  // A run query: the value is inserted where the marker stood; a failing one leaves nothing.
  rule(52, "DWX", "", "SELECT 'qtd ' || :qty;", "tok");
  EXPECT_EQ(f_dce_from_dw(*s, "@T a dce-52 b", ds.get(), 1), " a qtd 3 b");
  rule(53, "DWX", "", "SELECT nada FROM lugar_nenhum", "tok");
  EXPECT_EQ(f_dce_from_dw(*s, "[DCE-53]", ds.get(), 1), "[]");
  // Outside the rows, or without a marker, the text comes back as it is.
  EXPECT_EQ(f_dce_from_dw(*s, "DCE-52", ds.get(), 3), "DCE-52");
  EXPECT_EQ(f_dce_from_dw(*s, "nada", ds.get(), 1), "nada");
  // A rule whose value is its own marker stops after a bounded number of expansions.
  rule(54, "DWX", "", "SELECT 'DCE-54'", "tok");
  EXPECT_EQ(f_dce_from_dw(*s, "DCE-54", ds.get(), 1), "DCE-54");
}

TEST_F(DataRules, NewRowChecksAndDefaults) {
  rule(1, "DWI", "A", "SELECT 'aviso'");
  rule(2, "DWV", "name", "SELECT 'padrão'");
  rule(3, "DWV", "qty", "SELECT 'abc'");
  rule(4, "DWV", "amount", "SELECT '7.5'");
  rule(5, "DWV", "stamp", "SELECT '2025-01-02 03:04:05'");
  rule(6, "DWI", "A", "SELECT ''''''");  // the two characters '' pass
  auto ds = items();
  const std::int32_t row = ds->insertrow(0);
  ASSERT_EQ(row, 3);
  EXPECT_EQ(ds->getlasterrorstring(), "DCE-1\r\naviso (d_rule_item)");
  EXPECT_EQ(ds->getitem(row, "name").to_string(), "padrão");
  EXPECT_TRUE(ds->getitem(row, "qty").is_null()) << "a text that is no number is not applied";
  EXPECT_EQ(ds->getitem(row, "amount").to_double(), 7.5);
  EXPECT_EQ(ds->getitem(row, "stamp").to_string(), "2025-01-02 03:04:05");

  // A refusing class discards the new row, applies no default and answers failure.
  rule(7, "DWI", "X", "SELECT 'proibido ' || COALESCE(:name;, 'sem nome')");
  auto refused = items();
  EXPECT_EQ(refused->insertrow(0), -4);
  EXPECT_EQ(refused->rowcount(), 2);
  EXPECT_NE(refused->getlasterrorstring().find("DCE-7\r\nproibido sem nome (d_rule_item)"),
            std::string::npos)
      << refused->getlasterrorstring();
}

TEST_F(DataRules, SaveCheckRefusesTheUpdate) {
  rule(1, "DWG", "", "SELECT 'quantidade inválida' WHERE :qty; > 5");
  auto ds = items();
  ds->setitem(1, "qty", rt::Value::long_(9));
  ds->setitem(2, "name", rt::Value::string("ok"));
  EXPECT_EQ(ds->update(), -1) << "the save check refuses the update";
  EXPECT_EQ(ds->getlasterrorstring(), "DCE-1\r\nquantidade inválida (d_rule_item)");
  EXPECT_EQ(ds->rowcount(), 1) << "the refused row is discarded";
  EXPECT_EQ(count("SELECT COUNT(*) FROM rule_item WHERE qty = 9 OR name = 'ok'"), 0)
      << "nothing written: the whole update was refused";

  // Passing rows save.
  auto fine = items();
  fine->setitem(1, "qty", rt::Value::long_(4));
  EXPECT_EQ(fine->update(), 1);
  sqlca().commit();
  EXPECT_EQ(count("SELECT qty FROM rule_item WHERE id = 1"), 4);
  EXPECT_EQ(fine->getlasterrorstring(), "");
}

TEST_F(DataRules, DeleteCheck) {
  rule(1, "DWE", "", "SELECT 'não pode excluir ' || :id;");
  auto ds = items();
  EXPECT_EQ(ds->deleterow(1), -4);
  EXPECT_EQ(ds->rowcount(), 2) << "the row stays";
  EXPECT_EQ(ds->getlasterrorstring(), "não pode excluir 1 (d_rule_item)");
  // A class that lets it go on only records the message.
  rule(2, "DWE", "P", "SELECT 'aviso'", "web_d_rule_item");
  sqlca().execute("UPDATE dce SET dce_parametro = 'PS' WHERE dce_id = 1");
  sqlca().commit();
  auto ok = items();
  EXPECT_EQ(ok->deleterow(1), 1);
  EXPECT_EQ(ok->rowcount(), 1);
}

TEST_F(DataRules, ObjectWithoutRulesIsLeftAlone) {
  rule(1, "DWI", "X", "SELECT 'outro objeto'", "web_d_outro");
  auto ds = items();
  EXPECT_EQ(ds->insertrow(0), 3);
  EXPECT_EQ(ds->deleterow(1), 1);
  EXPECT_EQ(ds->getlasterrorstring(), "");
  EXPECT_EQ(uof_redigitacao_from_dce(*ds), "");
  EXPECT_EQ(uof_motivo_from_dce(*ds), "");
}

TEST_F(DataRules, GenerationRulesFillDropDownsAndChangeTheLayout) {
  rule(1, "DWD", "NAME", "\"SELECT 'a', 'Alfa' UNION ALL SELECT :login;, 'Eu'\"");
  rule(2, "DWM", "", "qty.Tag='Quantidade'");
  testing::RequestScope scope(testing::request_with(7, {{"userLoged", "ANA"}}));
  auto ds = items();
  uof_tratar_dddw_modify_from_dce(*ds);
  EXPECT_EQ(ds->describe("name.DDDW.Name"), "d_dddw_gen_str");
  dw::DataStore* child = nullptr;
  ASSERT_EQ(ds->getchild("name", child), 1);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(child->row_count(), 2);
  EXPECT_EQ(child->get_item(2, "dado").to_string(), "ANA");
  EXPECT_EQ(ds->describe("qty.Tag"), "Quantidade");
  EXPECT_EQ(ds->describe("dwo_indic.Expression"), "'+'");

  // The server member: no tokens, no layout rules.
  auto other = items();
  uof_tratar_dddw_from_dce(*other);
  EXPECT_EQ(other->describe("qty.Tag"), "?");
}

TEST_F(DataRules, ScriptLists) {
  rule(1, "DWF", "nada", "ignorada");
  auto ds = items();
  EXPECT_EQ(uof_redigitacao_from_dce(*ds),
            "<script> try { dw_item.redigitacao = [ ] } catch(catch_red){}</script>");
  rule(2, "DWF", "id", "Digite de novo");
  rule(3, "DWF", "name", "it's </script>");
  EXPECT_EQ(uof_redigitacao_from_dce(*ds),
            "<script> try { dw_item.redigitacao = [  { coluna : 'id' , desc : 'Código' ,  msg : "
            "'Digite de novo' }  , { coluna : 'name' , desc : 'Nome do item' ,  msg : 'it\\'s "
            "<\\/script>' }   ] } catch(catch_red){}</script>");
  rule(4, "DWM", "", "name.Tag='Nome (J)' qty.Tag='Qtd.x (J)'");
  EXPECT_EQ(uof_motivo_from_dce(*ds),
            "<script> try { dw_item.Motivo = [  { coluna : '|name|qty|' , desc : "
            "'Informar motivo alteração' ,  msg : '' }   ] } catch(catch_red){}</script>");
}

}  // namespace
}  // namespace quorin
