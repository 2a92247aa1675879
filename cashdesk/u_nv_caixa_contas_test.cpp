// The cash desk's account lookups: the till account from the installation's card setting, the
// object's fixed account or the settings file under the user's right; the direct-receipt account
// only when exactly one; the reception account by sector or by user and only when it exists; the
// receivables account of a group with its fallback and the setting that disables it.
#include <fstream>

#include "base/request_scope_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class CaixaContasTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_caixa::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO tcc (tcc_cod, tcc_tipo) VALUES (1, 'R'), (2, 'L'), (3, 'B'), (4, 'C')");
    exec("INSERT INTO str (str_cod, str_nome, str_categ, str_status, str_ccr_cod_recep) VALUES "
         "('REC', 'Recepção', 'R', 'A', 'CXREC'), ('LAB', 'Laboratório', 'R', 'A', 'NAOHA')");
    exec("INSERT INTO usr (usr_login, usr_grp, usr_nivel, usr_ccr_cod_recep) VALUES ('caixa1', 'G', '1', 'CXUSR')");
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_str_recep, mte_usr_login) VALUES "
         "(124, 1, 'A', 'A', 'REC', 'caixa1'), (124, 2, 'A', 'A', 'LAB', 'ninguem'), (124, 3, 'A', 'A', NULL, 'caixa1')");
    account("CXREC", 1, "D", "0", 4);
    account("CXUSR", 1, "D", "0", 4);
    caixa = s->create_as<u_nv_caixa>("u_nv_caixa");
  }
  void settings_file(const std::string& text) { std::ofstream(tmp.path() / "quorin" / "quorin.ini") << text; }

  std::shared_ptr<u_nv_caixa> caixa;
};

TEST_F(CaixaContasTest, DirectReceiptAccountOnlyWhenExactlyOne) {
  EXPECT_EQ(caixa->uof_get_conta_receb(), "@");
  account("REC1", 8, "C", "0", 1);
  EXPECT_EQ(caixa->uof_get_conta_receb(), "REC1");
  account("OUTRA", 7, "C", "0", 1);  // not of type 8
  EXPECT_EQ(caixa->uof_get_conta_receb(), "REC1");
  account("REC2", 8, "C", "0", 1);
  EXPECT_EQ(caixa->uof_get_conta_receb(), "@");
}

TEST_F(CaixaContasTest, TillAccountByCardSettingFixedAccountOrRight) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa1"}}));
  settings_file("[CAIXA]\r\nCONTA=CXINI\r\n");
  exec("INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('CAIXA_AC', 'OUTRO', '1')");
  // Without the right the settings file is not read.
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "@");
  exec("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('caixa1', 'CAIXA_AC', 'S')");
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "CXINI");
  settings_file("[CAIXA]\r\nOUTRA=1\r\n");
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "@");
  // An account fixed on the object wins over the file and needs no right.
  caixa->uof_set_conta_caixa(std::string("CXFIX"));
  exec("DELETE FROM uaf");
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "CXFIX");
  // The installation's card account wins over everything.
  setting("WEB", "NERABOCCARD", "CXCARD");
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "CXCARD");
  setting("WEB", "NERABOCCARD", "@");
  EXPECT_EQ(caixa->uof_get_conta_caixa(), "CXFIX");
}

TEST_F(CaixaContasTest, ReceptionAccountBySectorOrUser) {
  struct Case {
    const char* origem;  // CAIXA/RECEP_USR, nullptr for unset (sector)
    int seq;
    const char* conta;
  };
  const Case cases[] = {
      {nullptr, 1, "CXREC"}, {"S", 1, "CXREC"},
      {"S", 2, "@"},  // the sector's account does not exist
      {"S", 3, "@"},  // no sector
      {"U", 1, "CXUSR"}, {"U", 2, "@"},  // unknown user
      {"X", 1, "@"},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM ini");
    if (c.origem) setting("CAIXA", "RECEP_USR", c.origem);
    EXPECT_EQ(caixa->uof_get_conta_recepcao(124, c.seq), c.conta) << (c.origem ? c.origem : "-") << " " << c.seq;
  }
  EXPECT_EQ(caixa->uof_get_conta_recepcao(std::nullopt, 1), "@");
}

TEST_F(CaixaContasTest, ReceivablesAccountOfAGroup) {
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G1")), "");
  account("CRB", 8, "D", "0", 3);  // group G1
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G1")), "CRB");
  setting("TESOUR", "REPASSE", "RHP");
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G1")), "");
  exec("DELETE FROM ini");
  account("CRL", 8, "D", "0", 2);
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G1")), "CRL");
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G2")), "") << "neither account is of G2";
  exec("UPDATE ccr SET ccr_gcc_cod = NULL WHERE ccr_cod = 'CRL'");
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("G2")), "CRL") << "an account without group serves every group";
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("")), "CRL");
  account("CRL2", 8, "D", "0", 2);  // two 'L' accounts for any group: the 'B' lookup decides
  EXPECT_EQ(caixa->uof_get_conta_cr(std::string("")), "CRB");
}

}  // namespace
}  // namespace quorin
