// Credits used by a receipt movement: partial use over two credits (the first used up, the second
// partly), too little credit, whole use with its checks (the sum, a credit another movement used),
// no credit where identification is required, the insurer "999" of a company's note, a missing
// deposit account; and the inter-company settlement of a movement's entries. Every refusal leaves
// the tables as they were.
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class CreditsTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (6, 'D')");
    account("DEP", 8, "D", "0", 6);
    exec("INSERT INTO cfg (cfg_matriz) VALUES ('M')");
    exec("INSERT INTO cnv (cnv_cod, cnv_nome, cnv_emp_cod) VALUES ('001', 'Convenio A', NULL), ('004', 'Plano D', 4), "
         "('003', 'Plano C', 4)");
    exec("INSERT INTO emp (emp_cod, emp_nome_fantasia) VALUES (4, 'Metalurgica')");
    exec("INSERT INTO str (str_cod, str_nome) VALUES ('ADM', 'Administração')");
    exec("INSERT INTO gcc (gcc_cod, gcc_str_cod) VALUES ('G1', 'ADM')");
    exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_emp_codigo, nfs_emp_cod, nfs_str_cod) VALUES "
         "('NS', 'A', 1, '001', 4, 'ADM')");
    exec("INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero) VALUES "
         "(124, 8, 'RN', 'NS', 'A', 1), (124, 9, 'RN', 'NS', 'A', 1)");
    // Two credits of 100 booked on the deposit account for insurer 002.
    exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_cnv, mcc_obs, "
         "mcc_cfo_cod, mcc_dt_compensa) VALUES (124, 500, 1, 'DEP', 'R', 100, 0, '002', 'Deposito X', 'CREID', "
         "'2024-06-03 00:00:00'), (124, 501, 1, 'DEP', 'R', 100, 0, '002', 'Deposito Y', 'CREID', "
         "'2024-06-01 00:00:00')");
    exec("INSERT INTO idc (idc_mcc_serie, idc_mcc_lote, idc_mcc_seq, idc_mns_serie, idc_mns_num) VALUES "
         "(124, 500, 1, 124, 8), (124, 501, 1, 124, 8)");
    // The movement's own entry (its bank posting) in lot 900.
    exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_mns_serie, "
         "mcc_mns_num) VALUES (124, 900, 1, 'BANCO', 'R', 150, 0, 124, 8)");
    setting("TESOUR", "CFO_CRE_ID", "CREID");
    setting("TESOUR", "CFO_RECEB", "CREREC");
    sqlca().commit();
  }
  std::shared_ptr<u_nv_fature> fature() { return s->create_as<u_nv_fature>("u_nv_fature"); }
  std::string credit(const char* value, int mns = 8) {
    auto l = ledger();
    l->i_nseq = 1;
    return fature()->uof_atualizar_credito(124, mns, dec(value), 124, 900, *l);
  }
  std::string rows_of(const std::string& sql) {
    std::string out;
    db::Cursor c = sqlca().declare_cursor(sql);
    sqlca().open(c);
    EXPECT_EQ(sqlca().sqlcode, 0) << sql << ": " << sqlca().sqlerrtext;
    db::Row row;
    while (sqlca().fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    sqlca().close(c);
    return out;
  }
  std::string lot(int lote) {
    std::string out;
    db::Cursor c = sqlca().declare_cursor(
        "SELECT mcc_seq, mcc_ccr, mcc_deb, mcc_cre, mcc_cnv, mcc_cfo_cod, mcc_obs, mcc_doc, mcc_nfs_num, mcc_mns_num, "
        "mcc_mov FROM mcc WHERE mcc_lote = ? AND mcc_seq > 1 ORDER BY mcc_seq");
    sqlca().open(c, {Value::long_(lote)});
    db::Row row;
    while (sqlca().fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    sqlca().close(c);
    return out;
  }
  std::string tables() {
    std::string out;
    for (const char* sql : {"SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq", "SELECT * FROM idc ORDER BY "
                            "idc_mcc_lote, idc_mns_num", "SELECT * FROM ccr ORDER BY ccr_cod"}) {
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
};

TEST_F(CreditsTest, PartialUseTakesTheCreditsInTurn) {
  setting("TESOUR", "EMP_BXA_LC", "2;4");
  EXPECT_EQ(credit("150"), "");
  EXPECT_EQ(rows_of("SELECT idc_mcc_lote, idc_valor FROM idc ORDER BY idc_mcc_lote"), "500|100.00|\n501|50.00|\n");
  EXPECT_EQ(rows_of("SELECT mcc_lote, mcc_cfo_cod, mcc_doc FROM mcc WHERE mcc_lote IN (500, 501) ORDER BY mcc_lote"),
            "500|CREREC|1|\n501|CREID|1|\n")
      << "used up: the receipt class; in part: still the class of unidentified credits";
  EXPECT_EQ(lot(900),
            "2|DEP|100.00|0.00|002|CREID|Deposito X|1|1|8|RN|\n"
            "3|DEP|0.00|100.00|001|CREREC|Convenio A|1|1|8|RN|\n"
            "4|DEP|50.00|0.00|002|CREID|Deposito Y|1|1|8|RN|\n"
            "5|DEP|0.00|50.00|001|CREREC|Convenio A|1|1|8|RN|\n");
  EXPECT_EQ(rows_of("SELECT mcc_seq, mcc_concilia, mcc_dt_compensa FROM mcc WHERE mcc_lote = 900 AND mcc_seq = 1"),
            "1|S|2024-06-01 00:00:00|\n")
      << "the movement's entries take the credits' earliest clearing date";
}

TEST_F(CreditsTest, RefusalsLeaveTheTablesAsTheyWere) {
  struct Case {
    const char* what;
    const char* partial;  // TESOUR/EMP_BXA_LC
    const char* setup;
    const char* value;
    int mns;
    const char* text;
  };
  const Case cases[] = {
      {"too little credit", "T", "", "250", 8, "Valor de crédito identificado insuficiente."},
      {"no credit where identification is required", "T", "UPDATE ini SET ini_valor = 'S' WHERE ini_cod = 'FAT_ID_CRE'",
       "10", 9, "Crédito não identificado."},
      {"a sum that differs", "", "UPDATE ini SET ini_valor = 'NS' WHERE ini_cod = 'FAT_ID_CRE'", "150", 8,
       "O valor do crédito não confere com o valor do recebimento."},
      {"a credit another movement used", "",
       "INSERT INTO idc (idc_mcc_serie, idc_mcc_lote, idc_mcc_seq, idc_mns_serie, idc_mns_num) VALUES (124, 501, 1, "
       "124, 9)",
       "200", 8, "Erro na atualização do crédito. O Lote 501 já foi utilizado em outra baixa."},
      {"no deposit account", "", "UPDATE ccr SET ccr_tipo = 0 WHERE ccr_cod = 'DEP'", "200", 8,
       "Não foi possível identificar a conta de depósito de convênio (TCC_TIPO=D). (100) \n"},
  };
  setting("FATURE", "FAT_ID_CRE", "N");
  sqlca().commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setting("TESOUR", "EMP_BXA_LC", c.partial);
    if (*c.setup) exec(c.setup);
    const std::string before = tables();
    EXPECT_EQ(credit(c.value, c.mns), c.text);
    EXPECT_EQ(tables(), before);
    sqlca().rollback();
  }
}

TEST_F(CreditsTest, WholeUseAndTheCompanysLowestInsurer) {
  exec("UPDATE nfs SET nfs_emp_codigo = '999'");
  setting("FATURE", "FAT_ID_CRE", "S");
  EXPECT_EQ(credit("200"), "");
  EXPECT_EQ(rows_of("SELECT mcc_cfo_cod FROM mcc WHERE mcc_lote IN (500, 501) ORDER BY mcc_lote"), "CREREC|\nCREREC|\n");
  EXPECT_EQ(lot(900),
            "2|DEP|100.00|0.00|002|CREID|Deposito X|1|1|8|RN|\n"
            "3|DEP|0.00|100.00|003|CREREC|Metalurgica|1|1|8|RN|\n"
            "4|DEP|100.00|0.00|002|CREID|Deposito Y|1|1|8|RN|\n"
            "5|DEP|0.00|100.00|003|CREREC|Metalurgica|1|1|8|RN|\n");
}

TEST_F(CreditsTest, InterCompanySettlementOfAMovement) {
  account("ENC1", 0);
  account("ENC2", 0);
  exec("INSERT INTO gcc_enc (gcc_e_cod_origem, gcc_e_cod_pagante, gcc_e_ccr_cod_origem, gcc_e_ccr_cod_pagante) "
       "VALUES ('G2', 'G1', 'ENC2', 'ENC1')");
  sqlca().commit();
  auto f = fature();
  auto l = ledger();
  // Nothing to settle: the movement's entries carry no other group.
  EXPECT_EQ(f->_uof_lanc_gcc_ger(124, 8, std::string("REC-MOV"), 124, 900, 1, dt("2024-06-10 09:00:00"), *l), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_lote = 900"), "1");
  exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_mns_serie, "
       "mcc_mns_num, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_gcc_cod_ger) VALUES (124, 900, 2, 'MED', 'R', 0, "
       "30, 124, 8, 'NS', 'A', 1, 'G2'), (124, 900, 3, 'MED', 'R', 5, 0, 124, 8, 'NS', 'A', 1, 'G2')");
  EXPECT_EQ(f->_uof_lanc_gcc_ger(124, 8, std::string("REC-MOV"), 124, 900, 3, dt("2024-06-10 09:00:00"), *l), "");
  EXPECT_EQ(rows_of("SELECT mcc_seq, mcc_ccr, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_obs, mcc_doc, mcc_seq_contrap, "
                    "mcc_proced, mcc_mmyy FROM mcc WHERE mcc_lote = 900 AND mcc_seq > 3 ORDER BY mcc_seq"),
            "4|ENC2|0.00|25.00|99999|Encontro de Contas|124.8|5|REC-MOV|202406|\n"
            "5|ENC1|25.00|0.00|99999|Encontro de Contas|124.8|4|REC-MOV|202406|\n");
  // A refused posting (a closed period of the paying account) leaves nothing of the settlement.
  sqlca().rollback();
  exec("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_mns_serie, "
       "mcc_mns_num, mcc_nfs_tipo, mcc_nfs_serie, mcc_nfs_num, mcc_gcc_cod_ger) VALUES (124, 900, 2, 'MED', 'R', 0, "
       "30, 124, 8, 'NS', 'A', 1, 'G2')");
  account("ENCF", 1);
  closing("ENCF", "2024-06-30 00:00:00");
  exec("UPDATE gcc_enc SET gcc_e_ccr_cod_pagante = 'ENCF'");
  const std::string before = tables();
  EXPECT_EQ(f->_uof_lanc_gcc_ger(124, 8, std::string("REC-MOV"), 124, 900, 2, dt("2024-06-10 09:00:00"), *l),
            "Erro no lançamento em conta corrente (ENC:ENCF).");
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace quorin
