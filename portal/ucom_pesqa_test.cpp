// Tests of the questionnaire component as a page reaches it through comhost, over an order
// fixture: which questionnaires an order gets (exams, sex, cancelled items, insurer lists in both
// modes, restricted ones, the qst_ind_rd limit), applications per item and the "M" question,
// earlier definitive answers copied in, a failure that leaves no application without its answer
// rows, recording both answer forms or neither, and verification.
#include "portal/ucom_pesqa.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "portal/portal_test_support.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using namespace quorin::portal_testing;

class UcomPesqa : public PortalTest {
 protected:
  UcomPesqa() : PortalTest("quorin-ucom-pesqa-") {}
  void SetUp() override {
    PortalTest::SetUp();
    ::setenv("QUORIN_CLOCK", "2025-06-02 10:00:00", 1);
    sql("INSERT INTO usr (usr_login, usr_nome, usr_grp, usr_nivel) VALUES ('ana', 'Ana', 'G1', '5'), "
        "('chefe', 'Chefe', 'G1', '5')");
    sql("INSERT INTO uaf (uaf_usr_login, uaf_fnc_cod, uaf_ind_acesso) VALUES ('chefe', 'QST_REST', 'S')");
    sql("INSERT INTO pac (pac_reg, pac_nome, pac_sexo) VALUES (1, 'Maria', 'F'), (2, 'João', 'M')");
    sql("INSERT INTO osm (osm_serie, osm_num, osm_str, osm_cnv) VALUES (1, 100, 'LAB', 'C1'), (1, 101, 'LAB', 'C1'), (1, 102, 'LAB', 'C1')");
    sql("INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_cod, smm_tpcod, smm_exec, smm_cnv_cod, smm_pac_reg) VALUES "
        "(1, 100, 1, 'E1', 'S', '', 'C1', 1), (1, 100, 2, 'E2', 'S', '', 'C2', 1), (1, 100, 3, 'E3', 'M', NULL, 'C2', 1), "
        "(1, 100, 4, 'E4', 'S', 'C', 'C1', 1), (1, 100, 5, 'P1', 'P', '', 'C1', 1), "
        "(1, 101, 1, 'E1', 'S', 'C', 'C1', 1), "
        "(1, 102, 1, 'E1', 'S', '', 'C1', 1)");
    sql("INSERT INTO qst (qst_cod, qst_nome, qst_ind_rd, qst_ind_restrito, qst_sexo, qst_str_cod) VALUES "
        "(10, 'Geral E1', 'S', 'N', NULL, NULL), (11, 'N sem C1', 'N', 'N', NULL, NULL), "
        "(12, 'N sem C1 e C2', 'N', 'N', NULL, NULL), (13, 'S so C9', 'N', 'N', NULL, NULL), "
        "(14, 'S com C2', 'N', 'N', NULL, NULL), (15, 'Restrito', 'N', 'S', NULL, NULL), "
        "(16, 'Masculino', 'N', 'N', 'M', NULL), (17, 'Todo exame', 'S', 'N', NULL, '999'), "
        "(18, 'Cancelado', 'N', 'N', NULL, NULL), (19, 'Por item', 'N', 'N', NULL, 'LAB'), "
        "(20, 'Com M', 'N', 'N', NULL, NULL), (21, 'Outro setor', 'N', 'N', NULL, 'RX')");
    sql("INSERT INTO qst_smk VALUES "
        "(10, 'E1', '', 'S'), (11, 'E2', 'C1', 'N'), (12, 'E2', 'C1,C2', 'N'), (13, 'E1', 'C9', 'S'), "
        "(14, 'E3', 'C2', 'S'), (15, 'E1', NULL, 'S'), (16, 'E1', NULL, 'S'), (17, '999', NULL, 'S'), "
        "(18, 'E4', 'C2', 'S'), (19, 'E1', NULL, 'S'), (19, 'E2', NULL, 'S'), (19, 'E3', NULL, 'S'), "
        "(20, 'E1', NULL, 'S'), (20, 'E2', NULL, 'S'), (21, 'E1', NULL, 'S')");
    sql("INSERT INTO pgt (pgt_qst_cod, pgt_cod, pgt_tipo, pgt_ind_obrig) VALUES "
        "(10, 1, 'T', 'S'), (10, 2, 'N', 'N'), (10, 3, 'L', 'N'), (11, 1, 'N', 'S'), (14, 1, 'N', 'S'), "
        "(17, 1, 'N', 'S'), (19, 1, 'N', 'S'), (20, 1, 'M', 'S')");
    // Maria's definitive answers to questionnaire 10 in an earlier order.
    sql("INSERT INTO apq (apq_cod, apq_qst_cod, apq_dthr, apq_questionado_n, apq_osm_serie, apq_osm_num, "
        "apq_definitivo) VALUES (900, 10, '2025-01-10 09:00:00.000000', 1, 1, 50, 'S')");
    sql("INSERT INTO rpa VALUES (10, 900, 1, 0, 'Alergia a dipirona', NULL), (10, 900, 2, 3, NULL, NULL), "
        "(10, 900, 3, 0, NULL, 'Histórico longo')");
  }
  Outcome pesqa(const std::string& login, std::vector<std::string> members) {
    return call("orvex11.ucom_pesqa", login, std::move(members));
  }
  // The order's applications as "questionnaire:item" in questionnaire and item order.
  std::string applications(int num = 100) {
    return one("SELECT group_concat(k, ' ') FROM (SELECT apq_qst_cod || ':' || IFNULL(apq_smm_num, '-') AS k FROM apq "
               "WHERE apq_osm_serie = 1 AND apq_osm_num = ? ORDER BY apq_qst_cod, apq_smm_num)",
               {rt::Value::long_(num)});
  }
};

TEST_F(UcomPesqa, PreparationPicksTheQuestionnairesThatApply) {
  struct Case {
    const char* what;
    const char* login;
    std::vector<std::string> before;
    const char* expected;
  };
  const Case cases[] = {
      // 10 every insurer; 11 mode N lacks C2; 12 lists both; 13 lacks C1 and C2; 14 lists C2 (Y);
      // 15 restricted; 16 male; 17 every exam; 18 cancelled item; 19 and 20 several exams; 21 sector.
      {"a user without the right", "ana", {}, "10:- 11:- 14:- 17:- 19:- 20:-"},
      {"a user with the right", "chefe", {}, "10:- 11:- 14:- 15:- 17:- 19:- 20:-"},
      {"only the qst_ind_rd ones", "ana", {"--", "i_bindrd", "true"}, "10:- 17:-"},
  };
  for (const Case& c : cases) {
    sql("DELETE FROM rpa WHERE rpa_apq_cod <> 900");
    sql("DELETE FROM apq WHERE apq_cod <> 900");
    std::vector<std::string> members = c.before;
    for (const char* m : {"--", "uof_qst_prepara", "1", "100", "pagina"}) members.push_back(m);
    const Outcome r = pesqa(c.login, members);
    ASSERT_EQ(r.status, 0) << c.what << r.out << r.err;
    EXPECT_EQ(result_of(r.out, "uof_qst_prepara"), "true") << c.what;
    EXPECT_EQ(applications(), c.expected) << c.what;
  }
  // Each application carries the patient, the session's user and the server's time.
  EXPECT_EQ(one("SELECT apq_questionado_nome || '|' || apq_questionado_n || '|' || apq_usr_login || '|' || apq_dthr "
                "FROM apq WHERE apq_qst_cod = 10 AND apq_cod <> 900"),
            "Maria|1|ana|2025-06-02 10:00:00.000000");
}

TEST_F(UcomPesqa, PerItemApplicationsAndTheMQuestion) {
  sql("INSERT INTO ini VALUES ('WEB', 'QST_P_SMK', 'S')");
  const Outcome r = pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // 19 links E1, E2 and E3: one application per item; 20 has an "M" question; 10 links one item.
  EXPECT_EQ(applications(), "10:- 11:- 14:- 17:- 19:1 19:2 19:3 20:-");
  EXPECT_EQ(one("SELECT COUNT(*) FROM rpa r JOIN apq a ON a.apq_cod = r.rpa_apq_cod WHERE a.apq_qst_cod = 19"), "3");
}

TEST_F(UcomPesqa, EarlierDefinitiveAnswersAreCopiedAndASecondPreparationAddsNothing) {
  Outcome r = pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana"});
  ASSERT_EQ(result_of(r.out, "uof_qst_prepara"), "true") << r.out;
  const std::string apq = one("SELECT apq_cod FROM apq WHERE apq_qst_cod = 10 AND apq_osm_num = 100");
  EXPECT_EQ(one("SELECT group_concat(v, '|') FROM (SELECT rpa_pgt_cod || '=' || IFNULL(rpa_resposta, '~') || ',' || "
                "IFNULL(rpa_resposta_texto, '~') || ',' || IFNULL(rpa_resposta_texto_longo, '~') AS v FROM rpa "
                "WHERE rpa_apq_cod = ? ORDER BY rpa_pgt_cod)",
                {rt::Value::string(apq)}),
            "1=0,Alergia a dipirona,~|2=3,~,~|3=0,~,Histórico longo");
  const std::string before = one("SELECT COUNT(*) FROM apq") + "/" + one("SELECT COUNT(*) FROM rpa");
  r = pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana"});
  EXPECT_EQ(result_of(r.out, "uof_qst_prepara"), "true") << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM apq") + "/" + one("SELECT COUNT(*) FROM rpa"), before);
}

TEST_F(UcomPesqa, NothingToPrepareAndFailures) {
  Outcome r = pesqa("ana", {"--", "uof_qst_prepara", "1", "101", "ana", "--", "uof_qst_prepara", "9", "9", "ana"});
  EXPECT_EQ(result_of(r.out, "uof_qst_prepara", 0), "false") << "only cancelled items";
  EXPECT_EQ(result_of(r.out, "uof_qst_prepara", 1), "false") << "no order";
  // A failing answer row rolls its application back whole and preparation stops there; the
  // applications committed before stay.
  // Applications 1, 2 and 3 go to questionnaires 10, 11 and 14; an answer row already holding
  // the key of 14's first answer makes its answer rows fail.
  sql("INSERT INTO rpa (rpa_qst_cod, rpa_apq_cod, rpa_pgt_cod, rpa_resposta) VALUES (14, 3, 1, 0)");
  r = pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana"});
  EXPECT_EQ(result_of(r.out, "uof_qst_prepara"), "false") << r.out;
  EXPECT_EQ(applications(), "10:- 11:-");
  EXPECT_EQ(one("SELECT COUNT(*) FROM apq WHERE apq_cod = 3"), "0");
  EXPECT_EQ(one("SELECT COUNT(*) FROM apq a WHERE a.apq_cod <> 900 AND NOT EXISTS "
                "(SELECT 1 FROM rpa r WHERE r.rpa_apq_cod = a.apq_cod)"),
            "0");
}

TEST_F(UcomPesqa, ConcurrentPreparationsCannotBothInsertAnApplication) {
  // The unique key refuses a second application of one questionnaire, order and item.
  sql("INSERT INTO apq (apq_cod, apq_qst_cod, apq_osm_serie, apq_osm_num) VALUES (1000, 10, 1, 100)");
  db_.execute("INSERT INTO apq (apq_cod, apq_qst_cod, apq_osm_serie, apq_osm_num) VALUES (1001, 10, 1, 100)");
  EXPECT_EQ(db_.sqlcode, -1);
  db_.rollback();
}

TEST_F(UcomPesqa, RecordingStoresBothAnswerFormsOrNeither) {
  ASSERT_EQ(result_of(pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana"}).out, "uof_qst_prepara"), "true");
  const std::string apq = one("SELECT apq_cod FROM apq WHERE apq_qst_cod = 10 AND apq_osm_num = 100");
  Outcome r = pesqa("ana", {"--", "uof_gravar_qst", "10", apq, "2\t7", "1\tSem alergias"});
  EXPECT_EQ(result_of(r.out, "uof_gravar_qst"), "1") << r.out;
  EXPECT_EQ(one("SELECT CAST(rpa_resposta AS TEXT) FROM rpa WHERE rpa_apq_cod = ? AND rpa_pgt_cod = 2", {rt::Value::string(apq)}), "7");
  EXPECT_EQ(one("SELECT rpa_resposta_texto FROM rpa WHERE rpa_apq_cod = ? AND rpa_pgt_cod = 1", {rt::Value::string(apq)}),
            "Sem alergias");
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"2\t9", "99\tpergunta que não existe"}, {"2\t9", "sem tabulação"}, {"2\tnove", ""}}) {
    r = pesqa("ana", {"--", "uof_gravar_qst", "10", apq, bad[0], bad[1]});
    EXPECT_EQ(result_of(r.out, "uof_gravar_qst"), "-1") << bad[1] << r.out;
    EXPECT_EQ(one("SELECT CAST(rpa_resposta AS TEXT) FROM rpa WHERE rpa_apq_cod = ? AND rpa_pgt_cod = 2", {rt::Value::string(apq)}),
              "7")
        << "the first form is not stored alone";
  }
}

TEST_F(UcomPesqa, VerifyTellsWhetherAQuestionnaireIsDue) {
  Outcome r = pesqa("ana", {"--", "uof_qst_verifica", "1", "100", "--", "uof_qst_verifica", "1", "101"});
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica", 0), "true") << r.out;
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica", 1), "false") << "only cancelled items";
  // Verification selects as preparation does: once prepared, nothing is due, also for the
  // questionnaires preparation leaves out (insurer lists, the restricted one for ana).
  r = pesqa("ana", {"--", "uof_qst_prepara", "1", "100", "ana", "--", "uof_qst_verifica", "1", "100"});
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica"), "false") << r.out;
  r = pesqa("chefe", {"--", "uof_qst_verifica", "1", "100"});
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica"), "true") << "the restricted one is due for chefe" << r.out;

  // One answered application a day: Maria answered questionnaire 10 this morning (the
  // applications prepared above carry copied answers, so they go first).
  sql("DELETE FROM rpa WHERE rpa_apq_cod < 900");
  sql("DELETE FROM apq WHERE apq_cod < 900");
  sql("INSERT INTO ini VALUES ('WEB', 'QST_POR_DI', 'S')");
  sql("INSERT INTO apq (apq_cod, apq_qst_cod, apq_dthr, apq_questionado_n, apq_osm_serie, apq_osm_num) "
      "VALUES (901, 10, '2025-06-02 08:00:00.000000', 1, 1, 60)");
  sql("INSERT INTO rpa VALUES (10, 901, 1, 0, 'Sim', NULL)");
  r = pesqa("ana", {"--", "uof_qst_verifica", "1", "102"});
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica"), "false") << r.out;
  sql("UPDATE apq SET apq_dthr = '2025-06-01 23:59:59.000000' WHERE apq_cod = 901");
  r = pesqa("ana", {"--", "uof_qst_verifica", "1", "102"});
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica"), "true") << "answered yesterday" << r.out;
}

TEST_F(UcomPesqa, VerificaExCountsAndTheInsurerClause) {
  // The check by exam codes is a member of the older runtime's build only.
  const Outcome current = pesqa("ana", {"--", "uof_qst_verifica_ex", "F", "E1"});
  EXPECT_NE(current.status, 0) << current.out;
  ASSERT_EQ(quorin::comhost::testing::comhost({"register", QUORIN_ORVEX_OLDER_MODULE}).status, 0);
  const Outcome r = call("orvex.ucom_pesqa", "ana", {"--", "uof_qst_verifica_ex", "F", "E1", "--", "uof_qst_verifica_ex", "F", "E1,999",
                                  "--", "uof_qst_verifica_ex", "F", "ZZ", "--", "uof_qst_verifica_ex", "F", "E4"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica_ex", 0), "1");
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica_ex", 1), "2");
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica_ex", 2), "0");
  EXPECT_EQ(result_of(r.out, "uof_qst_verifica_ex", 3), "1");

  platform::db::Params params;
  const std::string clause = ucom_pesqa::insurer_clause("C1", std::string("O'B"), true, params);
  EXPECT_NE(clause.find("(',' + a.qst_smk_convenio + ',') LIKE ?"), std::string::npos) << clause;
  ASSERT_EQ(params.size(), 4u);
  EXPECT_EQ(params[1].to_string(), "%,O'B,%") << "a code is a bound value, never SQL text";
}

}  // namespace
}  // namespace quorin
