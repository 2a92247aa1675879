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
