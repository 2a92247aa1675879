// The fee-rule choice of a billed item on a seeded `hon`: time windows, the setting that turns it
// off, the ranking keys, the data rules and the auxiliary provider's message.
#include <string>
#include <vector>

#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_fature.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class FeeRuleTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void SetUp() override {
    LedgerFixture::SetUp();
    exec("INSERT INTO psv (psv_cod, psv_vinc, psv_emp_cod, psv_gmr_cod) VALUES (10, 'C', 0, 0)");
    exec("INSERT INTO smk (smk_tipo, smk_cod, smk_ctf) VALUES ('P', 'RX1', '0101')");
    exec("INSERT INTO ctf (ctf_cod, ctf_ctf_cod, ctf_categ) VALUES ('0101', '0100', '0')");
    exec("INSERT INTO str (str_cod, str_str_cod) VALUES ('RAD', 'DIAG'), ('PS', NULL)");
    // Data rules: 7 gives no row, 8 holds.
    exec("INSERT INTO dce (dce_id, dce_nome, dce_funcao, dce_query, dce_tipo) VALUES "
         "(7, 'r7', 'XYZ', 'SELECT dce_nome FROM dce WHERE dce_id = 0', 'S'), "
         "(8, 'r8', 'XYZ', 'SELECT ''sim''', 'S')");
  }
  // A candidate: its number and the columns given as "column=value" (text values quoted by the caller).
  void hon(int seq, const std::string& cols = "", const std::string& vals = "") {
    exec("INSERT INTO hon (hon_seq, hon_pc1" + (cols.empty() ? "" : ", " + cols) + ") VALUES (" + std::to_string(seq) +
         ", 100" + (vals.empty() ? "" : ", " + vals) + ")");
  }
  // The choice for provider 10, service P/RX1, sector RAD requested by PS, insurer 001 at `when`.
  std::int32_t choose(u_nv_fature& f, const char* when = "2024-06-12 22:30:00", std::int32_t aux = 0) {
    return f.uof_define_hon_seq(10, aux, std::string("P"), std::string("RX1"), std::string("RAD"), std::string("PS"),
                                std::string("001"), dt(when), std::string("A"), 0);
  }
};

TEST_F(FeeRuleTest, TimeWindowsOfAnOrderAt2230) {
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  struct Case {
    const char *ini, *fim;
    bool matches;
  };
  const Case cases[] = {{"22:00:00", "06:00:00", true},
                        {"20:00:00", "23:00:00", true},
                        {"08:00:00", "18:00:00", false},
                        {"22:30:00", "22:30:00", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    exec("DELETE FROM hon");
    hon(1, "hon_hor_ini, hon_hor_fim", std::string("'") + c.ini + "', '" + c.fim + "'");
    EXPECT_EQ(choose(*f), c.matches ? 1 : 0);
  }
  exec("DELETE FROM hon");
  hon(2);
  EXPECT_EQ(choose(*f), 2) << "no window: any time";
  setting("FATURE", "C_USA_RHON", "N");
  EXPECT_EQ(choose(*f), 0);
}

TEST_F(FeeRuleTest, RankingKeys) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> rules;  // columns, values; rule numbers from 1
    std::int32_t chosen;
  };
  const Case cases[] = {
      {"the later start wins",
       {{"hon_dthr_ini", "'2024-01-01 00:00:00'"}, {"hon_dthr_ini", "'2024-03-01 00:00:00'"}},
       2},
      {"the provider's own rule wins", {{"hon_med", "0"}, {"hon_med", "10"}}, 2},
      {"the service's class before its parent before any class",
       {{"hon_ctf", "'9999'"}, {"hon_ctf", "'0100'"}, {"hon_ctf", "'0101'"}},
       3},
      {"the sector itself before its parent before every sector",
       {{"hon_str", "'999'"}, {"hon_str", "'DIAG'"}, {"hon_str", "'RAD'"}},
       3},
      {"a service-code rule before an open one", {{"hon_smk_cod", "NULL"}, {"hon_smk_cod", "'RX1'"}}, 2},
      {"a rule of another service is no candidate", {{"hon_smk_cod", "'RX2'"}, {"hon_med", "0"}}, 2},
      {"a weekday rule before an any-day rule", {{"hon_dia", "'QD'"}, {"hon_dia", "'4'"}}, 2},
      {"a holiday rule needs a holiday", {{"hon_dia", "'0'"}, {"hon_dia", "'DU'"}}, 2},
      {"a rule with a data rule that does not hold is passed over", {{"hon_dce_id", "0"}, {"hon_dce_id", "7"}}, 1},
      {"every rule with a data rule that does not hold: none", {{"hon_dce_id", "5"}, {"hon_dce_id", "7"}}, 0},
      {"a data rule that holds for the order keeps its rule", {{"hon_dce_id", "0"}, {"hon_dce_id", "8"}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM hon");
    int n = 0;
    for (const auto& [col, val] : c.rules) hon(++n, col, val);
    auto f = s->create_as<u_nv_fature>("u_nv_fature");
    f->uof_define_origem_x(0, 0, 0, 1, 1);
    exec("INSERT OR REPLACE INTO osm (osm_serie, osm_num, osm_pac) VALUES (1, 1, 500)");
    EXPECT_EQ(choose(*f, "2024-06-12 10:00:00"), c.chosen);
  }
}

TEST_F(FeeRuleTest, HolidayDayCodeAndAuxiliaryMessage) {
  exec("INSERT INTO cal (cal_desc, cal_dthr1, cal_dthr2, cal_str_cod) VALUES ('Natal', ?, ?, '999')",
       {Value::datetime(dt("2024-12-25 00:00:00")), Value::datetime(dt("2024-12-25 23:59:59"))});
  hon(1, "hon_dia", "'0'");
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  EXPECT_EQ(choose(*f, "2024-12-25 10:00:00"), 1);
  EXPECT_EQ(choose(*f, "2024-12-26 10:00:00"), 0);

  exec("DELETE FROM hon");
  exec("INSERT INTO hon (hon_seq, hon_pc1, hon_pc2, hon_cc2) VALUES (4, 80, 20, '99999')");
  EXPECT_EQ(choose(*f), 0);
  EXPECT_EQ(f->uof_get_msg_honseq(),
            "Necessaria definição do médico auxiliar devido ao critério de rateio utilizado. (Rateio 4)");
  EXPECT_EQ(choose(*f, "2024-06-12 22:30:00", 11), 4) << "with an auxiliary provider the rule applies";
  EXPECT_EQ(f->uof_get_msg_honseq(), "") << "the message lasts until the next choice";
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

class SectorRuleTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override { r.add(u_nv_fature::static_class()); }
  void rules() {
    exec("INSERT INTO dse (dse_id, dse_del_logica, dse_smk_cod, dse_psv_exe, dse_psv_solic, dse_str_solic, "
         "dse_cnv_cod, dse_cid_cod, dse_dthr_fim, dse_ctf_tipo, dse_ctf_cod, dse_str_exe) VALUES "
         "(1, 'N', NULL, 0, 0, '999', '999', 'Z00', NULL, NULL, NULL, 'GEN'), "
         "(2, 'N', NULL, 0, 0, '999', '001', 'Z00', NULL, NULL, NULL, 'CNV'), "
         "(3, 'N', NULL, 0, 0, '999', '999', 'J45', NULL, NULL, NULL, 'ASMA'), "
         "(4, 'N', NULL, 10, 0, '999', '999', 'Z00', NULL, NULL, NULL, '999'), "
         "(5, 'N', 'RX1', 0, 0, '999', '999', 'Z00', '2024-01-01 00:00:00', NULL, NULL, 'OLD'), "
         "(6, 'S', 'RX1', 0, 0, '999', '999', 'Z00', NULL, NULL, NULL, 'DEL')");
  }
};

TEST_F(SectorRuleTest, FullFormTable) {
  rules();
  struct Case {
    const char* what;
    std::int32_t psv;
    const char *cnv, *cid;
    std::optional<std::int32_t> rule;
    const char* sector;
  };
  const Case cases[] = {
      {"the provider's rule first; sector 999 leaves the sector", 10, "001", "", 4, "KEEP"},
      {"the insurer's rule", 0, "001", "", 2, "CNV"},
      {"the diagnosis by its first three characters", 0, "002", "J45.1", 3, "ASMA"},
      {"the general rule", 0, "002", "", 1, "GEN"},
  };
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u_nv_fature::OptStr sector = std::string("KEEP");
    EXPECT_EQ(f->uof_define_str_exe(c.psv, std::string("P"), std::string("RX1"), sector, std::string("PS"),
                                    std::string(c.cnv), dt("2024-06-12 10:00:00"), 0, std::string("X"),
                                    std::string(c.cid), std::nullopt, std::nullopt),
              c.rule);
    EXPECT_EQ(sector, c.sector);
  }
}

TEST_F(SectorRuleTest, WithoutRulesTheAnswerIsNullAndItemsKeepTheirSector) {
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  u_nv_fature::OptStr sector = std::string("KEEP");
  EXPECT_FALSE(f->uof_define_str_exe(0, std::string("P"), std::string("RX1"), sector, std::string("PS"),
                                     std::string("001"), dt("2024-06-12 10:00:00"), 0, std::string("X"),
                                     std::string("")));
  EXPECT_EQ(f->s_susadse, "N");
  EXPECT_EQ(sector, "KEEP");
}

TEST_F(SectorRuleTest, ItemForm) {
  rules();
  exec("INSERT INTO osm (osm_serie, osm_num, osm_cnv, osm_str, osm_dthr, osm_cid_cod) VALUES "
       "(1, 1, '002', 'PS', '2024-06-12 10:00:00', 'J45'), (1, 2, '002', 'PS', '2024-06-12 10:00:00', NULL)");
  exec("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_med, smm_tpcod, smm_cod, smm_str, smm_fat_serie, "
       "smm_sfat) VALUES (1, 1, 1, 0, 'P', 'RX1', 'RAD', NULL, NULL), (1, 1, 2, 0, 'P', 'RX1', 'RAD', NULL, 'C'), "
       "(1, 1, 3, 0, 'P', 'RX1', 'RAD', 9, NULL), (1, 2, 1, 0, 'P', 'RX1', 'RAD', NULL, NULL)");
  sqlca().commit();
  auto f = s->create_as<u_nv_fature>("u_nv_fature");
  EXPECT_EQ(f->uof_define_str_exe(1, 2, 1), 0) << "an order without diagnosis";
  EXPECT_EQ(f->uof_define_str_exe(1, 1, 0), 0) << "the whole order";
  EXPECT_EQ(scalar("SELECT group_concat(smm_num || ':' || smm_str || ':' || COALESCE(smm_dse_id, '~'), ' ') FROM "
                   "(SELECT * FROM smm ORDER BY smm_osm, smm_num)"),
            "1:ASMA:3 2:RAD:~ 3:RAD:~ 1:RAD:~");
  EXPECT_EQ(f->uof_define_str_exe(1, 1, 3), 3) << "a billed item keeps its sector";
  EXPECT_EQ(scalar("SELECT smm_str FROM smm WHERE smm_osm = 1 AND smm_num = 3"), "RAD");
  sqlca().rollback();
  EXPECT_EQ(scalar("SELECT smm_str FROM smm WHERE smm_osm = 1 AND smm_num = 1"), "RAD") << "nothing committed";
}

}  // namespace
}  // namespace quorin
