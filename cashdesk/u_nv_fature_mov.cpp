// u_nv_fature: processing one movement of a processed note (uof_movimentar_nf) and undoing it
// (uof_cancelar_mns). Processing turns a receipt, glosa, tax, discount, correction, fine or
// settlement into ledger postings on the note's accounts, the bank and the receivable, records
// what each billed item received or lost (ext), processes the movement's sub-movements into the
// same lot, settles credits and inter-company balances and marks the movement processed.
// Cancellation deletes what processing wrote after its guards and returns the movement to "N".
//
// Each call is one step of the caller's unit inside its own savepoint and commits nothing: a
// refusal or failure anywhere, also in a sub-movement, leaves every table as it was. The
// movement is claimed with an UPDATE conditioned on the flag read that must change one row; a
// movement met twice among the sub-movements of one run is refused (a parent cycle would recurse
// for ever). The remote progress row FATURE/REMOTOM is side work outside the step. Not the note's
// own processing (u_nv_fature_nfs.cpp) nor the credits' rules (u_nv_fature_credito.cpp).
#include <set>
#include <utility>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/settings_lookup.h"
#include "base/u_nv_debugmessage.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/dw/format.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

struct u_nv_fature::MovementRun {
  std::set<std::pair<std::int32_t, std::int32_t>> seen;  // the movements this run has met
};

namespace {

using Decimal = rt::Decimal;
using OptStr = std::optional<std::string>;
using OptLong = std::optional<std::int32_t>;

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", d.date.year, d.date.month);
  return buf;
}

std::string setting(rt::Session& s, const char* group, const char* key, const char* def) {
  return f_busca_dupla_ini(s, group, key, group, key, def);
}
std::string ini(rt::Session& s, const char* group, const char* key) { return f_busca_ini(s, group, key).value_or(""); }

bool one_of(const std::string& v, std::initializer_list<const char*> set) {
  for (const char* c : set)
    if (v == c) return true;
  return false;
}
bool is_additive(const std::string& t) { return one_of(t, {"CO", "MU", "JR"}); }
bool is_note_level(const std::string& t) {
  return one_of(t, {"RL", "RN", "GN", "CO", "DE", "MU", "IR", "IS", "IM", "IP", "IC", "IL", "IT", "IO"});
}
bool is_identified(const std::string& t) {
  return one_of(t, {"RP", "RO", "RT", "RC", "GP", "GO", "GT", "GC", "RG", "GG"});
}
bool is_settlement(const std::string& t) { return t == "RB" || t == "DB"; }

Decimal dec_or0(const rt::Value& v) { return opt_dec(v).value_or(Decimal()); }

// A DataWindow object of the library list, retrieved on sqlca: the row count, or -1 with `error`.
long retrieve(rt::Session& s, std::shared_ptr<u_ds_print>& ds, const std::string& object,
              const std::vector<dw::RetrieveArg>& args, std::string& error) {
  ds = s.make<u_ds_print>();
  ds->engine().set_library_list(&s.library_list());
  if (ds->engine().set_dataobject(object) != 1) {
    error = ds->engine().last_error();
    return -1;
  }
  ds->settransobject(db::sqlca(s));
  const long rows = ds->engine().retrieve(args);
  if (rows < 0) error = ds->engine().last_error();
  return rows;
}

void remote_progress(rt::Session& s, const std::string& value) {
  db::SideWork(db::sqlca(s))
      .write("UPDATE ini SET ini_valor = ? WHERE ini_ing_cod = 'FATURE' AND ini_cod = 'REMOTOM'",
             {rt::Value::string(value)});
}

// One item row of a note's item source, merged over its consecutive rows.
struct ItemRow {
  OptLong osm_serie, osm, smm;
  Decimal vlr;
  std::optional<Decimal> ajuste, glosa, receb;
  OptLong mte_seq, med;
};

// The payout-period rule: true when the movement day lies in a payout period (or, for a glosa on
// an "NS" note, in a glosa period) and the test applies.
bool in_payout_period(rt::Session& s, const std::string& tipo, const db::Params& note_key, bool glosa,
                      const rt::DateTime& when, bool& failed) {
  failed = false;
  db::Row row;
  if (setting(s, "TESOUR", "REPASSE", "?") == "RHP") {
    if (tipo != "NS" && tipo != "NR") return false;
    const Rows r = query_one(s, "SELECT 1 FROM irp WHERE irp_nfs_tipo = ? AND irp_nfs_serie = ? AND irp_nfs_numero = ?",
                             note_key, row);
    if (r == Rows::error) {
      failed = true;
      return false;
    }
    if (r == Rows::none) return false;
  }
  const rt::DateTime day{when.date, rt::Time{}};
  const rt::Value d = rt::Value::datetime(day);
  Rows r = query_one(s, "SELECT 1 FROM rep WHERE rep_dt_inic <= ? AND rep_dt_fim >= ?", {d, d}, row);
  if (r == Rows::error) {
    failed = true;
    return false;
  }
  if (r != Rows::none) return true;
  if (glosa && tipo == "NS") {
    r = query_one(s, "SELECT 1 FROM rep WHERE rep_dt_rhn_ini <= ? AND rep_dt_rhn_fim > ?", {d, d}, row);
    if (r == Rows::error) {
      failed = true;
      return false;
    }
    return r != Rows::none;
  }
  return false;
}

}  // namespace

// ---- processing ---------------------------------------------------------------------------

std::string u_nv_fature::uof_movimentar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                                           OptLong p_nmnsserie, OptLong p_nmnsnum) {
  rt::Session& s = session();
  f_debug(s, "u_nv_fature -> uof_movimentar_nf");
  db::Transaction& t = db::sqlca(s);
  // The whole run, sub-movements included, is one step; on SQLite its savepoint also takes the
  // write lock, so a second session waits here and then reads the movement's new flag.
  db::Savepoint step(t, "sp_fature_mov");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização do movimento."));
  MovementRun run;
  const std::string text = move_one(run, p_snfstipo.value_or(""), p_snfsserie.value_or(""), p_nnfsnum.value_or(0),
                                    p_nmnsserie.value_or(0), p_nmnsnum.value_or(0));
  if (text.empty()) step.release();
  return text;
}

std::string u_nv_fature::move_one(MovementRun& run, const std::string& tipo, const std::string& serie, std::int32_t num,
                                  std::int32_t mns_serie, std::int32_t mns_num) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const std::string label = std::to_string(mns_serie) + "." + std::to_string(mns_num);
  if (!run.seen.insert({mns_serie, mns_num}).second)
    return "O movimento " + label +
           " aparece mais de uma vez entre os sub-movimentos; o processamento foi "
           "interrompido.";
  const db::Params note_key{rt::Value::string(tipo), rt::Value::string(serie), rt::Value::long_(num)};
  const db::Params mns_key{rt::Value::long_(mns_serie), rt::Value::long_(mns_num)};
  const int d = i_nmcccasas;
  db::Row row;

  // 1. Note values and the net/gross ratio.
  Decimal gross, net;
  if (nvalormns && !nvalormns->is_zero()) {
    gross = net = *nvalormns;
  } else {
    OptDec g, n;
    uof_get_valor_nf(tipo, serie, num, g, n);
    gross = g.value_or(Decimal()), net = n.value_or(Decimal());
  }
  Decimal ratio(1);
  if (net.round(2) != gross.round(2) && tipo != "NR" && gross > Decimal()) {
    if (query_one(s,
                  "SELECT SUM(mns_vlr) FROM mns WHERE mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? "
                  "AND mns_ind_liberado = 'S' AND mns_mns_num IS NULL AND mns_tipo NOT IN ('CO', 'MU', 'JR')",
                  note_key, row) == Rows::error)
      return uof_erro_sql(std::string("Erro na atualização do movimento."));
    const Decimal done = dec_or0(row[0]);
    gross -= done, net -= done;
    if (!gross.round(2).is_zero()) ratio = net / gross;
  }

  // 2. The note.
  Rows r = query_one(s,
                     "SELECT nfs_status, nfs_dt_emis, nfs_ind_tipo_fatura, nfs_nfl_num, nfs_emp_codigo, nfs_ns_tipo, "
                     "nfs_ns_serie, nfs_ns_numero, nfs_str_cod, nfs_emp_cod FROM nfs WHERE nfs_tipo = ? AND "
                     "nfs_serie = ? AND nfs_numero = ?",
                     note_key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do movimento."));
  const OptStr status = r == Rows::one ? opt_str(row[0]) : std::nullopt;
  if (!status || (*status != "P" && *status != "I")) return "A fatura não está processada.";
  const OptDt emissao = opt_dt(row[1]);
  OptStr kind = opt_str(row[2]);
  const OptLong note_nfl = opt_long(row[3]);
  const OptStr insurer_code = opt_str(row[4]);
  const OptStr note_sector = opt_str(row[8]);
  const OptLong company = opt_long(row[9]);
  if (tipo == "NR") {
    db::Row origin;
    if (query_one(s, "SELECT nfs_ind_tipo_fatura FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                  {row[5], row[6], row[7]}, origin) == Rows::one)
      kind = opt_str(origin[0]);
    else
      kind.reset();
  }
  const bool per_provider = kind.value_or("") == "M";

  // 3. The movement, which must belong to the note.
  r = query_one(s,
                "SELECT mns_tipo, mns_ccr_cod, mns_vlr, mns_dt, mns_mns_serie, mns_mns_num, mns_nfl_num, "
                "mns_ind_liberado, mns_ind_imposto_abater, mns_vlr_complemento, mns_ind_guia_sus, mns_vlr_glosa FROM "
                "mns WHERE mns_serie = ? AND mns_num = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND "
                "mns_nfs_numero = ?",
                {mns_key[0], mns_key[1], note_key[0], note_key[1], note_key[2]}, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do movimento."));
  if (r != Rows::one) return "O movimento " + label + " não pertence a esta fatura.";
  std::string mtipo = opt_str(row[0]).value_or("");
  OptStr account = opt_str(row[1]);
  const Decimal value = dec_or0(row[2]);
  OptDt dtmov = opt_dt(row[3]);
  const OptLong parent_serie = opt_long(row[4]), parent_num = opt_long(row[5]);
  const bool sub = parent_num.has_value();
  const OptLong mns_nfl = opt_long(row[6]);
  const OptStr released = opt_str(row[7]);
  const bool deduct_flag = opt_str(row[8]).value_or("") == "S";
  const Decimal complement = dec_or0(row[9]);
  const bool sus = opt_str(row[10]).value_or("") == "S";
  const Decimal mns_glosa = dec_or0(row[11]);
  const bool receipt = !mtipo.empty() && mtipo[0] == 'R';
  const bool additive = is_additive(mtipo);

  // 4. Fiscal note.
  if (!sub && (receipt || mtipo == "CO") && tipo == "NS" && !note_nfl && !mns_nfl &&
      setting(s, "FATURE", "MNS_X_NFL", "N") == "S")
    return "Este movimento não está com NF identificada.";
  // 5. Released flag.
  if (released && *released == "P") return "Este movimento já está sendo processado por outro usuário.";
  if (released && *released == "S") return "Este movimento já foi processado por outro usuário.";
  // 6.
  const bool glosa = !mtipo.empty() && mtipo[0] == 'G';
  if (glosa && sus) mtipo = "GN";
  // 7. A value is needed.
  if ((value + complement).round(2).is_zero() && mtipo != "RB") {
    if (tipo == "NC") return "";
    return "O valor da movimentação não foi especificado. (" + label + "/" + mtipo + ")";
  }
  // 8. Bank account and taxes of the sub-movements.
  Decimal taxes, deducted_share, undeducted_share;
  if (receipt || additive) {
    if (!account || rt::trim(*account).empty())
      return "Você precisa especificar a conta bancária que irá receber o crédito.";
    if (query_one(s,
                  "SELECT SUM(mns_vlr), SUM(CASE WHEN mns_ind_imposto_abater = 'S' THEN mns_vlr ELSE 0 END) FROM mns "
                  "WHERE mns_mns_serie = ? AND mns_mns_num = ?",
                  mns_key, row) == Rows::error)
      return uof_erro_sql(std::string("Erro na atualização do movimento."));
    taxes = dec_or0(row[0]);
    const Decimal deducted = dec_or0(row[1]);
    const Decimal gross_mov = value + complement;
    if (taxes.round(2) > gross_mov.round(2) && taxes > Decimal())
      return "O valor dos impostos não pode ser maior do que o valor da baixa.";
    if (deducted.round(2) > Decimal()) {
      deducted_share = deducted / gross_mov;
      undeducted_share = (taxes - deducted) / gross_mov;
    } else if (taxes > Decimal()) {
      undeducted_share = taxes / gross_mov;
    }
  }

  // The claim: one row exactly, from the flag read ("N" or null), before anything is written.
  const DateTime when = f_server_datetime(s);
  t.execute(released ? "UPDATE mns SET mns_ind_liberado = 'P', mns_dt_proc = ? WHERE mns_serie = ? AND mns_num = ? "
                       "AND mns_ind_liberado = ?"
                     : "UPDATE mns SET mns_ind_liberado = 'P', mns_dt_proc = ? WHERE mns_serie = ? AND mns_num = ? "
                       "AND mns_ind_liberado IS NULL",
            released ? db::Params{rt::Value::datetime(when), mns_key[0], mns_key[1], rt::Value::string(*released)}
                     : db::Params{rt::Value::datetime(when), mns_key[0], mns_key[1]});
  if (t.sqlcode != 0) return "Erro na atualização do movimento. (" + label + ") \n" + t.sqlerrtext;
  if (t.sqlnrows != 1) {
    std::string now;
    if (query_one(s, "SELECT mns_ind_liberado FROM mns WHERE mns_serie = ? AND mns_num = ?", mns_key, row) == Rows::one)
      now = opt_str(row[0]).value_or("");
    if (now == "S") return "Este movimento já foi processado por outro usuário.";
    return "Este movimento já está sendo processado por outro usuário.";
  }

  // 9. Ledger, description.
  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(login);
  Decimal remainder, bank;
  const std::string desc = uof_traduz_tipo(OptLong(mns_serie), OptLong(mns_num));
  // 10. The lot: a main movement opens one, a sub-movement continues its parent's.
  std::int32_t lot_serie = 0, lot = 0, seq = 0;
  if (!sub) {
    lot_serie = when.date.year - 1900;
    lot = f_contador(s, "MCC", lot_serie);
  } else {
    db::Row parent_lot;
    r = query_one(s,
                  "SELECT mcc_serie, mcc_lote FROM mcc WHERE mcc_mns_serie = ? AND mcc_mns_num = ? ORDER BY "
                  "mcc_serie DESC, mcc_lote DESC",
                  {long_value(parent_serie), long_value(parent_num)}, parent_lot);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do movimento."));
    if (r != Rows::none) {
      lot_serie = opt_long(parent_lot[0]).value_or(0);
      lot = opt_long(parent_lot[1]).value_or(0);
    }
    if (query_one(s, "SELECT MAX(mcc_seq) FROM mcc WHERE mcc_serie = ? AND mcc_lote = ?",
                  {rt::Value::long_(lot_serie), rt::Value::long_(lot)}, row) == Rows::one)
      seq = opt_long(row[0]).value_or(0);
  }
  // 11.
  if (!account) account = std::string(general_account);
  // 12. Payout period.
  bool failed = false;
  if (dtmov && in_payout_period(s, tipo, note_key, glosa, *dtmov, failed))
    return "Já existe um repasse gerado para este período, logo o movimento não pode ser processado para esta data.";
  if (failed) return uof_erro_sql(std::string("Erro na atualização do movimento."));
  // 13. Bank class.
  OptStr bank_class;
  std::string payment_type;
  if (tipo == "NC") {
    db::Cursor c = t.declare_cursor(
        "SELECT DISTINCT mcc_cfo_cod, mte_tipo FROM mte JOIN mcc ON mcc_serie = mte_mcc_serie_caixa AND mcc_lote = "
        "mte_mcc_lote_caixa WHERE mte_nfs_tipo = ? AND mte_nfs_serie = ? AND mte_nfs_numero = ?");
    t.open(c, note_key);
    db::Row pair;
    int pairs = 0;
    while (t.fetch(c, pair)) {
      if (++pairs == 1) bank_class = opt_str(pair[0]), payment_type = opt_str(pair[1]).value_or("");
    }
    t.close(c);
    if (pairs != 1) bank_class.reset(), payment_type.clear();
    if (query_one(s, "SELECT mte_tipo FROM mte WHERE mte_nfs_tipo = ? AND mte_nfs_serie = ? AND mte_nfs_numero = ?",
                  note_key, row) == Rows::one &&
        payment_type.empty())
      payment_type = opt_str(row[0]).value_or("");
  }
  if (!bank_class || bank_class->empty()) {
    const std::string rec = ini(s, "TESOUR", "CFO_RECEB");
    bank_class = std::string(general_account);
    if (!rec.empty() && query_one(s, "SELECT 1 FROM cfo WHERE cfo_cod = ?", {rt::Value::string(rec)}, row) == Rows::one)
      bank_class = rec;
  }
  // 14. Receivable.
  OptStr rcv_account, rcv_compet, rcv_obs, rcv_cnv;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT mcc_ccr, mcc_mmyy, mcc_obs, mcc_cnv FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND "
        "mcc_nfs_num = ? AND mcc_deb > 0 AND mcc_mns_num IS NULL");
    t.open(c, note_key);
    db::Row e;
    int n = 0;
    while (t.fetch(c, e))
      if (++n == 1)
        rcv_account = opt_str(e[0]), rcv_compet = opt_str(e[1]), rcv_obs = opt_str(e[2]), rcv_cnv = opt_str(e[3]);
    t.close(c);
    if (n != 1) rcv_account.reset();
  }
  if (!rcv_account && (tipo == "NS" || tipo == "ND" || (tipo == "NR" && glosa)) &&
      query_one(s, "SELECT 1 FROM tcc WHERE tcc_tipo = 'B'", {}, row) == Rows::one) {
    OptStr group;
    if (query_one(s,
                  "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ? AND (gcc_del_logica IS NULL OR gcc_del_logica <> 'S')",
                  {str_value(note_sector, false)}, row) == Rows::one)
      group = opt_str(row[0]);
    if (query_one(s,
                  "SELECT ccr_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'B' AND ccr_tipo = 8 AND "
                  "(ccr_gcc_cod = ? OR ccr_gcc_cod IS NULL)",
                  {str_value(group, false)}, row) == Rows::one) {
      rcv_account = opt_str(row[0]);
      if (emissao) rcv_compet = yyyymm(*emissao);
      if (query_one(s, "SELECT emp_nome_fantasia FROM emp WHERE emp_cod = ?", {long_value(company)}, row) == Rows::one)
        rcv_obs = opt_str(row[0]);
      if (query_one(s,
                    "SELECT MIN(mcc_cnv) FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND mcc_nfs_num = ? "
                    "AND mcc_mns_num IS NULL",
                    note_key, row) == Rows::one)
        rcv_cnv = opt_str(row[0]);
    }
  }

  // One posting of this movement into the lot; false when the ledger refused it.
  const std::string note_doc = serie + "." + std::to_string(num);
  const std::string num_doc = std::to_string(num);
  auto post = [&](const std::string& acc, const char* type, const Decimal& deb, const Decimal& cre, const OptStr& cls,
                  const OptStr& compet, const OptStr& cnv, const std::string& doc, const OptStr& sector, OptLong hon,
                  const OptStr& obs, const std::string& tipomov) {
    if (deb.round(2).is_zero() && cre.round(2).is_zero()) return true;
    return ledger->uof_insere_mcc(acc, lot, ++seq, doc, cnv, dtmov, compet, std::string(type), deb, cre, lot_serie, cls,
                                  num, tipo, serie, when, obs ? obs : OptStr(desc), mns_num, mns_serie, tipomov, sector,
                                  hon);
  };
  auto refused = [](const std::string& acc) { return "Erro no lançamento em conta corrente (" + acc + ")."; };
  const OptStr no_obs;
  bool had_destination = false;

  if (is_note_level(mtipo)) {
    // 1. Destination.
    std::string destination;
    if (sub) {
      destination = *account;
      if (destination == general_account) return "A conta destino do lançamento do imposto não foi definida.";
    } else {
      destination = uof_conta_destino(mtipo);
    }
    had_destination = !destination.empty();
    // 2. The note's entries open to movements, grouped (the receivable aside).
    struct Entry {
      OptStr ccr, cfo, mmyy, cnv, str, ger;
      Decimal credito, debito;
    };
    std::vector<Entry> entries;
    {
      db::Cursor c = t.declare_cursor(
          "SELECT mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, mcc_str_cod, mcc_gcc_cod_ger, SUM(COALESCE(mcc_cre, 0)), "
          "SUM(COALESCE(mcc_deb, 0)) FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND mcc_nfs_num = ? AND "
          "mcc_tipo = 'F' AND mcc_ccr <> ? GROUP BY mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, mcc_str_cod, "
          "mcc_gcc_cod_ger HAVING SUM(COALESCE(mcc_cre, 0)) <> 0 ORDER BY mcc_ccr, mcc_cfo_cod, mcc_mmyy, mcc_cnv, "
          "mcc_str_cod, mcc_gcc_cod_ger");
      t.open(c, {note_key[0], note_key[1], note_key[2], rt::Value::string(rcv_account.value_or("!"))});
      db::Row e;
      while (t.fetch(c, e))
        entries.push_back(Entry{opt_str(e[0]), opt_str(e[1]), opt_str(e[2]), opt_str(e[3]), opt_str(e[4]),
                                opt_str(e[5]), dec_or0(e[6]), dec_or0(e[7])});
      const bool bad = t.sqlcode < 0;
      t.close(c);
      if (bad || entries.empty())
        return "Problema na identificação dos lançamentos de conta corrente. (" +
               std::to_string(bad ? -1 : static_cast<long>(entries.size())) + "/" + rcv_account.value_or("!") + ")";
    }
    // 3. Open total.
    Decimal total;
    for (const Entry& e : entries) total += additive ? e.credito : e.credito - e.debito;
    if (!had_destination) {
      if ((total - value).round(2) < Decimal()) {
        if (!additive) return "Valor da movimentação é maior do que o valor máximo que pode ser movimentado.";
      } else if (mtipo == "RL" && value.round(2) != total.round(2)) {
        return "Para recebimento com liquidação o valor da movimentação deve ser igual ao valor máximo que pode ser "
               "movimentado.";
      }
    }
    // 5. Share of the open balance.
    const Decimal share = mtipo == "RL" ? Decimal(1) : total.is_zero() ? Decimal() : value / total;
    if (had_destination) {
      // 6.
      OptStr cls;
      if (query_one(s, "SELECT ccr_cfo_cod FROM ccr WHERE ccr_cod = ?", {rt::Value::string(destination)}, row) ==
          Rows::one)
        cls = opt_str(row[0]);
      if (!cls) cls = std::string(general_account);
      const OptStr compet = dtmov ? OptStr(yyyymm(*dtmov)) : std::nullopt;
      const bool ok = receipt || additive ? post(destination, "R", Decimal(), value, cls, compet, insurer_code,
                                                 note_doc, {}, {}, no_obs, mtipo)
                                          : post(destination, sub ? "R" : "F", value, Decimal(), cls, compet,
                                                 insurer_code, note_doc, {}, {}, no_obs, mtipo);
      if (!ok) return refused(destination);
      bank = value;
    } else {
      // 7. Each entry gets its share.
      for (const Entry& e : entries) {
        const Decimal amount = ((additive ? e.credito : e.credito - e.debito) * share).round(d);
        std::string acc = e.ccr.value_or(general_account);
        if (additive && !deduct_flag && e.str && *e.str != "999" &&
            query_one(s, "SELECT str_cc FROM str WHERE str_cod = ?", {rt::Value::string(*e.str)}, row) == Rows::one) {
          const OptStr cc = opt_str(row[0]);
          if (cc && !cc->empty() && *cc != general_account) acc = *cc;
        }
        const OptStr ger = e.ger && !e.ger->empty() ? e.ger : std::nullopt;
        if (additive) {
          if (ger) ledger->uof_set_gcc_ger(ger);
          if (!post(acc, "R", Decimal(), amount, e.cfo, e.mmyy, e.cnv, note_doc, e.str, {}, no_obs, mtipo))
            return refused(acc);
        } else {
          if (!post(acc, "F", amount, Decimal(), e.cfo, e.mmyy, e.cnv, note_doc, e.str, {}, no_obs, mtipo))
            return refused(acc);
          if (receipt) {
            const Decimal tax = deducted_share.round(10).is_zero() ? Decimal() : (amount * deducted_share).round(d);
            if (rcv_account &&
                !post(*rcv_account, "R", Decimal(), tax, e.cfo, e.mmyy, e.cnv, note_doc, e.str, {}, no_obs, mtipo))
              return refused(*rcv_account);
            if (ger) ledger->uof_set_gcc_ger(ger);
            if (!post(acc, "R", Decimal(), amount - tax, e.cfo, e.mmyy, e.cnv, note_doc, e.str, {}, no_obs, mtipo))
              return refused(acc);
          }
        }
        bank += amount;
      }
    }
    // 8.
    remainder = value - bank;
    bank = value - taxes;
    // 9. Bank side.
    if (receipt || additive) {
      bool split = false;
      if (per_provider) {
        std::shared_ptr<u_ds_print> prov;
        std::string err;
        const long n = retrieve(s, prov, tipo == "NR" ? "d_smm03tab_mns_medico_nr" : "d_smm03tab_mns_medico",
                                {rt::Value::string(serie), rt::Value::long_(num), rt::Value::string(tipo)}, err);
        if (n < 0) return "Erro na busca dos prestadores da fatura. \n" + err;
        auto& pd = prov->engine();
        Decimal so_far;
        for (long i = 1; i <= n; ++i) {
          const Decimal tot = opt_dec(pd.get_item(i, "valor_total")).value_or(Decimal());
          Decimal part = tot.is_zero() ? Decimal()
                                       : (opt_dec(pd.get_item(i, "smm_vlr")).value_or(Decimal()) * bank / tot).round(d);
          if (i == n) part += (bank - so_far - part).round(d);
          so_far += part;
          const std::string acc = opt_str(pd.get_item(i, "psv_psv_cc")).value_or(general_account);
          if (!post(acc, "R", part, Decimal(), opt_str(pd.get_item(i, "ctf_ctf_cfo_cod")),
                    opt_str(pd.get_item(i, "smm_yymm")), insurer_code, note_doc, {}, {}, no_obs, mtipo))
            return refused(acc);
        }
        split = n > 0;
      }
      if (!split &&
          !post(*account, "R", bank, Decimal(), bank_class, rcv_compet, insurer_code, note_doc, {}, {}, no_obs, mtipo))
        return refused(*account);
    }
    // 10. Per-item records.
    if (!had_destination && tipo != "ND" && !sus) {
      std::string object;
      if (tipo == "NS")
        object = ini(s, "QUORIN", "FORCEIDX") == "S" ? "d_smm02tab_nfs_2" : "d_smm02tab_nfs";
      else if (tipo == "NR")
        object = "d_glf02tab_mns";
      else if (tipo == "NC")
        object = "d_smm02tab_nfs_nc";
      if (!object.empty()) {
        std::shared_ptr<u_ds_print> src;
        std::string err;
        const long n = retrieve(s, src, object, {note_key[0], note_key[1], note_key[2]}, err);
        if (n < 0)
          return "Erro na busca dos itens da fatura para lançamento dos recebimentos. (" + label + "/" +
                 std::to_string(n) + ") \n" + err;
        auto& sd = src->engine();
        Decimal item_share = share;
        if ((ratio - Decimal(1)).round(10) != Decimal()) item_share = item_share * ratio;
        OptLong reason;
        if (glosa) reason = parse_long(ini(s, "FATURE", "MOGDEFAULT"));
        // Consecutive rows of one item merge into the first.
        std::vector<ItemRow> items;
        auto sum_opt = [](std::optional<Decimal> a, const std::optional<Decimal>& b) {
          if (!a) return b;
          if (!b) return a;
          return std::optional<Decimal>(*a + *b);
        };
        for (long i = 1; i <= n; ++i) {
          ItemRow it{opt_long(sd.get_item(i, "smm_smm_osm_serie")),  opt_long(sd.get_item(i, "smm_smm_osm")),
                     opt_long(sd.get_item(i, "smm_smm_num")),        dec_or0(sd.get_item(i, "smm_smm_vlr")),
                     opt_dec(sd.get_item(i, "smm_smm_ajuste_vlr")),  opt_dec(sd.get_item(i, "ext_ext_valor_glosa")),
                     opt_dec(sd.get_item(i, "ext_ext_valor_receb")), opt_long(sd.get_item(i, "smm_smm_mte_seq")),
                     opt_long(sd.get_item(i, "smm_smm_med"))};
          if (!items.empty() && items.back().osm_serie == it.osm_serie && items.back().osm == it.osm &&
              items.back().smm == it.smm) {
            ItemRow& m = items.back();
            m.vlr += it.vlr;
            if (tipo != "NR") m.ajuste = sum_opt(m.ajuste, it.ajuste);
            m.glosa = sum_opt(m.glosa, it.glosa);
            m.receb = sum_opt(m.receb, it.receb);
            continue;
          }
          items.push_back(it);
        }
        for (const ItemRow& it : items) {
          Decimal item_value = it.vlr;
          if (tipo != "NR" && it.ajuste && !(tipo == "NS" && it.mte_seq.value_or(0) > 0)) item_value += *it.ajuste;
          const Decimal moved = it.glosa.value_or(Decimal()) + it.receb.value_or(Decimal());
          Decimal g, rc, cp, tax, tax_nd;
          if (additive) {
            if (deduct_flag) {
              cp = (item_value * item_share).round(10);
              tax = (cp * deducted_share).round(10);
              tax_nd = (cp * undeducted_share).round(10);
            }
          } else {
            const Decimal open = item_value - moved;
            if (receipt)
              rc = (open * item_share).round(10);
            else
              g = (open * item_share).round(10);
            tax = (rc * deducted_share).round(10);
            tax_nd = (rc * undeducted_share).round(10);
          }
          if (g.round(10).is_zero() && rc.round(10).is_zero() && cp.round(10).is_zero()) continue;
          t.execute(
              "INSERT INTO ext (ext_osm_serie, ext_osm_num, ext_smm_num, ext_mns_serie, ext_mns_num, ext_dt_mov, "
              "ext_valor_glosa, ext_valor_receb, ext_psv_cod, ext_mog_cod, ext_valor_imposto, "
              "ext_valor_complemento, ext_valor_imp_sem_abater) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {long_value(it.osm_serie), long_value(it.osm), long_value(it.smm), mns_key[0], mns_key[1],
               dtmov ? rt::Value::datetime(*dtmov) : rt::Value::null(rt::Kind::DateTime), rt::Value::decimal(g),
               rt::Value::decimal(rc), long_value(it.med), long_value(reason), rt::Value::decimal(tax),
               rt::Value::decimal(cp), rt::Value::decimal(tax_nd)});
          if (t.sqlcode != 0) return "Erro na atualização dos lançamentos (ext). \n" + t.sqlerrtext;
        }
      }
    }
  } else if (is_identified(mtipo)) {
    // 1./2.
    if (tipo == "ND")
      return "Este tipo de movimentação não é válido para esta nota fiscal, pois esta nota fiscal não está vinculada "
             "a nenhum atendimento.";
    r = query_one(s,
                  "SELECT 1 FROM mns WHERE mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND "
                  "mns_mns_num IS NULL AND mns_tipo IN ('RN', 'GN', 'RL', 'DE', 'IR', 'IS', 'IM', 'IL', 'IC', 'IP', "
                  "'IT', 'IO') AND COALESCE(mns_ind_liberado, 'N') <> 'N'",
                  note_key, row);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do movimento."));
    if (r != Rows::none) return "Já existe um movimento não identificado realizado para está nota.";
    // 3. Identification rows.
    std::shared_ptr<u_ds_print> ids;
    long n = 0;
    if (ini(s, "FATURE", "MOVTMP") == "S") {
      ids = s.make<u_ds_print>();
      ids->engine().set_library_list(&s.library_list());
      ids->engine().set_dataobject("d_smm03tab_mns");
      uof_gera_tmp_mns(OptLong(mns_serie), OptLong(mns_num), ids);
      n = ids->engine().row_count();
    } else {
      std::string err;
      n = retrieve(s, ids, "d_smm03tab_mns", {mns_key[0], mns_key[1]}, err);
    }
    if (n <= 0) return "Problema na busca das identificações.";
    auto& id = ids->engine();
    // 5. Each identification row over its fee rule's slots.
    Decimal rest_sum;
    for (long i = 1; i <= n; ++i) {
      const Decimal row_receb = dec_or0(id.get_item(i, "smm_vlr"));
      const Decimal row_glosa = dec_or0(id.get_item(i, "cglosa"));
      const Decimal row_compl = glosa ? Decimal() : dec_or0(id.get_item(i, "ext_complemento"));
      const Decimal amount = glosa ? row_glosa : row_receb;
      const Decimal sep_glosa = glosa ? Decimal() : row_glosa;
      if (amount.round(2).is_zero() && sep_glosa.round(2).is_zero()) continue;
      const OptStr tp = opt_str(id.get_item(i, "smm_tpcod")), ctf = opt_str(id.get_item(i, "smk_ctf"));
      OptStr cls;
      if (query_one(s, "SELECT ctf_cfo_cod FROM ctf WHERE ctf_tipo = ? AND ctf_cod = ?",
                    {str_value(tp, false), str_value(ctf, false)}, row) == Rows::one)
        cls = opt_str(row[0]);
      if (!cls || cls->empty()) {
        if (query_one(s, "SELECT ctf_cfo_cod FROM ctf WHERE ctf_cod = ?", {str_value(ctf, false)}, row) == Rows::one)
          cls = opt_str(row[0]);
      }
      if (!cls || cls->empty()) cls = std::string(general_account);
      const OptLong hon = opt_long(id.get_item(i, "smm_hon_seq"));
      const OptDec rest = uof_rateio_c(hon, opt_dec(id.get_item(i, "valor_total")), amount,
                                       opt_dec(id.get_item(i, "smm_qt")), row_compl, sep_glosa);
      if (!rest) return "Processamento interrompido.";
      rest_sum += *rest;
      if (rest_sum < Decimal(-900)) return "Processamento interrompido.";
      const OptStr cnv = opt_str(id.get_item(i, "fat_cnv")), compet = opt_str(id.get_item(i, "smm_yymm"));
      const OptStr str = opt_str(id.get_item(i, "smm_str"));
      for (std::size_t k = 0; k < i_rateio.size(); ++k) {
        const stc_rateio& slot = i_rateio[k];
        if (slot.valor.is_zero() && slot.glosa.is_zero() && slot.complemento.is_zero()) continue;
        bank += slot.valor + slot.complemento;
        uof_tratar_conta(static_cast<std::int32_t>(k + 1), opt_long(id.get_item(i, "smm_med")),
                         opt_long(id.get_item(i, "smm_aux")), str, opt_str(id.get_item(i, "osm_str")),
                         opt_long(id.get_item(i, "osm_osm_mreq")));
        const std::string acc = i_rateio[k].conta.value_or(general_account);
        const Decimal v = i_rateio[k].valor.round(d), gl = i_rateio[k].glosa.round(d),
                      cp = i_rateio[k].complemento.round(d);
        if (!post(acc, "F", v, Decimal(), cls, compet, cnv, num_doc, str, hon, no_obs, mtipo)) return refused(acc);
        if (!gl.round(2).is_zero() &&
            !post(acc, "F", gl, Decimal(), cls, compet, cnv, note_doc, str, hon, no_obs, "G" + mtipo.substr(1)))
          return "Erro no lançamento em conta corrente (G/" + acc + ").";
        if (receipt) {
          if (!cp.round(10).is_zero() &&
              !post(acc, "R", Decimal(), cp, cls, compet, cnv, num_doc, {}, hon, no_obs, mtipo))
            return refused(acc);
          const Decimal tax = deducted_share.round(10).is_zero() ? Decimal() : ((v + cp) * deducted_share).round(d);
          if (rcv_account &&
              !post(*rcv_account, "R", Decimal(), tax, cls, compet, cnv, num_doc, str, hon, no_obs, mtipo))
            return refused(*rcv_account);
          if (!post(acc, "R", Decimal(), v - tax, cls, compet, cnv, num_doc, str, hon, no_obs, mtipo))
            return refused(acc);
        }
      }
    }
    // 6.
    remainder = value + complement - bank;
    bank = value + complement - taxes;
    // 7. Bank side and the taxes of the per-item records.
    if (receipt) {
      bool split = false;
      if (per_provider) {
        std::shared_ptr<u_ds_print> prov;
        std::string err;
        const long m = retrieve(
            s, prov, tipo == "NR" ? "d_smm03tab_mns_medico_id_nr" : "d_smm03tab_mns_medico_id",
            {rt::Value::string(serie), rt::Value::long_(num), rt::Value::string(tipo), mns_key[0], mns_key[1]}, err);
        if (m < 0) return "Erro na busca dos prestadores da fatura. \n" + err;
        auto& pd = prov->engine();
        Decimal so_far;
        for (long i = 1; i <= m; ++i) {
          Decimal part = opt_dec(pd.get_item(i, "smm_vlr")).value_or(Decimal()).round(d);
          if (i == m && !(bank - so_far - part).round(2).is_zero()) part = bank - so_far;
          so_far += part;
          const std::string acc = opt_str(pd.get_item(i, "psv_psv_cc")).value_or(general_account);
          if (!post(acc, "R", part, Decimal(), opt_str(pd.get_item(i, "ctf_ctf_cfo_cod")),
                    opt_str(pd.get_item(i, "smm_yymm")), insurer_code, note_doc, {}, {}, no_obs, mtipo))
            return refused(acc);
        }
        split = m > 0;
      }
      if (!split &&
          !post(*account, "R", bank, Decimal(), bank_class, rcv_compet, insurer_code, note_doc, {}, {}, no_obs, mtipo))
        return refused(*account);
      t.execute(
          "UPDATE ext SET ext_valor_imposto = (COALESCE(ext_valor_receb, 0) + COALESCE(ext_valor_complemento, "
          "0)) * ?, ext_valor_imp_sem_abater = (COALESCE(ext_valor_receb, 0) + COALESCE(ext_valor_complemento, "
          "0)) * ? WHERE ext_mns_serie = ? AND ext_mns_num = ?",
          {rt::Value::decimal(deducted_share.round(10)), rt::Value::decimal(undeducted_share.round(10)), mns_key[0],
           mns_key[1]});
      if (t.sqlcode != 0) return "Erro na atualização do movimento. \n" + t.sqlerrtext;
    }
  } else if (is_settlement(mtipo)) {
    if (rcv_account) {
      remainder = Decimal();
      bank = value;
      if (mtipo == "DB") {
        bank_class = ini(s, "TESOUR", "CFO_DESC");
      } else if (!post(*account, "R", value, Decimal(), bank_class, rcv_compet, rcv_cnv, num_doc, {}, {}, rcv_obs,
                       mtipo)) {
        return refused(*account);
      }
    }
  }

  // Closing 1. The rounding remainder.
  if (!remainder.round(d).is_zero()) {
    std::string acc = general_account, cls = general_account;
    if (query_one(s, "SELECT cfg_cc_arred FROM cfg", {}, row) == Rows::one && !row[0].is_null()) {
      acc = row[0].to_string();
      if (query_one(s, "SELECT ccr_cfo_cod FROM ccr WHERE ccr_cod = ?", {rt::Value::string(acc)}, row) == Rows::one &&
          !row[0].is_null())
        cls = row[0].to_string();
    }
    const OptStr obs = std::string("Dif. de Arredond.");
    // Types other than the additive ones debit it, receipts and additive types credit it: a
    // receipt writes both lines.
    if (!additive && !post(acc, "F", remainder, Decimal(), cls, rcv_compet, insurer_code, num_doc, {}, {}, obs, mtipo))
      return refused(acc);
    if ((receipt || additive) &&
        !post(acc, "R", Decimal(), remainder, cls, rcv_compet, insurer_code, num_doc, {}, {}, obs, mtipo))
      return refused(acc);
  }
  // Closing 2. Sub-movements, into this lot.
  if (receipt || additive) {
    std::shared_ptr<u_ds_print> subs;
    std::string err;
    const long n = retrieve(s, subs, "d_mns02tab_mov", {mns_key[0], mns_key[1]}, err);
    if (n < 0) return "Erro na busca dos sub-movimentos. \n" + err;
    for (long i = 1; i <= n; ++i) {
      const std::string text =
          move_one(run, tipo, serie, num, opt_long(subs->engine().get_item(i, "mns_serie")).value_or(0),
                   opt_long(subs->engine().get_item(i, "mns_num")).value_or(0));
      if (!text.empty()) return text;
    }
    // The sub-movements took the next sequences of the lot.
    if (n > 0 && query_one(s, "SELECT MAX(mcc_seq) FROM mcc WHERE mcc_serie = ? AND mcc_lote = ?",
                           {rt::Value::long_(lot_serie), rt::Value::long_(lot)}, row) == Rows::one) {
      const std::int32_t top = opt_long(row[0]).value_or(0);
      if (top > seq) seq = top;
    }
  }
  // Closing 3. The per-item records must add up to the movement.
  if (!sub && !additive && !is_settlement(mtipo) && tipo != "ND" && !had_destination && !sus &&
      !(tipo == "NC" && one_of(payment_type, {"O", "C", "P", "D", "E"}))) {
    Decimal sum;
    if (query_one(s,
                  "SELECT SUM(COALESCE(ext_valor_glosa, 0) + COALESCE(ext_valor_receb, 0)) FROM ext WHERE "
                  "ext_mns_serie = ? AND ext_mns_num = ?",
                  mns_key, row) == Rows::one)
      sum = dec_or0(row[0]);
    if ((value + mns_glosa - sum).abs() > Decimal(1))
      return "Erro no processamento da movimentação (" + label + "/" + mtipo + "). \n" +
             "(D=" + dw::format_number(value - sum, "0.00") + ").";
  }
  // Closing 4. The receivable.
  if (rcv_account) {
    OptStr obs;
    OptStr cls = bank_class;
    if (receipt || mtipo == "DB") {
      obs = rcv_obs;
    } else if (mtipo == "DE") {
      const OptStr desc_class = f_busca_ini(s, "TESOUR", "CFO_DESC");
      obs = desc_class ? rcv_obs : OptStr(std::string());
      cls = desc_class;
    }
    if (setting(s, "FATURE", "CR_DT_HOJE", "S") == "S") dtmov = when;
    if (obs && !obs->empty()) {
      if (!post(*rcv_account, "F", Decimal(), value, cls, rcv_compet, rcv_cnv, num_doc, {}, {}, obs, mtipo))
        return refused(*rcv_account);
      const std::string amaior = setting(s, "TESOUR", "CFO_AMAIOR", "?");
      if (receipt && amaior != "?") {
        if (query_one(s,
                      "SELECT SUM(ibx_valor_receb - ibx_valor_total) FROM ibx WHERE ibx_mns_serie = ? AND "
                      "ibx_mns_num = ? AND ibx_valor_receb > ibx_valor_total",
                      mns_key, row) == Rows::one) {
          const Decimal over = dec_or0(row[0]);
          if (over.round(2) > Decimal() &&
              !post(*rcv_account, "F", over, Decimal(), amaior, rcv_compet, rcv_cnv, num_doc, {}, {}, obs, mtipo))
            return refused(*rcv_account);
        }
      }
    }
    // Closing 5. Accepted glosa per reason class.
    if (glosa) {
      std::vector<std::pair<OptStr, Decimal>> accepted;
      db::Cursor c = t.declare_cursor(
          "SELECT sgo.sgo_cfo_cod, SUM(ext.ext_glosa_acatada) FROM ext, sgo WHERE (ext.ext_sgo_cod = sgo.sgo_cod) AND "
          "(sgo.sgo_cfo_cod IS NOT NULL) AND ext.ext_mns_serie = ? AND ext.ext_mns_num = ? GROUP BY sgo.sgo_cfo_cod "
          "ORDER BY sgo.sgo_cfo_cod");
      t.open(c, mns_key);
      if (t.sqlcode < 0) {
        const std::string text = t.sqlerrtext;
        t.close(c);
        return "Erro no lançamento da glosa acatada. \n" + text;
      }
      db::Row a;
      while (t.fetch(c, a)) accepted.emplace_back(opt_str(a[0]), dec_or0(a[1]));
      t.close(c);
      if (accepted.empty() && sus) accepted.emplace_back(setting(s, "FATURE", "CFO_AC_SUS", "248"), value);
      const std::string partic = setting(s, "TESOUR", "CCR_PARTIC", "N");
      for (const auto& [cls_a, amount_raw] : accepted) {
        const Decimal amount = amount_raw.round(2);
        if (!post(*rcv_account, "F", Decimal(), amount, cls_a, rcv_compet, rcv_cnv, num_doc, {}, {}, rcv_obs, mtipo))
          return refused(*rcv_account);
        const char* column = nullptr;
        if (cls_a.value_or("") == "40620") column = "ibx_valor_perda";
        if (cls_a.value_or("") == "40621") {
          if (partic != "N" &&
              !post(partic, "F", amount, Decimal(), cls_a, rcv_compet, rcv_cnv, num_doc, {}, {}, rcv_obs, mtipo))
            return refused(partic);
          column = "ibx_valor_transf_partic";
        }
        if (column) {
          t.execute(std::string("UPDATE ibx SET ") + column +
                        " = ?, ibx_status = 'P' WHERE ibx_mns_serie_glosa = ? AND ibx_mns_num_glosa = ?",
                    {rt::Value::decimal(amount), mns_key[0], mns_key[1]});
          if (t.sqlcode != 0) return "Erro na atualização do perda. (" + label + "/" + mtipo + ") \n" + t.sqlerrtext;
        }
      }
      t.execute(
          "UPDATE ibx SET ibx_status = 'P' WHERE ibx_mns_serie = ? AND ibx_mns_num = ? AND ibx_valor_receb = 0 "
          "AND (ibx_status IS NULL OR ibx_status <> 'P')",
          mns_key);
      if (t.sqlcode != 0)
        return "Erro na atualização da movimentação (IBX). (" + label + "/" + mtipo + ") \n" + t.sqlerrtext;
    }
  }
  // Closing 6. Credits and inter-company settlement.
  if (receipt || additive) {
    ledger->i_nseq = seq;
    std::string text =
        uof_atualizar_credito(OptLong(mns_serie), OptLong(mns_num), bank, OptLong(lot_serie), OptLong(lot), *ledger);
    if (text.empty()) {
      if (ledger->i_nseq > seq) seq = ledger->i_nseq;
      text = _uof_lanc_gcc_ger(OptLong(mns_serie), OptLong(mns_num), std::string(), OptLong(lot_serie), OptLong(lot),
                               OptLong(seq), dtmov, *ledger);
    }
    if (!text.empty()) return "Problema no processamento do movimento '" + label + "' \n" + text;
  }
  // Closing 7. Processed.
  t.execute(
      "UPDATE mns SET mns_ind_liberado = 'S', mns_lote = ?, mns_usr_login = ?, mns_dt_proc = ? WHERE "
      "mns_serie = ? AND mns_num = ? AND mns_ind_liberado = 'P'",
      {rt::Value::long_(lot), rt::Value::string(login), rt::Value::datetime(when), mns_key[0], mns_key[1]});
  if (t.sqlcode != 0 || t.sqlnrows != 1)
    return "Erro na atualização do movimento. (" + label + "/" + mtipo + ") \n" + t.sqlerrtext;
  return "";
}

// ---- cancellation -------------------------------------------------------------------------

std::string u_nv_fature::uof_cancelar_mns(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                                          OptLong p_nmnsserie, OptLong p_nmnsnum) {
  rt::Session& s = session();
  f_debug(s, "u_nv_fature -> uof_cancelar_mns");
  db::Transaction& t = db::sqlca(s);
  db::Savepoint step(t, "sp_fature_canc_mns");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização das movimentações de recebimento."));
  MovementRun run;
  const std::string text = cancel_one(run, p_snfstipo.value_or(""), p_snfsserie.value_or(""), p_nnfsnum.value_or(0),
                                      p_nmnsserie.value_or(0), p_nmnsnum.value_or(0));
  if (text.empty()) step.release();
  if (i_bremoto) remote_progress(s, "N");
  return text;
}

std::string u_nv_fature::cancel_one(MovementRun& run, const std::string& tipo, const std::string& serie,
                                    std::int32_t num, std::int32_t mns_serie, std::int32_t mns_num) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const std::string label = std::to_string(mns_serie) + "." + std::to_string(mns_num);
  const std::string note_label = serie + "." + std::to_string(num);
  if (!run.seen.insert({mns_serie, mns_num}).second)
    return "O movimento " + label +
           " aparece mais de uma vez entre os sub-movimentos; o cancelamento foi "
           "interrompido.";
  const db::Params note_key{rt::Value::string(tipo), rt::Value::string(serie), rt::Value::long_(num)};
  const db::Params mns_key{rt::Value::long_(mns_serie), rt::Value::long_(mns_num)};
  db::Row row;

  // 1. The movement, which must belong to the given note before anything is touched.
  Rows r = query_one(s,
                     "SELECT mns_tipo, mns_ind_liberado, mns_dt, mns_mns_num, mns_ind_guia_sus FROM mns WHERE "
                     "mns_serie = ? AND mns_num = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ?",
                     {mns_key[0], mns_key[1], note_key[0], note_key[1], note_key[2]}, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização das movimentações de recebimento."));
  if (r != Rows::one) return "O movimento " + label + " não pertence à fatura " + note_label + ".";
  const std::string mtipo = opt_str(row[0]).value_or("");
  const OptStr released = opt_str(row[1]);
  const OptDt dtmov = opt_dt(row[2]);
  const bool sub = !row[3].is_null();
  const bool sus = opt_str(row[4]).value_or("") == "S";
  const bool glosa = !mtipo.empty() && mtipo[0] == 'G';
  // 2.
  if (!released || *released == "N") return sub ? "" : "Movimento da fatura " + note_label + " não processada";
  // 3.
  if (sus) return "Movimento da fatura " + note_label + " vinculado a conta retirada da fatura.";
  // 4. Resubmitted glosas and recovered glosas.
  if (glosa && (tipo == "NS" || tipo == "NR")) {
    r = query_one(s,
                  std::string("SELECT 1 FROM ext JOIN glf ON glf_osm_serie = ext_osm_serie AND glf_osm_num = "
                              "ext_osm_num AND glf_smm_num = ext_smm_num AND glf_tipo = 'E' JOIN nfs ON nfs_tipo = "
                              "glf_nfs_tipo AND nfs_serie = glf_nfs_serie AND nfs_numero = glf_nfs_numero WHERE "
                              "ext_mns_serie = ? AND ext_mns_num = ? AND nfs_nde_tipo = ? AND nfs_nde_serie = ? AND "
                              "nfs_nde_num = ?") +
                      (mtipo == "GN" ? "" : " AND (nfs_status IS NULL OR nfs_status <> 'A')"),
                  {mns_key[0], mns_key[1], note_key[0], note_key[1], note_key[2]}, row);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização das movimentações de recebimento."));
    if (r != Rows::none)
      return mtipo == "GN" ? "Existe uma nota de reapresentação de itens dessa glosa (" + label +
                                 "), logo este movimento não poderá ser cancelado."
                           : "Existe uma nota de reapresentação processada de itens dessa glosa (" + label +
                                 "), logo este movimento não poderá ser cancelado.";
    r = query_one(s, "SELECT 1 FROM ext WHERE ext_mns_serie = ? AND ext_mns_num = ? AND ext_mte_serie IS NOT NULL",
                  mns_key, row);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização das movimentações de recebimento."));
    if (r != Rows::none)
      return "Existem glosas recuperadas neste movimento, logo este movimento não poderá ser cancelado.";
  }
  // 5. Payout period.
  bool failed = false;
  if (dtmov && in_payout_period(s, tipo, note_key, glosa, *dtmov, failed))
    return "Já existe um repasse gerado para este período, logo o movimento não pode ser cancelado.";
  if (failed) return uof_erro_sql(std::string("Erro na atualização das movimentações de recebimento."));

  // 6. The claim, from the flag read ("S" or "P"), one row exactly.
  t.execute(
      "UPDATE mns SET mns_ind_liberado = 'P', mns_dt_proc = ?, mns_usr_login = ? WHERE mns_serie = ? AND "
      "mns_num = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND mns_ind_liberado = ?",
      {rt::Value::datetime(f_server_datetime(s)), rt::Value::string(login), mns_key[0], mns_key[1], note_key[0],
       note_key[1], note_key[2], rt::Value::string(*released)});
  if (t.sqlcode != 0) return "Erro na atualização das movimentações de recebimento. \n" + t.sqlerrtext;
  if (t.sqlnrows != 1) return "Este movimento já está sendo processado por outro usuário.";
  const db::Params glosa_items{mns_key[0], mns_key[1]};
  auto reset_settlement = [&] {
    t.execute(
        "UPDATE ibx SET ibx_valor_perda = 0, ibx_valor_transf_partic = 0 WHERE ibx_mns_serie_glosa = ? AND "
        "ibx_mns_num_glosa = ?",
        glosa_items);
    return t.sqlcode == 0;
  };
  if (!reset_settlement()) return "Erro na atualização das movimentações de recebimento. \n" + t.sqlerrtext;

  // 7. The movement's ledger entries, one by one.
  std::shared_ptr<u_ds_print> entries;
  std::string err;
  const long n = [&] {
    auto ds = s.make<u_ds_print>();
    ds->engine().set_library_list(&s.library_list());
    if (ds->engine().set_dataobject("d_mcc_cancela_mns") != 1) return -1L;
    ds->settransobject(t);
    entries = ds;
    return ds->engine().retrieve({mns_key[0], mns_key[1]});
  }();
  if (n < 0) return "Erro no cancelamento do lançamento em conta corrente.";
  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(login);
  std::int32_t last_serie = 0, last_lot = 0;
  auto five = [](long v) {
    char buf[24];  // room for any long
    std::snprintf(buf, sizeof buf, "%05ld", v);
    return std::string(buf);
  };
  for (long i = 1; i <= n; ++i) {
    if (i_bremoto) remote_progress(s, five(i) + five(n));
    auto& e = entries->engine();
    last_serie = opt_long(e.get_item(i, "mcc_serie")).value_or(0);
    last_lot = opt_long(e.get_item(i, "mcc_lote")).value_or(0);
    if (!ledger->uof_apaga_mcc(OptLong(last_lot), OptLong(last_serie), opt_long(e.get_item(i, "mcc_seq"))))
      return "Erro no cancelamento do lançamento em conta corrente.";
  }
  // 8. Accounting-export rows of the lot that no closed export holds.
  if (last_lot > 0) {
    t.execute(
        "DELETE FROM lct WHERE lct_reg_tipo = 'MNS' AND lct_mcc_serie = ? AND lct_mcc_lote = ? AND NOT EXISTS "
        "(SELECT 1 FROM exc WHERE exc_id = lct_exc_id AND (exc_ind_fechado = 'S' OR (exc_ind_fechado = 'P' AND "
        "exc_dthr_fecha_parcial >= lct_dthr)))",
        {rt::Value::long_(last_serie), rt::Value::long_(last_lot)});
    if (t.sqlcode != 0) return "Erro no cancelamento do lote contábil. \n" + t.sqlerrtext;
  }
  // 9. Per-item records of the movements that generated them.
  if (!is_identified(mtipo) && mtipo != "RB") {
    t.execute("DELETE FROM ext WHERE ext_mns_serie = ? AND ext_mns_num = ?", mns_key);
    if (t.sqlcode != 0) return "Erro na atualização das movimentações de recebimento. \n" + t.sqlerrtext;
  }
  // 10. Credits back to unidentified, then the sub-movements.
  if ((!mtipo.empty() && mtipo[0] == 'R') || mtipo == "CO") {
    const std::string receb = ini(s, "TESOUR", "CFO_RECEB"), creid = ini(s, "TESOUR", "CFO_CRE_ID");
    // Without both classes configured there is nothing to give back.
    if (!receb.empty() && !creid.empty()) {
      t.execute(
          "UPDATE mcc SET mcc_cfo_cod = ? WHERE mcc_cfo_cod = ? AND EXISTS (SELECT 1 FROM idc WHERE "
          "idc_mcc_serie = mcc_serie AND idc_mcc_lote = mcc_lote AND idc_mcc_seq = mcc_seq AND idc_mns_serie = ? "
          "AND idc_mns_num = ?)",
          {rt::Value::string(creid), rt::Value::string(receb), mns_key[0], mns_key[1]});
      if (t.sqlcode != 0) return "Erro na atualização do crédito utilizado. \n" + t.sqlerrtext;
    }
    std::shared_ptr<u_ds_print> subs;
    const long m = retrieve(s, subs, "d_mns02tab_mov", {mns_key[0], mns_key[1]}, err);
    if (m < 0) return "Erro na busca dos sub-movimentos. \n" + err;
    for (long i = 1; i <= m; ++i) {
      const std::string text =
          cancel_one(run, tipo, serie, num, opt_long(subs->engine().get_item(i, "mns_serie")).value_or(0),
                     opt_long(subs->engine().get_item(i, "mns_num")).value_or(0));
      if (!text.empty()) return text;
    }
  }
  // 11.
  if (!reset_settlement()) return "Erro na atualização das movimentações de recebimento. \n" + t.sqlerrtext;
  // 12. Back to "N", only where the movement belongs to the note.
  t.execute(
      "UPDATE mns SET mns_ind_liberado = 'N', mns_lote = NULL, mns_usr_login = ? WHERE mns_serie = ? AND "
      "mns_num = ? AND mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND mns_ind_liberado = 'P'",
      {rt::Value::string(login), mns_key[0], mns_key[1], note_key[0], note_key[1], note_key[2]});
  if (t.sqlcode != 0 || t.sqlnrows != 1)
    return "Erro na atualização das movimentações de recebimento. \n" + t.sqlerrtext;
  return "";
}

}  // namespace quorin
