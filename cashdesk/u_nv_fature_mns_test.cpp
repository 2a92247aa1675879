// What note movements share: the names of the movement types, the description of a movement's
// postings by its note's payer (patient, responsible person, insurer, company), the destination
// accounts of the configuration row, and the identification rows built through the temporary
// table (grouping, amounts at two places, nothing handed out when a record's item is incomplete,
// no table left behind and nothing written to the caller's tables).
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/dw/format.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class MovementsTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO cfg (cfg_matriz, cfg_fin_ir_ccr, cfg_fin_de_ccr) VALUES ('M', 'IRRF01', 'DESC01')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome) VALUES ('001', 'Convênio Assistência Saúde')");
    exec("INSERT INTO emp (emp_cod, emp_raz_soc) VALUES (4, 'Metalúrgica Norte')");
    exec("INSERT INTO pac (pac_reg, pac_nome) VALUES (77, 'Maria José')");
    exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_emp_codigo, nfs_emp_cod) VALUES "
         "('NS', 'A', 1, '001', NULL), ('NS', 'B', 2, '999', 4), ('NC', 'C', 3, NULL, NULL)");
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_pac_reg, "
         "mte_resp_nome, mte_ind_pac_resp) VALUES (124, 5, 'NC', 'C', 3, 77, 'João Responsável', 'S')");
    sqlca().commit();
  }
  std::shared_ptr<u_nv_fature> fature() { return s->create_as<u_nv_fature>("u_nv_fature"); }
  void movement(int num, const char* tipo, const char* nfs_tipo, const char* nfs_serie, int nfs_num) {
    exec("INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero) VALUES "
         "(124, ?, ?, ?, ?, ?)",
         {Value::long_(num), Value::string(tipo), Value::string(nfs_tipo), Value::string(nfs_serie),
          Value::long_(nfs_num)});
  }
};

TEST_F(MovementsTest, NamesOfTheMovementTypes) {
  struct Case {
    const char* code;
    const char* name;
  };
  const Case cases[] = {{"RN", "Recebimento"}, {"RL", "Recebimento"}, {"RI", "Recebimento"}, {"RP", "Recebimento"},
                        {"RC", ""},            {"GN", "Glosa"},       {"GP", "Glosa"},       {"GG", ""},
                        {"IR", "IRRF"},        {"IS", "ISS"},         {"IP", ""},            {"DE", "Desconto"},
                        {"CO", "Correção/Complemento"}, {"MU", "Multa"}, {"JR", ""},         {"DB", ""},
                        {"XX", ""},            {"rn", ""},            {"", ""}};
  auto f = fature();
  for (const Case& c : cases) EXPECT_EQ(f->uof_traduz_tipo(std::string(c.code)), c.name) << c.code;
  EXPECT_EQ(f->uof_traduz_tipo(std::nullopt), "");
}

TEST_F(MovementsTest, DescriptionOfAMovementsPostings) {
  struct Case {
    int num;
    const char* tipo;
    const char* nfs_tipo;
    const char* nfs_serie;
    int nfs_num;
    const char* text;
  };
  const Case cases[] = {
      {1, "RN", "NS", "A", 1, "Convênio Assistência"},  // the insurer: 20 characters, more bytes
      {2, "GN", "NS", "A", 1, "Glosa Convênio Assis"},  // cut to 20 characters
      {3, "IR", "NS", "B", 2, "IRRF Metalúrgica Nor"},  // insurer "999": the company
      {4, "CO", "NS", "A", 1, "Correção/Complemento"},
      {5, "RN", "NC", "C", 3, "Maria José"},  // a cash-desk note: the patient
      {6, "IP", "NS", "A", 1, ""},
      {7, "DE", "NS", "Z", 9, "Desconto "},  // a note that does not exist: no payer
  };
  for (const Case& c : cases) movement(c.num, c.tipo, c.nfs_tipo, c.nfs_serie, c.nfs_num);
  auto f = fature();
  for (const Case& c : cases) EXPECT_EQ(f->uof_traduz_tipo(124, c.num), c.text) << c.num;
  // The responsible person pays when the payment says the patient does not.
  exec("UPDATE mte SET mte_ind_pac_resp = 'N'");
  EXPECT_EQ(f->uof_traduz_tipo(124, 5), "João Responsável");
  EXPECT_EQ(f->uof_traduz_tipo(124, 99), "") << "a movement that does not exist";
}

TEST_F(MovementsTest, DestinationAccountsOfTheConfiguration) {
  auto f = fature();
  EXPECT_EQ(f->uof_conta_destino(std::string("IR")), "IRRF01");
  EXPECT_EQ(f->uof_conta_destino(std::string("DE")), "DESC01");
  EXPECT_EQ(f->uof_conta_destino(std::string("GN")), "") << "a null column";
  EXPECT_EQ(f->uof_conta_destino(std::string("RN")), "") << "a type without destination";
  EXPECT_EQ(f->uof_conta_destino(std::string("IR FROM cfg; --")), "");
  EXPECT_EQ(f->uof_conta_destino(std::nullopt), "");
}

class TemporaryTableTest : public MovementsTest {
 protected:
  void SetUp() override {
    MovementsTest::SetUp();
    exec("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('EX', '001', 'RX'), ('EX', '002', 'US')");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_str) VALUES (1, 1, 'PS')");
    exec("INSERT INTO fat (fat_serie, fat_num, fat_cnv) VALUES (1, 1, '001')");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_aux, smm_tpcod, smm_cod, smm_str, smm_qt, "
         "smm_yymm, smm_hon_seq, smm_fat_serie, smm_fat_num) VALUES "
         "(1, 1, 1, 10, NULL, 'EX', '001', 'RAD', 1, '202406', 3, 1, 1), "
         "(1, 1, 2, 10, NULL, 'EX', '001', 'RAD', 2, '202406', 3, 1, 1), "
         "(1, 1, 3, 11, 12, 'EX', '002', 'RAD', 1, '202406', 4, 1, 1), "
         "(1, 1, 4, 11, 12, 'XX', '999', 'RAD', 1, '202406', 4, 1, 1)");
    exec("INSERT INTO ext (ext_mns_serie, ext_mns_num, ext_osm_serie, ext_osm_num, ext_smm_num, ext_valor_receb, "
         "ext_valor_glosa) VALUES (124, 8, 1, 1, 1, 1234.5, 0), (124, 8, 1, 1, 2, 10, 2.25), "
         "(124, 8, 1, 1, 3, 7, 0), (124, 9, 1, 1, 4, 5, 0)");
    sqlca().commit();
  }
  std::string rows(u_ds_print& ds) {
    std::string out;
    auto& e = ds.engine();
    for (long r = 1; r <= e.row_count(); ++r) {
      for (int c = 1; c <= 12; ++c) {
        const Value v = e.get_item(r, c);
        const bool amount = c == 1 || c == 11 || c == 12;
        out += (v.is_null()  ? std::string("~")
                : amount     ? platform::dw::format_number(v.to_decimal(), c == 1 ? "0" : "0.00")
                             : v.to_string()) +
               "|";
      }
      out += "\n";
    }
    return out;
  }
  std::string rows_of_tables() {
    std::string out;
    for (const char* sql : {"SELECT * FROM ext ORDER BY ext_id", "SELECT * FROM smm ORDER BY smm_num"}) {
      db::Cursor c = sqlca().declare_cursor(sql);
      sqlca().open(c);
      db::Row row;
      while (sqlca().fetch(c, row)) {
        for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
        out += "\n";
      }
      sqlca().close(c);
    }
    return out;
  }
  std::shared_ptr<u_ds_print> identification_rows() {
    auto ds = s->make<u_ds_print>();
    ds->engine().set_library_list(&s->library_list());
    EXPECT_EQ(ds->engine().set_dataobject("d_smm03tab_mns"), 1) << ds->engine().last_error();
    return ds;
  }
};

TEST_F(TemporaryTableTest, GroupsTheRecordsOfAMovementByTheirItems) {
  auto ds = identification_rows();
  ds->engine().insert_row(0);  // a row left from an earlier use goes
  const std::string before = rows_of_tables();
  fature()->uof_gera_tmp_mns(124, 8, ds);
  // smm_qt, rule, competence, sector, class type and code, requesting sector, provider, insurer,
  // auxiliary, received, glosa.
  const std::string got = rows(*ds);
  EXPECT_NE(got.find("3|3|202406|RAD|EX|RX|PS|10|001|~|1244.50|2.25|\n"), std::string::npos) << got;
  EXPECT_NE(got.find("1|4|202406|RAD|EX|US|PS|11|001|12|7.00|0.00|\n"), std::string::npos) << got;
  EXPECT_EQ(ds->engine().row_count(), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'tmp_%'"), "0") << "dropped";
  EXPECT_EQ(rows_of_tables(), before);
  // The same ds again: the rows are built anew, not appended.
  fature()->uof_gera_tmp_mns(124, 8, ds);
  EXPECT_EQ(ds->engine().row_count(), 2);
}

TEST_F(TemporaryTableTest, ARecordWhoseItemCannotBeWrittenLeavesNoRows) {
  auto ds = identification_rows();
  // Item 4 has a service without class row: its record cannot be written into the table.
  fature()->uof_gera_tmp_mns(124, 9, ds);
  EXPECT_EQ(ds->engine().row_count(), 0);
  fature()->uof_gera_tmp_mns(124, 404, ds);
  EXPECT_EQ(ds->engine().row_count(), 0) << "a movement without records";
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'tmp_%'"), "0");
}

}  // namespace
}  // namespace quorin
