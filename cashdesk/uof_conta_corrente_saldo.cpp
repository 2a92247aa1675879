// uof_conta_corrente: the balance of one account (three bases), the consolidated and cash-flow
// balances, the fold of old entries into the opening balance and the undoing of a month's
// cost-split lots.
#include <vector>

#include "base/date_time.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/nv_datastore.h"
#include "objects/system_library.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

namespace {

const char* entry_types(bool current) { return current ? "mcc_tipo = 'R'" : "mcc_tipo IN ('F', 'P')"; }

// Entries that were reconciled with a clearing date from the moment on, or are not cleared.
constexpr const char* reconciled_later_or_open =
    " AND ((mcc_concilia = 'S' AND mcc_dt_compensa >= ?) OR "
    "(mcc_dt_compensa IS NULL AND (mcc_concilia = 'N' OR mcc_concilia IS NULL)))";

std::string yyyymm(const rt::DateTime& d) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d%02d", d.date.year, d.date.month);
  return buf;
}

}  // namespace

uof_conta_corrente::OptDec uof_conta_corrente::balance(const std::string& account, const DateTime& ref,
                                                       const std::string& flag, const std::string& basis,
                                                       bool& failed) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  failed = false;
  const bool stored_on = f_busca_dupla_ini(s, "TESOUR", "CALC_L_SLD", "TESOUR", "CALC_L_SLD", "N") == "S";
  db::Row row;
  const Rows r = query_one(
      s, "SELECT ccr_sini, ccr_dini, ccr_nat, ccr_tipo, ccr_last_saldo, ccr_last_saldo_dthr FROM ccr WHERE ccr_cod = ?",
      {rt::Value::string(account)}, row);
  if (r == Rows::error) {
    failed = true;
    return std::nullopt;
  }
  const bool has = r == Rows::one;
  Decimal open = has ? opt_dec(row[0]).value_or(Decimal()) : Decimal();
  DateTime open_dt = has ? opt_dt(row[1]).value_or(epoch()) : epoch();
  const bool debit_nature = has && opt_str(row[2]).value_or("") == "D";
  const std::int32_t type = has ? opt_long(row[3]).value_or(0) : 0;
  // The stored balance and its moment, when kept and both set.
  bool usable = has && stored_on && !row[4].is_null() && !row[5].is_null();
  Decimal stored = usable ? row[4].to_decimal() : Decimal();
  DateTime stored_dt = usable ? row[5].convert_to(rt::Kind::DateTime).as_datetime() : epoch();
  const bool current = flag == "R";
  const rt::Value acc = rt::Value::string(account), at = rt::Value::datetime(ref);
  OptDec move;

  if (basis == "S" && current) {
    if (usable && stored_dt > ref) usable = false;  // ignored and not refreshed
    if (usable) {
      // Refresh up to the latest general closing not after the reference.
      const Rows g = query_one(s,
                               "SELECT MAX(fcx_dthr_fim) FROM fcx WHERE fcx_ccr_caixa = ? AND fcx_dthr_fim <= ? "
                               "AND (fcx_status IS NULL OR fcx_status <> 'C')",
                               {rt::Value::string(general_account), at}, row);
      if (g == Rows::error) {
        failed = true;
        return std::nullopt;
      }
      const OptDt closing = g == Rows::one ? opt_dt(row[0]) : std::nullopt;
      if (closing && *closing > stored_dt && stored_dt >= open_dt) {
        const OptDec m = movement(s,
                                  "mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_concilia = 'S' AND mcc_dt_compensa >= ? "
                                  "AND mcc_dt_compensa < ?",
                                  {acc, rt::Value::datetime(stored_dt), rt::Value::datetime(*closing)});
        if (!m) {
          failed = true;
          return std::nullopt;
        }
        stored = debit_nature ? stored - *m : stored + *m;
        stored_dt = *closing;
        t.execute("UPDATE ccr SET ccr_last_saldo = ?, ccr_last_saldo_dthr = ? WHERE ccr_cod = ?",
                  {rt::Value::decimal(stored), rt::Value::datetime(stored_dt), acc});
        if (t.sqlcode < 0) {
          failed = true;
          return std::nullopt;
        }
      }
      open = stored;
      open_dt = stored_dt;
    }
    const Rows c = query_one(s,
                             "SELECT fcx_dthr_fim, fcx_saldo_conc FROM fcx WHERE fcx_ccr_caixa = ? AND fcx_dthr_fim < ? "
                             "AND (fcx_status IS NULL OR fcx_status <> 'C') ORDER BY fcx_dthr_fim DESC",
                             {acc, at}, row);
    if (c == Rows::error) {
      failed = true;
      return std::nullopt;
    }
    if (c != Rows::none) {
      open_dt = opt_dt(row[0]).value_or(open_dt);
      open = opt_dec(row[1]).value_or(Decimal());
    }
    move = movement(s,
                    "mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_concilia = 'S' AND mcc_dt_compensa >= ? AND "
                    "mcc_dt_compensa < ?",
                    {acc, rt::Value::datetime(open_dt), at});
  } else if (basis == "S") {
    move = movement(s,
                    "mcc_ccr = ? AND mcc_tipo IN ('F', 'P') AND mcc_concilia = 'S' AND mcc_dt_compensa >= ? AND "
                    "mcc_dt_compensa < ?",
                    {acc, rt::Value::datetime(open_dt), at});
  } else if (basis == "C") {
    const rt::Value c = rt::Value::string(yyyymm(ref)), from = rt::Value::datetime(open_dt);
    move = movement(s, "mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_dt >= ? AND mcc_mmyy < ?", {acc, from, c});
    if (move && type == 2) {
      const OptDec more = movement(
          s, std::string("mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_mmyy < ? AND mcc_dt < ?") + reconciled_later_or_open,
          {acc, c, from, from});
      move = more ? OptDec(*move + *more) : std::nullopt;
    }
  } else {
    const rt::Value from = rt::Value::datetime(open_dt);
    move = movement(s, std::string("mcc_ccr = ? AND ") + entry_types(current) + " AND mcc_dt >= ? AND mcc_dt < ?",
                    {acc, from, at});
    if (move && current && type == 2) {
      const OptDec more = movement(
          s, std::string("mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_dt < ? AND mcc_dt < ?") + reconciled_later_or_open,
          {acc, from, at, from});
      move = more ? OptDec(*move + *more) : std::nullopt;
    }
  }
  if (!move) {
    failed = true;
    return std::nullopt;
  }
  Decimal result = debit_nature ? -*move : *move;
  if (current) result += open;
  return result;
}

uof_conta_corrente::OptDec uof_conta_corrente::uof_apura_saldo(const OptStr& p_sconta, const OptDt& p_dtreferencia,
                                                               const OptStr& p_sflag, const OptStr& p_sconciliado) {
  i_sremotemsg.clear();
  if (!p_dtreferencia) {
    refuse("A data de referência do saldo não foi informada.");
    return std::nullopt;
  }
  db::Savepoint step(db::sqlca(session()), "sp_mcc_apura");
  if (!step.ok()) {
    refuse(remote_error("Erro no cálculo do saldo."));
    return std::nullopt;
  }
  bool failed = false;
  const std::string account = p_sconta.value_or("");
  OptDec result = balance(account, *p_dtreferencia, p_sflag.value_or(""), p_sconciliado.value_or(""), failed);
  if (failed) {
    refuse(remote_error("Erro no cálculo do saldo da conta '" + account + "'."));
    return std::nullopt;
  }
  step.release();
  return result;
}

uof_conta_corrente::OptDec uof_conta_corrente::uof_calcula_saldo(const OptStr& p_sconta, OptLong p_ntipoini,
                                                                 OptLong p_ntipofim, const OptDt& p_dtref) {
  i_sremotemsg.clear();
  if (!p_dtref) {
    refuse("A data de referência do saldo não foi informada.");
    return std::nullopt;
  }
  rt::Session& s = session();
  const db::Params accounts{str_value(p_sconta, false), long_value(p_ntipoini), long_value(p_ntipofim)};
  db::Row row;
  if (query_one(s, "SELECT SUM(ccr_sini) FROM ccr WHERE ccr_cod LIKE ? AND ccr_tipo BETWEEN ? AND ?", accounts, row) ==
      Rows::error) {
    refuse(remote_error("Erro no cálculo do saldo consolidado."));
    return std::nullopt;
  }
  const Decimal initial = opt_dec(row[0]).value_or(Decimal());
  db::Params params = accounts;
  params.push_back(rt::Value::datetime(*p_dtref));
  const OptDec m = movement(s,
                            "mcc_tipo IN ('F', 'P') AND mcc_dt <= ? AND mcc_ccr IN (SELECT ccr_cod FROM ccr WHERE "
                            "ccr_cod LIKE ? AND ccr_tipo BETWEEN ? AND ?)",
                            {params[3], params[0], params[1], params[2]});
  if (!m) {
    refuse(remote_error("Erro no cálculo do saldo consolidado."));
    return std::nullopt;
  }
  return initial + *m;
}

uof_conta_corrente::OptDec uof_conta_corrente::uof_calcula_saldo_fluxo(
    const OptDt& p_dtini, const OptStr& p_sgcccod, const OptStr& p_sconcilia, const OptStr& p_sccrbanco,
    const std::shared_ptr<nv_datastore>& p_dw_saldos, const OptStr& p_sfluxocaixa) {
  i_sremotemsg.clear();
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  struct Account {
    std::string code, title;
    std::int32_t type = 0;
    OptDec limit;
    OptLong tcc;
  };
  std::vector<Account> accounts;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT ccr.ccr_cod, ccr.ccr_tipo, ccr.ccr_limite, ccr.ccr_tit, ccr.ccr_tcc_cod FROM ccr, gcc "
        "WHERE gcc.gcc_cod = ccr.ccr_gcc_cod AND ccr.ccr_tipo IN (1, 2) AND ccr.ccr_fluxo_caixa LIKE ? "
        "AND gcc.gcc_cod LIKE ? AND ccr.ccr_cod LIKE ? ORDER BY ccr.ccr_cod");
    t.open(c, {str_value(p_sfluxocaixa, false), str_value(p_sgcccod, false), str_value(p_sccrbanco, false)});
    db::Row row;
    while (t.sqlcode == 0 && t.fetch(c, row))
      accounts.push_back({row[0].to_string(), opt_str(row[3]).value_or(""), opt_long(row[1]).value_or(0),
                          opt_dec(row[2]), opt_long(row[4])});
    if (t.sqlcode < 0) {
      refuse(remote_error("Erro na busca das contas do fluxo de caixa."));
      return std::nullopt;
    }
    t.close(c);
  }
  const DateTime now = f_server_datetime(s);
  DateTime ref = DateTime{now.date, rt::Time{23, 59, 59, 0}};
  if (p_dtini && *p_dtini < now) ref = *p_dtini;
  const std::string concilia = p_sconcilia.value_or("");
  db::Savepoint step(t, "sp_mcc_fluxo");
  if (!step.ok()) {
    refuse(remote_error("Erro no cálculo do saldo do fluxo de caixa."));
    return std::nullopt;
  }
  Decimal total;
  for (const Account& a : accounts) {
    const std::string basis = concilia == "C" && a.type == 2 ? "S" : concilia == "COMPET" ? "C" : "N";
    bool failed = false;
    const OptDec b = balance(a.code, ref, "R", basis, failed);
    if (failed || !b) {
      refuse(remote_error("Erro no cálculo do saldo da conta '" + a.code + "'."));
      return std::nullopt;
    }
    total += b->round(2);
    if (!p_dw_saldos || b->round(10).is_zero()) continue;
    OptStr descr;
    if (a.tcc) {
      db::Row row;
      if (query_one(s, "SELECT tcc_descr FROM tcc WHERE tcc_cod = ?", {rt::Value::long_(*a.tcc)}, row) == Rows::one &&
          !row[0].is_null())
        descr = " " + row[0].to_string();
    }
    const std::int32_t r = p_dw_saldos->insertrow(0);
    if (r <= 0) {
      refuse("Erro na inclusão do saldo da conta '" + a.code + "' no resultado.");
      return std::nullopt;
    }
    p_dw_saldos->setitem(r, "ccr_ccr_cod", rt::Value::string(a.code));
    p_dw_saldos->setitem(r, "ccr_ccr_tit", rt::Value::string(a.title));
    p_dw_saldos->setitem(r, "tcc_tcc_descr", descr ? rt::Value::string(*descr) : rt::Value::null(rt::Kind::String));
    p_dw_saldos->setitem(r, "ccr_ccr_sld", rt::Value::decimal(*b));
    p_dw_saldos->setitem(r, "tipo", rt::Value::string("A"));
    p_dw_saldos->setitem(r, "ccr_ccr_limite", a.limit && !a.limit->round(10).is_zero()
                                                  ? rt::Value::decimal(*a.limit)
                                                  : rt::Value::null(rt::Kind::Decimal));
  }
  step.release();
  return total;
}

bool uof_conta_corrente::delete_by_type(const std::string& account, const DateTime& ref, const std::string& flag) {
  db::Transaction& t = db::sqlca(session());
  t.execute("DELETE FROM mcc WHERE mcc_ccr = ? AND mcc_tipo = ? AND mcc_dt <= ?",
            {rt::Value::string(account), rt::Value::string(flag), rt::Value::datetime(ref)});
  return judge();
}

bool uof_conta_corrente::uof_new_balance(const OptStr& p_sconta, const OptDt& p_dtreferencia, const OptStr& p_sflag) {
  i_sremotemsg.clear();
  if (p_sflag.value_or("") != "R")
    return refuse("Somente os lançamentos de conta corrente (tipo 'R') podem ser incorporados ao saldo inicial.");
  if (!p_dtreferencia) return refuse("A data de referência do saldo não foi informada.");
  const std::string account = p_sconta.value_or("");
  rt::Session& s = session();
  db::Savepoint step(db::sqlca(s), "sp_mcc_balance");
  if (!step.ok()) return refuse(remote_error("Erro na atualização do saldo inicial."));
  // The amount folded is exactly what the deletion takes, so every later balance stays as it was.
  const rt::Value acc = rt::Value::string(account), at = rt::Value::datetime(*p_dtreferencia);
  const OptDec folded = movement(s, "mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_dt <= ?", {acc, at});
  if (!folded) return refuse(remote_error("Erro no cálculo do saldo da conta '" + account + "'."));
  if (!delete_by_type(account, *p_dtreferencia, "R")) return false;
  if (!apply_total(account, *folded, "I", *p_dtreferencia)) return false;
  step.release();
  return true;
}

std::int32_t uof_conta_corrente::uof_ident_lote(const OptStr& p_smesref) {
  i_sremotemsg.clear();
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const OptStr cfo = f_busca_ini(s, "CUSTOS", "CFO_RATEIO");
  auto store = [&](const char* object) {
    auto ds = std::make_unique<dw::DataStore>();
    ds->set_library_list(&s.library_list());
    if (ds->set_dataobject(object) != 1) throw rt::RuntimeError(std::string(object) + ": " + ds->last_error());
    ds->set_trans_object(&t);
    return ds;
  };
  auto lots = store("d_ident_lote");
  if (lots->retrieve({str_value(p_smesref, false), str_value(cfo, false)}) < 0) {
    refuse(remote_error("Erro na busca dos lotes de rateio."));
    return -1;
  }
  if (lots->row_count() == 0) return 1;
  // All lots or none: a failed lot rolls the whole month back, its totals and entries included.
  db::Savepoint step(t, "sp_mcc_ident_lote");
  if (!step.ok()) {
    refuse(remote_error("Erro na exclusão dos lotes de rateio."));
    return -1;
  }
  auto entries = store("d_traz_lote");
  const DateTime today{f_server_datetime(s).date, rt::Time{}};
  for (long lot_row = 1; lot_row <= lots->row_count(); ++lot_row) {
    const auto lote = lots->get_item_number(lot_row, "mcc_lote");
    const auto serie = lots->get_item_number(lot_row, "mcc_serie");
    if (!lote || !serie) continue;
    const rt::Value vl = rt::Value::long_(static_cast<std::int32_t>(lote->to_int64()));
    const rt::Value vs = rt::Value::long_(static_cast<std::int32_t>(serie->to_int64()));
    if (entries->retrieve({vl, vs}) < 0) {
      refuse(remote_error("Erro na busca dos lançamentos do lote de rateio."));
      return -1;
    }
    std::int32_t result = 0;
    for (long r = 1; r <= entries->row_count(); ++r) {
      const Decimal cre = entries->get_item_number(r, "mcc_cre").value_or(Decimal());
      const Decimal deb = entries->get_item_number(r, "mcc_deb").value_or(Decimal());
      const Decimal diff = cre - deb;
      if (diff.is_zero()) continue;
      if (!apply_total(entries->get_item_string(r, "mcc_ccr").value_or(""), -diff,
                       entries->get_item_string(r, "mcc_tipo").value_or(""), today))
        --result;
    }
    if (result < 0) return result;
    t.execute("DELETE FROM mcc WHERE mcc_lote = ? AND mcc_serie = ?", {vl, vs});
    if (t.sqlcode < 0) {
      refuse(remote_error("Erro na exclusão do lote de rateio."));
      return -1;
    }
  }
  step.release();
  return 0;
}

}  // namespace quorin
