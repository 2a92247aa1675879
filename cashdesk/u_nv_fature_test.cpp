// The billing object's tests: creation and the fee-rule repair, the provider split over a table
// of rules, the resolution of slot accounts, the note helpers, the origin lookups and the event
// rows, with the object created by name on a fresh SQLite database.
#include "cashdesk/u_nv_fature.h"

#include <array>

#include "cashdesk/ledger_fixture_test.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class FatureTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  std::shared_ptr<u_nv_fature> fature() {
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_proc_remoto(std::string("fat1"));
    return f;
  }
  // Fee rule `seq` of six slots: account, fixed value and percentage of each slot (empty: null).
  void rule(int seq, std::vector<std::array<const char*, 3>> slots, const char* ind_rat = "N") {
    slots.resize(6, {nullptr, nullptr, nullptr});
    std::string sql = "INSERT INTO hon (hon_seq, hon_ind_rat, hon_gmr_cod, hon_emp_cod, hon_psv_solic, "
                      "hon_ctf_categ, hon_ih_origem";
    std::string values = ") VALUES (?, ?, 0, 0, 0, '0', 'A'";
    for (int n = 1; n <= 6; ++n) {
      const std::string k = std::to_string(n);
      sql += ", hon_cc" + k + ", hon_vl" + k + ", hon_pc" + k;
      values += ", ?, ?, ?";
    }
    sql += values + ")";
    db::Params p{Value::long_(seq), Value::string(ind_rat)};
    for (const auto& sl : slots) {
      p.push_back(sl[0] ? Value::string(sl[0]) : Value::null(rt::Kind::String));
      p.push_back(sl[1] ? Value::decimal(dec(sl[1])) : Value::null(rt::Kind::Decimal));
      p.push_back(sl[2] ? Value::decimal(dec(sl[2])) : Value::null(rt::Kind::Decimal));
    }
    exec(sql, p);
  }
  void line(int seq, int n, const char* tipo, const char* ccr, const char* valor, const char* perc) {
    exec("INSERT INTO hon_r (hon_r_hon_seq, hon_r_seq, hon_r_tipo, hon_r_ccr_cod, hon_r_valor, hon_r_perc) "
         "VALUES (?, ?, ?, ?, ?, ?)",
         {Value::long_(seq), Value::long_(n), Value::string(tipo),
          ccr ? Value::string(ccr) : Value::null(rt::Kind::String),
          valor ? Value::decimal(dec(valor)) : Value::null(rt::Kind::Decimal),
          perc ? Value::decimal(dec(perc)) : Value::null(rt::Kind::Decimal)});
  }
  std::string table(const char* sql) {
    std::string out;
    db::Cursor c = sqlca().declare_cursor(sql);
    sqlca().open(c);
    db::Row row;
    while (sqlca().fetch(c, row)) {
      for (const auto& v : row) out += (v.is_null() ? std::string("~") : v.to_string()) + "|";
      out += "\n";
    }
    sqlca().close(c);
    return out;
  }
};

// ---- creation -----------------------------------------------------------------------------

TEST_F(FatureTest, CreationReadsTheLedgerDecimalsAndRepairsFeeRulesOutsideTheCallersUnit) {
  setting("FATURE", "MCC_CASAS", "3");
  exec("INSERT INTO hon (hon_seq) VALUES (1)");
  exec("INSERT INTO hon (hon_seq, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, hon_ih_origem) "
       "VALUES (2, 5, 6, 7, '8', 'I')");
  sqlca().commit();
  exec("INSERT INTO str (str_cod) VALUES ('UNIT')");  // the caller's open unit
  auto f = fature();
  EXPECT_EQ(f->i_nmcccasas, 3);
  sqlca().rollback();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM str WHERE str_cod = 'UNIT'"), "0") << "the caller's work was not committed";
  EXPECT_EQ(table("SELECT hon_seq, hon_gmr_cod, hon_emp_cod, hon_psv_solic, hon_ctf_categ, hon_ih_origem FROM hon "
                  "ORDER BY hon_seq"),
            "1|0|0|0|0|A|\n2|5|6|7|8|I|\n");
  EXPECT_EQ(table("SELECT * FROM gmr"), "0|[Nao Especificado]|\n");
  EXPECT_EQ(table("SELECT * FROM emp"), "0|?|[NÃO ESPECIFICADO]|[NÃO ESPECIFICADO]|A|\n");
}

TEST_F(FatureTest, CreationOnCompleteFeeRulesChangesNothing) {
  rule(1, {{"C1", nullptr, "100"}});
  sqlca().commit();
  const std::string before = table("SELECT * FROM hon") + table("SELECT * FROM gmr") + table("SELECT * FROM emp");
  auto f = fature();
  EXPECT_EQ(table("SELECT * FROM hon") + table("SELECT * FROM gmr") + table("SELECT * FROM emp"), before);
  EXPECT_EQ(f->login, "fat1");
  EXPECT_TRUE(f->i_bremoto);
}

// ---- the split ----------------------------------------------------------------------------

TEST_F(FatureTest, SplitTable) {
  exec("INSERT INTO cfg (cfg_matriz, cfg_ccr_no_rat) VALUES ('M', 'NORAT')");
  rule(1, {{"C1", nullptr, "60"}, {}, {"C3", nullptr, "40"}});
  rule(2, {{"C1", "15", nullptr}, {}, {"C3", nullptr, "100"}});
  rule(3, {{"C1", nullptr, "33.33"}, {"C2", nullptr, "33.33"}, {"C3", nullptr, "33.34"}});
  rule(4, {{"C1", "150", nullptr}, {}, {"C3", nullptr, "100"}});
  rule(5, {{"C1", nullptr, "60"}, {}, {"C3", nullptr, "30"}});
  rule(6, {}, "S");
  line(6, 1, "ME", nullptr, nullptr, "50");
  line(6, 2, "CC", "FIX1", "10", nullptr);
  line(6, 3, "CC", "FIX2", nullptr, "50");
  rule(7, {}, "S");
  line(7, 1, "ME", nullptr, nullptr, "50");
  line(7, 2, "XX", nullptr, nullptr, "50");
  rule(8, {}, "S");
  line(8, 1, "SE", nullptr, "5", "100");
  line(8, 2, "MS", nullptr, "2", nullptr);

  struct Case {
    const char* what;
    int seq;
    const char *total, *part, *qt, *compl_, *glosa;
    const char *pc_vl, *rat_maior;
    std::vector<const char*> valor;  // expected valor of slots 1..n
    const char* remainder;           // nullptr: unusable rule
    const char* glosa1 = "0";        // expected glosa of slot 1
  };
  const Case cases[] = {
      {"60/40", 1, "100", "100", "1", "0", "0", "S", "N", {"60", "0", "40", "0", "0", "0"}, "0"},
      {"fixed per unit, gross", 2, "100", "100", "2", "0", "0", "S", "N", {"30", "0", "70", "0", "0", "0"}, "0"},
      {"fixed per unit, sector bears it", 2, "100", "100", "2", "0", "0", "N", "N", {"30", "0", "70", "0", "0", "0"},
       "0"},
      {"partial movement", 2, "100", "50", "2", "0", "0", "S", "N", {"15", "0", "35", "0", "0", "0"}, "0"},
      {"thirds leave a cent", 3, "10", "10", "1", "0", "10", "S", "N", {"3.33", "3.33", "3.33", "0", "0", "0"},
       "0.01", "3.34"},
      {"fixed above the value is capped", 4, "100", "100", "1", "0", "0", "S", "N",
       {"100", "0", "0", "0", "0", "0"}, "0"},
      {"fixed above the value kept whole", 4, "100", "100", "1", "0", "0", "S", "S",
       {"150", "0", "-50", "0", "0", "0"}, "0"},
      {"no rule: all to the no-rule account", 0, "100", "100", "1", "5", "7", "S", "N",
       {"0", "0", "100", "0", "0", "0"}, "0"},
      {"rule not found", 99, "100", "100", "1", "0", "0", "S", "N", {}, nullptr},
      {"percentages sum to 90", 5, "100", "100", "1", "0", "0", "S", "N", {}, nullptr},
      {"free split with fixed accounts", 6, "100", "100", "1", "0", "0", "S", "N",
       {"45", "0", "0", "0", "0", "0", "10", "45"}, "0"},
      {"free split line of unknown type", 7, "100", "100", "1", "0", "0", "S", "N", {}, nullptr},
      {"free split fixed values capped at what is left", 8, "12", "12", "2", "0", "0", "S", "N",
       {"0", "0", "10", "0", "0", "2"}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setting("FATURE", "HON_PC-VL", c.pc_vl);
    setting("FATURE", "RAT_MAIOR", c.rat_maior);
    s->state<fature_session_state>().s_srateiomaior.clear();
    auto f = fature();
    const auto rem = f->uof_rateio_c(c.seq, dec(c.total), dec(c.part), dec(c.qt), dec(c.compl_), dec(c.glosa));
    if (!c.remainder) {
      EXPECT_FALSE(rem.has_value());
      continue;
    }
    ASSERT_TRUE(rem.has_value());
    EXPECT_EQ(*rem, dec(c.remainder)) << rem->to_string();
    ASSERT_GE(f->i_rateio.size(), c.valor.size());
    for (std::size_t i = 0; i < c.valor.size(); ++i)
      EXPECT_EQ(f->i_rateio[i].valor, dec(c.valor[i])) << "slot " << i + 1 << ": " << f->i_rateio[i].valor.to_string();
    EXPECT_EQ(f->i_rateio[0].glosa, dec(c.glosa1)) << f->i_rateio[0].glosa.to_string();
  }
}

TEST_F(FatureTest, SplitWithoutRuleKeepsComplementAndGlosaOnTheNoRuleAccount) {
  auto f = fature();
  const auto rem = f->uof_rateio_c(0, dec("80"), dec("80"), dec("1"), dec("5"), dec("7"));
  ASSERT_TRUE(rem);
  EXPECT_EQ(*rem, dec("0"));
  EXPECT_EQ(f->i_rateio[2].conta, "99999") << "no settings row: the unspecified account";
  EXPECT_EQ(f->i_rateio[2].complemento, dec("5"));
  EXPECT_EQ(f->i_rateio[2].glosa, dec("7"));
  EXPECT_EQ(f->i_rateio[0].conta, "99999");
}

TEST_F(FatureTest, LaterSplitsClearEverySlotTheArrayHolds) {
  rule(1, {{"C1", nullptr, "60"}, {}, {"C3", nullptr, "40"}});
  rule(6, {}, "S");
  line(6, 1, "ME", nullptr, nullptr, "50");
  line(6, 2, "CC", "FIX1", nullptr, "50");
  auto f = fature();
  ASSERT_TRUE(f->uof_rateio_c(6, dec("10"), dec("10"), dec("1"), dec("0"), dec("0")));
  ASSERT_EQ(f->i_rateio.size(), 7u);
  EXPECT_EQ(f->i_rateio[6].valor, dec("5"));
  EXPECT_EQ(f->i_rateio[6].conta, "FIX1");
  ASSERT_TRUE(f->uof_rateio_c(1, dec("10"), dec("10"), dec("1"), dec("0"), dec("0")));
  EXPECT_EQ(f->i_rateio[6].valor, dec("0"));
  EXPECT_EQ(f->i_rateio[0].valor, dec("6"));
}

TEST_F(FatureTest, SlotAccountsResolveToTheirParty) {
  exec("INSERT INTO psv (psv_cod, psv_apel, psv_cc) VALUES (10, 'Dr. Ana', 'CC_ANA'), (11, 'Dr. Rui', NULL)");
  exec("INSERT INTO str (str_cod, str_nome, str_cc) VALUES ('RAD', 'Radiologia', 'CC_RAD'), ('LAB', 'Lab', NULL)");
  rule(1, {{"99999", nullptr, "20"}, {"99999", nullptr, "20"}, {"99999", nullptr, "20"}, {"99999", nullptr, "20"},
           {"99999", nullptr, "10"}, {"FIXA", nullptr, "10"}});
  rule(6, {}, "S");
  line(6, 1, "ME", nullptr, nullptr, "50");
  line(6, 2, "CC", nullptr, nullptr, "50");
  auto f = fature();
  ASSERT_TRUE(f->uof_rateio_c(1, dec("10"), dec("10"), dec("1"), dec("0"), dec("0")));
  struct Case {
    int slot, psv, aux;
    const char *str, *solic;
    int psvsolic;
    const char *text, *account;
  };
  const Case cases[] = {
      {1, 10, 0, "RAD", "LAB", 0, "", "CC_ANA"},
      {2, 10, 11, "RAD", "LAB", 0, "Prestador 'Dr. Rui' (Cód.: 11) está sem conta corrente especificada.", "99999"},
      {2, 10, 0, "RAD", "LAB", 0, "Prestador '' (Cód.: ) está sem conta corrente especificada.", "99999"},
      {3, 10, 0, "RAD", "LAB", 0, "", "CC_RAD"},
      {4, 10, 0, "RAD", "LAB", 0, "Rateio para conta da empresa sem especificar a conta.", "99999"},
      {5, 10, 0, "RAD", "LAB", 0, "Setor 'Lab' está sem conta corrente especificada.", "99999"},
      {6, 10, 0, "RAD", "LAB", 0, "", "FIXA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    f->i_rateio[c.slot - 1].conta = c.slot == 6 ? std::optional<std::string>("FIXA") : std::string("99999");
    EXPECT_EQ(f->uof_tratar_conta(c.slot, c.psv, c.aux, std::string(c.str), std::string(c.solic), c.psvsolic),
              c.text);
    EXPECT_EQ(f->i_rateio[c.slot - 1].conta, c.account);
  }
  // A fixed-account line without account is refused like any unresolved slot.
  ASSERT_TRUE(f->uof_rateio_c(6, dec("10"), dec("10"), dec("1"), dec("0"), dec("0")));
  EXPECT_EQ(f->uof_tratar_conta(7, 10, 0, std::string("RAD"), std::string("LAB"), 0),
            "Rateio para conta fixa sem especificar a conta.");
  EXPECT_EQ(f->uof_tratar_conta(1, 10, 0, std::string("RAD"), std::string("LAB"), 0), "");
}

// ---- note helpers -------------------------------------------------------------------------

TEST_F(FatureTest, NetValueOfANote) {
  exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_valor, nfs_vlr_multa, nfs_vlr_iss, nfs_iss_ret, "
       "nfs_vlr_ir, nfs_ir_ret, nfs_vlr_pis, nfs_pis_ret, nfs_desconto) VALUES "
       "('NS', 'F', 1, 1000, NULL, 50, 'N', 15, 'S', 6.505, NULL, 10), "
       "('ND', 'F', 2, 200, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
       "('NR', 'F', 3, 123.456, 5, 50, 'S', NULL, NULL, NULL, NULL, 10), "
       "('NC', 'F', 4, 99.999, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  struct Case {
    const char* tipo;
    int num;
    const char *valor, *liq;
  };
  const Case cases[] = {{"NS", 1, "1000", "968.50"},  // ISS not withheld; IR, PIS and discount are
                        {"ND", 2, "200", "205"},
                        {"NR", 3, "123.456", "123.456"},
                        {"NC", 4, "99.999", "99.999"},
                        {"NS", 9, nullptr, nullptr}};
  auto f = fature();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    u_nv_fature::OptDec nota = dec("1"), liq = dec("1");
    const auto v = f->uof_get_valor_nf(std::string(c.tipo), std::string("F"), c.num, nota, liq);
    if (!c.valor) {
      EXPECT_FALSE(v);
      EXPECT_FALSE(nota);
      continue;
    }
    ASSERT_TRUE(v && nota && liq);
    EXPECT_EQ(*v, dec(c.valor));
    EXPECT_EQ(*nota, dec(c.valor));
    EXPECT_EQ(*liq, dec(c.liq)) << liq->to_string();
  }
}

TEST_F(FatureTest, PayoutPeriodTestAndValueCheck) {
  exec("INSERT INTO rep (rep_serie, rep_num, rep_dt_inic, rep_dt_fim) VALUES (124, 1, ?, ?)",
       {Value::datetime(dt("2024-05-01 00:00:00")), Value::datetime(dt("2024-05-31 00:00:00"))});
  auto f = fature();
  EXPECT_FALSE(f->uof_teste_repasse(dt("2024-05-31 18:30:00"))) << "a period ending on the day covers it";
  EXPECT_FALSE(f->uof_teste_repasse(dt("2024-05-01 00:00:00")));
  EXPECT_TRUE(f->uof_teste_repasse(dt("2024-06-01 08:00:00")));
  EXPECT_FALSE(f->uof_teste_repasse(std::nullopt));

  exec("INSERT INTO osm (osm_serie, osm_num, osm_pac) VALUES (1, 1, 500), (1, 2, 501)");
  exec("INSERT INTO mns (mns_serie, mns_num, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero) VALUES "
       "(124, 1, 'NS', 'F', 7), (124, 2, 'NS', 'F', 7), (124, 3, 'NS', 'F', 8)");
  exec("INSERT INTO ext (ext_mns_serie, ext_mns_num, ext_osm_serie, ext_osm_num, ext_valor_receb, ext_valor_glosa) "
       "VALUES (124, 1, 1, 1, 30, 10), (124, 2, 1, 1, 20, NULL), (124, 3, 1, 1, 500, 0), (124, 1, 1, 2, 900, 0)");
  struct Case {
    int mns, pac;
    const char *receb, *glosa, *total;
    bool ok;
  };
  const Case cases[] = {
      {2, 500, "50", "10", "100", true},   // other movement: 40; 40 + 60 = 100
      {2, 500, "50", "10.01", "100", false},
      {1, 500, "70", "10", "100", true},   // other movement: 20
      {1, 502, "60", "40", "100", true},   // a patient without other movements: the amounts alone
      {1, 502, "60", "40.01", "100", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f->uof_verificar_valor(std::string("NS"), std::string("F"), 7, 124, c.mns, c.pac, dec(c.receb),
                                     dec(c.glosa), dec(c.total)),
              c.ok)
        << c.mns << " " << c.pac << " " << c.glosa;
}

TEST_F(FatureTest, InterCompanyAccountsOfANote) {
  exec("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_emp_codigo) VALUES ('NS', 'F', 1, 'C1'), "
       "('NS', 'F', 2, 'C2'), ('NS', 'F', 3, 'C3')");
  exec("INSERT INTO str (str_cod, str_cml_cnv_cod) VALUES ('S1', 'C1'), ('S2', 'C2'), ('S3', 'C2')");
  exec("INSERT INTO gcc (gcc_cod, gcc_str_cod, gcc_ccr_colig_matriz, gcc_ccr_colig) VALUES "
       "('G1', 'S1', 'MAT', 'COL'), ('G2', 'S2', 'M2', 'C2'), ('G3', 'S3', 'M3', 'C3')");
  auto f = fature();
  u_nv_fature::OptStr m, c;
  EXPECT_TRUE(f->uof_get_conta_colig(std::string("NS"), std::string("F"), 1, m, c));
  EXPECT_EQ(m, "MAT");
  EXPECT_EQ(c, "COL");
  EXPECT_FALSE(f->uof_get_conta_colig(std::string("NS"), std::string("F"), 2, m, c)) << "two pairs";
  EXPECT_FALSE(f->uof_get_conta_colig(std::string("NS"), std::string("F"), 3, m, c)) << "none";
}

// ---- origin, events, by name --------------------------------------------------------------

TEST_F(FatureTest, OriginOfARequest) {
  exec("INSERT INTO hsp (hsp_pac, hsp_num, hsp_psv_solic, hsp_solic_tipo, hsp_trat_int) VALUES "
       "(500, 1, 10, 'E', 'I'), (500, 2, 10, 'U', 'A'), (500, 3, NULL, 'E', 'I')");
  exec("INSERT INTO osm (osm_serie, osm_num, osm_ori_sol) VALUES (1, 1, 'X'), (1, 2, NULL)");
  auto f = fature();
  struct Case {
    bool x;
    std::optional<std::int32_t> mreq, hsp;
    int osm;
    const char* origin;
  };
  const Case cases[] = {
      {false, 10, 1, 0, "E"}, {false, 11, 1, 0, "I"},  {false, 10, 2, 0, "A"}, {false, 10, 3, 0, "I"},
      {false, 10, {}, 0, "A"}, {false, 10, 9, 0, "A"}, {true, 10, 2, 1, "U"},  {true, 10, {}, 1, "X"},
      {true, 10, {}, 2, "A"},  {true, 10, {}, 3, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    EXPECT_EQ(c.x ? f->uof_define_origem_x(c.mreq, 500, c.hsp, 1, c.osm) : f->uof_define_origem(c.mreq, 500, c.hsp),
              c.origin);
  }
}

TEST_F(FatureTest, EventRowsMoveToAFreeSecondAndCarryTheDuration) {
  auto f = fature();
  exec("INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo, evt_registro) VALUES (?, 'fat1', 'P', 'x')",
       {Value::datetime(dt("2024-06-12 09:58:25"))});
  struct Case {
    const char *start, *moved, *text;
  };
  const Case cases[] = {{"2024-06-12 09:58:25", "2024-06-12 09:58:26", "Fim (Tempo: 94s)"},
                        {"2024-06-12 09:57:30", "2024-06-12 09:57:30", "Fim (Tempo: 2m 30s)"},
                        {"2024-06-12 09:58:05", "2024-06-12 09:58:05", "Fim (Tempo: 115s)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    u_nv_fature::OptDt at = dt(c.start);
    EXPECT_EQ(f->uof_start_evt(at, std::string("Proc"), std::string("Inicio"), std::string("obs"), true), "");
    EXPECT_EQ(*at, dt(c.moved));
    EXPECT_EQ(f->uof_start_evt(at, std::string("Proc"), std::string("Fim"), std::string("obs"), false), "");
    EXPECT_EQ(scalar("SELECT evt_registro FROM evt WHERE evt_dthr = ? AND evt_processo = 'Proc'",
                     {Value::datetime(*at)}),
              c.text);
  }
  u_nv_fature::OptDt at = dt("2024-06-12 09:58:35");
  EXPECT_EQ(f->uof_start_evt(at, std::string("Proc"), std::nullopt, std::nullopt, true), "");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM evt"), "4") << "a null message writes nothing";
  // 95 seconds reads "95s"; an end without its start row writes nothing and is no error.
  at = dt("2024-06-12 09:58:25");
  EXPECT_EQ(f->uof_start_evt(at, std::string("Q"), std::string("Fim"), std::nullopt, false), "");
  EXPECT_EQ(f->uof_start_evt(at, std::string("P"), std::string("Fim"), std::nullopt, false), "");
  EXPECT_EQ(scalar("SELECT evt_registro FROM evt WHERE evt_processo = 'P'"), "Fim (Tempo: 95s)");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM evt"), "4");
}

TEST_F(FatureTest, SqlErrorTextAndNullPercent) {
  auto f = fature();
  sqlca().execute("UPDATE nfs SET nfs_status = 'A' WHERE nfs_numero = -1");
  EXPECT_EQ(f->uof_erro_sql(std::string("Erro X.")), "") << "an UPDATE of no row is not an error";
  sqlca().execute("SELECT no_such_column FROM nfs");
  const std::string text = f->uof_erro_sql(std::string("  Erro X. "));
  EXPECT_EQ(text.rfind("Erro X. \nMensagem de Erro: ", 0), 0u) << text;
  EXPECT_EQ(u_nv_fature::uof_null_percent(std::nullopt), "%");
  EXPECT_EQ(u_nv_fature::uof_null_percent(std::string("")), "");
}

TEST_F(FatureTest, ByName) {
  rt::ObjectRef f = s->create("u_nv_fature");
  f->invoke("uof_proc_remoto", {Value::string("web")});
  EXPECT_EQ(f->get_property("login").to_string(), "web");
  EXPECT_TRUE(f->get_property("i_bremoto").as_boolean());
  f->invoke("uof_config_pre_fatura", {Value::boolean(true), Value::boolean(true), Value::boolean(false)});
  EXPECT_TRUE(f->get_property("i_btaxaadm").as_boolean());
  EXPECT_FALSE(f->get_property("i_bprocrateio").as_boolean());
  EXPECT_TRUE(f->invoke("uof_teste_repasse", {Value::datetime(dt("2024-06-01 00:00:00"))}).as_boolean());
  EXPECT_TRUE(f->invoke("uof_registrar_mte", {Value::long_(1), Value::long_(2)}).as_boolean());
  EXPECT_EQ(f->invoke("uof_define_origem", {Value::long_(1), Value::long_(2), Value::long_(0)}).to_string(), "A");
  EXPECT_EQ(f->invoke("uof_get_msg_honseq", {}).to_string(), "");
}

}  // namespace
}  // namespace quorin
