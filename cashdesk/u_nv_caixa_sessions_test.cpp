// Two sessions of the cash desk on one SQLite file, each with its own connection, working on the
// same payment (item linking) or the same order (payment creation, with the note, till and
// item-processing steps standing in as succeeding): whether the second comes after the first has
// committed or while the first's unit is still open, one proceeds and the other is refused and
// writes nothing.
#include <memory>
#include <string>

#include "base/request_scope_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

// The cash desk with the steps after item linking standing in as succeeding.
class u_nv_caixa_sessao : public u_nv_caixa {
  QUORIN_DECLARE_CLASS(u_nv_caixa_sessao)

 public:
  std::string uof_processar_mte(OptLong, OptLong) override { return ""; }
  std::string uof_entrar_caixa(OptLong, OptLong, const OptStr&) override { return ""; }
  std::string uof_processar_rdi(OptLong, OptLong, OptLong, const OptStr&) override { return ""; }
};

}  // namespace

QUORIN_CLASS(u_nv_caixa_sessao, u_nv_caixa) {}

namespace {

constexpr const char* claimed = "O pagamento já está sendo processado por outro usuário.";

class CaixaSessionsTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
    r.add(u_nv_caixa_sessao::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    wait_little_for_locks();
    exec("INSERT INTO cfg (cfg_matriz, cfg_cid) VALUES ('M', '4300')");
    exec("INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (10, 'C', 0, 0)");
    exec("INSERT INTO hon (hon_seq, hon_pc1, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, hon_ih_origem) "
         "VALUES (1, 100, 0, 0, 0, '0', 'A')");
    exec("INSERT INTO pac (pac_reg, pac_nome, pac_fis_jur, pac_cep, pac_uf, pac_dt_nasc, pac_cde) VALUES "
         "(1, 'Ana Adulta', 'F', '01000-000', 'SP', '1980-01-01 00:00:00', '4300')");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_cnv, osm_dthr, osm_mreq) VALUES (1, 1, 1, '001', "
         "'2024-05-20 08:00:00', 10)");
    exec("INSERT INTO agm (agm_pac, agm_osm_serie, agm_osm_num) VALUES (1, 1, 1)");
    exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_vlr, smm_qt, "
         "smm_sfat, smm_exec, smm_pac_reg) VALUES (1, 1, 1, 10, 'P', 'RX1', 'LAB', 60, 1, 'A', 'R', 1), "
         "(1, 1, 2, 10, 'P', 'RX1', 'LAB', 40, 1, 'A', 'R', 1)");
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, mte_valor, "
         "mte_desconto, mte_juros, mte_desconto_ident, mte_ind_copartic, mte_estorno, mte_tipo_desconto, mte_dthr, "
         "mte_usr_login) VALUES (124, 1, 'A', 'A', 1, 1, 1, 100, 10, 0, 'N', 'N', 'N', 'N', '2024-06-12 10:00:00', "
         "'caixa1')");
    sqlca().commit();

    other = second_session();
  }

  template <class T = u_nv_caixa_sessao>
  std::shared_ptr<T> caixa(rt::Session& session) {
    return session.create_as<T>(T::static_class_name());
  }
  // Every table the cash desk writes, read through a connection of its own (the committed state).
  std::string committed() {
    db::Transaction reader;
    connect_own(reader);
    std::string out;
    for (const char* sql : {"SELECT * FROM mte ORDER BY mte_serie, mte_seq", "SELECT * FROM rdi ORDER BY rdi_id",
                            "SELECT * FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num",
                            "SELECT * FROM osm ORDER BY osm_serie, osm_num"})
      out += rows_of(reader, sql) + "--\n";
    reader.disconnect();
    return out;
  }
  std::string linked() {
    return rows_of(sqlca(), "SELECT smm_num, smm_mte_seq, smm_sfat, smm_ajuste_vlr FROM smm ORDER BY smm_num") +
           rows_of(sqlca(), "SELECT mte_seq, mte_status, mte_valor FROM mte ORDER BY mte_seq");
  }

  std::shared_ptr<rt::Session> other;
};

TEST_F(CaixaSessionsTest, LinkingOnePaymentInTwoSessions) {
  struct Case {
    const char* what;
    bool first_commits_before;  // the second starts after the first's commit, or while its unit is open
    bool refused_by_claim;      // the second is told the payment is taken (else: a database error)
  };
  const Case cases[] = {
      {"after the first committed", true, true},
      {"while the first's unit is open", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("UPDATE smm SET smm_mte_serie = NULL, smm_mte_seq = NULL, smm_sfat = 'A', smm_ajuste_vlr = NULL");
    exec("UPDATE mte SET mte_status = 'A', mte_valor = 100");
    exec("UPDATE osm SET osm_status = NULL, osm_lib_pag_dthr = NULL");
    sqlca().commit();
    ASSERT_EQ(caixa(*s)->uof_processar_smm(124, 1), "");
    if (c.first_commits_before) sqlca().commit();
    const std::string before = committed();

    db::Transaction& t2 = db::sqlca(*other);
    const std::string msg = caixa(*other)->uof_processar_smm(124, 1);
    if (c.refused_by_claim) {
      EXPECT_EQ(msg, claimed);
    } else {
      EXPECT_EQ(msg.rfind("Erro na atualização dos itens do movimento.", 0), 0u) << msg;
    }
    t2.commit();
    EXPECT_EQ(committed(), before) << "the refused session wrote nothing";
    if (!c.first_commits_before) sqlca().commit();
    t2.rollback();

    // Whatever the order, the first's linking stands, once; a second try is refused by the claim.
    EXPECT_EQ(linked(), "1|1|F|-6.00|\n2|1|F|-4.00|\n1|P|100.00|\n");
    const std::string after = committed();
    EXPECT_EQ(caixa(*other)->uof_processar_smm(124, 1), claimed);
    t2.commit();
    EXPECT_EQ(committed(), after);
  }
}

TEST_F(CaixaSessionsTest, OnePaymentForOneOrderInTwoSessions) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa1"}}));
  exec("DELETE FROM mte");
  sqlca().commit();
  struct Case {
    const char* what;
    bool first_commits_before;
    const char* message;  // the second's refusal; nullptr: a database error of the payment's creation
  };
  const Case cases[] = {
      {"after the first committed", true, "A ordem de serviço não tem itens em aberto para pagamento."},
      {"while the first's unit is open", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM mte");
    exec("DELETE FROM rdi");
    exec("UPDATE smm SET smm_mte_serie = NULL, smm_mte_seq = NULL, smm_sfat = 'A', smm_ajuste_vlr = NULL");
    exec("UPDATE osm SET osm_status = NULL, osm_lib_pag_dthr = NULL");
    sqlca().commit();
    auto first = caixa(*s);
    ASSERT_TRUE(first->uof_gerar_mte(1, 1)) << first->uof_get_msg_erro();
    if (c.first_commits_before) sqlca().commit();
    const std::string before = committed();

    db::Transaction& t2 = db::sqlca(*other);
    auto second = caixa(*other);
    EXPECT_FALSE(second->uof_gerar_mte(1, 1));
    if (c.message) {
      EXPECT_EQ(second->uof_get_msg_erro(), c.message);
    } else {
      EXPECT_EQ(second->uof_get_msg_erro().rfind("Erro na", 0), 0u) << second->uof_get_msg_erro();
    }
    t2.commit();
    EXPECT_EQ(committed(), before) << "the refused session wrote nothing";
    if (!c.first_commits_before) sqlca().commit();
    t2.rollback();

    // One payment for the order, with both items and the item of its whole value.
    EXPECT_EQ(rows_of(sqlca(), "SELECT mte_status, mte_valor FROM mte"), "P|100.00|\n");
    EXPECT_EQ(rows_of(sqlca(), "SELECT COUNT(DISTINCT smm_mte_seq), COUNT(*) FROM smm WHERE smm_mte_seq IS NOT NULL"),
              "1|2|\n");
    EXPECT_EQ(rows_of(sqlca(), "SELECT rdi_seq, rdi_forma_pag, rdi_valor FROM rdi"), "1|W|100.00|\n");
  }
}

}  // namespace
}  // namespace quorin
