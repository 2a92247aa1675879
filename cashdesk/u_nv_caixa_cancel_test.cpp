// The reception cash desk's payment cancellation: a payment brought to "D" as the posting, the
// note and the item processing leave it, cancelled back (the till lot and change payable
// removed, the reception's forwarding reversed from the lot's last entry, the note and movement
// deleted, the items and order released, the logical delete); each guard's refusal writing
// nothing; the guards all run before any clean-up; the reason's rules; the refund, deposit, "V"
// and type "O" cases; a write aborted in each step; two sessions on one payment.
#include <functional>
#include <thread>

#include "base/request_scope_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class CancelTest : public LedgerFixture {
 public:
  using LedgerFixture::ledger;
  using LedgerFixture::setting;
  void run(const std::string& sql) { exec(sql); }

 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    base_rows();
    before_posting = tables();
  }
  // The accounts, the patient, the reception sector, order 1/1 with its two billed items linked
  // to payment 124/1.
  void base_rows() {
    for (const char* cod : {"RECEB", "RECEP", "DEPOS", "CX1", "TROCO"}) account(cod, 8);
    exec("INSERT INTO pac (pac_reg, pac_nome) VALUES (1, 'Ana Paciente')");
    exec("INSERT INTO str (str_cod, str_nome, str_categ, str_status, str_ccr_cod_recep) VALUES "
         "('REC', 'Recepção', 'R', 'A', 'RECEP')");
    exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_str, osm_status) VALUES (1, 1, 1, 'REC', 'F')");
    for (int n : {1, 2})
      exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_tpcod, smm_cod, smm_vlr, smm_qt, smm_sfat, "
           "smm_exec, smm_pac_reg, smm_mte_serie, smm_mte_seq, smm_ajuste_vlr, smm_hon_seq) VALUES (1, 1, ?, 'P', "
           "'RX1', ?, 1, 'F', 'R', 1, 124, 1, -1.00, 1)",
           {Value::long_(n), Value::decimal(dec(n == 1 ? "60.00" : "40.00"))});
    sqlca().commit();
  }
  // Back to the base rows.
  void reset() {
    for (const char* table : {"mte", "rdi", "smm", "osm", "cth", "ext", "mcc", "ccr", "cpg", "ipg", "nfs", "mns", "udp",
                              "rcg", "fnc", "rep", "fcx", "ipc", "ini", "pac", "str"})
      exec(std::string("DELETE FROM ") + table);
    base_rows();
  }

 public:
  // Payment 124/seq as the cash desk leaves it after linking ("P"), the note, the item with its
  // movement and the till posting at the reception ("D"): 100 paid with 120 in cash, so a change
  // payable of 20. `deposit`: a deposit entry of 20 posted as entry 2, the reception debited 100
  // as entry 3.
  void posted(int seq = 1, bool deposit = false) {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_osm_serie, mte_osm, mte_valor, "
         "mte_desconto, mte_juros, mte_dthr, mte_usr_login, mte_del_logica, mte_recepcao, mte_str_recep, "
         "mte_ind_pac_resp, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_mcc_serie_caixa, mte_mcc_lote_caixa, "
         "mte_cpg_serie_troco, mte_cpg_num_troco) VALUES (124, ?, 'A', 'D', 1, 1, 1, 100.00, 0, 0, "
         "'2024-06-12 09:00:00', 'caixa1', 'N', 'R', 'REC', 'S', 'NC', 'C', ?, 124, 900 + ?, 124, ?)",
         {Value::long_(seq), Value::long_(seq), Value::long_(seq), Value::long_(seq)});
    exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_dt_emis, nfs_valor, nfs_status, nfs_natur_oper, "
         "nfs_usr_login) VALUES ('NC', 'C', ?, '2024-06-12 09:00:00', 100.00, 'A', 'S', 'caixa1')",
         {Value::long_(seq)});
    exec("INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_vlr, "
         "mns_ind_liberado, mns_dt, mns_usr_login, mns_ccr_cod) VALUES (124, ?, 'RN', 'NC', 'C', ?, 100.00, 'N', "
         "'2024-06-12 09:00:00', 'caixa1', 'RECEP')",
         {Value::long_(seq), Value::long_(seq)});
    exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, "
         "rdi_recepcao, rdi_mns_serie, rdi_mns_num) VALUES (124, ?, 1, 'E', 120.00, 'P', 'R', 124, ?)",
         {Value::long_(seq), Value::long_(seq)});
    auto l = ledger();
    const auto at = dt("2024-06-12 09:00:00");
    const std::string doc = "124." + std::to_string(seq);
    auto post = [&](const char* account, const char* deb, const char* cre) {
      ASSERT_TRUE(l->uof_insere_mcc(std::string(account), 900 + seq, doc, at, std::string("202406"),
                                    std::string("R"), dec(deb), dec(cre), std::string("REC1"),
                                    std::string("Ana Paciente"), std::optional<std::string>(),
                                    std::optional<std::string>(), std::optional<std::int32_t>()))
          << l->uof_get_remote_msg();
    };
    post("RECEB", "0", "120.00");
    if (deposit) {
      post("DEPOS", "20.00", "0");
      post("RECEP", "100.00", "0");
    } else {
      post("RECEP", "120.00", "0");
    }
    exec("INSERT INTO cpg (cpg_serie, cpg_num, cpg_dt_doc_emiss, cpg_yymm_competencia) VALUES (124, ?, "
         "'2024-06-12 10:00:00', '202406')",
         {Value::long_(seq)});
    exec("INSERT INTO ipg (ipg_cpg_serie, ipg_cpg_num, ipg_parc, ipg_dt_vcto, ipg_status) VALUES (124, ?, 1, "
         "'2024-06-12 10:00:00', 'R')",
         {Value::long_(seq)});
    l->i_nseq = 0;
    ASSERT_TRUE(l->uof_insere_mcc(std::string("TROCO"), 950 + seq, doc, at, std::string("202406"), std::string("P"),
                                  dec("20.00"), dec("0"), std::string("TRC"), std::string("Ana Paciente"),
                                  std::int32_t{124}, std::int32_t{seq}, std::int32_t{1}))
        << l->uof_get_remote_msg();
    sqlca().commit();
  }
  // A payment of type `tipo` at `status` without note, lot or items.
  void bare(int seq, const char* tipo, const char* status) {
    exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_valor, mte_desconto, mte_juros, "
         "mte_dthr, mte_usr_login, mte_del_logica) VALUES (124, ?, ?, ?, 1, 50.00, 0, 0, '2024-06-12 09:00:00', "
         "'caixa1', 'N')",
         {Value::long_(seq), Value::string(tipo), Value::string(status)});
  }
  std::string tables() {
    std::string out;
    for (const char* sql :
         {"SELECT * FROM mte ORDER BY mte_serie, mte_seq", "SELECT * FROM rdi ORDER BY rdi_id",
          "SELECT * FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num", "SELECT * FROM osm ORDER BY osm_serie, osm_num",
          "SELECT * FROM cth ORDER BY cth_pac_reg, cth_hsp_num, cth_num", "SELECT * FROM ext ORDER BY ext_id",
          "SELECT * FROM mcc ORDER BY mcc_serie, mcc_lote, mcc_seq", "SELECT * FROM ccr ORDER BY ccr_cod",
          "SELECT * FROM cpg ORDER BY cpg_serie, cpg_num", "SELECT * FROM ipg ORDER BY ipg_cpg_serie, ipg_cpg_num",
          "SELECT * FROM nfs ORDER BY nfs_tipo, nfs_serie, nfs_numero", "SELECT * FROM mns ORDER BY mns_serie, mns_num",
          "SELECT * FROM udp ORDER BY udp_mte_serie, udp_mte_seq", "SELECT * FROM rcg ORDER BY rcg_serie, rcg_num"})
      out += rows_of(sqlca(), sql) + "--\n";
    return out;
  }
  std::string rows(const std::string& sql) { return rows_of(sqlca(), sql); }
  std::shared_ptr<u_nv_caixa> caixa() { return s->create_as<u_nv_caixa>("u_nv_caixa"); }
  std::string cancel(int seq, const char* motivo = "Desistência") {
    return caixa()->uof_excluir_mte(124, seq, motivo ? std::optional<std::string>(motivo) : std::nullopt,
                                    std::string("caixa1"));
  }

  std::string before_posting;
};

TEST_F(CancelTest, APostedPaymentIsWalkedBackToItsTables) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa1"}}));
  posted();
  ASSERT_EQ(cancel(1), "");
  sqlca().commit();
  EXPECT_EQ(rows("SELECT mte_status, mte_del_logica, mte_motivo_cancela, mte_usr_login_cancela, mte_dthr_cancela, "
                 "mte_mcc_serie_caixa, mte_mcc_lote_caixa, mte_cpg_serie_troco, mte_cpg_num_troco, mte_nfs_tipo, "
                 "mte_nfs_numero FROM mte"),
            "A|S|Desistência|caixa1|2024-06-12 10:00:00|~|~|~|~|~|~|\n");
  // Items released, the order reopened, the item back to unprocessed without its movement.
  EXPECT_EQ(rows("SELECT smm_num, smm_mte_serie, smm_mte_seq, smm_sfat, smm_ajuste_vlr FROM smm ORDER BY smm_num"),
            "1|~|~|A|0.00|\n2|~|~|A|0.00|\n");
  EXPECT_EQ(rows("SELECT osm_status FROM osm"), "I|\n");
  EXPECT_EQ(rows("SELECT rdi_seq, rdi_valor, rdi_lib_repasse, rdi_mns_serie, rdi_mns_num FROM rdi"),
            "1|120.00|S|~|~|\n");
  // The lot and the change's lot gone, the accounts' totals as before the posting, the payable,
  // the note and the movement deleted.
  const std::string after = tables();
  auto section = [](const std::string& dump, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = dump.find("--\n", at) + 3;
    return dump.substr(at, dump.find("--\n", at) - at);
  };
  EXPECT_EQ(section(after, 6), "");                          // mcc
  EXPECT_EQ(section(after, 7), section(before_posting, 7));  // ccr
  for (int n : {8, 9, 10, 11}) EXPECT_EQ(section(after, n), "") << n;
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "0");
}

TEST_F(CancelTest, TheReceptionsForwardingIsReversedFromTheLotsLastEntry) {
  struct Case {
    const char* what;
    const char* estorn;  // TESOUR/CFO_ESTORN, nullptr: not set
    const char* classe;
  };
  const Case cases[] = {
      {"default class", nullptr, "99999"},
      {"N reads as the default", "N", "99999"},
      {"a class set", "E7", "E7"},
  };
  int seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++seq;
    exec("DELETE FROM ini");
    exec("DELETE FROM mcc WHERE mcc_lote < 900");
    if (c.estorn) setting("TESOUR", "CFO_ESTORN", c.estorn);
    setting("WEB", "NERABOCCARD", "CX1");
    exec("UPDATE smm SET smm_mte_seq = ?", {Value::long_(seq)});
    posted(seq, true);
    // Of the 120 received, 70 went on to till CX1 and were rendered; 50 of it in a second item.
    exec("UPDATE rdi SET rdi_valor = 70.00, rdi_recepcao = 'C', rdi_ccr_caixa = 'CX1', rdi_mcc_lote_presta = 7 "
         "WHERE rdi_mte_seq = ?",
         {Value::long_(seq)});
    exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, "
         "rdi_recepcao) VALUES (124, ?, 2, 'E', 50.00, 'S', 'R')",
         {Value::long_(seq)});
    sqlca().commit();
    // The user's till is CX1: the reception item 2 is not in it.
    EXPECT_EQ(cancel(seq), "Este lançamento não se encontra no caixa selecionado. (CAIXA=CX1)");
    exec("UPDATE rdi SET rdi_recepcao = 'C', rdi_ccr_caixa = 'CX1' WHERE rdi_mte_seq = ? AND rdi_seq = 2",
         {Value::long_(seq)});
    sqlca().commit();
    auto cx = caixa();
    ASSERT_EQ(cx->uof_excluir_mte(124, seq, std::string("x"), std::string("caixa1")), "");
    // Debit on the reception (entry 3, not the deposit's entry 2), credit on the till; document
    // and observation of the payment; only the rendered item counts.
    EXPECT_EQ(rows("SELECT mcc_serie, mcc_ccr, mcc_deb, mcc_cre, mcc_tipo, mcc_doc, mcc_cfo_cod, mcc_obs, mcc_mmyy "
                   "FROM mcc WHERE mcc_lote < 900 ORDER BY mcc_seq"),
              std::string("124|RECEP|70.00|0.00|R|124.") + std::to_string(seq) + "|" + c.classe +
                  "|Ana Paciente|202406|\n124|CX1|0.00|70.00|R|124." + std::to_string(seq) + "|" + c.classe +
                  "|Ana Paciente|202406|\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc WHERE mcc_lote >= 900"), "0");
    sqlca().commit();
  }
}

TEST_F(CancelTest, EachGuardRefusesAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(CancelTest&)> prepare;
    const char* message;
  };
  const Case cases[] = {
      {"no right", [](CancelTest& t) { t.run("INSERT INTO fnc (fnc_cod, fnc_bloq) VALUES ('CX_CAN_P', 'S')"); },
       "Acesso negado para cancelamento de pagamento."},
      {"a fiscal note", [](CancelTest& t) { t.run("UPDATE nfs SET nfs_nfl_num = 55"); },
       "Este recebimento não pode ser cancelado, pois possui uma NF vinculada a ele."},
      {"a payout over the payment's day",
       [](CancelTest& t) {
         t.run("INSERT INTO rep (rep_serie, rep_num, rep_dt_inic, rep_dt_fim) VALUES (124, 1, '2024-06-01 00:00:00', "
               "'2024-06-30 00:00:00')");
       },
       "Já existe um repasse gerado no período da quitação dessa conta."},
      {"an item forwarded to a till", [](CancelTest& t) { t.run("UPDATE rdi SET rdi_recepcao = 'C'"); },
       "Este lançamento já foi enviado ao caixa."},
      {"an item deposited", [](CancelTest& t) { t.run("UPDATE rdi SET rdi_mcc_serie_dep = 124, rdi_mcc_lote_dep = 3"); },
       "Essa movimentação não poderá ser cancelada porque já foi depositada."},
      {"the reception's account closed after the payment",
       [](CancelTest& t) {
         t.setting("CAIXA", "T_FCX_REC", "S");
         t.run("INSERT INTO fcx (fcx_ccr_caixa, fcx_dthr_fim, fcx_status) VALUES ('RECEP', '2024-06-12 09:30:00', "
               "'A')");
       },
       "Recepção fechada. Esse cancelamento não poderá ser realizado."},
      {"the order's reception till closed",
       [](CancelTest& t) {
         t.setting("CAIXA", "T_FCX_REC", "S");
         t.run("INSERT INTO ipc (ipc_osm_serie, ipc_osm_num, ipc_status) VALUES (1, 1, 'A')");
       },
       "Caixa da recepção fechado. Esse cancelamento não poderá ser realizado."},
      {"the change paid", [](CancelTest& t) { t.run("UPDATE ipg SET ipg_status = 'P'"); },
       "Este recebimento não pode ser cancelado, pois já teve seu troco pago. \n"
       "Para cancelá-lo, é necessário primeiro cancelar o pagamento do troco."},
      {"the beneficence order billed",
       [](CancelTest& t) {
         t.run("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_mte_serie_benef, osm_mte_seq_benef) VALUES "
               "(1, 8, 1, 124, 1)");
         t.run("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_sfat, smm_exec) VALUES (1, 8, 1, 10, "
               "'F', 'R'), (1, 8, 2, 15, 'A', 'R')");
       },
       "A conta de beneficência já foi faturada, logo este pagamento não poderá ser cancelado."},
      {"status V after the beneficence clean-up: the clean-up is undone",
       [](CancelTest& t) {
         t.run("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_mte_serie_benef, osm_mte_seq_benef) VALUES "
               "(1, 8, 1, 124, 1)");
         t.run("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_sfat, smm_exec) VALUES (1, 8, 1, 15, "
               "'A', 'R')");
         t.run("UPDATE mte SET mte_status = 'V'");
       },
       "Caução Devolvido."},
      {"already cancelled", [](CancelTest& t) { t.run("UPDATE mte SET mte_del_logica = 'S'"); },
       "Este pagamento já foi cancelado."},
      {"a returned deposit (status V)", [](CancelTest& t) { t.run("UPDATE mte SET mte_status = 'V'"); },
       "Caução Devolvido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    posted();
    c.prepare(*this);
    sqlca().commit();
    const std::string before = tables();
    EXPECT_EQ(cancel(1), c.message);
    EXPECT_EQ(tables(), before);
  }
}

TEST_F(CancelTest, DerivedAccountGuardsAndCleanUps) {
  // Payment 124/5 of type I on hospital account 1/3/10, at "P" (linked, never posted).
  exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_pac_reg, mte_hsp_num, mte_cth_num, "
       "mte_tipo_desconto, mte_valor, mte_desconto, mte_juros, mte_dthr, mte_usr_login, mte_del_logica) VALUES "
       "(124, 5, 'I', 'P', 1, 3, 10, 'C', 80.00, 0, 0, '2024-06-12 09:00:00', 'caixa1', 'N')");
  exec("INSERT INTO cth (cth_pac_reg, cth_hsp_num, cth_num, cth_status) VALUES (1, 3, 10, 'F')");
  exec("INSERT INTO cth (cth_pac_reg, cth_hsp_num, cth_num, cth_status, cth_conta_base) VALUES (1, 3, 11, 'F', 10)");
  exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_sfat, smm_exec, smm_pac_reg, smm_hsp_num, "
       "smm_cth_num, smm_mte_serie, smm_mte_seq, smm_tpcod, smm_cod, smm_vlr_desconto) VALUES "
       "(2, 1, 1, 80.00, 'F', 'R', 1, 3, 10, 124, 5, 'P', 'RX1', 8.00), "
       "(2, 1, 2, -8.00, 'F', 'R', 1, 3, 10, 124, 5, 'S', 'DESCONTO', NULL), "
       "(2, 2, 1, 30.00, 'A', 'R', 1, 3, 11, NULL, NULL, 'P', 'RX2', NULL)");
  // The beneficence order with one open item.
  exec("INSERT INTO osm (osm_serie, osm_num, osm_pac, osm_mte_serie_benef, osm_mte_seq_benef) VALUES (1, 8, 1, 124, 5)");
  exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_sfat, smm_exec) VALUES (1, 8, 1, 15.00, 'A', 'R')");
  sqlca().commit();
  const std::string before = tables();
  EXPECT_EQ(cancel(5), "Existe uma conta vinculada a esta que já foi faturada.");
  EXPECT_EQ(tables(), before);

  // A later guard (the change paid) refuses: the derived account's clean-up is not done either.
  exec("UPDATE cth SET cth_status = 'L' WHERE cth_num = 11");
  exec("UPDATE mte SET mte_cpg_serie_troco = 124, mte_cpg_num_troco = 77 WHERE mte_seq = 5");
  exec("INSERT INTO ipg (ipg_cpg_serie, ipg_cpg_num, ipg_parc, ipg_status) VALUES (124, 77, 1, 'P')");
  sqlca().commit();
  const std::string unpaid = tables();
  EXPECT_EQ(cancel(5),
            "Este recebimento não pode ser cancelado, pois já teve seu troco pago. \n"
            "Para cancelá-lo, é necessário primeiro cancelar o pagamento do troco.");
  EXPECT_EQ(tables(), unpaid);
  exec("UPDATE mte SET mte_cpg_serie_troco = NULL, mte_cpg_num_troco = NULL WHERE mte_seq = 5");
  exec("DELETE FROM ipg");
  sqlca().commit();
  ASSERT_EQ(cancel(5), "");
  // The derived account and its items gone, the discount item gone and its share cleared; the
  // payment's account released; the beneficence item cancelled.
  EXPECT_EQ(rows("SELECT cth_num, cth_status FROM cth ORDER BY cth_num"), "10|L|\n");
  EXPECT_EQ(rows("SELECT smm_osm_serie, smm_osm, smm_num, smm_vlr, smm_sfat, smm_exec, smm_mte_seq, smm_vlr_desconto, "
                 "smm_obs_amostra, smm_motivo_cancela FROM smm WHERE smm_osm_serie = 2 OR smm_osm = 8 "
                 "ORDER BY smm_osm_serie, smm_osm, smm_num"),
            "1|8|1|0.00|C|C|~|~|Cancelamento do Pagamento|Cancelamento do Pagamento|\n"
            "2|1|1|80.00|A|R|~|~|~|~|\n");
  EXPECT_EQ(rows("SELECT mte_status, mte_del_logica FROM mte WHERE mte_seq = 5"), "A|S|\n");
}

TEST_F(CancelTest, ReasonsStatusesAndKinds) {
  RequestScope scope(request_with(3, {{"userLoged", "caixa1"}}));
  exec("INSERT INTO fnc (fnc_cod, fnc_bloq) VALUES ('CX_CAN_P', 'S')");  // nobody holds the right
  const std::string sixty(60, 'm');
  const std::string forty_five(45, 'r');
  struct Case {
    const char* what;
    std::function<void(CancelTest&)> prepare;
    std::optional<std::string> motivo;
    bool by_system;
    const char* message;
    std::optional<std::string> mte;  // status|del_logica|motivo| of 124/20; nullopt: the 50 m's
  };
  const Case cases[] = {
      {"no items: no right needed, the mark appended before the cut",
       [](CancelTest& t) { t.bare(20, "O", "P"); }, forty_five, false, "",
       "A|S|" + forty_five + "(MTE |\n"},
      {"no items, null reason", [](CancelTest& t) { t.bare(20, "O", "P"); }, std::nullopt, false, "",
       "A|S|Motivo não informado.|\n"},
      {"60 characters cut to 50, by the system",
       [](CancelTest& t) {
         t.bare(20, "O", "P");
         t.run("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_valor, rdi_recepcao) VALUES "
               "(124, 20, 1, 50.00, 'R')");
       },
       sixty, true, "", std::nullopt},
      {"items without the right",
       [](CancelTest& t) {
         t.bare(20, "O", "P");
         t.run("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_valor, rdi_recepcao) VALUES "
               "(124, 20, 1, 50.00, 'R')");
       },
       std::string("x"), false, "Acesso negado para cancelamento de pagamento.", "P|N|~|\n"},
      {"type O at X cannot be completed", [](CancelTest& t) { t.bare(20, "O", "X"); }, std::string("x"), false,
       "Não foi possível realizar a exclusão.", "X|N|~|\n"},
      {"an empty reason without items takes only the mark", [](CancelTest& t) { t.bare(20, "E", "A"); },
       std::string(""), false, "", "A|S|(MTE S/ RDI)|\n"},
      {"an empty reason with items",
       [](CancelTest& t) {
         t.bare(20, "E", "A");
         t.run("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_valor, rdi_recepcao) VALUES "
               "(124, 20, 1, 50.00, 'R')");
       },
       std::string(""), true, "", "A|S|Motivo não informado.|\n"},
      {"a deposit named by a payment",
       [](CancelTest& t) {
         t.bare(20, "C", "A");
         t.run("UPDATE mte SET mte_mte_serie_rec = 124, mte_mte_seq_rec = 21 WHERE mte_seq = 20");
       },
       std::string("x"), false,
       "Este depósito não pode ser cancelado, pois já foi utilizado para pagamento de atendimento. \n"
       "Para cancelá-lo, é necessário primeiro cancelar o pagamento do atendimento.",
       "A|N|~|\n"},
      {"a deposit with a use",
       [](CancelTest& t) {
         t.bare(20, "C", "A");
         t.run("INSERT INTO udp (udp_mte_serie, udp_mte_seq, udp_rdi_seq, udp_mte_serie_dep, udp_mte_seq_dep, "
               "udp_valor) VALUES (124, 21, 1, 124, 20, 10)");
       },
       std::string("x"), false,
       "Este depósito não pode ser cancelado, pois já foi utilizado para pagamento de atendimento. \n"
       "Para cancelá-lo, é necessário primeiro cancelar o pagamento do atendimento.",
       "A|N|~|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM mte WHERE mte_seq >= 20");
    exec("DELETE FROM rdi WHERE rdi_mte_seq >= 20");
    exec("DELETE FROM udp");
    c.prepare(*this);
    sqlca().commit();
    auto cx = caixa();
    cx->cancmtepelosistema = c.by_system;
    EXPECT_EQ(cx->uof_excluir_mte(124, 20, c.motivo, std::string("caixa1")), c.message);
    if (c.mte) {
      EXPECT_EQ(rows("SELECT mte_status, mte_del_logica, mte_motivo_cancela FROM mte WHERE mte_seq = 20"), *c.mte);
    } else {
      EXPECT_EQ(scalar("SELECT mte_motivo_cancela FROM mte WHERE mte_seq = 20"), std::string(50, 'm'));
    }
    sqlca().commit();
  }
}

TEST_F(CancelTest, RefundsDepositsAndLinks) {
  // 124/30 was refunded by 124/31 (whole payment), 124/32 refunded item 2 of 124/33; 124/34 is a
  // deposit with its receipt; deposit 124/35 names payment 124/36, which used another deposit.
  for (int seq : {30, 33}) {
    bare(seq, "A", "V");
    for (int item : {1, 2})
      exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_valor, rdi_recepcao, rdi_resgate_resp) VALUES "
           "(124, ?, ?, 25.00, 'D', 'Joana')",
           {Value::long_(seq), Value::long_(item)});
  }
  bare(31, "D", "P");
  exec("UPDATE mte SET mte_rdi_mte_serie_dev = 124, mte_rdi_mte_seq_dev = 30 WHERE mte_seq = 31");
  bare(32, "D", "P");
  exec("UPDATE mte SET mte_rdi_mte_serie_dev = 124, mte_rdi_mte_seq_dev = 33, mte_rdi_seq_dev = 2 WHERE mte_seq = 32");
  bare(34, "C", "A");
  exec("INSERT INTO rcg (rcg_serie, rcg_num, rcg_mte_serie, rcg_mte_seq, rcg_valor) VALUES (124, 1, 124, 34, 50)");
  bare(36, "A", "A");
  exec("INSERT INTO udp (udp_mte_serie, udp_mte_seq, udp_rdi_seq, udp_mte_serie_dep, udp_mte_seq_dep, udp_valor, "
       "udp_mte_serie_quita, udp_mte_seq_quita) VALUES (124, 36, 1, 124, 40, 10, 124, 36)");
  bare(35, "A", "A");
  exec("UPDATE mte SET mte_mte_serie_rec = 124, mte_mte_seq_rec = 36 WHERE mte_seq = 35");
  sqlca().commit();
  auto cx = caixa();
  cx->cancmtepelosistema = true;
  for (int seq : {31, 32, 34, 36}) EXPECT_EQ(cx->uof_excluir_mte(124, seq, std::string("x"), std::string("u")), "") << seq;
  EXPECT_EQ(rows("SELECT mte_seq, mte_status, mte_del_logica FROM mte WHERE mte_seq IN (30, 33) ORDER BY mte_seq"),
            "30|D|N|\n33|V|N|\n");
  EXPECT_EQ(rows("SELECT rdi_mte_seq, rdi_seq, rdi_recepcao, rdi_resgate_resp FROM rdi WHERE rdi_mte_seq IN (30, 33) "
                 "ORDER BY rdi_mte_seq, rdi_seq"),
            "30|1|D|~|\n30|2|D|~|\n33|1|D|Joana|\n33|2|C|~|\n");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM rcg"), "0");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM udp"), "0");
  EXPECT_EQ(rows("SELECT mte_mte_serie_rec, mte_mte_seq_rec FROM mte WHERE mte_seq = 35"), "~|~|\n");
}

TEST_F(CancelTest, HalfDoneStatusesStillCancel) {
  // What an interrupted run leaves: the till already reversed ("W" without lot), the note already
  // removed ("P"), the note under processing ("Z").
  // The till reversal already done: the lots and the payable gone, the payment without them.
  auto till_reversed = [](CancelTest& t, const char* status) {
    auto l = t.ledger();
    ASSERT_TRUE(l->uof_apaga_mcc(std::int32_t{124}, std::int32_t{901})) << l->uof_get_remote_msg();
    ASSERT_TRUE(l->uof_apaga_mcc(std::int32_t{124}, std::int32_t{951})) << l->uof_get_remote_msg();
    t.run("DELETE FROM ipg");
    t.run("DELETE FROM cpg");
    t.run(std::string("UPDATE mte SET mte_status = '") + status +
          "', mte_mcc_serie_caixa = NULL, mte_mcc_lote_caixa = NULL, mte_cpg_serie_troco = NULL, "
          "mte_cpg_num_troco = NULL");
  };
  struct Case {
    const char* what;
    std::function<void(CancelTest&)> prepare;
    const char* rdi;  // lib_repasse|mns_num| after
  };
  const Case cases[] = {
      {"W: the till reversed", [&](CancelTest& t) { till_reversed(t, "W"); }, "S|~|\n"},
      {"D without lot", [&](CancelTest& t) { till_reversed(t, "D"); }, "S|~|\n"},
      {"Z with its lot: the note removed, the movement kept",
       [](CancelTest& t) { t.run("UPDATE mte SET mte_status = 'Z'"); }, "P|1|\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    posted();
    c.prepare(*this);
    sqlca().commit();
    ASSERT_EQ(cancel(1), "");
    EXPECT_EQ(rows("SELECT mte_status, mte_del_logica, mte_nfs_numero FROM mte"), "A|S|~|\n");
    EXPECT_EQ(rows("SELECT rdi_lib_repasse, rdi_mns_num FROM rdi"), c.rdi);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM nfs"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), "0");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM smm WHERE smm_mte_seq IS NOT NULL"), "0");
    sqlca().commit();
  }
}

TEST_F(CancelTest, AWriteAbortedInAnyStepLeavesTheTables) {
  install_faults({"mte", "smm", "osm", "rdi", "mns", "nfs", "mcc", "ccr", "cpg", "ipg"});
  struct Case {
    const char* what;
    bool forwarded;  // part of the money went on to till CX1 (reversal entries)
  };
  const Case cases[] = {{"at the reception", false}, {"forwarded to a till", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("UPDATE fault SET remaining = 0");
    reset();
    posted(1, c.forwarded);
    if (c.forwarded) {
      setting("WEB", "NERABOCCARD", "CX1");
      exec("UPDATE rdi SET rdi_recepcao = 'C', rdi_ccr_caixa = 'CX1', rdi_mcc_lote_presta = 7");
    }
    sqlca().commit();
    const std::string before = tables();
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE(n);
      exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
      sqlca().commit();
      const std::string msg = cancel(1);
      if (msg.empty()) break;
      ++failures;
      EXPECT_EQ(tables(), before) << msg;
      sqlca().commit();
    }
    // Every write of the cancellation was aborted once before the run that completes.
    EXPECT_GT(failures, 5);
    EXPECT_EQ(rows("SELECT mte_status, mte_del_logica FROM mte"), "A|S|\n");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM mcc"), c.forwarded ? "2" : "0");
    sqlca().commit();
  }
}

TEST_F(CancelTest, TwoSessionsOnOnePaymentOneProceeds) {
  posted();
  auto cx = caixa();
  ASSERT_EQ(cx->uof_excluir_mte(124, 1, std::string("primeiro"), std::string("caixa1")), "");
  // A second session with its own connection, waiting for locks as long as the driver does.
  auto other = second_session("");
  auto& t2 = db::sqlca(*other);
  ASSERT_EQ(t2.sqlcode, 0) << t2.sqlerrtext;
  std::string second;
  std::thread runner([&] {
    auto c2 = other->create_as<u_nv_caixa>("u_nv_caixa");
    second = c2->uof_excluir_mte(124, 1, std::string("segundo"), std::string("caixa1"));
    t2.commit();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  sqlca().commit();
  const std::string after = tables();
  runner.join();
  // Refused whichever way it met the first: after its commit, or at a claim.
  EXPECT_TRUE(second == "Este pagamento já foi cancelado." ||
              second == "O pagamento foi alterado por outro usuário; o cancelamento não foi realizado.")
      << second;
  EXPECT_EQ(tables(), after);
  EXPECT_EQ(scalar("SELECT mte_motivo_cancela FROM mte"), "primeiro");
  t2.disconnect();
}

TEST_F(CancelTest, StepsByName) {
  bare(40, "E", "P");
  exec("INSERT INTO ext (ext_id, ext_mte_serie, ext_mte_seq) VALUES (1, 124, 40)");
  sqlca().commit();
  rt::ObjectRef cx = s->create("u_nv_caixa");
  EXPECT_EQ(cx->invoke("uof_cancelar_entrar_caixa", {Value::long_(124), Value::long_(40)}).to_string(), "");
  EXPECT_EQ(cx->invoke("uof_cancelar_rdi", {Value::long_(124), Value::long_(40), Value::long_(0)}).to_string(), "");
  EXPECT_EQ(cx->invoke("uof_cancelar_smm", {Value::long_(124), Value::long_(40)}).to_string(), "");
  EXPECT_EQ(rows("SELECT ext_mte_serie, ext_mte_seq FROM ext"), "~|~|\n");
  EXPECT_EQ(cx->invoke("uof_cancelar_smm", {Value::long_(124), Value::long_(40)}).to_string(),
            "Cancelamento não realizado.");
  EXPECT_EQ(cx->invoke("uof_excluir_mte", {Value::long_(124), Value::long_(40), Value::string("fim"),
                                           Value::string("caixa1")})
                .to_string(),
            "");
  EXPECT_EQ(rows("SELECT mte_status, mte_del_logica, mte_motivo_cancela FROM mte WHERE mte_seq = 40"), "A|S|fim(MTE S/ RDI)|\n");
}

}  // namespace
}  // namespace quorin
