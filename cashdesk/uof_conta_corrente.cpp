// uof_conta_corrente: postings, account totals, the closing and competence-month tests, the
// statement judgement and the error file (uof_conta_corrente.h). Balances are in
// uof_conta_corrente_saldo.cpp, deletion, reversal and reconciliation in
// uof_conta_corrente_apaga.cpp.
#include "cashdesk/uof_conta_corrente.h"

#include <fstream>
#include <vector>

#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

QUORIN_CLASS(uof_conta_corrente, platform::rt::Object) {
  using T = uof_conta_corrente;
  using S = const T::OptStr&;
  using L = T::OptLong;
  using D = const T::OptDec&;
  using Dt = const T::OptDt&;
  c.property("i_nseq", &T::i_nseq);
  c.property("i_nfatorcommit", &T::i_nfatorcommit);
  c.property("i_nmccloteestorno", &T::i_nmccloteestorno);
  c.property("i_bestorno", &T::i_bestorno);
  c.property("i_susrestorno", &T::i_susrestorno);
  c.property("i_bnaoestornar", &T::i_bnaoestornar);
  c.property("i_bforcezero", &T::i_bforcezero);
  c.property("i_scfodocestorno", &T::i_scfodocestorno);
  c.property("i_scnvcod", &T::i_scnvcod);
  c.property("i_sfnecod", &T::i_sfnecod);
  c.property("i_snominal", &T::i_snominal);
  c.property("i_sgcccod", &T::i_sgcccod);
  c.property("i_nmccseqcontrap", &T::i_nmccseqcontrap);
  c.property("i_sconcilia", &T::i_sconcilia);
  c.property("i_dtcompensa", &T::i_dtcompensa);
  c.property("i_dtconcilia", &T::i_dtconcilia);
  c.property("i_nvleserie", &T::i_nvleserie);
  c.property("i_nvlenum", &T::i_nvlenum);
  c.property("i_ncpgcctcod", &T::i_ncpgcctcod);
  c.property("i_sindcpggeracao", &T::i_sindcpggeracao);
  c.property("i_nmccseqcomp", &T::i_nmccseqcomp);
  c.property("i_nmccqt", &T::i_nmccqt);

  c.function("uof_insere_mcc", static_cast<bool (T::*)(S, L, S, Dt, S, S, D, D, S, S, L, L, L)>(&T::uof_insere_mcc),
             {"p_sconta", "p_nlote", "p_sdoc", "p_dtmov", "p_scompet", "p_stipo", "p_ndebito", "p_ncredito",
              "p_sclasse", "p_sobserv", "p_ncpgserie", "p_ncpgnum", "p_nipgparc"});
  c.function("uof_insere_mcc", static_cast<bool (T::*)(S, L, S, Dt, S, S, D, D, S, S, S, S, L)>(&T::uof_insere_mcc),
             {"p_sconta", "p_nlote", "p_sdoc", "p_dtmov", "p_scompet", "p_stipo", "p_ndebito", "p_ncredito",
              "p_sclasse", "p_sobserv", "p_snfstipo", "p_snfsserie", "p_nnfsnum"});
  c.function("uof_insere_mcc",
             static_cast<bool (T::*)(S, L, L, S, S, Dt, S, S, D, D, L, S, L, S, S, Dt, S, L, L, S, S, L)>(
                 &T::uof_insere_mcc),
             {"p_sconta", "p_nlote", "p_nseq", "p_sdoc", "p_sconv", "p_dtmov", "p_sreferencia", "p_stipo",
              "p_ndebito", "p_ncredito", "p_nserie", "p_sclasse", "p_nnotanum", "p_snotatipo", "p_snotaserie",
              "p_dtproc", "p_sobserv", "p_nnummov", "p_nseriemov", "p_stipomov", "p_ssetor", "p_nhonseq"});
  c.function("uof_testar_caixa_fechado", &T::uof_testar_caixa_fechado, {"p_sccrcod", "p_dtmcc"});
  c.function("uof_testar_mes_compet", &T::uof_testar_mes_compet, {"p_smmyy"});
  c.function("uof_new_saldo", &T::uof_new_saldo, {"p_sconta", "p_nvalor", "p_sflag", "p_dtprocesso"});
  c.function("uof_sql_erro", &T::uof_sql_erro, {"p_bcomitar"});
  c.function("uof_erro_log", &T::uof_erro_log, {"p_scampos", "p_svalores"});
  c.function("uof_set_login_remoto", &T::uof_set_login_remoto, {"p_slogin"});
  c.function("uof_get_remote_msg", &T::uof_get_remote_msg, {});
  c.function("uof_set_mcc_serie", &T::uof_set_mcc_serie, {"p_nserie"});
  c.function("uof_set_testar_compet", &T::uof_set_testar_compet, {"p_btestar"});
  c.function("uof_set_strcod", &T::uof_set_strcod, {"p_sstrcod"});
  c.function("uof_set_cctcod", &T::uof_set_cctcod, {"p_ncctcod"});
  c.function("uof_set_proced", &T::uof_set_proced, {"p_sproced"});
  c.function("uof_set_bcp", &T::uof_set_bcp, {"p_nbcpserie", "p_nbcpnum"});
  c.function("uof_set_qtde", &T::uof_set_qtde, {"p_nqt"});
  c.function("uof_set_gcc_ger", &T::uof_set_gcc_ger, {"p_sgcccod"});
  c.function("uof_set_concilia", &T::uof_set_concilia, {"p_sconcilia"});
  c.function("uof_apura_saldo", &T::uof_apura_saldo, {"p_sconta", "p_dtreferencia", "p_sflag", "p_sconciliado"});
  c.function("uof_calcula_saldo", &T::uof_calcula_saldo, {"p_sconta", "p_ntipoini", "p_ntipofim", "p_dtref"});
  c.function("uof_calcula_saldo_fluxo", &T::uof_calcula_saldo_fluxo,
             {"p_dtini", "p_sgcccod", "p_sconcilia", "p_sccrbanco", "p_dw_saldos", "p_sfluxocaixa"});
  c.function("uof_new_balance", &T::uof_new_balance, {"p_sconta", "p_dtreferencia", "p_sflag"});
  c.function("uof_ident_lote", &T::uof_ident_lote, {"p_smesref"});
  c.function("uof_apaga_mcc", static_cast<bool (T::*)(L, L, L)>(&T::uof_apaga_mcc),
             {"p_nmcclote", "p_nmccserie", "p_nmccseq"});
  c.function("uof_apaga_mcc", static_cast<bool (T::*)(L, L)>(&T::uof_apaga_mcc), {"p_nmccserie", "p_nmcclote"});
  c.function("uof_apaga_mcc", static_cast<bool (T::*)(S, Dt, S)>(&T::uof_apaga_mcc),
             {"p_sconta", "p_dtreferencia", "p_sflag"});
  c.function("uof_estorno_lanc", &T::uof_estorno_lanc, {"p_nmccserie", "p_nmcclote", "p_nmccseq", "p_breimp"});
  c.function("uof_conciliar", &T::uof_conciliar,
             {"p_nmccserie", "p_nmcclote", "p_nmccseq", "p_dtconcilia", "p_dtcompensa", "p_bconciliar"});
}

// One posting's arguments, whatever its form.
struct uof_conta_corrente::Entry {
  OptStr account, doc, compet, tipo, classe, obs;
  OptLong lote;
  OptDt dtmov;
  OptDec deb, cre;
  OptLong cpg_serie, cpg_num, ipg_parc;  // payable form
  OptStr nfs_tipo, nfs_serie;            // note and explicit forms
  OptLong nfs_num;
  OptLong seq, serie, mns_num, mns_serie, hon_seq;  // explicit form
  OptStr conv, mov, setor;
  OptDt dtproc;
};

namespace {

// The failed-posting field list of the error file.
constexpr const char* posting_fields =
    "mcc_ccr, mcc_lote, mcc_seq, mcc_doc, mcc_cnv, mcc_dt, mcc_mmyy, mcc_tipo,"
    "mcc_deb, mcc_cre, mcc_serie, mcc_cfo_cod, mcc_nfs_num, mcc_nfs_tipo, mcc_nfs_serie,"
    "mcc_dt_proc, mcc_obs, mcc_mns_num, mcc_mns_serie, mcc_mov, mcc_str_cod";

std::string text_or_nulo(const std::optional<std::string>& s) { return s && !s->empty() ? *s : "NULO"; }
std::string number_text(std::optional<std::int32_t> n) { return std::to_string(n.value_or(0)); }
std::string date_or_default(const std::optional<rt::DateTime>& d) { return d ? dmy(*d) : "01/01/1990 00:00"; }

}  // namespace

void uof_conta_corrente::constructor() {
  rt::Session& s = session();
  i_slogin = f_get_login(s);
  auto& state = s.state<ledger_session_state>();
  if (state.s_scontabonline == "?") {
    const bool on = f_busca_dupla_ini(s, "EXPORTA", "CONTAB_LAY", "EXPORTA", "CONTAB_LAY", "?") == "QVN" &&
                    f_busca_dupla_ini(s, "CONTAB", "ON_LINE", "CONTAB", "ON_LINE", "N") == "S";
    state.s_scontabonline = on ? "S" : "N";
  }
}

void uof_conta_corrente::uof_set_login_remoto(const OptStr& p_slogin) {
  i_slogin = p_slogin.value_or("");
  remote_ = true;
}

// ---- messages, the error file, the statement judgement ------------------------------------

bool uof_conta_corrente::refuse(std::string text) {
  i_sremotemsg = std::move(text);
  return false;
}

std::string uof_conta_corrente::db_text() {
  db::Transaction& t = db::sqlca(session());
  return f_db_error(session(), t.sqldbcode, t.sqlerrtext);
}

// f_remote_erro_sql's text without its ROLLBACK: the step's savepoint undoes the step alone.
std::string uof_conta_corrente::remote_error(const std::string& msg) {
  db::Transaction& t = db::sqlca(session());
  std::string text = rt::trim(msg);
  const std::string db = db_text();
  if (!db.empty()) text += "\n" + db + " (" + std::to_string(t.sqldbcode) + ")";
  return text.empty() ? "Erro desconhecido" : text;
}

std::int32_t uof_conta_corrente::server_series() { return f_server_datetime(session()).date.year - 1900; }

std::int32_t uof_conta_corrente::ledger_series() { return i_nmccserie > 0 ? i_nmccserie : server_series(); }

bool uof_conta_corrente::write_lines(const std::string& text) {
  const auto path = session_drive(session()).map_path(error_file);
  std::ofstream out(path, std::ios::app | std::ios::binary);
  if (!out) return false;
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

void uof_conta_corrente::write_error_block() {
  db::Transaction& t = db::sqlca(session());
  const rt::DateTime now = f_server_datetime(session());
  std::string block = std::string(25, '-') + "\r\n";
  block += "Erro na realização do lançamento\r\n";
  block += "Mensagem   : " + db_text() + "\r\n";
  block += "Código     : " + std::to_string(t.sqlcode) + "\r\n";
  block += "Código (DB): " + std::to_string(t.sqldbcode) + "\r\n";
  block += "Data / Hora: " + dmy(now).substr(0, 10) + " " + hms(now) + "\r\n";
  block += "Usuário    : " + i_slogin + "\r\n";
  write_lines(block);
}

bool uof_conta_corrente::judge() {
  db::Transaction& t = db::sqlca(session());
  if (t.sqlcode == 0 && t.sqlnrows >= 1) return true;
  write_error_block();
  return refuse("Erro na realização do lançamento. \n" + db_text());
}

bool uof_conta_corrente::uof_sql_erro(bool) {
  i_sremotemsg.clear();
  return judge();
}

bool uof_conta_corrente::uof_erro_log(const OptStr& p_scampos, const OptStr& p_svalores) {
  db::Transaction& t = db::sqlca(session());
  return write_lines(std::string(20, '-') + "\r\n" + p_scampos.value_or("") + "\r\n" + p_svalores.value_or("") +
                     "\r\n\r\n" + t.sqlerrtext + "\r\n");
}

// ---- competence month and closing test ----------------------------------------------------

std::string uof_conta_corrente::uof_testar_mes_compet(const OptStr& p_smmyy) {
  db::Row row;
  const Rows r = query_one(session(), "SELECT emc_status FROM emc WHERE emc_mmyy = ?", {str_value(p_smmyy, false)}, row);
  if (r == Rows::error) return "";
  if (r == Rows::none) return "A";
  return row[0].is_null() ? "" : row[0].to_string();
}

bool uof_conta_corrente::uof_testar_caixa_fechado(const OptStr& p_sccrcod, const OptDt& p_dtmcc) {
  i_sremotemsg.clear();
  if (!p_dtmcc) {
    refuse("A data do lançamento não foi informada.");
    return true;
  }
  return closed(p_sccrcod.value_or(""), *p_dtmcc);
}

bool uof_conta_corrente::closed(const std::string& account, const DateTime& when) {
  rt::Session& s = session();
  const std::string failure = "Erro na verificação do fechamento da conta '" + account + "'.";
  db::Row row;
  Rows r = query_one(s, "SELECT ccr_tit, ccr_tipo, ccr_dini, ccr_tcc_cod FROM ccr WHERE ccr_cod = ?",
                     {rt::Value::string(account)}, row);
  if (r == Rows::error) return !refuse(remote_error(failure));
  const std::string title = r == Rows::one ? opt_str(row[0]).value_or("") : "";
  const std::int32_t type = r == Rows::one ? opt_long(row[1]).value_or(0) : 0;
  const DateTime dini = r == Rows::one ? opt_dt(row[2]).value_or(epoch()) : epoch();
  const OptLong tcc = r == Rows::one ? opt_long(row[3]) : std::nullopt;
  std::string tcc_tipo = "?";
  if (tcc) {
    r = query_one(s, "SELECT tcc_tipo FROM tcc WHERE tcc_cod = ?", {rt::Value::long_(*tcc)}, row);
    if (r == Rows::error) return !refuse(remote_error(failure));
    if (r == Rows::one && !row[0].is_null()) tcc_tipo = row[0].to_string();
  }
  const std::string last_sql =
      "SELECT MAX(fcx_dthr_fim) FROM fcx WHERE fcx_ccr_caixa = ? AND (fcx_status IS NULL OR fcx_status <> 'C')";
  r = query_one(s, last_sql, {rt::Value::string(account)}, row);
  if (r == Rows::error) return !refuse(remote_error(failure));
  const OptDt last = r == Rows::one ? opt_dt(row[0]) : std::nullopt;
  DateTime account_closing = epoch();
  if (!last) {
    if (when <= dini) {
      refuse("A data inicial da conta '" + title + "' foi '" + dmy(dini) + "'. \nLogo, ela não pode ter alterações "
             "anteriores a está data. (" + dmy(when) + ")");
      return true;
    }
  } else {
    if (when <= *last) {
      refuse("A data do último fechamento da conta '" + title + "' foi em '" + dmy(*last) +
             "'. \nLogo, ela não pode ter alterações anteriores a está data.");
      return true;
    }
    account_closing = *last;
  }
  DateTime general_closing = epoch();
  if (type == 2) {
    r = query_one(s, last_sql, {rt::Value::string(general_account)}, row);
    if (r == Rows::error) return !refuse(remote_error(failure));
    if (const OptDt general = r == Rows::one ? opt_dt(row[0]) : std::nullopt) {
      if (when <= *general) {
        refuse("A data do último fechamento geral de contas foi em '" + dmy(*general) +
               "'. \nLogo, ela não pode ter alterações anteriores a está data.");
        return true;
      }
      general_closing = *general;
    }
  }
  const auto n = parse_long(f_busca_dupla_ini(s, "TESOUR", "PRAZOFECHA", "TESOUR", "PRAZOFECHA", "0")).value_or(0);
  if (n > 0 && type == 2 && tcc_tipo != "D") {
    const rt::Date day = when.date;
    if (f_calc_prazo_dia_util(s, account_closing, n).date < day &&
        f_calc_prazo_dia_util(s, general_closing, n).date < day) {
      refuse("O último fechamento da conta '" + title + "' está num prazo maior do que " + std::to_string(n) +
             " dia(s). \nLogo, nenhum lançamento poderá ser realizado nela.");
      return true;
    }
  }
  return false;
}

// ---- account totals -----------------------------------------------------------------------

bool uof_conta_corrente::uof_new_saldo(const OptStr& p_sconta, const OptDec& p_nvalor, const OptStr& p_sflag,
                                       const OptDt& p_dtprocesso) {
  i_sremotemsg.clear();
  if (!p_dtprocesso) return refuse("A data do movimento não foi informada.");
  db::Savepoint step(db::sqlca(session()), "sp_mcc_saldo");
  if (!step.ok()) return refuse(remote_error("Erro na atualização do saldo."));
  if (!apply_total(p_sconta.value_or(""), p_nvalor.value_or(Decimal()), p_sflag.value_or(""), *p_dtprocesso))
    return false;
  step.release();
  return true;
}

// One UPDATE moves the total on the stored value (never a read and a write back), with the sign
// of the account's nature and only while the movement is not older than the initial date.
bool uof_conta_corrente::apply_total(const std::string& account, const Decimal& amount, const std::string& flag,
                                     const DateTime& when) {
  rt::Session& s = session();
  db::Row row;
  const Rows r = query_one(s, "SELECT ccr_dini FROM ccr WHERE ccr_cod = ?", {rt::Value::string(account)}, row);
  if (r == Rows::error) return refuse(remote_error("Erro na atualização do saldo da conta '" + account + "'."));
  if (r == Rows::none)
    return refuse("A conta '" + account + "' não foi encontrada para a atualização do saldo.");
  if (opt_dt(row[0]).value_or(epoch()) > when) return true;  // older than the initial date
  std::string column;
  if (flag == "F" || flag == "P") column = "ccr_rec";
  else if (flag == "R") column = "ccr_sld";
  else if (flag == "I") column = "ccr_sini";
  else return true;
  db::Transaction& t = db::sqlca(s);
  const std::string signed_amount = "? * (CASE WHEN ccr_nat = 'D' THEN -1 ELSE 1 END)";
  std::string sql = "UPDATE ccr SET " + column + " = ROUND(COALESCE(" + column + ", 0) + " + signed_amount + ", 2)";
  db::Params params{rt::Value::decimal(amount)};
  if (flag == "I") {
    sql += ", ccr_dini = ?";
    params.push_back(rt::Value::datetime(when));
  }
  sql += " WHERE ccr_cod = ? AND (ccr_dini IS NULL OR ccr_dini <= ?)";
  params.push_back(rt::Value::string(account));
  params.push_back(rt::Value::datetime(when));
  t.execute(sql, params);
  return judge();
}

// ---- posting --------------------------------------------------------------------------------

bool uof_conta_corrente::uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, const OptStr& p_sdoc,
                                        const OptDt& p_dtmov, const OptStr& p_scompet, const OptStr& p_stipo,
                                        const OptDec& p_ndebito, const OptDec& p_ncredito, const OptStr& p_sclasse,
                                        const OptStr& p_sobserv, OptLong p_ncpgserie, OptLong p_ncpgnum,
                                        OptLong p_nipgparc) {
  Entry e;
  e.account = p_sconta, e.lote = p_nlote, e.doc = p_sdoc, e.dtmov = p_dtmov, e.compet = p_scompet;
  e.tipo = p_stipo, e.deb = p_ndebito, e.cre = p_ncredito, e.classe = p_sclasse, e.obs = p_sobserv;
  e.cpg_serie = p_ncpgserie, e.cpg_num = p_ncpgnum, e.ipg_parc = p_nipgparc;
  i_sremotemsg.clear();
  return post(Form::payable, e);
}

bool uof_conta_corrente::uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, const OptStr& p_sdoc,
                                        const OptDt& p_dtmov, const OptStr& p_scompet, const OptStr& p_stipo,
                                        const OptDec& p_ndebito, const OptDec& p_ncredito, const OptStr& p_sclasse,
                                        const OptStr& p_sobserv, const OptStr& p_snfstipo,
                                        const OptStr& p_snfsserie, OptLong p_nnfsnum) {
  Entry e;
  e.account = p_sconta, e.lote = p_nlote, e.doc = p_sdoc, e.dtmov = p_dtmov, e.compet = p_scompet;
  e.tipo = p_stipo, e.deb = p_ndebito, e.cre = p_ncredito, e.classe = p_sclasse, e.obs = p_sobserv;
  e.nfs_tipo = p_snfstipo, e.nfs_serie = p_snfsserie, e.nfs_num = p_nnfsnum;
  i_sremotemsg.clear();
  return post(Form::note, e);
}

bool uof_conta_corrente::uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, OptLong p_nseq,
                                        const OptStr& p_sdoc, const OptStr& p_sconv, const OptDt& p_dtmov,
                                        const OptStr& p_sreferencia, const OptStr& p_stipo, const OptDec& p_ndebito,
                                        const OptDec& p_ncredito, OptLong p_nserie, const OptStr& p_sclasse,
                                        OptLong p_nnotanum, const OptStr& p_snotatipo, const OptStr& p_snotaserie,
                                        const OptDt& p_dtproc, const OptStr& p_sobserv, OptLong p_nnummov,
                                        OptLong p_nseriemov, const OptStr& p_stipomov, const OptStr& p_ssetor,
                                        OptLong p_nhonseq) {
  Entry e;
  e.account = p_sconta, e.lote = p_nlote, e.seq = p_nseq, e.doc = p_sdoc, e.conv = p_sconv, e.dtmov = p_dtmov;
  e.compet = p_sreferencia, e.tipo = p_stipo, e.deb = p_ndebito, e.cre = p_ncredito, e.serie = p_nserie;
  e.classe = p_sclasse, e.nfs_num = p_nnotanum, e.nfs_tipo = p_snotatipo, e.nfs_serie = p_snotaserie;
  e.dtproc = p_dtproc, e.obs = p_sobserv, e.mns_num = p_nnummov, e.mns_serie = p_nseriemov, e.mov = p_stipomov;
  e.setor = p_ssetor, e.hon_seq = p_nhonseq;
  i_sremotemsg.clear();
  return post(Form::explicit_, e);
}

bool uof_conta_corrente::post(Form form, Entry& e) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const bool A = form == Form::payable, B = form == Form::note, C = form == Form::explicit_;
  if (!e.account || rt::trim(*e.account).empty()) return refuse("A conta do lançamento não foi informada.");
  if (!e.dtmov) return refuse("A data do lançamento não foi informada.");
  const std::string account = *e.account;
  const std::string tipo = e.tipo.value_or("");
  db::Savepoint step(t, "sp_mcc_insere");
  if (!step.ok()) return refuse(remote_error("Erro na realização do lançamento."));

  // 1. The closing test of accounts with closings (not for a reversal's postings).
  db::Row row;
  Rows r = query_one(s, "SELECT ccr_tipo FROM ccr WHERE ccr_cod = ?", {rt::Value::string(account)}, row);
  if (r == Rows::error) return refuse(remote_error("Erro na leitura da conta '" + account + "'."));
  const std::int32_t ccr_tipo = r == Rows::one ? opt_long(row[0]).value_or(0) : 0;
  const bool with_closings = ccr_tipo == 1 || ccr_tipo == 2;
  if (with_closings && !i_bestorno && closed(account, *e.dtmov)) return false;
  OptStr login = i_slogin;
  if (B && i_bestorno && with_closings) login = i_susrestorno;

  // 2. Payables of accounts without closings: no unspecified account or class.
  const Decimal deb = e.deb.value_or(Decimal()), cre = e.cre.value_or(Decimal());
  if (A && !with_closings && tipo == "P" && deb > Decimal()) {
    if (account == general_account) return refuse("Não é permitido o lançamento na conta [não-especificada].");
    if (e.classe && *e.classe == general_account)
      return refuse("Não é permitido o lançamento na classe [não-especificada].");
    if (!e.classe) return refuse("Você precisa especificar a classificação do lançamento.");
  }
  // 3.
  i_bestorno = false;

  // 4. Sector.
  OptStr sector;
  if (C) {
    sector = blank_to_null(e.setor);
  } else if (i_sstrcod && *i_sstrcod != "?" && !rt::trim(*i_sstrcod).empty()) {
    sector = i_sstrcod;
  } else {
    r = query_one(s, "SELECT str_cod FROM str WHERE str_cc = ?", {rt::Value::string(account)}, row);
    if (A && r == Rows::several)
      r = query_one(s, "SELECT str_cod FROM str WHERE str_cc = ? AND str_status = 'A'", {rt::Value::string(account)},
                    row);
    sector = r == Rows::one ? opt_str(row[0]) : std::nullopt;
    if (r != Rows::one) sector = "999";
  }
  // 5.
  const std::string classe = e.classe.value_or(general_account);

  // 6. Sequence, series, processing date.
  std::int32_t seq = 0, serie = 0;
  DateTime dtproc;
  if (C) {
    seq = e.seq.value_or(0);
    serie = e.serie.value_or(0);
    dtproc = e.dtproc.value_or(f_server_datetime(s));
  } else {
    seq = ++i_nseq;
    serie = ledger_series();
    dtproc = f_server_datetime(s);
  }

  // 8. Zero skip: nothing written; the one-shot attributes clear as after a written entry.
  auto clear_one_shot = [&] {
    i_scfodocestorno.reset(), i_sfnecod.reset(), i_snominal.reset(), i_sgcccod.reset();
    i_nmccseqcontrap.reset(), i_sorigem.reset();
    if (A) i_scnvcod.reset(), i_sstrcod.reset(), i_ncctcod = 0, i_nmccqt.reset();
    if (B) {
      i_sconcilia.reset(), i_dtconcilia.reset(), i_dtcompensa.reset(), i_scnvcod.reset();
      i_sstrcod.reset(), i_sgcccodger.reset();
    }
    if (C) i_sgcccodger.reset();
  };
  if (deb.round(2).is_zero() && cre.round(2).is_zero() && !i_bforcezero) {
    clear_one_shot();
    step.release();
    return true;
  }
  // 9. Payable generation flag.
  if (A && tipo == "P" && seq == 1 && deb.round(2) > Decimal()) i_sindcpggeracao = "S";
  OptStr ind_geracao = i_sindcpggeracao;
  if (ind_geracao && *ind_geracao == "N") ind_geracao.reset(), i_sindcpggeracao.reset();

  // 10. Issue date of the linked payable or note.
  DateTime issue = *e.dtmov;
  if (tipo != "R") {
    OptDt found;
    if (A && e.cpg_num) {
      if (query_one(s, "SELECT cpg_dt_doc_emiss FROM cpg WHERE cpg_serie = ? AND cpg_num = ?",
                    {long_value(e.cpg_serie), long_value(e.cpg_num)}, row) == Rows::one)
        found = opt_dt(row[0]);
    } else if (!A && e.nfs_num) {
      if (query_one(s, "SELECT nfs_dt_emis FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                    {str_value(e.nfs_tipo, false), str_value(e.nfs_serie, false), long_value(e.nfs_num)},
                    row) == Rows::one)
        found = opt_dt(row[0]);
    }
    if (found) issue = *found;
  }
  // 11. Observation: the insurer's name when empty; texts cut to 50 characters.
  const OptStr insurer = C ? e.conv : i_scnvcod;
  OptStr obs = e.obs;
  if ((!obs || rt::trim(*obs).empty()) && insurer && !rt::trim(*insurer).empty() && *insurer != "999") {
    if (query_one(s, "SELECT cnv_nome FROM cnv WHERE cnv_cod = ?", {rt::Value::string(*insurer)}, row) == Rows::one)
      obs = opt_str(row[0]);
  }
  if (obs) obs = rt::left(*obs, 50);
  OptStr doc = e.doc;
  if (doc && !B) doc = rt::left(*doc, 50);

  // 12. Reconciliation.
  if (B && ccr_tipo == 1) i_sconcilia = "S", i_dtcompensa = e.dtmov, i_dtconcilia = e.dtmov;
  const std::string concilia = C ? "N" : i_sconcilia.value_or("N");

  // 13. The row.
  if (C) i_nseq = seq;
  std::vector<std::pair<const char*, rt::Value>> cols = {
      {"mcc_ccr", rt::Value::string(account)},
      {"mcc_lote", long_value(e.lote)},
      {"mcc_seq", rt::Value::long_(seq)},
      {"mcc_serie", rt::Value::long_(serie)},
      {"mcc_doc", str_value(doc, false)},
      {"mcc_dt", rt::Value::datetime(*e.dtmov)},
      {"mcc_dt_proc", rt::Value::datetime(dtproc)},
      {"mcc_mmyy", str_value(e.compet, false)},
      {"mcc_tipo", str_value(e.tipo, false)},
      {"mcc_deb", rt::Value::decimal(deb)},
      {"mcc_cre", rt::Value::decimal(cre)},
      {"mcc_cfo_cod", rt::Value::string(classe)},
      {"mcc_obs", str_value(obs, false)},
      {"mcc_str_cod", str_value(sector, true)},
      {"mcc_usr_login", str_value(login, C)},
      {"mcc_cnv", str_value(insurer, true)},
      {"mcc_cfo_estorno", str_value(i_scfodocestorno, false)},
      {"mcc_fne_cod", str_value(i_sfnecod, true)},
      {"mcc_nominal_a", str_value(i_snominal, true)},
      {"mcc_gcc_cod", str_value(i_sgcccod, true)},
      {"mcc_seq_contrap", long_value(i_nmccseqcontrap)},
      {"mcc_proced", (i_sorigem && *i_sorigem != "?") ? str_value(i_sorigem, true) : rt::Value::null(rt::Kind::String)},
      {"mcc_gcc_cod_ger", str_value(i_sgcccodger, true)},
      {"mcc_dt_emissao", rt::Value::datetime(issue)},
      {"mcc_concilia", rt::Value::string(concilia)},
      {"mcc_gr_ses_id", long_value(f_get_sessao(s))},
  };
  if (A) {
    cols.insert(cols.end(), {{"mcc_cpg_serie", long_value(e.cpg_serie)},
                             {"mcc_cpg_num", long_value(e.cpg_num)},
                             {"mcc_ipg_parc", long_value(e.ipg_parc)},
                             {"mcc_ind_cpg_geracao", str_value(ind_geracao, false)},
                             {"mcc_cct_cod", nonzero(i_ncctcod)},
                             {"mcc_cct_cpg_repasse", nonzero(i_ncpgcctcod)},
                             {"mcc_bcp_serie", nonzero(i_nbcpserie)},
                             {"mcc_bcp_num", nonzero(i_nbcpnum)},
                             {"mcc_qt_it", i_nmccqt ? rt::Value::decimal(*i_nmccqt) : rt::Value::null(rt::Kind::Decimal)},
                             {"mcc_seq_bcp_comp", rt::Value::long_(i_nmccseqcomp)},
                             {"mcc_pti_cod", rt::Value::null(rt::Kind::Long)},
                             {"mcc_aee_id", rt::Value::null(rt::Kind::Long)}});
  } else {
    cols.insert(cols.end(), {{"mcc_nfs_tipo", str_value(e.nfs_tipo, false)},
                             {"mcc_nfs_serie", str_value(e.nfs_serie, false)},
                             {"mcc_nfs_num", long_value(e.nfs_num)}});
  }
  if (B) {
    cols.insert(cols.end(), {{"mcc_dt_compensa", i_dtcompensa ? rt::Value::datetime(*i_dtcompensa) : rt::Value::null(rt::Kind::DateTime)},
                             {"mcc_dt_concilia", i_dtconcilia ? rt::Value::datetime(*i_dtconcilia) : rt::Value::null(rt::Kind::DateTime)},
                             {"mcc_vle_serie", long_value(i_nvleserie)},
                             {"mcc_vle_num", long_value(i_nvlenum)}});
  }
  if (C) {
    cols.insert(cols.end(), {{"mcc_mns_serie", long_value(e.mns_serie)},
                             {"mcc_mns_num", long_value(e.mns_num)},
                             {"mcc_mov", str_value(e.mov, true)},
                             {"mcc_hon_seq", long_value(e.hon_seq)}});
  }
  std::string names, marks;
  db::Params params;
  for (auto& [name, value] : cols) {
    names += (names.empty() ? "" : ", ") + std::string(name);
    marks += marks.empty() ? "?" : ", ?";
    params.push_back(std::move(value));
  }
  t.execute("INSERT INTO mcc (" + names + ") VALUES (" + marks + ")", params);

  // 14. One-shot attributes clear whether or not the row was written.
  clear_one_shot();

  // 15. Judge the insert.
  if (!judge()) {
    std::string values;
    if (C) {
      values = account + "," + number_text(e.lote) + "," + std::to_string(seq) + "," + text_or_nulo(e.doc) + "," +
               text_or_nulo(e.conv) + "," + dmy(*e.dtmov).substr(0, 10) + "," + text_or_nulo(e.compet) + "," +
               text_or_nulo(e.tipo) + "," + amount_text(deb) + "," + amount_text(cre) + "," +
               std::to_string(serie) + "," + classe + "," + number_text(e.nfs_num) + "," +
               text_or_nulo(e.nfs_tipo) + "," + text_or_nulo(e.nfs_serie) + "," +
               (e.dtproc ? dmy(*e.dtproc).substr(0, 10) : date_or_default(e.dtproc)) + "," + text_or_nulo(e.obs) +
               "," + number_text(e.mns_num) + "," + number_text(e.mns_serie) + "," + text_or_nulo(e.mov) + "," +
               text_or_nulo(e.setor);
    }
    const std::string msg = i_sremotemsg;
    uof_erro_log(std::string(posting_fields), values);
    i_sremotemsg = msg;
    return false;
  }
  // 16. The account totals move by credit minus debit.
  const Decimal diff = cre - deb;
  const bool moves = C ? !diff.round(2).is_zero() : !diff.is_zero();
  if (moves && !apply_total(account, diff, tipo, *e.dtmov)) return false;
  step.release();
  return true;
}

}  // namespace quorin
