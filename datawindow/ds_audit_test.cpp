// Tests of the audit trail of nv_datastore updates on a fresh SQLite database with the system's
// schema: the record texts of insertions, updates and deletions with and without a reason, the
// switches of `pad`, the keys of each row, the series by the year of the capture, and a record
// that cannot be written failing the whole update.
#include "datawindow/ds_audit.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
namespace fs = std::filesystem;

rt::DateTime at(int y, int mo, int d, int h, int mi, int s) { return {{y, mo, d}, {h, mi, s, 0}}; }

class FixedClock : public rt::Clock {
 public:
  explicit FixedClock(rt::DateTime t) : t_(t) {}
  rt::DateTime now() const override { return t_; }
  void set(rt::DateTime t) { t_ = t; }

 private:
  rt::DateTime t_;
};

// A service class as the pages' messages reach one: its incoming list holds what the test puts.
class n_cst_motivo_teste : public rt::Object {
  QUORIN_DECLARE_CLASS(n_cst_motivo_teste)

 public:
  std::shared_ptr<ucom_msg> uof_get_msg_obj_in() {
    if (!in_) in_ = session().create<ucom_msg>();
    return in_;
  }

 private:
  std::shared_ptr<ucom_msg> in_;
};
QUORIN_CLASS(n_cst_motivo_teste, rt::Object) { c.function("uof_get_msg_obj_in", &n_cst_motivo_teste::uof_get_msg_obj_in, {}); }

// A service class whose incoming list cannot be read.
class n_cst_falha_teste : public rt::Object {
  QUORIN_DECLARE_CLASS(n_cst_falha_teste)

 public:
  std::shared_ptr<ucom_msg> uof_get_msg_obj_in() { throw rt::RuntimeError("lista indisponível"); }
};
QUORIN_CLASS(n_cst_falha_teste, rt::Object) { c.function("uof_get_msg_obj_in", &n_cst_falha_teste::uof_get_msg_obj_in, {}); }

// A service class that asks for an event-log row for every deletion it is told of.
class n_cst_evento_teste : public rt::Object {
  QUORIN_DECLARE_CLASS(n_cst_evento_teste)

 public:
  std::int32_t audit(const std::shared_ptr<nv_datastore>& ds, std::int32_t row, std::int32_t buffer,
                     std::int32_t sqltype, std::string& processo, std::string& registro, std::int32_t& paciente) {
    if (!ds || sqltype != static_cast<std::int32_t>(dw::SqlType::Delete)) return 0;
    processo = "Exclusão de item";
    registro = "linha " + std::to_string(row) + " do buffer " + std::to_string(buffer);
    paciente = 77;
    return 1;
  }
};
QUORIN_CLASS(n_cst_evento_teste, rt::Object) {
  c.event("audit", &n_cst_evento_teste::audit,
          {"ds", "row", "buffer", "sqltype", "evt_processo", "evt_registro", "pac_del_origem"});
}

// An audited object over qa_item (program `pad`), optionally with the key column chave_audit.
std::string source(const std::string& pad, bool key_column = false) {
  std::string s =
      "release 10;\ndatawindow(units=0)\n"
      "table(column=(type=long key=yes update=yes updatewhereclause=yes name=id dbname=\"qa_item.id\")\n"
      " column=(type=char(60) update=yes updatewhereclause=yes name=name dbname=\"qa_item.name\")\n"
      " column=(type=decimal(2) update=yes updatewhereclause=yes name=amount dbname=\"qa_item.amount\")\n"
      " column=(type=date update=yes updatewhereclause=yes name=born dbname=\"qa_item.born\")\n";
  if (key_column) s += " column=(type=char(10) name=chave_audit dbname=\"qa_item.codigo\")\n";
  s += std::string(" retrieve=\"SELECT id, name, amount, born") + (key_column ? ", codigo" : "") +
       " FROM qa_item ORDER BY id\" update=\"qa_item\" updatewhere=0 updatekeyinplace=yes)\n"
       "column(band=detail id=2 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=name tag=\"Nome do item.x\""
       " tabsequence=10)\n"
       "column(band=detail id=3 x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=amount tag=\"Vl\" tabsequence=20)\n";
  if (!pad.empty())
    s += "text(band=header text=\"" + pad + "\" x=\"0\" y=\"0\" height=\"10\" width=\"10\" name=pad)\n";
  return s;
}

class AuditTrail : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<nv_datastore, u_ds_print, ucom_msg, n_cst_motivo_teste, n_cst_evento_teste,
                    n_cst_falha_teste>(*registry);
    s = std::make_shared<rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    s->set_clock(clock);
    auto& t = db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    for (const char* sql :
         {"CREATE TABLE qa_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL, amount DECIMAL(9,2), born DATE,"
          " codigo VARCHAR(10))",
          "INSERT INTO qa_item VALUES (1, 'um', 10.5, '2024-05-06', 'K1'), (2, 'dois', NULL, NULL, 'K2')",
          "INSERT INTO pad (pad_num, pad_nome, pad_audit_incl, pad_audit_excl, pad_audit_alt) "
          "VALUES (125, 'Cadastro de itens', 'S', 'S', 'S'), (126, 'Sem alteracoes', 'S', 'S', 'N')",
          "INSERT INTO mot (mot_tipo, mot_cod, mot_descr) VALUES ('MAS', '01', 'Correção de cadastro'),"
          " ('OUT', '01', 'Outro tipo')"}) {
      t.execute(sql);
      ASSERT_EQ(t.sqlcode, 0) << sql << ": " << t.sqlerrtext;
    }
    t.commit();
  }
  std::shared_ptr<nv_datastore> loaded(const std::string& src) {
    auto ds = s->create_as<nv_datastore>("nv_datastore");
    std::string e;
    EXPECT_EQ(ds->create(src, e), 1) << e;
    ds->settransobject(db::sqlca(*s));
    EXPECT_EQ(ds->retrieve(), 2) << ds->engine().last_error();
    return ds;
  }
  // The reason as the page sends it to the DataStore's service class.
  void give_reason(nv_datastore& ds, const std::vector<std::string>& texts) {
    std::string notfound;
    ASSERT_EQ(ds.setserviceclasses("n_cst_motivo_teste", notfound), 1) << notfound;
    auto list = std::dynamic_pointer_cast<n_cst_motivo_teste>(ds.service_objects().at(0))->uof_get_msg_obj_in();
    for (const auto& text : texts) list->uof_add_msg_info(text);
  }
  // Rows of `sql` joined by "|" ("~" for Null), read on the session's own transaction.
  std::vector<std::string> rows(const std::string& sql) {
    auto& t = db::sqlca(*s);
    auto cursor = t.declare_cursor(sql);
    t.open(cursor);
    EXPECT_EQ(t.sqlcode, 0) << sql << ": " << t.sqlerrtext;
    std::vector<std::string> out;
    db::Row row;
    while (t.fetch(cursor, row)) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i)
        line += (i ? "|" : "") + (row[i].is_null() ? std::string("~") : row[i].to_string());
      out.push_back(line);
    }
    t.close(cursor);
    return out;
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(at(2025, 3, 4, 10, 20, 30));
  std::shared_ptr<rt::Session> s;
};

TEST(AuditTexts, ValuesStatementsAndReasons) {
  struct ValueCase {
    rt::Value value;
    const char* coltype;
    const char* expected;
  };
  const ValueCase values[] = {
      {rt::Value::null(rt::Kind::String), "char(10)", "null"},
      {rt::Value::string("O'Neil"), "char(10)", "'O'Neil'"},
      {rt::Value::string("x"), "varchar(3)", "'x'"},
      {rt::Value::datetime(at(2024, 5, 6, 7, 8, 9)), "datetime", "'2024-05-06 07:08:09'"},
      {rt::Value::date({2024, 5, 6}), "date", "'2024-05-06 00:00:00'"},
      {rt::Value::long_(42), "long", "42"},
      {rt::Value::string("abc"), "", "'abc'"},  // a bound value: by its kind
      {rt::Value::long_(7), "", "7"},
  };
  for (const auto& c : values) EXPECT_EQ(audit_value_text(c.value, c.coltype), c.expected) << c.expected;

  EXPECT_EQ(audit_statement_text("DELETE FROM t WHERE id = ?", {rt::Value::long_(2)}),
            "DELETE FROM t WHERE id = ?\r\n-- valores: 2");
  EXPECT_EQ(audit_statement_text("DELETE FROM t", {}), "DELETE FROM t") << "no values, no line";

  struct ReasonCase {
    std::vector<std::string> messages;
    std::optional<std::string> code;
    const char* note;
    const char* why;
  };
  const ReasonCase reasons[] = {
      {{"<msg><it><tx>@#motivocod01</tx></it><it><tx>@#motivoobsA &amp; B</tx></it></msg>"}, "01", "A & B",
       "code and note, the note's entities read back"},
      {{"<tx>@#motivocod01</tx>", "<tx>@#motivocod 02 </tx>"}, "02", "", "the last code wins, trimmed"},
      {{"<tx>nada</tx>"}, std::nullopt, "", "no reason"},
      {{"<tx>@#motivoobsSó a nota</tx>"}, std::nullopt, "Só a nota", "a note without a code"},
  };
  for (const auto& c : reasons) {
    const audit_reason r = find_audit_reason(c.messages);
    EXPECT_EQ(r.code, c.code) << c.why;
    EXPECT_EQ(r.note, c.note) << c.why;
  }
}

TEST_F(AuditTrail, InsertUpdateAndDeleteTextsWithAReason) {
  const std::string just = "  Justificativa:  Correção de cadastro (Pedido do paciente)";
  auto ds = loaded(source("125"));
  give_reason(*ds, {"@#motivocod01", "@#motivoobsPedido do paciente"});

  // An update of two columns of row 1.
  ASSERT_EQ(ds->setitem(1, "name", rt::Value::string("novo")), 1);
  ASSERT_EQ(ds->setitem(1, "amount", rt::Value::long_(7)), 1);
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring() << ds->engine().last_error();
  const std::string update_sql = ds->uof_get_last_query_executed();
  // An insertion.
  const long row = ds->insertrow(0);
  ASSERT_GT(row, 0);
  ds->setitem(row, "id", rt::Value::long_(3));
  ds->setitem(row, "name", rt::Value::string("tres"));
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring() << ds->engine().last_error();
  const std::string insert_sql = ds->uof_get_last_query_executed();
  // A deletion.
  ASSERT_EQ(ds->deleterow(2), 1);
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring() << ds->engine().last_error();
  const std::string delete_sql = ds->uof_get_last_query_executed();
  db::sqlca(*s).commit();

  const auto got = rows(
      "SELECT aud_serie, aud_num, aud_pad_num, aud_tipo, aud_sqlsyntax, aud_dados, aud_modulo, aud_dthr "
      "FROM aud ORDER BY aud_num");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "125|1|125|A|" + update_sql + "\r\n-- valores: 'novo', 7, 1|Alterações: qa_item.name (Nome do item) = "
                    "'novo', qa_item.amount = 7, onde qa_item.id = 1." + just + "|TELV|2025-03-04 10:20:30");
  EXPECT_EQ(insert_sql.rfind("INSERT INTO", 0), 0u) << insert_sql;
  EXPECT_EQ(got[1].substr(0, 12), "125|2|125|I|");
  EXPECT_NE(got[1].find(insert_sql + "\r\n-- valores: 3, 'tres'"), std::string::npos) << got[1];
  EXPECT_NE(got[1].find("|" + just + "|TELV|"), std::string::npos) << "the data is the justification alone";
  EXPECT_EQ(got[2], "125|3|125|D|" + delete_sql + "\r\n-- valores: 2|" + just + "|TELV|2025-03-04 10:20:30");
  EXPECT_EQ(update_sql.find("/*"), std::string::npos) << "the statement without the identifying comment";

  std::int32_t serie = 0, num = 0;
  EXPECT_TRUE(ds->get_auditoria(serie, num));
  EXPECT_EQ(serie, 125);
  EXPECT_EQ(num, 3);
}

TEST_F(AuditTrail, ReasonVariantsAndDescriptions) {
  struct Case {
    std::vector<std::string> messages;
    const char* suffix;
    const char* why;
  };
  const Case cases[] = {
      {{}, "", "no reason: the description alone"},
      {{"@#motivocod01"}, "  Justificativa:  Correção de cadastro", "a code without a note: no parentheses"},
      {{"@#motivoobsSó a nota"}, "", "a note without a code adds nothing"},
      {{"@#motivocod99"}, "  Justificativa:  99", "a code that mot lacks is kept as given"},
  };
  std::int32_t n = 0;
  for (const auto& c : cases) {
    auto ds = loaded(source("125"));
    if (!c.messages.empty()) give_reason(*ds, c.messages);
    ds->setitem(2, "name", rt::Value::string("caso" + std::to_string(++n)));
    ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
    db::sqlca(*s).commit();
    const auto got = rows("SELECT aud_dados FROM aud WHERE aud_num = " + std::to_string(n));
    ASSERT_EQ(got.size(), 1u) << c.why;
    EXPECT_EQ(got[0], "Alterações: qa_item.name (Nome do item) = 'caso" + std::to_string(n) +
                          "', onde qa_item.id = 2." + c.suffix)
        << c.why;
  }

  // The descriptions of the other kinds, as Oracle and SAP DB keep them in aud_sqlsyntax.
  auto ds = loaded(source("125"));
  EXPECT_EQ(ds_audit_trail::description(*ds, 1, "I", dw::Buffer::Primary),
            "Inclusão: qa_item.id = 1, qa_item.name (Nome do item) = 'um', qa_item.amount = 10.50, qa_item.born = "
            "'2024-05-06 00:00:00'.");
  EXPECT_EQ(ds_audit_trail::description(*ds, 2, "D", dw::Buffer::Primary), "Exclusão onde qa_item.id = 2.");
  ds->setitem(1, "id", rt::Value::long_(9));
  EXPECT_EQ(ds_audit_trail::description(*ds, 1, "A", dw::Buffer::Primary),
            "Alterações: qa_item.id = 9, onde qa_item.id = 1.")
      << "the key as retrieved";
}

// A service class told of a captured deletion asks for its event-log row, linked to the record.
TEST_F(AuditTrail, AServiceClassAsksForTheEventLogRow) {
  auto ds = loaded(source("125"));
  std::string notfound;
  ASSERT_EQ(ds->setserviceclasses("n_cst_evento_teste", notfound), 1) << notfound;
  ds->setitem(1, "name", rt::Value::string("alterado"));
  ASSERT_EQ(ds->deleterow(2), 1);
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  db::sqlca(*s).commit();
  EXPECT_EQ(rows("SELECT aud_num, aud_tipo FROM aud ORDER BY aud_num"), (std::vector<std::string>{"1|D", "2|A"}));
  EXPECT_EQ(rows("SELECT evt_processo, evt_registro, evt_pacdel_origem, evt_aud_serie, evt_aud_num FROM evt"),
            std::vector<std::string>{"Exclusão de item|linha 1 do buffer 2|77|125|1"})
      << "one row, for the deletion only";
}

TEST_F(AuditTrail, SwitchesOfThePadTable) {
  // No pad control: nothing is captured.
  auto plain = loaded(source(""));
  plain->setitem(1, "name", rt::Value::string("sem pad"));
  ASSERT_EQ(plain->update(), 1);
  // A program whose update switch is off: its updates are not audited, its insertions are.
  auto off = loaded(source("126"));
  off->setitem(1, "name", rt::Value::string("sem auditoria"));
  ASSERT_EQ(off->update(), 1);
  std::int32_t serie = -1, num = -1;
  EXPECT_FALSE(off->get_auditoria(serie, num));
  // A program without a row: created with every switch on, and audited at once.
  auto fresh = loaded(source("300"));
  fresh->setitem(2, "name", rt::Value::string("novo programa"));
  ASSERT_EQ(fresh->update(), 1) << fresh->getlasterrorstring();
  db::sqlca(*s).commit();
  EXPECT_EQ(rows("SELECT pad_nome, pad_audit_incl, pad_audit_excl, pad_audit_alt FROM pad WHERE pad_num = 300"),
            std::vector<std::string>{"?|S|S|S"});
  EXPECT_EQ(rows("SELECT aud_pad_num, aud_tipo FROM aud"), std::vector<std::string>{"300|A"});
  EXPECT_EQ(fresh->audit_fields().auditoria.snome, "?");
}

TEST_F(AuditTrail, EachRowCarriesItsOwnKeyAndTheYearOfItsCapture) {
  auto ds = loaded(source("125", true));
  ds->setitem(1, "name", rt::Value::string("a"));
  ds->setitem(2, "name", rt::Value::string("b"));
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  db::sqlca(*s).commit();
  EXPECT_EQ(rows("SELECT aud_chave FROM aud ORDER BY aud_num"), (std::vector<std::string>{"K1", "K2"}))
      << "the key of each record is its own row's";

  // Two records captured either side of midnight of a new year get the series of their years.
  clock->set(at(2025, 12, 31, 23, 59, 59));
  struct Tick : datastore_services {
    std::shared_ptr<FixedClock> clock;
    long sqlpreview(nv_datastore&, dw::SqlPreview&) override {
      clock->set(at(2026, 1, 1, 0, 0, 0));  // after the first capture of the update
      return 0;
    }
  };
  auto tick = std::make_shared<Tick>();
  tick->clock = clock;
  auto other = loaded(source("125", true));
  other->set_services(tick);
  other->setitem(1, "name", rt::Value::string("c"));
  other->setitem(2, "name", rt::Value::string("d"));
  ASSERT_EQ(other->update(), 1) << other->getlasterrorstring();
  db::sqlca(*s).commit();
  EXPECT_EQ(rows("SELECT aud_serie, aud_num, aud_chave, aud_dthr FROM aud WHERE aud_num = 3 OR aud_serie = 126 "
                 "ORDER BY aud_serie"),
            (std::vector<std::string>{"125|3|K1|2025-12-31 23:59:59", "126|1|K2|2026-01-01 00:00:00"}))
      << "the first was captured in 2025 and the second in 2026";
}

TEST_F(AuditTrail, ARecordThatCannotBeWrittenFailsTheWholeUpdate) {
  auto& t = db::sqlca(*s);
  // The second record of the update is refused: its number is taken already.
  t.execute("INSERT INTO aud (aud_serie, aud_num, aud_tipo) VALUES (125, 2, 'X')");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.commit();
  auto ds = loaded(source("125"));
  ds->setitem(1, "name", rt::Value::string("x1"));
  ds->setitem(2, "name", rt::Value::string("x2"));
  EXPECT_EQ(ds->update(), -1) << "a failed audit fails the update";
  EXPECT_NE(ds->getlasterrorstring().find("Erro no registro da auditoria. (AUD)"), std::string::npos)
      << ds->getlasterrorstring();
  t.commit();
  EXPECT_EQ(rows("SELECT name FROM qa_item ORDER BY id"), (std::vector<std::string>{"um", "dois"}))
      << "the table is as it was";
  EXPECT_EQ(rows("SELECT aud_num FROM aud"), std::vector<std::string>{"2"}) << "the first record went with the update";
  std::int32_t serie = -1, num = -1;
  EXPECT_FALSE(ds->get_auditoria(serie, num));
  EXPECT_NE(platform::win::profile_string(session_drive(*s), "\\QUORIN\\QUORIN.INI", "AUDIT", "MSG", ""), "")
      << "the error is kept in the settings file";

  // A reason that cannot be read fails the update the same way.
  {
    auto other = loaded(source("125"));
    std::string notfound;
    ASSERT_EQ(other->setserviceclasses("n_cst_falha_teste", notfound), 1) << notfound;
    other->setitem(1, "name", rt::Value::string("y1"));
    EXPECT_EQ(other->update(), -1);
    EXPECT_NE(other->getlasterrorstring().find("lista indisponível"), std::string::npos) << other->getlasterrorstring();
    t.commit();
    EXPECT_EQ(rows("SELECT name FROM qa_item ORDER BY id"), (std::vector<std::string>{"um", "dois"}));
  }

  // The rows kept their changes: once the record can be written the same update goes through.
  EXPECT_EQ(ds->getitem(1, "name").to_string(), "x1");
  t.execute("DELETE FROM aud");
  t.commit();
  ASSERT_EQ(ds->update(), 1) << ds->getlasterrorstring();
  t.commit();
  EXPECT_EQ(rows("SELECT name FROM qa_item ORDER BY id"), (std::vector<std::string>{"x1", "x2"}));
  EXPECT_EQ(rows("SELECT aud_num FROM aud ORDER BY aud_num"), (std::vector<std::string>{"3", "4"}))
      << "the numbers handed to the failed update are never handed out again";
}

}  // namespace
}  // namespace quorin
