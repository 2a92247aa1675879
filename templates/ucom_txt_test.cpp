// Tests of the text component on a fresh SQLite database with the system's schema: selecting,
// reading and writing a stored text (through blob statements and ordinary ones), the refusals
// before a selection and after the row went away, and the header-band service class on a
// DataStore of the header editor: ids of new bands, a new band that is stored already, a header
// in use, deletion of a header and a failure half way through.
#include "templates/ucom_txt.h"

#include <gtest/gtest.h>

#include "objects/system_library.h"
#include "templates/ucom_input_fields.h"
#include "platform/db/session_transaction.h"
#include "users/users_test_support.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace dw = platform::dw;
using Text = std::optional<std::string>;

// The header editor's object: cab with its id as the update key.
constexpr const char* cab_source = R"src(release 10;
datawindow(units=0)
table(column=(type=long key=yes update=yes updatewhereclause=yes name=cab_id dbname="cab.cab_id")
 column=(type=char(10) update=yes updatewhereclause=yes name=cab_tipo dbname="cab.cab_tipo")
 column=(type=char(10) update=yes updatewhereclause=yes name=cab_str_cod dbname="cab.cab_str_cod")
 column=(type=char(60) update=yes updatewhereclause=yes name=cab_nome dbname="cab.cab_nome")
 column=(type=char(10) update=yes updatewhereclause=yes name=cab_banda dbname="cab.cab_banda")
 column=(type=char(4000) update=yes updatewhereclause=no name=cab_texto dbname="cab.cab_texto")
 retrieve="SELECT cab_id, cab_tipo, cab_str_cod, cab_nome, cab_banda, cab_texto FROM cab ORDER BY cab_id"
 update="cab" updatewhere=0 updatekeyinplace=no)
)src";

class TextStore : public testing::UsersDb {
 protected:
  rt::LibraryList libraries() override { return system_library_list(); }
  void SetUp() override {
    registry->add(ucom_msg::static_class());
    registry->add(nv_datastore::static_class());
    registry->add(ucom_txt::static_class());
    UsersDb::SetUp();
    write_file("quorin/quorin.ini", "[quorin]\n");
    sql("INSERT INTO wtxt (wtxt_nome, wtxt_parag, wtxt_texto) VALUES ('RECIBO', 1, 'Recebemos de <span>x</span>')");
    sql("INSERT INTO wtxt (wtxt_nome, wtxt_parag, wtxt_texto) VALUES ('RECIBO', 2, NULL)");
  }
  std::shared_ptr<ucom_txt> txt() { return session->create<ucom_txt>(); }
  void blob_setting(const char* v) {
    sql("DELETE FROM ini WHERE ini_ing_cod = 'QUORIN' AND ini_cod IN ('BLOB', 'BLOB_UP')");
    sql("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('QUORIN', 'BLOB', ?)", {rt::Value::string(v)});
  }
  std::shared_ptr<nv_datastore> editor(const std::shared_ptr<ucom_txt>& service) {
    auto ds = session->create_as<nv_datastore>("nv_datastore");
    std::string e;
    EXPECT_EQ(ds->create(cab_source, e), 1) << e;
    ds->settransobject(platform::db::sqlca(*session));
    ds->set_services(ucom_txt::service_for(service));
    ds->retrieve();
    return ds;
  }
  void new_band(nv_datastore& ds, const char* tipo, const char* str, const char* nome, const char* banda,
                const Text& texto) {
    const auto row = ds.insertrow(0);
    ASSERT_GT(row, 0);
    ds.setitem(row, "cab_tipo", rt::Value::string(tipo));
    ds.setitem(row, "cab_str_cod", rt::Value::string(str));
    ds.setitem(row, "cab_nome", rt::Value::string(nome));
    ds.setitem(row, "cab_banda", rt::Value::string(banda));
    if (texto) ds.setitem(row, "cab_texto", rt::Value::string(*texto));
  }
  std::string rows(const std::string& query) {
    auto& sqlca = platform::db::sqlca(*session);
    std::string out;
    auto cursor = sqlca.declare_cursor(query);
    sqlca.open(cursor);
    EXPECT_EQ(sqlca.sqlcode, 0) << query << ": " << sqlca.sqlerrtext;
    platform::db::Row row;
    while (sqlca.fetch(cursor, row)) {
      for (std::size_t i = 0; i < row.size(); ++i)
        out += std::string(i ? "," : "") + (row[i].is_null() ? "~" : row[i].to_string());
      out += ";";
    }
    sqlca.close(cursor);
    return out;
  }
};

TEST_F(TextStore, NothingSelected) {
  auto t = txt();
  EXPECT_EQ(t->uof_get_texto(), std::nullopt);
  EXPECT_EQ(t->i_smensagem, "CAB não definido.");
  t->i_smensagem.clear();
  EXPECT_EQ(t->uof_set_texto("x"), -1);
  EXPECT_EQ(t->i_smensagem, "CAB não definido.");

  EXPECT_FALSE(t->uof_set_txt("RECIBO", 9)) << "no stored row";
  EXPECT_EQ(t->uof_count_msg_out(), 0) << "no error text, no message";
  EXPECT_EQ(t->uof_get_texto(), std::nullopt);
  EXPECT_FALSE(t->uof_set_txt("NADA", 1));
}

TEST_F(TextStore, ReadAndWriteEachWay) {
  for (const char* blob : {"S", "N"}) {
    SCOPED_TRACE(blob);
    blob_setting(blob);
    auto t = txt();
    ASSERT_TRUE(t->uof_set_txt("RECIBO", 1));
    EXPECT_EQ(t->uof_get_texto(), Text("Recebemos de <span>x</span>"));
    const std::string text = std::string("Recibo nº ") + blob + " – ação {\\par} 😀\r\nfim";
    EXPECT_EQ(t->uof_set_texto(text), 1);
    EXPECT_EQ(t->uof_get_texto(), Text(text)) << "read back the way it was written";
    auto other = txt();
    ASSERT_TRUE(other->uof_set_txt("RECIBO", 1));
    EXPECT_EQ(other->uof_get_texto(), Text(text)) << "committed";
    sql("UPDATE wtxt SET wtxt_texto = 'Recebemos de <span>x</span>' WHERE wtxt_parag = 1");

    auto empty = txt();
    ASSERT_TRUE(empty->uof_set_txt("RECIBO", 2));
    EXPECT_EQ(empty->uof_get_texto(), Text("")) << "a null text reads as empty";
  }
}

TEST_F(TextStore, TheRowGoneIsReportedNotReadAsEmpty) {
  auto t = txt();
  ASSERT_TRUE(t->uof_set_txt("RECIBO", 1));
  sql("DELETE FROM wtxt WHERE wtxt_parag = 1");
  for (const char* blob : {"S", "N"}) {
    blob_setting(blob);
    t->i_smensagem.clear();
    EXPECT_EQ(t->uof_get_texto(), std::nullopt) << blob;
    EXPECT_NE(t->i_smensagem.find("não encontrado"), std::string::npos) << t->i_smensagem;
    EXPECT_EQ(t->uof_set_texto("novo"), -1) << blob;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM wtxt WHERE wtxt_parag = 1"), "0;") << "nothing inserted";
}

TEST_F(TextStore, AFailedReadIsReported) {
  auto t = txt();
  ASSERT_TRUE(t->uof_set_txt("RECIBO", 1));
  sql("ALTER TABLE wtxt RENAME TO wtxt_old");
  EXPECT_EQ(t->uof_get_texto(), std::nullopt);
  EXPECT_NE(t->i_smensagem.find("Erro lendo WTXT."), std::string::npos) << t->i_smensagem;
  EXPECT_EQ(t->uof_set_texto("novo"), -1);
  EXPECT_NE(t->i_smensagem.find("Erro atualizando WTXT."), std::string::npos) << t->i_smensagem;
}

TEST_F(TextStore, NewBandsTakeIdsAndAreRegistered) {
  auto service = txt();
  auto ds = editor(service);
  new_band(*ds, "R", "01", "Recibo", "H", Text("cabeçalho"));
  new_band(*ds, "R", "01", "Recibo", "F", std::nullopt);
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_id, cab_banda FROM cab ORDER BY cab_id"), "1,H;2,F;") << "the first band gets 1";
  EXPECT_EQ(rows("SELECT wcab_id FROM wcab ORDER BY wcab_id"), "1;2;");
  EXPECT_EQ(ds->rowcount(), 2) << "retrieved again after the update";

  // An id that only the register still holds is not given again.
  sql("DELETE FROM cab WHERE cab_id = 2");
  auto again = editor(txt());
  new_band(*again, "X", "02", "Outro", "H", Text("t"));
  ASSERT_EQ(again->update(), 1) << again->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_id FROM cab WHERE cab_tipo = 'X'"), "3;");
}

TEST_F(TextStore, ANewBandAlreadyStoredChangesTheStoredOne) {
  sql("INSERT INTO cab VALUES (7, 'R', '01', 'Recibo', 'H', 'antigo')");
  auto ds = editor(txt());
  ASSERT_EQ(ds->rowcount(), 1);
  ds->reset();
  new_band(*ds, "R", "01", "Recibo", "H", Text("novo"));
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_id, cab_texto FROM cab"), "7,novo;") << "no second band";
  EXPECT_EQ(rows("SELECT wcab_id FROM wcab"), "7;");
}

TEST_F(TextStore, AHeaderInUseIsNotChanged) {
  sql("INSERT INTO cab VALUES (1, 'R', '01', 'Recibo', 'H', 'a')");
  sql("INSERT INTO cab VALUES (2, 'R', '01', 'Recibo', 'F', 'b')");
  sql("INSERT INTO cab VALUES (3, 'L', '01', 'Laudo', 'H', 'c')");
  sql("INSERT INTO wcab VALUES (2)");
  auto service = txt();
  auto ds = editor(service);
  ds->setitem(1, "cab_texto", rt::Value::string("mudado"));
  EXPECT_EQ(ds->update(), -1);
  EXPECT_EQ(service->uof_count_msg_out(), 1);
  EXPECT_NE(service->uof_get_msg().find("Cab já em uso."), std::string::npos);
  EXPECT_EQ(rows("SELECT cab_texto FROM cab WHERE cab_id = 1"), "a;");

  auto other = editor(txt());
  other->setitem(3, "cab_texto", rt::Value::string("mudado"));
  ASSERT_EQ(other->update(), 1) << "a header without registrations: " << other->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_texto FROM cab WHERE cab_id = 3"), "mudado;");
}

TEST_F(TextStore, DeletingAHeaderRemovesRegistrationsAndBandsWithoutText) {
  sql("INSERT INTO cab VALUES (1, 'R', '01', 'Recibo', 'H', 'a')");
  sql("INSERT INTO cab VALUES (2, 'R', '01', 'Recibo', 'F', NULL)");
  sql("INSERT INTO cab VALUES (3, 'L', '01', 'Laudo', 'H', NULL)");
  sql("INSERT INTO wcab VALUES (1)");
  sql("INSERT INTO wcab VALUES (2)");
  sql("INSERT INTO wcab VALUES (3)");
  auto ds = editor(txt());
  ASSERT_EQ(ds->deleterow(2), 1);
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_id FROM cab ORDER BY cab_id"), "1;3;") << "the band with text stays";
  EXPECT_EQ(rows("SELECT wcab_id FROM wcab ORDER BY wcab_id"), "3;") << "the other header keeps its own";
  EXPECT_EQ(ds->rowcount(), 2);
  EXPECT_EQ(ds->deletedcount(), 0);
}

TEST_F(TextStore, AFailureHalfWayLeavesNothingChanged) {
  sql("INSERT INTO cab VALUES (1, 'L', '01', 'Laudo', 'H', NULL)");
  // A register that refuses the id 3, on every attempt.
  sql("DROP TABLE wcab");
  sql("CREATE TABLE wcab (wcab_id INTEGER NOT NULL PRIMARY KEY CHECK (wcab_id <> 3))");
  auto ds = editor(txt());
  ASSERT_EQ(ds->deleterow(1), 1);
  new_band(*ds, "R", "01", "Recibo", "H", Text("a"));  // id 2
  new_band(*ds, "R", "01", "Recibo", "F", Text("b"));  // id 3: refused
  EXPECT_EQ(ds->update(), -1);
  EXPECT_NE(ds->getlasterrorstring().find("Erro registrando a banda do cabeçalho."), std::string::npos)
      << ds->getlasterrorstring();
  platform::db::sqlca(*session).commit();
  EXPECT_EQ(rows("SELECT cab_id FROM cab"), "1;") << "the deletion of the text-less band undone";
  EXPECT_EQ(rows("SELECT COUNT(*) FROM wcab"), "0;") << "the first registration undone";
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

TEST_F(TextStore, InputFieldsStoreAnswersAndHasItsDataStore) {
  registry->add(ucom_input_fields::static_class());
  auto f = session->create<ucom_input_fields>();
  ASSERT_NE(f->i_dsinputvalues, nullptr);
  EXPECT_EQ(f->i_dsinputvalues->dataobject(), "d_input_field_data01ext");
  EXPECT_EQ(f->i_dsinputvalues->describe("sname.coltype"), "char(80)");
  EXPECT_EQ(f->uof_add("x"), 1);
  EXPECT_EQ(f->uof_set_value("a", "b"), 1);
  EXPECT_EQ(f->uof_get_value("a"), "");
}

}  // namespace
}  // namespace quorin
