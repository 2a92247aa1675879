// u_nv_fature: pre-invoices (u_nv_fature.h). Processing selects a pre-invoice's items from the
// item sources of the system library, chooses each item's fee rule, bills it with its
// competence, applies the SUS adjustments, totals the pre-invoice and records its status; the
// laboratory form bills the items commercially; cancellation undoes the processing or the whole
// pre-invoice after its guards.
//
// Each run is one step inside its own savepoint and commits nothing: no per-item or progress
// commits. The pre-invoice is claimed ("X") by an update conditioned on the status read, which
// must change one row, so of two sessions only one runs. Audit rows are written in the step. The
// remote progress row FATURE/REMOTOM is written outside the step: on a server product on the side
// connection, committed at once; on SQLite, which cannot write it while the step holds the write
// lock, progress goes to the progress object only and the row gets its final "N" once the
// caller's unit ends. Not the notes themselves (u_nv_fature_nfs.cpp).
#include <set>

#include "base/app_globals.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/settings_lookup.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/u_ds_busca_ext.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

namespace {

using Decimal = rt::Decimal;
using OptStr = std::optional<std::string>;
using OptLong = std::optional<std::int32_t>;

constexpr const char* kFatUpdateError = "Erro na atualização da Fatura.";
constexpr const char* kItemsError = "Erro na atualização dos itens da fatura.";

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", d.date.year, d.date.month);
  return buf;
}

std::string setting(rt::Session& s, const char* group, const char* key, const char* def) {
  return f_busca_dupla_ini(s, group, key, group, key, def);
}

// A text as an SQL literal.
std::string lit(const std::string& v) {
  std::string out = "'";
  for (char c : v) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// "%" for null, blank and the "any" codes.
std::string any_of(const OptStr& v, const char* any_code = nullptr) {
  if (!v || rt::trim(*v).empty() || (any_code && *v == any_code)) return "%";
  return *v;
}

Decimal dec_of(const rt::Value& v) { return opt_dec(v).value_or(Decimal()); }

std::string elapsed_text(std::int64_t n) {
  auto frac = [](std::int64_t num, std::int64_t den) {
    // "0,###": up to three decimals, comma as separator, no trailing zeros.
    const Decimal d = (Decimal(num) / Decimal(den)).round(3).normalized();
    std::string t = d.to_string();
    for (char& c : t)
      if (c == '.') c = ',';
    return t;
  };
  if (n < 180) return std::to_string(n) + " seg";
  if (n < 3600) return frac(n, 60) + " min";
  return frac(n, 3600) + " h";
}

}  // namespace

// What one run reads of its pre-invoice and carries between its phases.
struct u_nv_fature::pre_run {
  std::int32_t serie = 0, num = 0;
  db::Row fat;  // the columns of kFatColumns
  OptStr stat, tipo, cnv, cnv_nome, caixa, fpc;
  OptStr nfs_tipo, nfs_serie;
  OptLong nfs_num;
  bool reproc = false, lab = false, zerados = false;
  std::int32_t limit = 99999;
  std::string log;
  std::int64_t started = 0;
};

namespace {

// The pre-invoice's columns every run reads, in this order.
constexpr const char* kFatColumns =
    "fat_stat, fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_ind_lab, fat_tipo_fatura, fat_cnv, "
    "fat_ind_zerados, fat_osm_atend, fat_ind_previsao, fat_ctf_categ, fat_pln_cod, fat_emp_cod, fat_gsv_regra, "
    "fat_gsv_cod, fat_int_amb, fat_hsp_pac, fat_hsp_num, fat_cth_num, fat_dini, fat_dfin, fat_str_cod_sol, "
    "fat_str_cod_exe, fat_ctf_tipo, fat_ctf_cod, fat_lta_cod, fat_ind_tam, fat_ind_ih, fat_ind_amb, fat_ind_laudo, "
    "fat_psv_cod";
enum FatCol {
  F_STAT, F_NFS_TIPO, F_NFS_SERIE, F_NFS_NUM, F_LAB, F_TIPO, F_CNV, F_ZERADOS, F_ATEND, F_PREVISAO, F_CATEG, F_PLN,
  F_EMP, F_GSV_REGRA, F_GSV, F_INT_AMB, F_PAC, F_HSP, F_CTH, F_DINI, F_DFIN, F_STR_SOL, F_STR_EXE, F_CTF_TIPO,
  F_CTF, F_LTA, F_TAM, F_IH, F_AMB, F_LAUDO, F_PSV
};

}  // namespace

// ---- shared phases ------------------------------------------------------------------------

void u_nv_fature::pre_remote(const std::string& value, std::int32_t total, std::int32_t current) {
  rt::Session& s = session();
  if (i_progresso && total > 0) {
    try {
      i_progresso->invoke("uof_progresso",
                          {rt::Value::long_(total), rt::Value::long_(current), rt::Value::string("Aguarde ... ")});
    } catch (const rt::RuntimeError&) {
      // A progress object that cannot report does not stop the run.
    }
  }
  if (!i_bremoto) return;
  db::SideWork side(db::sqlca(s));
  // On SQLite a row during the step would only be written after the unit: only the final value.
  if (side.mode() == db::SideWork::Mode::SameConnection && total > 0) return;
  side.write("UPDATE ini SET ini_valor = ? WHERE ini_ing_cod = 'FATURE' AND ini_cod = 'REMOTOM'",
             {rt::Value::string(value)});
}

bool u_nv_fature::pre_audit(const std::string& text) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Row row;
  if (query_one(s, "SELECT pad_audit_alt FROM pad WHERE pad_num = 37", {}, row) == Rows::one) {
    const OptStr alt = opt_str(row[0]);
    if (alt && *alt != "S") return true;
  }
  const rt::DateTime now = f_server_datetime(s);
  const std::int32_t serie = now.date.year - 1900;
  const std::int32_t num = f_contador(s, "AUD", serie);
  t.execute("INSERT INTO aud (aud_serie, aud_num, aud_pad_num, aud_usr_login, aud_dthr, aud_tipo, aud_sqlsyntax) "
            "VALUES (?, ?, 37, ?, ?, 'A', ?)",
            {rt::Value::long_(serie), rt::Value::long_(num), rt::Value::string(login), rt::Value::datetime(now),
             rt::Value::string(text)});
  return t.sqlcode == 0;
}

// Steps 1 to 6: reads the pre-invoice, refuses a reprocessing of a note no longer open, and
// claims it from the status read.
std::string u_nv_fature::pre_claim(pre_run& run) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  run.started = f_server_datetime(s).time.microseconds_of_day() / 1000000;
  const db::Params key{rt::Value::long_(run.serie), rt::Value::long_(run.num)};
  const Rows r = query_one(s, std::string("SELECT ") + kFatColumns + " FROM fat WHERE fat_serie = ? AND fat_num = ?",
                           key, run.fat);
  if (r == Rows::error) return uof_erro_sql(std::string("Pré-Fatura Inválida!"));
  if (r != Rows::one) return "Pré-Fatura Inválida!";
  const db::Row& f = run.fat;
  run.stat = opt_str(f[F_STAT]);
  run.nfs_tipo = opt_str(f[F_NFS_TIPO]), run.nfs_serie = opt_str(f[F_NFS_SERIE]), run.nfs_num = opt_long(f[F_NFS_NUM]);
  run.lab = opt_str(f[F_LAB]).value_or("") == "S";
  run.tipo = opt_str(f[F_TIPO]);
  if (!run.tipo || rt::trim(*run.tipo).empty()) run.tipo = "T";
  run.cnv = opt_str(f[F_CNV]);
  run.zerados = opt_str(f[F_ZERADOS]).value_or("") == "S";
  db::Row row;
  if (run.nfs_num && query_one(s, "SELECT nfs_status, nfs_ind_fpc FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                                  "nfs_numero = ?",
                               {str_value(run.nfs_tipo, false), str_value(run.nfs_serie, false),
                                rt::Value::long_(*run.nfs_num)},
                               row) == Rows::one) {
    run.fpc = opt_str(row[1]);
    const std::string st = opt_str(row[0]).value_or("A");
    const std::string cur = run.stat.value_or("");
    if ((cur == "P" || cur == "X" || cur == "R") && st != "A")
      return "Para reprocessar uma fatura, a nota fiscal relacionada deve estar em aberto.";
  }
  const std::string cur = run.stat.value_or("");
  run.reproc = cur == "P" || cur == "X" || cur == "R";
  if (query_one(s, "SELECT cnv_nome, cnv_oss_fatura, cnv_caixa_fatura FROM cnv WHERE cnv_cod = ?",
                {str_value(run.cnv, false)}, row) == Rows::one) {
    run.cnv_nome = opt_str(row[0]);
    const std::int32_t lim = opt_long(row[1]).value_or(0);
    run.limit = lim > 0 ? lim : 99999;
    run.caixa = opt_str(row[2]);
  }
  // The claim: from the status read to "X"; another session's claim leaves no row to change.
  std::string sql =
      "UPDATE fat SET fat_stat = 'X', fat_val = 0, fat_sld = 0, fat_usr_login = ?, fat_dthr_proc = ? WHERE "
      "fat_serie = ? AND fat_num = ? AND ";
  db::Params p{rt::Value::string(login), rt::Value::datetime(f_server_datetime(s)), key[0], key[1]};
  if (run.stat) {
    sql += "fat_stat = ?";
    p.push_back(rt::Value::string(*run.stat));
  } else {
    sql += "fat_stat IS NULL";
  }
  t.execute(sql, p);
  if (t.sqlcode != 0) return uof_erro_sql(std::string(kFatUpdateError));
  if (t.sqlnrows != 1) return "Esta pré-fatura já está sendo processada por outro usuário.";
  if (run.reproc) run.stat = "P";
  return "";
}

// Step 15 (and its laboratory form): the pre-invoice's status and totals, and the note's value.
std::string u_nv_fature::pre_finish(pre_run& run, const Decimal& total, const std::string& stat, bool update_note) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  t.execute("UPDATE fat SET fat_stat = ?, fat_val = ?, fat_sld = ?, fat_usr_login = ?, fat_dthr_proc = ? WHERE "
            "fat_serie = ? AND fat_num = ? AND fat_stat = 'X'",
            {rt::Value::string(stat), rt::Value::decimal(total), rt::Value::decimal(total), rt::Value::string(login),
             rt::Value::datetime(f_server_datetime(s)), rt::Value::long_(run.serie), rt::Value::long_(run.num)});
  if (t.sqlcode != 0 || t.sqlnrows != 1) {
    const std::string text = uof_erro_sql(std::string(kFatUpdateError));
    return text.empty() ? kFatUpdateError : text;
  }
  if (update_note && run.nfs_num) {
    t.execute("UPDATE nfs SET nfs_valor = (SELECT SUM(fat_val) FROM fat WHERE fat_nfs_tipo = nfs_tipo AND "
              "fat_nfs_serie = nfs_serie AND fat_nfs_numero = nfs_numero) WHERE nfs_tipo = ? AND nfs_serie = ? AND "
              "nfs_numero = ? AND nfs_status = 'A'",
              {str_value(run.nfs_tipo, false), str_value(run.nfs_serie, false), rt::Value::long_(*run.nfs_num)});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização do valor da fatura."));
  }
  return "";
}

// Steps 16 and 17, after the step: the note (C_USA_PFAT "N", its text joins the log lines), the
// log row or the remote row's final "N".
void u_nv_fature::pre_after(pre_run& run, const Decimal& total) {
  rt::Session& s = session();
  // Processing the note turns remote mode on; the run's own mode decides about the log.
  const bool remote = i_bremoto;
  // A reprocessed pre-invoice keeps the note it has (its value was brought up to date).
  if (setting(s, "FATURE", "C_USA_PFAT", "S") == "N" && run.nfs_num.value_or(0) == 0) {
    uof_gerar_nota(run.serie, run.num);
    if (!i_smsgnota.empty()) run.log += " \n" + i_smsgnota;
  }
  if (remote) {
    pre_remote("N", 0, 0);
    return;
  }
  std::int64_t n = f_server_datetime(s).time.microseconds_of_day() / 1000000 - run.started;
  if (n < 0) n += 86400;
  const std::string text = "Processada. " + run.log + "\n" + "Tempo de Processamento: " + elapsed_text(n);
  uof_registrar_log(run.serie, run.num, run.cnv_nome, total, text);
  if (i_progresso) {
    try {
      i_progresso->invoke("uof_progresso", {rt::Value::long_(0), rt::Value::long_(0),
                                            rt::Value::string(" Fatura processada... Recarregando a página... ")});
    } catch (const rt::RuntimeError&) {
    }
  }
}

// ---- laboratory pre-invoices ----------------------------------------------------------------

std::string u_nv_fature::uof_processar_pre_fatura_lab(OptLong p_nfatserie, OptLong p_nfatnum) {
  db::Transaction& t = db::sqlca(session());
  pre_run run;
  run.serie = p_nfatserie.value_or(0), run.num = p_nfatnum.value_or(0);
  Decimal total;
  {
    db::Savepoint step(t, "sp_fature_pre_lab");
    if (!step.ok()) return uof_erro_sql(std::string(kFatUpdateError));
    std::string text = pre_claim(run);
    if (text.empty()) text = pre_process_lab(run);
    if (!text.empty()) return text;
    total = pre_value(run);
    step.release();
    if (t.sqlcode != 0) return uof_erro_sql(std::string(kFatUpdateError));
  }
  pre_after(run, total);
  return "";
}

// The pre-invoice's value as the run left it (0 when it cannot be read).
u_nv_fature::Decimal u_nv_fature::pre_value(const pre_run& run) {
  db::Row row;
  query_one(session(), "SELECT fat_val FROM fat WHERE fat_serie = ? AND fat_num = ?",
            {rt::Value::long_(run.serie), rt::Value::long_(run.num)}, row);
  return row.empty() ? Decimal() : dec_of(row[0]);
}

std::string u_nv_fature::pre_process_lab(pre_run& run) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Row& f = run.fat;
  auto ds = s.make<u_ds_busca_ext>();
  ds->mutable_engine().set_library_list(&s.library_list());
  long n = 0;
  if (run.reproc) {
    ds->uof_set_dataobject("d_osm06grid_fat_lab_reproc");
    ds->settransobject(t);
    n = ds->mutable_engine().retrieve(rt::Value::long_(run.serie), rt::Value::long_(run.num));
    if (n < 0) return "Erro na busca das informações para re-processamento.";
  } else {
    const OptStr str_sol = opt_str(f[F_STR_SOL]);
    if (str_sol && *str_sol == "999") return "Setor Solicitante não definido";
    const std::string ctf = any_of(opt_str(f[F_CTF]), "9999");
    const std::string ctf_tipo = ctf == "%" ? "%" : any_of(opt_str(f[F_CTF_TIPO]));
    const auto dini = opt_dt(f[F_DINI]), dfin = opt_dt(f[F_DFIN]);
    if (!dini || !dfin) return "Nenhum item foi encontrado para esta pré-fatura.";
    const rt::DateTime from{dini->date, rt::Time{}}, to{dfin->date.add_days(1), rt::Time{}};
    ds->uof_set_dataobject("d_osm06grid_fat_lab");
    ds->settransobject(t);
    ds->uof_add_query("osm.osm_cnv = " + lit(run.cnv.value_or("")));
    if (ctf != "%") ds->uof_add_query("(smk.smk_ctf = " + lit(ctf) + " OR ctf.ctf_ctf_cod = " + lit(ctf) + ")");
    const std::string laudo = opt_str(f[F_LAUDO]).value_or("");
    if (laudo == "S") ds->uof_add_query("(smm.smm_exec IS NULL OR smm.smm_exec NOT IN ('A', 'P'))");
    if (laudo == "A") ds->uof_add_query("(smm.smm_exec IS NULL OR smm.smm_exec <> 'P')");
    if (laudo == "F")
      ds->uof_add_query("EXISTS (SELECT 1 FROM rcl WHERE rcl.rcl_osm_serie = smm.smm_osm_serie AND rcl.rcl_osm = "
                        "smm.smm_osm AND rcl.rcl_smm = smm.smm_num AND rcl.rcl_fte_serie > 0)");
    n = ds->mutable_engine().retrieve(rt::Value::datetime(from), rt::Value::datetime(to), rt::Value::string(ctf_tipo),
                              rt::Value::string(any_of(str_sol)),
                              rt::Value::string(any_of(opt_str(f[F_STR_EXE]), "999")));
    if (n < 0) return "Nenhum item foi encontrado para esta pré-fatura.";
    std::vector<std::string> filters;
    if (const OptStr lta = opt_str(f[F_LTA]); lta && !rt::trim(*lta).empty())
      filters.push_back("if(isnull(osm_osm_lta_cod), pac_pac_lta_cod, osm_osm_lta_cod) = " + lit(*lta));
    if (!i_bprintedos) filters.push_back("osm_osm_status = 'I'");
    if (!filters.empty()) {
      std::string expr;
      for (const auto& x : filters) expr += (expr.empty() ? "" : " AND ") + x;
      ds->mutable_engine().set_filter(expr);
      ds->mutable_engine().filter();
    }
  }
  dw::DataStore& e = ds->mutable_engine();
  e.set_sort("smm_osm_serie A, smm_osm A, smm_num A");
  e.sort();
  e.set_sort("smm_med A, smm_str A, osm_str A, smm_tpcod A, smm_cod A, smm_aux A");
  e.sort();
  n = e.row_count();
  if (n == 0) return run.reproc ? "Erro na busca dos itens para reprocessamento."
                                : "Nenhum item foi encontrado para esta pré-fatura.";
  db::Row row;
  OptStr table;
  if (query_one(s, "SELECT cnv_tab FROM cnv WHERE cnv_cod = ?", {str_value(run.cnv, false)}, row) == Rows::one)
    table = opt_str(row[0]);
  const std::string tipo = *run.tipo;
  for (long r = 1; r <= n; ++r) {
    const auto oser = opt_long(e.get_item(r, "smm_osm_serie")), onum = opt_long(e.get_item(r, "smm_osm"));
    const auto snum = opt_long(e.get_item(r, "smm_num"));
    const db::Params item{long_value(oser), long_value(onum), long_value(snum)};
    Decimal qt = dec_of(e.get_item(r, "smm_smm_qt"));
    if (query_one(s, "SELECT COUNT(*) FROM rpe LEFT JOIN mot ON mot_tipo = rpe_mot_tipo AND mot_cod = rpe_mot_cod "
                     "WHERE rpe_osm_serie = ? AND rpe_osm_num = ? AND rpe_smm_num = ? AND "
                     "(mot_ind_cml_rpe_faturar IS NULL OR mot_ind_cml_rpe_faturar <> 'N')",
                  item, row) == Rows::error)
      return uof_erro_sql(std::string(kItemsError));
    qt += dec_of(row[0]);
    OptDec valor = opt_dec(e.get_item(r, "smm_smm_cml_vlr"));
    if (table && query_one(s, "SELECT pre_vlr_p1 FROM pre WHERE pre_tab_cod = ? AND pre_smk_tipo = ? AND "
                              "pre_smk_cod = ?",
                           {rt::Value::string(*table), e.get_item(r, "smm_tpcod"), e.get_item(r, "smm_cod")},
                           row) == Rows::one &&
        !row[0].is_null())
      valor = dec_of(row[0]) * qt;
    std::string item_tipo = opt_str(e.get_item(r, "smm_smm_tipo_fatura")).value_or("E");
    if (tipo != "T" && !run.reproc && item_tipo != tipo) continue;
    const auto when = opt_dt(e.get_item(r, "osm_dthr"));
    t.execute("UPDATE smm SET smm_cml_fat_serie = ?, smm_cml_fat_num = ?, smm_yymm = ?, smm_cml_vlr = ?, "
              "smm_cml_qt = ? WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ? AND (smm_cml_fat_serie IS NULL "
              "OR (smm_cml_fat_serie = ? AND smm_cml_fat_num = ?)) AND (smm_exec IS NULL OR smm_exec <> 'C')",
              {rt::Value::long_(run.serie), rt::Value::long_(run.num),
               when ? rt::Value::string(yyyymm(*when)) : rt::Value::null(rt::Kind::String),
               valor ? rt::Value::decimal(*valor) : rt::Value::null(rt::Kind::Decimal), rt::Value::decimal(qt),
               item[0], item[1], item[2], rt::Value::long_(run.serie), rt::Value::long_(run.num)});
    if (const std::string text = uof_erro_sql(std::string(kItemsError)); !text.empty()) return text;
  }
  if (query_one(s, "SELECT SUM(smm_cml_vlr) FROM smm WHERE smm_cml_fat_serie = ? AND smm_cml_fat_num = ? AND "
                   "(smm_pacote IS NULL OR smm_pacote <> 'P')",
                {rt::Value::long_(run.serie), rt::Value::long_(run.num)}, row) == Rows::error)
    return uof_erro_sql(std::string(kFatUpdateError));
  const OptDec total = opt_dec(row[0]);
  std::string stat = "P";
  if (!total || total->is_zero()) {
    stat = "Z";
    run.log += " \nA pré-fatura está com valor zerado.";
  }
  return pre_finish(run, total.value_or(Decimal()), stat, false);
}

// ---- cancellation -----------------------------------------------------------------------------

std::string u_nv_fature::uof_cancelar_fat(OptLong p_nfatserie, OptLong p_nfatnum, bool p_bapenasproc) {
  db::Transaction& t = db::sqlca(session());
  const bool remote = i_bremoto;
  std::string cnv_nome;
  Decimal valor;
  {
    db::Savepoint step(t, "sp_fature_canc_fat");
    if (!step.ok()) return uof_erro_sql(std::string("Erro na Alteração da Fatura."));
    const std::string text =
        pre_cancel(p_nfatserie.value_or(0), p_nfatnum.value_or(0), p_bapenasproc, cnv_nome, valor);
    if (!text.empty()) return text;
    step.release();
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na Alteração da Fatura."));
  }
  if (!remote)
    uof_registrar_log(p_nfatserie, p_nfatnum, cnv_nome, valor, std::string("Processamento Cancelado."));
  return "";
}

std::string u_nv_fature::pre_cancel(std::int32_t serie, std::int32_t num, bool apenas_proc, std::string& log_cnv,
                                    Decimal& log_val) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(num)};
  db::Row f;
  const Rows r = query_one(s,
                           "SELECT fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero, fat_val, fat_cnv, fat_hsp_pac, "
                           "fat_hsp_num, fat_cth_num, fat_ind_ih, fat_ind_tam, fat_lpf_serie, fat_int_amb, "
                           "fat_ind_lab, fat_stat, cnv_nome FROM fat LEFT JOIN cnv ON cnv_cod = fat_cnv WHERE "
                           "fat_serie = ? AND fat_num = ?",
                           key, f);
  if (r != Rows::one) {
    const std::string text = uof_erro_sql(std::string("Pré-Fatura Inválida!"));
    return text.empty() ? "Pré-Fatura Inválida!" : text;
  }
  log_val = dec_of(f[3]);
  log_cnv = opt_str(f[14]).value_or("");
  // Guards before anything is removed.
  if (!f[10].is_null()) return "Pré-Fatura já está composta num lote de pré-faturas.";
  const bool own_note = setting(s, "FATURE", "C_USA_PFAT", "S") == "N";
  const OptLong nfs_num = opt_long(f[2]);
  if (nfs_num && *nfs_num != 0 && !own_note) {
    db::Row row;
    if (query_one(s, "SELECT nfs_status FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                  {f[0], f[1], f[2]}, row) != Rows::one ||
        opt_str(row[0]).value_or("") != "A")
      return "Pré-Fatura já está composta numa fatura processada.";
  }
  // The pre-invoice's own note; its refusal stops the cancellation.
  if (own_note && nfs_num && *nfs_num != 0 && !uof_cancelar_nota(serie, num)) {
    const std::string text = uof_get_msg_nota();
    return text.empty() ? "Pré-Fatura já está composta numa fatura processada." : text;
  }
  auto failed = [&](const char* msg) { return std::string(msg) + " \n" + t.sqlerrtext; };
  const std::string kind = opt_str(f[11]).value_or("");
  if (opt_str(f[8]).value_or("") == "S" && (kind == "A" || kind == "P")) {
    t.execute("UPDATE cth SET cth_status = 'L', cth_fat_serie = NULL, cth_fat_num = NULL WHERE cth_fat_serie = ? AND "
              "cth_fat_num = ?",
              key);
    if (t.sqlcode < 0) return failed("Erro na atualização do status do convênio.");
  }
  if (opt_str(f[12]).value_or("") == "S")
    t.execute("UPDATE smm SET smm_cml_fat_serie = NULL, smm_cml_fat_num = NULL WHERE smm_cml_fat_serie = ? AND "
              "smm_cml_fat_num = ?",
              key);
  else if (apenas_proc)
    t.execute("UPDATE smm SET smm_sfat = 'A' WHERE smm_fat_serie = ? AND smm_fat_num = ?", key);
  else
    t.execute("UPDATE smm SET smm_sfat = 'A', smm_fat_serie = NULL, smm_fat_num = NULL WHERE smm_fat_serie = ? AND "
              "smm_fat_num = ?",
              key);
  if (t.sqlcode < 0) return failed("Erro na Alteração dos Ítens de OS.");
  t.execute("DELETE FROM pvr WHERE pvr_fat_serie = ? AND pvr_fat_num = ?", key);
  if (t.sqlcode < 0) return failed("Erro no cancelamento da previsão.");
  t.execute("UPDATE fat SET fat_val = 0, fat_sld = 0, fat_stat = ?, fat_usr_login = ?, fat_dthr_proc = ? WHERE "
            "fat_serie = ? AND fat_num = ?",
            {rt::Value::string(apenas_proc ? "N" : "A"), rt::Value::string(login),
             rt::Value::datetime(f_server_datetime(s)), key[0], key[1]});
  if (t.sqlcode < 0) return failed("Erro na Alteração da Fatura.");
  if (!apenas_proc) {
    const std::int32_t cth = opt_long(f[7]).value_or(0);
    const std::string pac = f[5].is_null() ? "" : f[5].to_string(), hsp = f[6].is_null() ? "" : f[6].to_string();
    if (cth > 0) {
      // The pre-invoice is "A" by now, so its account is always released.
      t.execute("UPDATE cth SET cth_status = 'L', cth_fat_serie = NULL, cth_fat_num = NULL WHERE cth_pac_reg = ? "
                "AND cth_hsp_num = ? AND cth_num = ?",
                {f[5], f[6], f[7]});
      if (t.sqlcode < 0) return failed("Erro na Alteração das Contas.");
      if (!pre_audit("UPDATE cth SET cth_status = 'L', cth_fat_serie = null, cth_fat_num = null WHERE ( cth_pac_reg = " +
                     pac + ") AND ( cth_hsp_num = " + hsp + ") AND ( cth_num  = " + std::to_string(cth) + ") "))
        return "Erro no registro da auditoria da conta.";
    } else if (opt_long(f[6]).value_or(0) > 0) {
      t.execute("UPDATE hsp SET hsp_trat_lib = 'S' WHERE hsp_pac = ? AND hsp_num = ?", {f[5], f[6]});
      if (t.sqlcode < 0) return failed("Erro na Alteração das Contas.");
    }
  }
  return "";
}

// ---- pre-invoice processing ---------------------------------------------------------------------

std::string u_nv_fature::uof_processar_pre_fatura(OptLong p_nfatserie, OptLong p_nfatnum) {
  db::Transaction& t = db::sqlca(session());
  i_bprocrateio = true;
  pre_run run;
  run.serie = p_nfatserie.value_or(0), run.num = p_nfatnum.value_or(0);
  Decimal total;
  {
    db::Savepoint step(t, "sp_fature_pre");
    if (!step.ok()) return uof_erro_sql(std::string(kFatUpdateError));
    std::string text = pre_claim(run);
    if (text.empty() && run.lab) {
      // Laboratory pre-invoices are billed commercially, in this same step.
      text = pre_process_lab(run);
    } else if (text.empty()) {
      text = pre_process(run);
    }
    if (!text.empty()) return text;
    total = pre_value(run);
    step.release();
    if (t.sqlcode != 0) return uof_erro_sql(std::string(kFatUpdateError));
  }
  pre_after(run, total);
  return "";
}

std::string u_nv_fature::pre_process(pre_run& run) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Row& f = run.fat;
  const db::Params key{rt::Value::long_(run.serie), rt::Value::long_(run.num)};
  const std::string kind = opt_str(f[F_INT_AMB]).value_or("");
  const OptLong pac = opt_long(f[F_PAC]), hsp = opt_long(f[F_HSP]), cth = opt_long(f[F_CTH]);
  std::string tipo = *run.tipo;
  const std::string stat = run.stat.value_or("");
  db::Row row;

  // The type condition of the account, patient and treatment sources.
  auto type_condition = [&]() -> std::string {
    std::string c;
    if (tipo == "E") c = "(smm.smm_tipo_fatura = 'E' OR smm.smm_tipo_fatura IS NULL)";
    else if (tipo == "%") c = run.zerados ? "" : "(smm.smm_tipo_fatura = 'M' OR smm.smm_vlr <> 0)";
    else c = "smm.smm_tipo_fatura LIKE " + lit(tipo);
    if (tipo != "%" && !run.zerados) c += std::string(c.empty() ? "" : " AND ") + "smm.smm_vlr <> 0";
    return c;
  };
  // The customer-mode collection condition.
  auto collection_condition = [&](const rt::DateTime& from, const rt::DateTime& to) -> std::string {
    if (!f_is_nerabo(s)) return "";
    return "EXISTS (SELECT 1 FROM pce WHERE pce.pce_osm_serie = osm.osm_serie AND pce.pce_osm_num = osm.osm_num AND "
           "pce.pce_forma_pagamento = 'B' AND pce.pce_dthr_coleta >= " +
           f_datetime_to_string(s, from) + " AND pce.pce_dthr_coleta < " + f_datetime_to_string(s, to) + ")";
  };
  auto new_source = [&](const char* dataobject) {
    auto ds = s.make<u_ds_busca_ext>();
    ds->mutable_engine().set_library_list(&s.library_list());
    ds->uof_set_dataobject(dataobject);
    ds->settransobject(t);
    return ds;
  };
  auto add = [](u_ds_busca_ext& ds, const std::string& c) {
    if (!c.empty()) ds.uof_add_query(c);
  };
  auto period = [&](rt::DateTime& from, rt::DateTime& to) {
    const auto dini = opt_dt(f[F_DINI]), dfin = opt_dt(f[F_DFIN]);
    if (!dini || !dfin) return false;
    from = {dini->date, rt::Time{}};
    to = {dfin->date.add_days(1), rt::Time{}};
    return true;
  };
  auto pending_items = [&](const char* where, const db::Params& p) -> Rows {
    return query_one(s, std::string("SELECT 1 FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
                                    "WHERE smm_sfat = 'P' AND ") + where,
                     p, row);
  };
  auto unbound_items = [&](const db::Params& p) -> Rows {
    return query_one(s,
                     "SELECT 1 FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm WHERE osm_pac = ? "
                     "AND smm_hsp_num = ? AND (smm_exec IS NULL OR smm_exec <> 'C') AND NOT EXISTS (SELECT 1 FROM cth "
                     "WHERE cth_pac_reg = osm_pac AND cth_hsp_num = smm_hsp_num AND cth_num = smm_cth_num)",
                     p, row);
  };

  std::shared_ptr<u_ds_busca_ext> ds;
  long n = 0;
  if (stat == "P" || stat == "N") {
    if (stat == "N") {
      const Rows r = query_one(
          s,
          "SELECT 1 FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm JOIN fat ON fat_serie = "
          "smm_fat_serie AND fat_num = smm_fat_num WHERE smm_fat_serie = ? AND smm_fat_num = ? AND (((smm_cth_num IS "
          "NULL OR smm_cth_num = 0) AND (osm_cnv IS NULL OR osm_cnv <> fat_cnv)) OR (smm_cth_num > 0 AND (smm_cnv_cod "
          "IS NULL OR smm_cnv_cod <> fat_cnv)) OR smm_sfat IS NULL OR smm_sfat <> 'A')",
          key, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na busca das informações para re-processamento."));
      if (r != Rows::none)
        return "Ocorreram alterações de convênio em OS(s) dessa pré-fatura. Logo, seu reprocessamento não poderá ser "
               "realizado.";
    }
    ds = new_source("d_osm04grid");
    n = ds->mutable_engine().retrieve(key[0], key[1]);
    if (n < 0) return "Erro na busca das informações para re-processamento.";
  } else if (kind == "I") {
    if (tipo == "T") tipo = "E";
    const db::Params acc{long_value(pac), long_value(hsp), long_value(cth)};
    // The checks come before the account changes.
    Rows r = pending_items("osm_pac = ? AND smm_hsp_num = ? AND smm_cth_num = ?", acc);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da Conta Hospitalar."));
    if (r != Rows::none)
      return "Existem itens pendentes nesta conta hospitalar, logo ela não poderá ser processada.";
    r = unbound_items({acc[0], acc[1]});
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da Conta Hospitalar."));
    if (r != Rows::none)
      return "Existem itens no internamento que não estão amarrados a uma conta hospitalar, logo ela não poderá ser "
             "processada.";
    if (tipo == "E" || tipo == "%") {
      t.execute("UPDATE cth SET cth_status = 'F', cth_fat_serie = ?, cth_fat_num = ? WHERE cth_pac_reg = ? AND "
                "cth_hsp_num = ? AND cth_num = ?",
                {key[0], key[1], acc[0], acc[1], acc[2]});
      if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Conta Hospitalar."));
      const auto txt = [](const rt::Value& v) { return v.is_null() ? std::string("null") : v.to_string(); };
      if (!pre_audit("UPDATE cth SET cth_status = 'F', cth_fat_serie = " + std::to_string(run.serie) +
                     ", cth_fat_num = " + std::to_string(run.num) + " " + "WHERE ( cth_pac_reg = " + txt(acc[0]) +
                     " ) AND " + "( cth_hsp_num = " + txt(acc[1]) + " ) AND " + "( cth_num  = " + txt(acc[2]) + ") "))
        return "Erro no registro da auditoria da conta.";
    }
    ds = new_source("d_osm01grid");
    add(*ds, type_condition());
    n = ds->mutable_engine().retrieve(acc[0], acc[1], acc[2]);
  } else if ((kind == "A" || kind == "P") && !(pac && *pac > 0)) {
    rt::DateTime from, to;
    if (!period(from, to)) return "Nenhum item foi encontrado para esta pré-fatura.";
    const std::string ctf = any_of(opt_str(f[F_CTF]), "9999");
    const std::string ctf_tipo = ctf == "%" ? "%" : any_of(opt_str(f[F_CTF_TIPO]));
    const std::string str_sol = any_of(opt_str(f[F_STR_SOL]), "999"), str_exe = any_of(opt_str(f[F_STR_EXE]), "999");
    const std::string categ = any_of(opt_str(f[F_CATEG]));
    const std::string atend = any_of(opt_str(f[F_ATEND]));
    const std::string ctf_cond =
        ctf == "%" ? "" : "(smk.smk_ctf = " + lit(ctf) + " OR ctf.ctf_ctf_cod = " + lit(ctf) + ")";
    const std::string categ_cond = categ == "%" ? "" : "ctf.ctf_categ = " + lit(categ);
    const std::int32_t emp = opt_long(f[F_EMP]).value_or(0), psv = opt_long(f[F_PSV]).value_or(0);
    // The routing rules that match an item.
    const std::string rule =
        "orpag.orpag_cnv_cod = osm.osm_cnv AND (orpag.orpag_psv_cod_exe = smm.smm_med OR (orpag.orpag_psv_cod_exe = "
        "0 AND NOT EXISTS (SELECT 1 FROM orpag o2 WHERE o2.orpag_cnv_cod = osm.osm_cnv AND (o2.orpag_str_solic = "
        "osm.osm_str OR o2.orpag_str_solic_ind_all = 'S') AND o2.orpag_psv_cod_exe = smm.smm_med))) AND "
        "(orpag.orpag_emp_cod_tipo_fatura = smm.smm_tipo_fatura OR orpag.orpag_emp_cod_tipo_fatura = 'T') AND "
        "(orpag.orpag_str_solic = osm.osm_str OR orpag.orpag_str_solic_ind_all = 'S')";
    std::string routing;
    if (emp > 0)
      routing = "((COALESCE(smm.smm_tipo_fatura, 'E') <> 'M' AND EXISTS (SELECT 1 FROM orpag WHERE " + rule +
                " AND (orpag.orpag_ind_contrato_pf IS NULL OR orpag.orpag_ind_contrato_pf <> 'S') AND "
                "orpag.orpag_emp_cod = " + std::to_string(emp) +
                ")) OR (NOT EXISTS (SELECT 1 FROM orpag WHERE " + rule +
                " AND orpag.orpag_ind_contrato_pf = CASE WHEN smm.smm_tipo_fatura = 'M' THEN 'M' ELSE 'N' END) AND "
                "EXISTS (SELECT 1 FROM gcc JOIN str ON str.str_cod = gcc.gcc_str_cod WHERE gcc.gcc_default = 'S' AND "
                "str.str_emp_cod = " + std::to_string(emp) + ")))";
    else if (psv > 0)
      routing = "EXISTS (SELECT 1 FROM orpag WHERE " + rule +
                " AND (orpag.orpag_ind_contrato_pf = 'S' OR smm.smm_tipo_fatura = 'M') AND "
                "orpag.orpag_psv_cod_destino = " + std::to_string(psv) + ")";
    else
      routing = "(smm.smm_med IS NULL OR NOT EXISTS (SELECT 1 FROM orpag WHERE " + rule +
                " AND orpag.orpag_ind_contrato_pf = 'S'))";
    const std::string laudo = opt_str(f[F_LAUDO]).value_or("");
    std::string laudo_cond;
    if (laudo == "S") laudo_cond = "(smm.smm_exec IS NULL OR smm.smm_exec NOT IN ('A', 'P'))";
    if (laudo == "A") laudo_cond = "(smm.smm_exec IS NULL OR smm.smm_exec <> 'P')";
    if (laudo == "F")
      laudo_cond = "EXISTS (SELECT 1 FROM rcl WHERE rcl.rcl_osm_serie = smm.smm_osm_serie AND rcl.rcl_osm = "
                   "smm.smm_osm AND rcl.rcl_smm = smm.smm_num AND rcl.rcl_fte_serie > 0)";
    if (laudo == "O")
      laudo_cond = "NOT EXISTS (SELECT 1 FROM rcl WHERE rcl.rcl_osm_serie = smm.smm_osm_serie AND rcl.rcl_osm = "
                   "smm.smm_osm AND rcl.rcl_stat NOT IN ('C', 'L', 'I', 'E'))";
    std::string group_cond;
    const OptStr regra = opt_str(f[F_GSV_REGRA]), gsv = opt_str(f[F_GSV]);
    if (regra && gsv && !rt::trim(*regra).empty() && !rt::trim(*gsv).empty())
      group_cond = std::string(*regra == "E" ? "NOT " : "") +
                   "EXISTS (SELECT 1 FROM ags WHERE ags.ags_gsv_cod = " + lit(*gsv) +
                   " AND ags.ags_smk_tipo = smm.smm_tpcod AND ags.ags_smk_cod = smm.smm_cod)";
    std::string zero_cond;
    if (!run.zerados) zero_cond = tipo == "%" ? "(smm.smm_tipo_fatura = 'M' OR smm.smm_vlr <> 0)" : "smm.smm_vlr <> 0";
    const std::string atend_cond = atend == "%" ? "" : "osm.osm_atend = " + lit(atend);
    const std::string fpc_cond =
        run.fpc.value_or("") == "S"
            ? "EXISTS (SELECT 1 FROM ipc WHERE ipc.ipc_osm_serie = osm.osm_serie AND ipc.ipc_osm_num = osm.osm_num "
              "AND ipc.ipc_status = 'A')"
            : "";
    const OptStr amb = opt_str(f[F_AMB]);
    if (!amb || *amb == "S") {
      ds = new_source(f_is_nerabo(s) ? "d_osm02grid_nerabo" : "d_osm02grid");
      for (const auto& c : {collection_condition(from, to), ctf_cond, categ_cond, atend_cond, fpc_cond, routing,
                            laudo_cond, group_cond, zero_cond})
        add(*ds, c);
      n = ds->mutable_engine().retrieve(str_value(run.cnv, false), rt::Value::datetime(from), rt::Value::datetime(to),
                                rt::Value::string(ctf_tipo), rt::Value::string(str_sol), rt::Value::string(str_exe));
      if (n < 0) return "Nenhum item foi encontrado para esta pré-fatura.";
    }
    // Outpatient treatments and hospital accounts of the period join the ambulatory rows.
    for (const auto& [flag, dataobject] :
         {std::pair{F_TAM, "d_osm02grid_tam"}, std::pair{F_IH, "d_osm02grid_ih"}}) {
      if (opt_str(f[flag]).value_or("") != "S") continue;
      auto extra = new_source(dataobject);
      if (str_sol != "%")
        add(*extra, "(osm.osm_str = " + lit(str_sol) + " OR str_a.str_str_cod = " + lit(str_sol) + ")");
      if (str_exe != "%")
        add(*extra, "(smm.smm_str = " + lit(str_exe) + " OR str_b.str_str_cod = " + lit(str_exe) + ")");
      add(*extra, ctf_cond);
      add(*extra, categ_cond);
      if (psv > 0) add(*extra, "smm.smm_med = " + std::to_string(psv));
      const long m = extra->mutable_engine().retrieve(str_value(run.cnv, false), rt::Value::datetime(from),
                                              rt::Value::datetime(to));
      if (m < 0) return "Nenhum item foi encontrado para esta pré-fatura.";
      if (!ds) {
        ds = extra;
      } else if (m > 0) {
        extra->mutable_engine().rows_copy(1, m, dw::Buffer::Primary, ds->mutable_engine(), ds->mutable_engine().row_count() + 1,
                                  dw::Buffer::Primary);
      }
    }
    if (!ds) return "Nenhum item foi encontrado para esta pré-fatura.";
    std::vector<std::string> filters;
    if (const OptStr lta = opt_str(f[F_LTA]); lta && !rt::trim(*lta).empty())
      filters.push_back("if(isnull(osm_osm_lta_cod), pac_pac_lta_cod, osm_osm_lta_cod) = " + lit(*lta));
    if (const OptStr pln = opt_str(f[F_PLN]); pln && !rt::trim(*pln).empty()) {
      const std::string c = lit(run.cnv.value_or(""));
      filters.push_back("if(isnull(osm_osm_pln_cod), if(pac_pac_cnv = " + c + ", pac_pac_pln_cod, if(pac_pac_cnv2 = " +
                        c + ", pac_pac_pln2_cod, '')), osm_osm_pln_cod) = " + lit(*pln));
    }
    if (!i_bprintedos) filters.push_back("osm_osm_status = 'I'");
    if (!rt::trim(i_sfiltro).empty()) filters.push_back(i_sfiltro);
    if (!filters.empty()) {
      std::string expr;
      for (const auto& x : filters) expr += (expr.empty() ? "" : " AND ") + x;
      ds->mutable_engine().set_filter(expr);
      ds->mutable_engine().filter();
    }
    dw::DataStore& e = ds->mutable_engine();
    e.set_sort("conta A, smm_osm_serie A, smm_osm A, smm_num A");
    e.sort();
    // The insurer's limit of orders or accounts.
    const long first = e.row_count() > 0 ? opt_long(e.computed_value("qtde_oss", 1)).value_or(0) : 0;
    if (first > run.limit) {
      while (e.row_count() > 0 && opt_long(e.computed_value("qtde_oss", 1)).value_or(0) > run.limit)
        e.rows_discard(e.row_count(), e.row_count(), dw::Buffer::Primary);
      run.log += " \n" + std::to_string(first - run.limit) + " OS's/Contas ainda sem faturar.";
    }
    n = e.row_count();
  } else if (kind == "A" || kind == "P") {
    if (tipo == "T") tipo = "E";
    rt::DateTime from, to;
    if (!period(from, to)) return "Nenhum item foi encontrado para esta pré-fatura.";
    ds = new_source("d_osm05grid");
    add(*ds, collection_condition(from, to));
    add(*ds, type_condition());
    n = ds->mutable_engine().retrieve(long_value(pac), rt::Value::datetime(from), rt::Value::datetime(to),
                              str_value(run.cnv, false), rt::Value::string(any_of(opt_str(f[F_STR_SOL]), "999")));
    if (n > 0 && !rt::trim(i_sfiltro).empty()) {
      ds->mutable_engine().set_filter(i_sfiltro);
      ds->mutable_engine().filter();
      n = ds->mutable_engine().row_count();
    }
  } else if (kind == "T") {
    if (tipo == "T") tipo = "E";
    const db::Params att{long_value(pac), long_value(hsp)};
    // The checks come before the attendance changes.
    Rows r = pending_items("osm_pac = ? AND osm_hsp_num = ?", att);
    if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da conta."));
    if (r != Rows::none)
      return "Existem itens pendentes neste tratamento ambulatorial, logo ele não poderá ser processado.";
    std::string type_cond = tipo == "E" ? "(smm_tipo_fatura = 'E' OR smm_tipo_fatura IS NULL)"
                                        : "smm_tipo_fatura LIKE " + lit(tipo);
    if (tipo == "%") type_cond = "1 = 1";
    const std::string base =
        "FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm WHERE osm_pac = ? AND osm_hsp_num = ? "
        "AND (smm_exec IS NULL OR smm_exec <> 'C') AND (smm_pacote IS NULL OR smm_pacote <> 'C') AND " + type_cond;
    if (query_one(s, "SELECT SUM(smm_vlr) " + base, att, row) == Rows::error)
      return uof_erro_sql(std::string("Erro na atualização da conta."));
    const Decimal all = dec_of(row[0]).round(2);
    if (query_one(s, "SELECT SUM(smm_vlr) " + base +
                         " AND (smm_sfat IS NULL OR smm_sfat = 'A') AND (smm_exec IS NULL OR smm_exec NOT IN ('A', "
                         "'P')) AND smm_vlr <> 0",
                  att, row) == Rows::error)
      return uof_erro_sql(std::string("Erro na atualização da conta."));
    if (!(all == dec_of(row[0]).round(2)))
      return "O valor da conta não está fechando com o valor da fatura, logo ela não poderá ser processado.";
    if (query_one(s, "SELECT hsp_trat_lib FROM hsp WHERE hsp_pac = ? AND hsp_num = ?", att, row) == Rows::one &&
        opt_str(row[0]).value_or("") == "N")
      return "Este tratamento ainda não foi liberado para o faturamento.";
    t.execute("UPDATE hsp SET hsp_trat_lib = 'F' WHERE hsp_pac = ? AND hsp_num = ?", att);
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da conta."));
    if (query_one(s, "SELECT gih_numero FROM gih WHERE gih_pac_reg = ? AND gih_hsp_num = ?", att, row) == Rows::one &&
        !row[0].is_null()) {
      t.execute("UPDATE smm SET smm_ctle_cnv = ? WHERE smm_ctle_cnv IS NULL AND EXISTS (SELECT 1 FROM osm WHERE "
                "osm_serie = smm_osm_serie AND osm_num = smm_osm AND osm_pac = ? AND osm_hsp_num = ?)",
                {rt::Value::string(row[0].to_string().substr(0, 15)), att[0], att[1]});
      if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da conta."));
    }
    ds = new_source("d_osm03grid");
    add(*ds, collection_condition(rt::DateTime{}, rt::DateTime{}));
    add(*ds, type_condition());
    n = ds->mutable_engine().retrieve(att[0], att[1]);
  } else {
    return "Nenhum item foi encontrado para esta pré-fatura.";
  }
  if (n < 0) n = 0;
  dw::DataStore& e = ds->mutable_engine();
  e.set_sort("smm_med A, smm_str A, osm_str A, smm_tpcod A, smm_cod A, smm_aux A");
  e.sort();
  n = e.row_count();
  if (n == 0 && opt_str(f[F_ATEND]).value_or("") == "APC") {
    run.zerados = true;
  } else if (n == 0) {
    return run.reproc ? "Erro na busca dos itens para reprocessamento."
                      : "Nenhum item foi encontrado para esta pré-fatura.";
  }

  // Hospital accounts of a period pre-invoice: every check before the first change.
  const bool sus = run.caixa.value_or("") == "S";
  const bool bios = setting(s, "ATENDE", "GUIA_BIOS", "N") == "S";
  std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> accounts;
  if (tipo == "E" || tipo == "%") {
    for (long r = 1; r <= n; ++r) {
      const std::int32_t c = opt_long(e.get_item(r, "smm_smm_cth_num")).value_or(0);
      if (c <= 0) continue;
      const std::int32_t p = opt_long(e.get_item(r, "smm_smm_pac_reg")).value_or(0);
      const std::int32_t h = opt_long(e.get_item(r, "smm_smm_hsp_num")).value_or(0);
      if (query_one(s, "SELECT cth_status FROM cth WHERE cth_pac_reg = ? AND cth_hsp_num = ? AND cth_num = ?",
                    {rt::Value::long_(p), rt::Value::long_(h), rt::Value::long_(c)}, row) != Rows::one ||
          opt_str(row[0]).value_or("") != "L" || !accounts.insert({p, h, c}).second)
        continue;
      const db::Params acc{rt::Value::long_(p), rt::Value::long_(h), rt::Value::long_(c)};
      Rows q = pending_items("osm_pac = ? AND smm_hsp_num = ? AND smm_cth_num = ?", acc);
      if (q == Rows::error) return uof_erro_sql(std::string(kItemsError));
      if (q != Rows::none) return "Existem itens pendentes na conta do paciente " + std::to_string(p) + ".";
      q = unbound_items({acc[0], acc[1]});
      if (q == Rows::error) return uof_erro_sql(std::string(kItemsError));
      if (q != Rows::none)
        return "Existem itens no internamento que não estão amarrados a uma conta hospitalar (Paciente: " +
               std::to_string(p) + ").";
    }
  }
  for (const auto& [p, h, c] : accounts) {
    t.execute("UPDATE cth SET cth_status = 'F', cth_fat_serie = ?, cth_fat_num = ? WHERE cth_pac_reg = ? AND "
              "cth_hsp_num = ? AND cth_num = ?",
              {key[0], key[1], rt::Value::long_(p), rt::Value::long_(h), rt::Value::long_(c)});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da conta hospitalar."));
  }

  for (long r = 1; r <= n; ++r) {
    pre_remote([&] {
      char buf[48];  // room for any two longs
      std::snprintf(buf, sizeof buf, "%05ld%05ld", r, n);
      return std::string(buf);
    }(), static_cast<std::int32_t>(n), static_cast<std::int32_t>(r));
    const OptLong oser = opt_long(e.get_item(r, "smm_osm_serie")), onum = opt_long(e.get_item(r, "smm_osm"));
    const OptLong snum = opt_long(e.get_item(r, "smm_num"));
    const OptDec valor = opt_dec(e.get_item(r, "smm_vlr"));
    const OptDt when = opt_dt(e.get_item(r, "osm_dthr"));
    const OptLong med = opt_long(e.get_item(r, "smm_med")), aux = opt_long(e.get_item(r, "smm_aux"));
    const OptStr smk_tipo = opt_str(e.get_item(r, "smm_tpcod"));
    OptStr smk_cod = opt_str(e.get_item(r, "smm_cod"));
    const OptStr str = opt_str(e.get_item(r, "smm_str")), osm_str = opt_str(e.get_item(r, "osm_str"));
    const OptStr pacote = opt_str(e.get_item(r, "smm_smm_pacote"));
    const std::string item_tipo = opt_str(e.get_item(r, "smm_smm_tipo_fatura")).value_or("E");
    const OptLong item_pac = opt_long(e.get_item(r, "smm_smm_pac_reg"));
    const OptLong item_hsp = opt_long(e.get_item(r, "smm_smm_hsp_num"));
    const OptLong item_cth = opt_long(e.get_item(r, "smm_smm_cth_num"));
    const OptDec item_ajuste = opt_dec(e.get_item(r, "smm_smm_ajuste_vlr"));
    const OptLong mreq = opt_long(e.get_item(r, "osm_osm_mreq"));
    const OptStr osm_atend = opt_str(e.get_item(r, "osm_osm_atend"));
    const OptLong osm_hsp = opt_long(e.get_item(r, "osm_osm_hsp_num"));
    if (bios) {
      const OptStr pai_tipo = opt_str(e.get_item(r, "smm_smm_pai_smk_tipo"));
      const OptStr pai_cod = opt_str(e.get_item(r, "smm_smm_pai_smk_cod"));
      if (pai_tipo && smk_tipo && *pai_tipo == *smk_tipo && pai_cod && !rt::trim(*pai_cod).empty()) smk_cod = pai_cod;
    }
    const std::string origem = uof_define_origem(mreq, item_pac, item_hsp);
    if (tipo != "T" && tipo != "%" && !run.reproc && item_tipo != tipo) continue;
    std::int32_t hon = uof_define_hon_seq(med, aux, smk_tipo, smk_cod, str, osm_str,
                                          std::string(run.cnv.value_or("")), when, origem, mreq);
    const rt::Value hon_value = hon == 0 ? rt::Value::null(rt::Kind::Long) : rt::Value::long_(hon);
    const db::Params item{long_value(oser), long_value(onum), long_value(snum)};
    // Attendance and SUS adjustment by kind.
    rt::Value hsp_value = rt::Value::null(rt::Kind::Long);
    Decimal ajuste;
    bool adjusted = false;
    if (kind == "A" || kind == "P") {
      if (!item_hsp || *item_hsp == 0) {
        std::string atend = osm_atend.value_or("");
        if (atend.empty() || atend == "TAM" || atend == "INT") atend = "ASS";
        if (osm_hsp.value_or(0) == 0 || osm_atend.value_or("") != atend) {
          t.execute("UPDATE osm SET osm_atend = ?, osm_hsp_num = NULL WHERE osm_serie = ? AND osm_num = ?",
                    {rt::Value::string(atend), item[0], item[1]});
          if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização das OS's da fatura."));
        }
      } else {
        hsp_value = long_value(osm_hsp);
      }
    } else if (kind == "T") {
      hsp_value = long_value(osm_hsp);
    } else if (kind == "I") {
      hsp_value = long_value(item_hsp);
      if (sus) {
        ajuste = uof_fat_pacote_sus(item_pac, item_hsp, item_cth, pacote, smk_tipo, smk_cod, valor);
        adjusted = item_ajuste.has_value();
      }
    }
    const Decimal v = valor.value_or(Decimal());
    if (tipo == "%" && item_tipo == "M" && !v.is_zero()) {
      t.execute("UPDATE smm SET smm_vlr = 0, smm_preco_custo = 0 WHERE smm_osm_serie = ? AND smm_osm = ? AND "
                "smm_num = ?",
                item);
      if (const std::string text = uof_erro_sql(std::string(kItemsError)); !text.empty()) return text;
    } else if (!(v.round(2) == v) || !ajuste.round(2).is_zero() || adjusted) {
      t.execute("UPDATE smm SET smm_vlr = ?, smm_ajuste_vlr = ? WHERE smm_osm_serie = ? AND smm_osm = ? AND "
                "smm_num = ?",
                {rt::Value::decimal(v.round(2)), rt::Value::decimal(ajuste.round(2)), item[0], item[1], item[2]});
      if (const std::string text = uof_erro_sql(std::string(kItemsError)); !text.empty()) return text;
      uof_fat_pacote_sus_pai(oser, onum, snum, pacote, ajuste);
      if (const std::string text = uof_erro_sql(std::string(kItemsError)); !text.empty()) return text;
    }
    t.execute("UPDATE smm SET smm_fat_serie = ?, smm_fat_num = ?, smm_sfat = 'F', smm_hon_seq = ?, smm_yymm = ?, "
              "smm_hsp_num = ?, smm_cnv_cod = ? WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ? AND "
              "(smm_fat_serie IS NULL OR (smm_fat_serie = ? AND smm_fat_num = ?)) AND (smm_exec IS NULL OR "
              "smm_exec <> 'C')",
              {key[0], key[1], hon_value,
               when ? rt::Value::string(yyyymm(*when)) : rt::Value::null(rt::Kind::String), hsp_value,
               str_value(run.cnv, false), item[0], item[1], item[2], key[0], key[1]});
    if (const std::string text = uof_erro_sql(std::string(kItemsError)); !text.empty()) return text;
  }

  // Items without fee rule, total, status.
  const char* const own_items = "smm_fat_serie = ? AND smm_fat_num = ? AND (smm_pacote IS NULL OR smm_pacote <> 'P')";
  if (query_one(s, std::string("SELECT COUNT(*) FROM smm WHERE smm_hon_seq IS NULL AND ") + own_items, key, row) ==
      Rows::error)
    return uof_erro_sql(std::string(kFatUpdateError));
  const std::int64_t without_rule = opt_long(row[0]).value_or(0);
  run.log += " \n" + std::to_string(without_rule) + " iten(s) sem rateio.";
  if (query_one(s, std::string("SELECT SUM(smm_vlr), SUM(smm_ajuste_vlr) FROM smm WHERE ") + own_items, key, row) ==
      Rows::error)
    return uof_erro_sql(std::string(kFatUpdateError));
  OptDec total = opt_dec(row[0]);
  if (sus && total) total = *total + dec_of(row[1]);
  std::string status = "P";
  if (without_rule > 0) {
    status = "R";
    run.log += " \nO processamento não será concluído.";
  } else if ((!total || total->is_zero()) && !run.zerados) {
    status = "Z";
    run.log += " \nA pré-fatura está com valor zerado.";
  }
  if (opt_str(f[F_PREVISAO]).value_or("") == "S") {
    if (const std::string text = uof_gerar_previsao(run.serie, run.num, total); !text.empty()) return text;
  }
  return pre_finish(run, total.value_or(Decimal()), status, true);
}

// ---- receivable forecast ------------------------------------------------------------------------

std::string u_nv_fature::uof_gerar_previsao(OptLong p_nfatserie, OptLong p_nfatnum, const OptDec& p_nvalor) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{long_value(p_nfatserie), long_value(p_nfatnum)};
  const std::int32_t number = f_contador(s, "PVR", 0);
  std::string doc = "PF: " + std::to_string(p_nfatnum.value_or(0));
  if (doc.size() > 10) doc.resize(10);
  t.execute("DELETE FROM pvr WHERE pvr_fat_serie = ? AND pvr_fat_num = ?", key);
  if (const std::string text = uof_erro_sql(std::string("Erro na atualização da previsão.")); !text.empty())
    return text;
  db::Row row;
  if (query_one(s, "SELECT cnv_nome, cnv_emp_cod, cnv_gcc_cod, fat_str_cod_sol, fat_demi, fat_cnv FROM fat LEFT JOIN "
                   "cnv ON cnv_cod = fat_cnv WHERE fat_serie = ? AND fat_num = ?",
                key, row) != Rows::one)
    return uof_erro_sql(std::string("Erro na geração da previsão."));
  const db::Row fr = row;
  OptStr group = opt_str(fr[2]);
  const OptStr sector = opt_str(fr[3]);
  if (!group && sector && *sector != "999" &&
      query_one(s, "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ?", {rt::Value::string(*sector)}, row) == Rows::one)
    group = opt_str(row[0]);
  if (!group && query_one(s, "SELECT gcc_cod FROM gcc WHERE gcc_default = 'S'", {}, row) == Rows::one)
    group = opt_str(row[0]);
  std::string cfo = "99999";
  if (query_one(s, "SELECT ccr_cfo_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE ccr_tipo = 8 AND tcc_tipo = "
                   "'B' AND ccr_cfo_cod <> '99999'",
                {}, row) == Rows::one &&
      !row[0].is_null())
    cfo = row[0].to_string();
  if (const std::string c = setting(s, "FATURE", "CFO_PV_FAT", ""); !rt::trim(c).empty()) cfo = c;
  const OptDt sent = opt_dt(fr[4]);
  OptDt date = sent;
  if (sent) {
    std::int32_t days = 0;
    const auto due = f_nfs_dt_venc(s, opt_str(fr[5]), opt_long(fr[1]), *sent, days);
    if (days > 0 && due) date = due;
  }
  t.execute("INSERT INTO pvr (pvr_num, pvr_credor, pvr_dtprev, pvr_doc, pvr_obs, pvr_valor, pvr_gcc_cod, "
            "pvr_cfo_cod, pvr_ind_realizada, pvr_emp_cod, pvr_fat_serie, pvr_fat_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
            "'N', ?, ?, ?)",
            {rt::Value::long_(number), fr[0], date ? rt::Value::datetime(*date) : rt::Value::null(rt::Kind::DateTime),
             rt::Value::string(doc), rt::Value::string("Previsão gerada da pré-fatura."),
             rt::Value::decimal(p_nvalor.value_or(Decimal())), str_value(group, false), rt::Value::string(cfo),
             fr[1], key[0], key[1]});
  return uof_erro_sql(std::string("Erro na geração da previsão."));
}

// ---- SUS adjustments ----------------------------------------------------------------------------

u_nv_fature::Decimal u_nv_fature::uof_fat_pacote_sus(OptLong p_npacreg, OptLong p_nhspnum, OptLong p_ncthnum,
                                                     const OptStr& p_spacote, const OptStr& p_ssmktipo,
                                                     const OptStr& p_ssmkcod, const OptDec& p_nvalor) {
  rt::Session& s = session();
  const std::string pacote = p_spacote.value_or(""), tipo = p_ssmktipo.value_or(""), cod = p_ssmkcod.value_or("");
  if (!(pacote == "C" || ((pacote.empty() || pacote == "N") && tipo == "S") || tipo == "M")) return Decimal();
  if (i_ssusanhp.empty()) i_ssusanhp = setting(s, "FATURE", "SUS_AN_HP", "N");
  if (i_ssusanhp == "H") return Decimal();
  const Decimal v = p_nvalor.value_or(Decimal());
  const db::Params acc{long_value(p_npacreg), long_value(p_nhspnum), long_value(p_ncthnum)};
  db::Row row;
  if (cod == "SANEST") return i_ssusanhp == "N" ? -v : Decimal();
  if (cod == "SP") {
    if (query_one(s, "SELECT cth_sus_pontos_sp_hosp, cth_sus_fator FROM cth WHERE cth_pac_reg = ? AND cth_hsp_num = ? "
                     "AND cth_num = ?",
                  acc, row) != Rows::one || row[0].is_null() || row[1].is_null())
      return Decimal();
    const Decimal pontos = dec_of(row[0]), fator = dec_of(row[1]);
    if (query_one(s, "SELECT SUM(smm_vlr) FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm WHERE "
                     "osm_pac = ? AND smm_hsp_num = ? AND smm_cth_num = ? AND smm_pacote = 'C' AND smm_tpcod = 'S' "
                     "AND smm_cod = 'SP' AND smm_vlr <> 0",
                  acc, row) != Rows::one || row[0].is_null() || dec_of(row[0]).is_zero())
      return Decimal();
    return (pontos * fator * (v / dec_of(row[0])) - v).round(2);
  }
  if (cod == "SADT") return Decimal();
  if (tipo == "M") {
    const Rows r = query_one(
        s,
        "SELECT 1 FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm LEFT JOIN psv ON psv_cod = "
        "smm_med LEFT JOIN smk ON smk_tipo = smm_tpcod AND smk_cod = smm_cod WHERE osm_pac = ? AND smm_hsp_num = ? AND "
        "smm_cth_num = ? AND smm_tpcod = ? AND smm_cod = ? AND smm_sus_nf_num IS NOT NULL AND "
        "psv_sus_vinculo NOT IN ('53', '55') AND smk_sus_aih_vinculo NOT IN ('53', '55')",
        {acc[0], acc[1], acc[2], rt::Value::string(tipo), rt::Value::string(cod)}, row);
    return r == Rows::one || r == Rows::several ? -v : Decimal();
  }
  if (tipo == "S" &&
      query_one(s, "SELECT smk_terc FROM smk WHERE smk_tipo = ? AND smk_cod = ?",
                {rt::Value::string(tipo), rt::Value::string(cod)}, row) == Rows::one &&
      opt_str(row[0]).value_or("") == "S")
    return -v;
  return Decimal();
}

bool u_nv_fature::uof_fat_pacote_sus_pai(OptLong p_nosmserie, OptLong p_nosmnum, OptLong p_nsmmnum,
                                         const OptStr& p_spacote, const OptDec& p_najustevlr) {
  if (p_spacote.value_or("") != "C" || p_najustevlr.value_or(Decimal()).round(2).is_zero()) return true;
  db::Transaction& t = db::sqlca(session());
  t.execute("UPDATE smm SET smm_ajuste_vlr = (SELECT SUM(c.smm_ajuste_vlr) FROM smm c WHERE c.smm_osm_serie = "
            "smm.smm_osm_serie AND c.smm_osm = smm.smm_osm AND c.smm_num_pai = smm.smm_num AND c.smm_pacote = 'C') "
            "WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_pacote = 'P' AND smm_num = (SELECT smm_num_pai FROM smm "
            "p WHERE p.smm_osm_serie = ? AND p.smm_osm = ? AND p.smm_num = ?)",
            {long_value(p_nosmserie), long_value(p_nosmnum), long_value(p_nosmserie), long_value(p_nosmnum),
             long_value(p_nsmmnum)});
  return true;
}

}  // namespace quorin
