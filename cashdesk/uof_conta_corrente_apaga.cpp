// uof_conta_corrente: deleting one entry, a lot or the entries of one type, reversing an entry
// into the reversal lot, and reconciling an entry. A lot deletion checks every entry before it
// deletes any; the reversal lot is drawn before the step's savepoint, so that a rolled-back step
// never gives a counter number back.
#include <vector>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

struct uof_conta_corrente::Guarded {
  bool found = false;
  bool reverse = false;
  std::string account, tipo;
  Decimal deb, cre;
  DateTime dt;
};

namespace {

std::string key_text(std::int32_t serie, std::int32_t lote, std::int32_t seq, const char* sep) {
  return std::to_string(serie) + "." + std::to_string(lote) + sep + std::to_string(seq);
}

// A competence month as six zero-padded digits.
std::string six_digits(const std::string& text) {
  const std::string t = rt::trim(text);
  if (t.empty() || t.size() >= 6) return t;
  return std::string(6 - t.size(), '0') + t;
}

std::string reversal_class(rt::Session& s) {
  return f_busca_dupla_ini(s, "TESOUR", "CFO_ESTORN", "TESOUR", "CFO_ESTORN", "@");
}

constexpr const char* unset_reversal_class =
    "A classe de estorno não foi parametrizada. O estorno não poderá ser realizado.";

}  // namespace

bool uof_conta_corrente::deletion_guards(const LedgerKey& k, Guarded& g) {
  rt::Session& s = session();
  g = Guarded{};
  db::Row row;
  Rows r = query_one(s,
                     "SELECT mcc.mcc_tipo, mcc.mcc_deb, mcc.mcc_cre, mcc.mcc_ccr, mcc.mcc_dt, ccr.ccr_tipo, "
                     "mcc.mcc_mmyy, mcc.mcc_concilia, mcc.mcc_mns_num, mcc.mcc_cpg_serie, mcc.mcc_cpg_num, "
                     "mcc.mcc_ipg_parc, ccr.ccr_tcc_cod FROM mcc LEFT JOIN ccr ON ccr.ccr_cod = mcc.mcc_ccr "
                     "WHERE mcc.mcc_serie = ? AND mcc.mcc_lote = ? AND mcc.mcc_seq = ?",
                     {rt::Value::long_(k.serie), rt::Value::long_(k.lote), rt::Value::long_(k.seq)}, row);
  const std::string failure = "Erro na leitura do lançamento (" + key_text(k.serie, k.lote, k.seq, "/") + ").";
  if (r == Rows::error) return refuse(remote_error(failure));
  if (r == Rows::none) return true;
  g.found = true;
  g.tipo = opt_str(row[0]).value_or("");
  g.deb = opt_dec(row[1]).value_or(Decimal());
  g.cre = opt_dec(row[2]).value_or(Decimal());
  g.account = opt_str(row[3]).value_or("");
  g.dt = opt_dt(row[4]).value_or(epoch());
  const std::int32_t ccr_tipo = opt_long(row[5]).value_or(0);
  std::string month = opt_str(row[6]).value_or("");
  const bool movement_entry = !row[8].is_null();
  const OptLong cpg_serie = opt_long(row[9]), cpg_num = opt_long(row[10]), parc = opt_long(row[11]);
  const OptLong tcc = opt_long(row[12]);

  // Competence month: the payable's, its instalment's, or the instalment's due month.
  bool paid = false;
  if (cpg_num) {
    db::Row p;
    r = query_one(s, "SELECT cpg_yymm_competencia FROM cpg WHERE cpg_serie = ? AND cpg_num = ?",
                  {long_value(cpg_serie), long_value(cpg_num)}, p);
    if (r == Rows::error) return refuse(remote_error(failure));
    std::string m = r == Rows::one ? six_digits(opt_str(p[0]).value_or("")) : "";
    r = query_one(s,
                  "SELECT ipg_mmyy, ipg_dt_vcto, ipg_status FROM ipg WHERE ipg_cpg_serie = ? AND ipg_cpg_num = ? "
                  "AND ipg_parc = ?",
                  {long_value(cpg_serie), long_value(cpg_num), long_value(parc)}, p);
    if (r == Rows::error) return refuse(remote_error(failure));
    if (r == Rows::one) {
      paid = opt_str(p[2]).value_or("") == "P";
      if (m.empty() || m == "000000") m = six_digits(opt_str(p[0]).value_or(""));
      if (m.empty()) {
        if (const OptDt due = opt_dt(p[1])) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "%04d%02d", due->date.year, due->date.month);
          m = buf;
        }
      }
    }
    month = m;
  }
  if (!movement_entry && !paid && i_btestarcompet) {
    db::Row e;
    r = query_one(s, "SELECT emc_status FROM emc WHERE emc_mmyy = ?", {rt::Value::string(month)}, e);
    if (r == Rows::error) return refuse(remote_error(failure));
    if (r == Rows::one && opt_str(e[0]).value_or("") == "E")
      return refuse("O mês de competência '" + month + "' já foi encerrado. (" + key_text(k.serie, k.lote, k.seq, "/") +
                    ")");
  }
  const bool with_closings = ccr_tipo == 1 || ccr_tipo == 2;
  const std::string cls = reversal_class(s);
  if (with_closings && cls == "N") i_bnaoestornar = true;
  std::string tcc_tipo;
  if (ccr_tipo != 2 && tcc) {
    db::Row tr;
    r = query_one(s, "SELECT tcc_tipo FROM tcc WHERE tcc_cod = ?", {rt::Value::long_(*tcc)}, tr);
    if (r == Rows::error) return refuse(remote_error(failure));
    if (r == Rows::one) tcc_tipo = opt_str(tr[0]).value_or("");
  }
  if (ccr_tipo == 1) {
    if (!i_bnaoestornar) g.reverse = true;
    else if (tcc_tipo != "P" && closed(g.account, g.dt)) return false;
  } else if (ccr_tipo == 2) {
    g.reverse = !i_bnaoestornar;
  } else {
    g.reverse = !i_bnaoestornar && (tcc_tipo == "B" || tcc_tipo == "N" || tcc_tipo == "D");
  }
  if (g.reverse && cls == "@") return refuse(unset_reversal_class);
  return true;
}

bool uof_conta_corrente::draw_reversal_lot() {
  if (i_nmccloteestorno == 0) i_nmccloteestorno = f_contador(session(), "MCC", ledger_series());
  return i_nmccloteestorno != 0;
}

bool uof_conta_corrente::delete_one(const LedgerKey& k, const Guarded& g) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!g.found) return true;
  if (g.reverse && !reversal(k, false)) return false;
  t.execute("DELETE FROM mcc WHERE mcc_serie = ? AND mcc_lote = ? AND mcc_seq = ?",
            {rt::Value::long_(k.serie), rt::Value::long_(k.lote), rt::Value::long_(k.seq)});
  if (t.sqlcode < 0)
    return refuse(remote_error("Erro no cancelamento do lançamento em conta corrente (" + g.account + ")."));
  if (t.sqlnrows > 0) {
    const Decimal diff = g.deb - g.cre;
    if (!diff.round(10).is_zero() && !apply_total(g.account, diff, g.tipo, g.dt)) return false;
  }
  if (s.state<ledger_session_state>().s_scontabonline == "S") {
    t.execute(
        "DELETE FROM lct WHERE lct_reg_proced = 'EXP' AND lct_mcc_serie = ? AND lct_mcc_lote = ? AND "
        "(lct_mcc_seq = ? OR lct_mcc_seq IS NULL OR lct_mcc_seq = 0) AND NOT EXISTS (SELECT 1 FROM exc WHERE "
        "exc.exc_id = lct.lct_exc_id AND (exc.exc_ind_fechado = 'S' OR (exc.exc_ind_fechado = 'P' AND "
        "exc.exc_dthr_fecha_parcial >= lct.lct_dthr)))",
        {rt::Value::long_(k.serie), rt::Value::long_(k.lote), rt::Value::long_(k.seq)});
    if (t.sqlcode < 0) throw f_create_runtime_error(s, remote_error("Erro na exclusão do lançamento contábil."));
  }
  return true;
}

bool uof_conta_corrente::uof_apaga_mcc(OptLong p_nmcclote, OptLong p_nmccserie, OptLong p_nmccseq) {
  i_sremotemsg.clear();
  if (!p_nmcclote || !p_nmccserie || !p_nmccseq) return refuse("O lançamento a cancelar não foi informado.");
  const LedgerKey k{*p_nmccserie, *p_nmcclote, *p_nmccseq};
  Guarded g;
  if (!deletion_guards(k, g)) return false;
  if (g.found && g.reverse && !draw_reversal_lot()) return refuse("Erro na numeração do lote de estorno.");
  db::Savepoint step(db::sqlca(session()), "sp_mcc_apaga");
  if (!step.ok()) return refuse(remote_error("Erro no cancelamento do lançamento em conta corrente."));
  if (!delete_one(k, g)) return false;
  step.release();
  return true;
}

bool uof_conta_corrente::uof_apaga_mcc(OptLong p_nmccserie, OptLong p_nmcclote) {
  i_sremotemsg.clear();
  if (!p_nmccserie || !p_nmcclote) return refuse("O lote a cancelar não foi informado.");
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const std::int32_t serie = *p_nmccserie, lote = *p_nmcclote;
  std::shared_ptr<u_ds_print> ds;
  std::string error;
  try {
    error = f_create_datastore(s, ds,
                               "SELECT * FROM mcc WHERE mcc.mcc_serie = " + std::to_string(serie) + " AND " +
                                   " mcc.mcc_lote = " + std::to_string(lote));
  } catch (const rt::RuntimeError& e) {
    error = e.what();
  }
  if (!error.empty()) return refuse("Erro na busca dos itens para o cancelamento. \n" + error);
  std::vector<std::pair<LedgerKey, Guarded>> items;
  const auto& engine = ds->engine();
  for (long r = 1; r <= engine.row_count(); ++r) {
    const auto seq = engine.get_item_number(r, "mcc_seq");
    if (!seq) continue;
    items.push_back({LedgerKey{serie, lote, static_cast<std::int32_t>(seq->to_int64())}, Guarded{}});
  }
  ds.reset();
  // Every entry's guards before any deletion: a refusal leaves the lot whole.
  bool any_reversal = false;
  for (auto& [k, g] : items) {
    if (!deletion_guards(k, g)) return false;
    any_reversal = any_reversal || (g.found && g.reverse);
  }
  if (any_reversal && !draw_reversal_lot()) return refuse("Erro na numeração do lote de estorno.");
  db::Savepoint step(t, "sp_mcc_apaga_lote");
  if (!step.ok()) return refuse(remote_error("Erro no cancelamento do lote."));
  for (const auto& [k, g] : items)
    if (!delete_one(k, g)) return false;
  t.execute("UPDATE rdi SET rdi_mcc_serie_dep = NULL, rdi_mcc_lote_dep = NULL WHERE rdi_mcc_serie_dep = ? AND "
            "rdi_mcc_lote_dep = ?",
            {rt::Value::long_(serie), rt::Value::long_(lote)});
  if (t.sqlcode < 0) return refuse(remote_error("Erro na atualização dos movimentos."));
  step.release();
  return true;
}

bool uof_conta_corrente::uof_apaga_mcc(const OptStr& p_sconta, const OptDt& p_dtreferencia, const OptStr& p_sflag) {
  i_sremotemsg.clear();
  if (!p_dtreferencia) return refuse("A data de referência não foi informada.");
  db::Savepoint step(db::sqlca(session()), "sp_mcc_apaga_tipo");
  if (!step.ok()) return refuse(remote_error("Erro no cancelamento dos lançamentos."));
  if (!delete_by_type(p_sconta.value_or(""), *p_dtreferencia, p_sflag.value_or(""))) return false;
  step.release();
  return true;
}

bool uof_conta_corrente::reversal(const LedgerKey& k, bool p_breimp) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const std::string cls = reversal_class(s);
  if (cls == "@") return refuse(unset_reversal_class);
  if (cls == "N") return true;
  if (!draw_reversal_lot()) return refuse("Erro na numeração do lote de estorno.");
  db::Row row;
  const Rows r = query_one(s,
                           "SELECT mcc_ccr, mcc_doc, mcc_dt, mcc_mmyy, mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, "
                           "mcc_obs, mcc_usr_login, mcc_cnv, mcc_concilia, mcc_dt_compensa, mcc_dt_concilia "
                           "FROM mcc WHERE mcc_serie = ? AND mcc_lote = ? AND mcc_seq = ?",
                           {rt::Value::long_(k.serie), rt::Value::long_(k.lote), rt::Value::long_(k.seq)}, row);
  if (r == Rows::error)
    return refuse(remote_error("Erro na leitura do lançamento (" + key_text(k.serie, k.lote, k.seq, "/") + ")."));
  if (r == Rows::none)
    return refuse("O lançamento " + key_text(k.serie, k.lote, k.seq, "/") + " não foi encontrado para o estorno.");
  const OptStr account = opt_str(row[0]), doc = opt_str(row[1]), mmyy = opt_str(row[3]), tipo = opt_str(row[4]);
  const DateTime dt = opt_dt(row[2]).value_or(epoch());
  const OptDec deb = opt_dec(row[5]), cre = opt_dec(row[6]);
  const OptStr cfo = opt_str(row[7]), obs = opt_str(row[8]), login = opt_str(row[9]), cnv = opt_str(row[10]);
  i_sconcilia = opt_str(row[11]);
  i_dtcompensa = opt_dt(row[12]);
  i_dtconcilia = opt_dt(row[13]);

  DateTime copy_dt = dt, counter_dt;
  if (p_breimp) {
    if (dt.time != rt::Time{}) copy_dt = dt.add_seconds(-1);
    counter_dt = copy_dt;
  } else {
    const DateTime now = f_server_datetime(s);
    counter_dt = now < dt ? dt.add_seconds(1) : now;
  }
  // A cancelled cheque of the account with the document's number.
  std::optional<std::int32_t> cheque;
  if (doc) cheque = parse_long(*doc);
  bool cancelled_cheque = false;
  if (cheque) {
    db::Row c;
    const Rows cr = query_one(s,
                              "SELECT chq_numero FROM chq WHERE chq_ccr_banco = ? AND chq_numero = ? AND "
                              "chq_status = 'C' AND chq_motivo_cancela IS NOT NULL",
                              {str_value(account, false), rt::Value::long_(*cheque)}, c);
    if (cr == Rows::error) return refuse(remote_error("Erro na leitura do cheque cancelado."));
    cancelled_cheque = cr != Rows::none;
  }
  const OptLong lot = i_nmccloteestorno;
  const OptStr none;
  // The copy of the entry.
  i_bestorno = true;
  i_susrestorno = login;
  i_scnvcod = cnv;
  if (!uof_insere_mcc(account, lot, doc, copy_dt, mmyy, tipo, deb, cre, cfo, obs, none, none, OptLong()))
    return false;
  // The counter-entry, debit and credit swapped, in the reversal class.
  i_bestorno = true;
  i_susrestorno = i_slogin;
  i_scfodocestorno = cfo;
  i_scnvcod = cnv;
  if (!uof_insere_mcc(account, lot, doc, counter_dt, mmyy, tipo, cre, deb, OptStr(cls), obs, none, none, OptLong()))
    return false;
  if (cancelled_cheque) {
    t.execute("UPDATE chq SET chq_mcc_serie = ?, chq_mcc_lote = ?, chq_mcc_seq = ? WHERE chq_ccr_banco = ? AND "
              "chq_numero = ?",
              {rt::Value::long_(ledger_series()), rt::Value::long_(i_nmccloteestorno), rt::Value::long_(i_nseq),
               str_value(account, false), rt::Value::long_(*cheque)});
    if (t.sqlcode < 0) return refuse(remote_error("Erro na atualização do cheque cancelado."));
  }
  return true;
}

bool uof_conta_corrente::uof_estorno_lanc(OptLong p_nmccserie, OptLong p_nmcclote, OptLong p_nmccseq, bool p_breimp) {
  i_sremotemsg.clear();
  if (!p_nmccserie || !p_nmcclote || !p_nmccseq) return refuse("O lançamento a estornar não foi informado.");
  rt::Session& s = session();
  const std::string cls = reversal_class(s);
  if (cls == "@") return refuse(unset_reversal_class);
  if (cls == "N") return true;
  if (!draw_reversal_lot()) return refuse("Erro na numeração do lote de estorno.");
  db::Savepoint step(db::sqlca(s), "sp_mcc_estorno");
  if (!step.ok()) return refuse(remote_error("Erro no estorno do lançamento."));
  if (!reversal(LedgerKey{*p_nmccserie, *p_nmcclote, *p_nmccseq}, p_breimp)) return false;
  step.release();
  return true;
}

bool uof_conta_corrente::uof_conciliar(OptLong p_nmccserie, OptLong p_nmcclote, OptLong p_nmccseq,
                                       const OptDt& p_dtconcilia, const OptDt& p_dtcompensa, bool p_bconciliar) {
  i_sremotemsg.clear();
  rt::Session& s = session();
  if (!p_nmccserie || !p_nmcclote || !p_nmccseq) return refuse("O lançamento a conciliar não foi informado.");
  if (p_bconciliar && p_dtcompensa && p_dtcompensa->date > f_server_datetime(s).date)
    return refuse("A data da conciliação não pode ser maior do que a data atual.");
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_mcc_conciliar");
  const std::string failure =
      "Erro na conciliação. (" + key_text(*p_nmccserie, *p_nmcclote, *p_nmccseq, " / ") + ")";
  if (!step.ok()) throw f_create_runtime_error(s, remote_error(failure));
  t.execute("UPDATE mcc SET mcc_concilia = ?, mcc_dt_concilia = ?, mcc_dt_compensa = ? WHERE mcc_serie = ? AND "
            "mcc_lote = ? AND mcc_seq = ?",
            {rt::Value::string(p_bconciliar ? "S" : "N"),
             p_dtconcilia ? rt::Value::datetime(*p_dtconcilia) : rt::Value::null(rt::Kind::DateTime),
             p_dtcompensa ? rt::Value::datetime(*p_dtcompensa) : rt::Value::null(rt::Kind::DateTime),
             rt::Value::long_(*p_nmccserie), rt::Value::long_(*p_nmcclote), rt::Value::long_(*p_nmccseq)});
  if (t.sqlcode < 0) throw f_create_runtime_error(s, remote_error(failure));
  step.release();
  return true;
}

}  // namespace quorin
