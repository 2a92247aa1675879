// u_nv_fature: the direct posting of a cash-desk payment item to the providers' accounts
// (uof_processar_rdi). One step of the caller's unit inside its own savepoint: the claim of the
// item, the postings, the rounding line and the release flag are kept together or not at all.
// The remote progress in FATURE/REMOTOM is side work, outside the step.
#include <cstdio>

#include "base/counter.h"
#include "base/date_time.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

// One item of the payment item, as the posting reads it.
struct RdiItem {
  std::optional<std::int32_t> hon, med, aux, mreq;
  rt::Decimal vlr, qt;
  std::optional<std::string> cnv, yymm, cfo, str, osm_str;
};

void remote_progress(rt::Session& s, const std::string& value) {
  db::SideWork(db::sqlca(s))
      .write("UPDATE ini SET ini_valor = ? WHERE ini_ing_cod = 'FATURE' AND ini_cod = 'REMOTOM'",
             {rt::Value::string(value)});
}

}  // namespace

std::string u_nv_fature::uof_processar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{long_value(p_nmteserie), long_value(p_nmteseq), long_value(p_nrdiseq)};
  db::Savepoint step(t, "sp_fature_rdi");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização da Nota."));

  db::Row row;
  const Rows r = query_one(s, "SELECT rdi_valor, rdi_lib_repasse FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? "
                              "AND rdi_seq = ?", key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  if (r != Rows::one) return "O item do pagamento não foi encontrado.";
  const Decimal rdi_valor = opt_dec(row[0]).value_or(Decimal());
  // The claim: one row exactly, and only while nobody else is posting it.
  t.execute("UPDATE rdi SET rdi_lib_repasse = 'X' WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ? "
            "AND (rdi_lib_repasse IS NULL OR rdi_lib_repasse <> 'X')",
            key);
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  if (t.sqlnrows != 1) return "Este item do pagamento já esta sendo processado por outro usuário.";

  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(login);
  const DateTime now = f_server_datetime(s);
  const std::int32_t serie = now.date.year - 1900;
  const std::int32_t lote = f_contador(s, "MCC", serie);
  std::int32_t seq = 0;
  Decimal running;

  std::vector<RdiItem> items;
  db::Cursor cur = t.declare_cursor(
      "SELECT smm_hon_seq, smm_vlr, smm_qt, osm_cnv, smm_yymm, ctf_cfo_cod, smm_str, osm_str, smm_med, smm_aux, "
      "osm_mreq FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
      "LEFT JOIN smk ON smk_tipo = smm_tpcod AND smk_cod = smm_cod LEFT JOIN ctf ON ctf_cod = smk_ctf "
      "WHERE smm_rdi_mte_serie = ? AND smm_rdi_mte_seq = ? AND smm_rdi_seq = ? "
      "ORDER BY smm_osm_serie, smm_osm, smm_num");
  t.open(cur, key);
  if (t.sqlcode < 0) return uof_erro_sql(std::string("Erro na busca dos lançamentos."));
  while (t.fetch(cur, row)) {
    RdiItem it;
    it.hon = opt_long(row[0]), it.vlr = opt_dec(row[1]).value_or(Decimal()), it.qt = opt_dec(row[2]).value_or(Decimal());
    it.cnv = opt_str(row[3]), it.yymm = opt_str(row[4]), it.cfo = opt_str(row[5]), it.str = opt_str(row[6]);
    it.osm_str = opt_str(row[7]), it.med = opt_long(row[8]), it.aux = opt_long(row[9]), it.mreq = opt_long(row[10]);
    items.push_back(std::move(it));
  }
  const bool failed = t.sqlcode < 0;
  t.close(cur);
  if (failed) return uof_erro_sql(std::string("Erro na busca dos lançamentos."));

  auto post = [&](const std::string& account, const Decimal& value, const OptStr& cnv, const OptStr& yymm,
                  const OptStr& cfo, const OptStr& obs, const OptStr& str, OptLong hon) {
    return ledger->uof_insere_mcc(account, lote, ++seq, std::string("0"), cnv, now, yymm, std::string("F"),
                                  Decimal(), value, serie, cfo, 0, std::string(), std::string(), now, obs,
                                  std::nullopt, std::nullopt, std::nullopt, str, hon);
  };
  const RdiItem* last = nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RdiItem& it = items[i];
    last = &it;
    if (i_bremoto) {
      char progress[48];
      std::snprintf(progress, sizeof progress, "%05u%05u", static_cast<unsigned>((i + 1) % 100000), static_cast<unsigned>(items.size() % 100000));
      remote_progress(s, progress);
    }
    running += it.vlr;
    const OptStr cfo = it.cfo && !it.cfo->empty() ? it.cfo : OptStr(general_account);
    const OptDec rest = uof_rateio_c(it.hon, it.vlr, it.vlr, it.qt, Decimal(), Decimal());
    if (!rest) return "Processamento interrompido.";
    running -= *rest;
    for (std::size_t n = 0; n < i_rateio.size(); ++n) {
      if (i_rateio[n].valor == Decimal()) continue;
      uof_tratar_conta(static_cast<std::int32_t>(n + 1), it.med, it.aux, it.str, it.osm_str, it.mreq);
      const std::string account = i_rateio[n].conta.value_or(general_account);
      if (!post(account, i_rateio[n].valor, it.cnv, it.yymm, cfo, std::string("Recebimento Direto"), it.str, it.hon))
        return "Erro no lançamento de conta corrente (" + account + ").";
    }
  }
  if (i_bremoto) remote_progress(s, "N");

  const Decimal diff = rdi_valor - running;
  if (diff != Decimal()) {
    std::string account = general_account;
    if (query_one(s, "SELECT cfg_cc_arred FROM cfg", {}, row) == Rows::one && !row[0].is_null())
      account = row[0].to_string();
    if (!post(account, diff, last ? last->cnv : OptStr(), last ? last->yymm : OptStr(), std::string(general_account),
              std::string("Dif. de Arredond."), std::nullopt, std::nullopt))
      return "Erro no lançamento de conta corrente (" + account + ").";
  }
  t.execute("UPDATE rdi SET rdi_lib_repasse = 'S' WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ?", key);
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  step.release();
  return "";
}

}  // namespace quorin
