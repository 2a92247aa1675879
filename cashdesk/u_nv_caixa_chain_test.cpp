// The whole payment of the reception cash desk on one small fixture: uof_gerar_mte with its real
// chain (item linking, the internal note processed by billing, the till posting at the
// reception, the payment item and its receipt movement) and uof_excluir_mte undoing it; a write
// aborted anywhere in either leaves every table as it was; two sessions on one file creating a
// payment for one order, or cancelling one payment: one proceeds, the other is refused and
// writes nothing. The single steps' own cases are in their own tests.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/request_scope_test.h"
#include "cashdesk/caixa_chain_fixture_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/runtime/error.h"
#include "util/components/ucom_util.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using rt::Value;

// Every table the chain and its cancellation write (the counters apart: drawn numbers stay drawn).
constexpr std::initializer_list<const char*> written_tables = {"mte", "rdi", "smm", "osm", "nfs", "mns",
                                                               "mcc", "ccr", "cpg", "ipg", "lct", "evt",
                                                               "idc", "ibx", "ext", "cth", "chq", "udp"};

class CaixaChainTest : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_fature::static_class());
    r.add(u_nv_caixa::static_class());
    r.add(ucom_util::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    wait_little_for_locks();
    for (const char* sql : caixa_chain_rows) exec(sql);
    sqlca().commit();
  }
  // A second session with its own objects and its own connection to the same file.
  void open_other() { other = second_session(); }
  std::shared_ptr<u_nv_caixa> caixa(rt::Session& session) { return session.create_as<u_nv_caixa>("u_nv_caixa"); }
  // Every row of the written tables through `t`.
  std::string tables(db::Transaction& t) {
    std::string out;
    for (const char* table : written_tables) {
      // Rows sorted as text: a table's content, whatever order its row ids have.
      std::istringstream lines(rows_of(t, std::string("SELECT * FROM ") + table));
      std::vector<std::string> sorted;
      for (std::string line; std::getline(lines, line);) sorted.push_back(line);
      std::sort(sorted.begin(), sorted.end());
      out += std::string(table) + ":\n";
      for (const std::string& line : sorted) out += line + "\n";
    }
    return out;
  }
  std::string tables() { return tables(sqlca()); }
  // The written tables less what a cancellation keeps by design: the logically deleted payment
  // and its items, the released items' last rule, competence and adjustments, the order's
  // release time, the ledger's reversal lots, the event log.
  std::string restorable() {
    auto columns_except = [&](const char* table, std::initializer_list<const char*> kept) {
      std::string list;
      db::Cursor c = sqlca().declare_cursor(std::string("SELECT name FROM pragma_table_info('") + table + "')");
      sqlca().open(c);
      db::Row row;
      while (sqlca().fetch(c, row)) {
        const std::string name = row[0].to_string();
        if (std::find_if(kept.begin(), kept.end(), [&](const char* k) { return name == k; }) == kept.end())
          list += (list.empty() ? "" : ", ") + name;
      }
      sqlca().close(c);
      return list;
    };
    std::string out;
    for (const char* table : written_tables) {
      const std::string t = table;
      if (t == "mte" || t == "evt") continue;
      std::string sql = "SELECT * FROM " + t;
      if (t == "rdi")
        sql += " WHERE NOT EXISTS (SELECT 1 FROM mte WHERE mte_serie = rdi_mte_serie AND mte_seq = rdi_mte_seq AND "
               "mte_del_logica = 'S')";
      else if (t == "smm")
        sql = "SELECT " +
              columns_except("smm", {"smm_hon_seq", "smm_yymm", "smm_ajuste_vlr", "smm_ajuste_estorno",
                                     "smm_vlr_estorno"}) +
              " FROM smm ORDER BY smm_osm_serie, smm_osm, smm_num";
      else if (t == "osm")
        sql = "SELECT " + columns_except("osm", {"osm_lib_pag_dthr"}) + " FROM osm ORDER BY osm_serie, osm_num";
      else if (t == "mcc")
        sql += " WHERE mcc_lote NOT IN (SELECT mcc_lote FROM mcc WHERE mcc_cfo_cod = 'CEST')";
      out += t + ":\n" + rows_of(sqlca(), sql) + "--\n";
    }
    return out;
  }
  // The committed state, read through a connection of its own.
  std::string committed() {
    db::Transaction reader;
    connect_own(reader);
    const std::string out = tables(reader);
    reader.disconnect();
    return out;
  }
  std::string log_text() {
    std::ifstream in(tmp.path() / "quorin" / "log_mte_proc_interrompido.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string excluir(rt::Session& session, int seq = 1) {
    auto cx = caixa(session);
    cx->cancmtepelosistema = true;
    return cx->uof_excluir_mte(124, seq, std::string("Desistência"), std::string("ANA"));
  }
  // uof_gerar_mte, a run-time error counted as a failure with its text.
  bool gerar(rt::Session& session, std::string& msg) {
    auto cx = caixa(session);
    try {
      const bool ok = cx->uof_gerar_mte(1, 1);
      msg = cx->uof_get_msg_erro();
      return ok;
    } catch (const rt::RuntimeError& e) {
      msg = std::string("exceção: ") + e.what();
      return false;
    }
  }

  std::shared_ptr<rt::Session> other;
};

TEST_F(CaixaChainTest, GerarMteRunsTheWholeChain) {
  RequestScope scope(request_with(3, {{"userLoged", "ANA"}}));
  std::string msg;
  ASSERT_TRUE(gerar(*s, msg)) << msg;
  EXPECT_EQ(msg, "");
  sqlca().commit();
  EXPECT_EQ(rows_of(sqlca(), "SELECT mte_serie, mte_seq, mte_tipo, mte_status, mte_valor, mte_recepcao, mte_str_recep, "
                             "mte_usr_login, mte_ind_pac_resp, mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, "
                             "mte_mcc_serie_caixa, mte_mcc_lote_caixa, mte_cpg_num_troco, mte_del_logica FROM mte"),
            "124|1|A|D|100.00|R|REC|ANA|S|NC|C|1|124|2|~|N|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_num, smm_sfat, smm_mte_serie, smm_mte_seq, smm_hon_seq, smm_yymm, "
                             "smm_ajuste_vlr FROM smm ORDER BY smm_num"),
            "1|F|124|1|1|202405|0.00|\n2|F|124|1|1|202405|0.00|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT osm_status FROM osm"), "F|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT nfs_tipo, nfs_serie, nfs_numero, nfs_valor, nfs_emp_codigo, nfs_status, "
                             "nfs_str_cod, nfs_emp_cod FROM nfs"),
            "NC|C|1|100.00|001|P|REC|1|\n");
  // The till lot: the direct-receipt entry of an item-less payment is 0 and skipped; the
  // reception account carries the net.
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre FROM mcc WHERE mcc_doc = "
                             "'124.1' ORDER BY mcc_lote, mcc_seq"),
            "2|2|CXREC|R|100.00|0.00|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, rdi_recepcao, "
                             "rdi_usr_login, rdi_mns_serie, mns_tipo, mns_vlr, mns_ccr_cod, mns_ind_liberado FROM rdi "
                             "JOIN mns ON mns_serie = rdi_mns_serie AND mns_num = rdi_mns_num"),
            "1|W|100.00|P|R|ANA|124|RN|100.00|999|S|\n");
  const std::string log = log_text();
  EXPECT_NE(log.find("] u_nv_caixa.uof_processar_smm:131\r\n\tmte_serie = 124, mte_seq = 1, mte_status = 'X'\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("] u_nv_caixa.uof_processar_mte:10\r\n\tmte_serie = 124, mte_seq = 1, mte_status = 'Z'\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("uof_gerar_mte:"), std::string::npos) << log;
}

TEST_F(CaixaChainTest, CancellingThePaymentRestoresEveryTable) {
  RequestScope scope(request_with(3, {{"userLoged", "ANA"}}));
  const std::string restorable_before = restorable();
  std::string msg;
  ASSERT_TRUE(gerar(*s, msg)) << msg;
  sqlca().commit();
  ASSERT_EQ(excluir(*s), "");
  sqlca().commit();
  // The payment stays, logically deleted with its reason, user and time, its note and lot gone.
  EXPECT_EQ(rows_of(sqlca(), "SELECT mte_status, mte_del_logica, mte_motivo_cancela, mte_usr_login_cancela, "
                             "mte_dthr_cancela, mte_nfs_numero, mte_mcc_lote_caixa FROM mte"),
            "A|S|Desistência|ANA|2024-06-12 10:00:00|~|~|\n");
  // Its item stays with it, released again and without its movement.
  EXPECT_EQ(rows_of(sqlca(), "SELECT rdi_seq, rdi_forma_pag, rdi_valor, rdi_lib_repasse, rdi_recepcao, rdi_mns_serie, "
                             "rdi_mns_num FROM rdi"),
            "1|W|100.00|S|R|~|~|\n");
  // The items are free again; they keep the rule, competence and zero adjustments of the linking,
  // and the order its release time.
  EXPECT_EQ(rows_of(sqlca(), "SELECT smm_num, smm_sfat, smm_mte_serie, smm_hon_seq, smm_yymm, smm_ajuste_vlr FROM smm "
                             "ORDER BY smm_num"),
            "1|A|~|1|202405|0.00|\n2|A|~|1|202405|0.00|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT osm_status, osm_lib_pag_dthr FROM osm"), "I|2024-06-12 10:00:00|\n");
  // The ledger keeps a reversal lot for each deleted till entry: the entry and its reversal,
  // netting to 0 on each account.
  EXPECT_EQ(rows_of(sqlca(), "SELECT mcc_ccr, SUM(mcc_deb), SUM(mcc_cre), COUNT(*) FROM mcc GROUP BY mcc_ccr "
                             "ORDER BY mcc_ccr"),
            "999|100|100|2|\nCXREC|100|100|2|\n");
  EXPECT_EQ(rows_of(sqlca(), "SELECT COUNT(*) FROM mcc WHERE mcc_cfo_cod = 'CEST' AND mcc_deb = 0"), "2|\n");
  // Everything else is as before the payment.
  EXPECT_EQ(restorable(), restorable_before);
}

// A write aborted at each step of the chain, then of its cancellation: the tables stay as they
// were, run after run, until the run that writes past every fault completes.
TEST_F(CaixaChainTest, AFailureAnywhereLeavesTheTables) {
  RequestScope scope(request_with(3, {{"userLoged", "ANA"}}));
  install_faults(written_tables);
  struct Step {
    const char* what;
    std::function<bool(std::string&)> run;
  };
  const Step steps[] = {
      {"uof_gerar_mte", [&](std::string& m) { return gerar(*s, m); }},
      {"uof_excluir_mte",
       [&](std::string& m) {
         try {
           // The payment the completed run created (every failed run drew a number).
           m = excluir(*s, std::stoi(scalar("SELECT MAX(mte_seq) FROM mte")));
         } catch (const rt::RuntimeError& e) {
           m = std::string("exceção: ") + e.what();
         }
         return m.empty();
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string before = tables();
    int runs = 0;
    for (int n = 1; n < 200; ++n) {
      exec("UPDATE fault SET remaining = ?", {Value::long_(n)});
      sqlca().commit();
      std::string msg;
      const bool ok = step.run(msg);
      if (ok) {
        runs = n;
        break;
      }
      EXPECT_EQ(msg.rfind("exceção", 0), std::string::npos) << "write " << n << ": " << msg;
      EXPECT_FALSE(msg.empty()) << "write " << n;
      EXPECT_EQ(tables(), before) << "write " << n << ": " << msg;
      sqlca().rollback();
    }
    // The whole chain (and its undoing) writes dozens of rows; a run that completes after a
    // few writes means a step was skipped.
    EXPECT_GT(runs, 20);
    exec("UPDATE fault SET remaining = 0");
    sqlca().commit();
  }
}

TEST_F(CaixaChainTest, TwoSessionsOnOnePayment) {
  RequestScope scope(request_with(3, {{"userLoged", "ANA"}}));
  open_other();
  db::Transaction& t2 = db::sqlca(*other);
  struct Case {
    const char* what;
    bool cancel;                // cancelling the payment (else creating it)
    bool first_commits_before;  // the second starts after the first's commit, or while its unit is open
    const char* message;        // the second's refusal; nullptr: a database error ("Erro na ...")
  };
  const Case cases[] = {
      {"creating, after the first committed", false, true, "A ordem de serviço não tem itens em aberto para pagamento."},
      {"creating, while the first's unit is open", false, false, nullptr},
      {"cancelling, after the first committed", true, true, "Este pagamento já foi cancelado."},
      {"cancelling, while the first's unit is open", true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string msg;
    ASSERT_TRUE(gerar(*s, msg)) << msg;
    const std::string seq = scalar("SELECT MAX(mte_seq) FROM mte");
    const int n = std::stoi(seq);
    if (c.cancel) {
      sqlca().commit();
      ASSERT_EQ(excluir(*s, n), "");
    }
    if (c.first_commits_before) sqlca().commit();
    const std::string before = committed();
    std::string second;
    if (c.cancel) {
      second = excluir(*other, n);
    } else {
      EXPECT_FALSE(gerar(*other, second));
    }
    if (c.message) {
      EXPECT_EQ(second, c.message);
    } else {
      EXPECT_EQ(second.rfind("Erro na", 0), 0u) << second;
    }
    t2.commit();
    EXPECT_EQ(committed(), before) << "the refused session wrote nothing";
    if (!c.first_commits_before) sqlca().commit();
    t2.rollback();
    // The first's work stands once: one live payment posted, or the payment cancelled.
    if (c.cancel) {
      EXPECT_EQ(rows_of(sqlca(), "SELECT mte_del_logica, mte_status FROM mte WHERE mte_seq = " + seq), "S|A|\n");
    } else {
      EXPECT_EQ(rows_of(sqlca(), "SELECT mte_seq, mte_status FROM mte WHERE mte_del_logica = 'N'"), seq + "|D|\n");
      ASSERT_EQ(excluir(*s, n), "");
      sqlca().commit();
    }
  }
}

}  // namespace
}  // namespace quorin
