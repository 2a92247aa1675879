// u_nv_fature: billing notes (u_nv_fature.h). Processing a note spreads its items over the
// providers' and sectors' accounts, books the rounding difference and the receivable, checks the
// balance and marks the note and its pre-invoices processed; cancelling undoes all of that after
// its guards; a pre-invoice's own note is generated and removed with it.
//
// Each operation is one step of the caller's unit inside its own savepoint and commits nothing:
// a refusal or failure rolls back to the step's savepoint, never the caller's earlier work, and
// the caller's COMMIT or vote ends the unit. Processing claims the note with an UPDATE that is
// conditioned on the status it read and must change one row, so of two sessions on one note only
// one posts; the other gets the note's status text. Not the ledger's rules (uof_conta_corrente)
// nor the note movements.
#include <map>
#include <tuple>
#include <unordered_map>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/db_product.h"
#include "base/settings_lookup.h"
#include "base/u_nv_debugmessage.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/format.h"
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

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", d.date.year, d.date.month);
  return buf;
}

std::string setting(rt::Session& s, const char* group, const char* key, const char* def) {
  return f_busca_dupla_ini(s, group, key, group, key, def);
}

// The key of a grouping row: account, insurer, competence, class, executing sector, generating
// group ("@" for none) and fee rule.
using GroupKey = std::tuple<std::string, OptStr, OptStr, std::string, OptStr, std::string, std::int32_t>;

// One item as processing reads it from its source.
struct Item {
  Decimal vlr, qt;
  OptStr cnv, str, yymm, cfo, str_sol, osm_str;
  OptLong hon, med, aux, mreq;
  std::optional<Decimal> ajuste;
};

// The columns of an item source, resolved once (0 when the source lacks the column).
struct SourceColumns {
  int vlr = 0, qt = 0, cnv = 0, str = 0, yymm = 0, cfo = 0, str_sol = 0, ajuste = 0, hon = 0, osm_str = 0, med = 0,
      aux = 0, mreq = 0, smm_cnv = 0, cajuste = 0;
  explicit SourceColumns(dw::DataStore& ds) {
    auto col = [&](const char* name) {
      const std::string id = ds.describe(std::string(name) + ".id");
      return id.empty() || id[0] < '0' || id[0] > '9' ? 0 : std::stoi(id);
    };
    vlr = col("smm_vlr"), qt = col("smm_qt"), cnv = col("fat_cnv"), str = col("smm_str"), yymm = col("smm_yymm");
    cfo = col("ctf_ctf_cfo_cod"), str_sol = col("fat_fat_str_cod_sol"), ajuste = col("smm_ajuste_vlr");
    hon = col("smm_hon_seq"), osm_str = col("osm_str"), med = col("smm_med"), aux = col("smm_aux");
    mreq = col("osm_osm_mreq"), smm_cnv = col("smm_smm_cnv_cod"), cajuste = col("csmm_ajuste_vlr");
  }
};

OptStr item_str(dw::DataStore& ds, long r, int c) { return c ? opt_str(ds.get_item(r, c)) : std::nullopt; }
OptLong item_long(dw::DataStore& ds, long r, int c) { return c ? opt_long(ds.get_item(r, c)) : std::nullopt; }
std::optional<Decimal> item_dec(dw::DataStore& ds, long r, int c) {
  return c ? opt_dec(ds.get_item(r, c)) : std::nullopt;
}

// The error text of the last statement for `msg` (uof_erro_sql's form) as a runtime error, for
// the statements whose failure raises.
[[noreturn]] void raise_sql(rt::Session& s, const std::string& msg) {
  db::Transaction& t = db::sqlca(s);
  std::string text = msg;
  if (!rt::trim(t.sqlerrtext).empty()) text += " \nMensagem de Erro: " + t.sqlerrtext;
  throw f_create_runtime_error(s, text);
}

}  // namespace

// ---- processing -----------------------------------------------------------------------------

std::string u_nv_fature::uof_processar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum) {
  rt::Session& s = session();
  f_debug(s, "u_nv_fature -> uof_processar_nf");
  db::Transaction& t = db::sqlca(s);
  // The whole run is one step: on SQLite its savepoint also takes the write lock, so a second
  // session waits here and then reads the note's new status.
  db::Savepoint step(t, "sp_fature_nf");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  // The fee rules are read once per run: a note's items share few of them.
  std::unordered_map<std::int32_t, std::optional<db::Row>> rules;
  i_rule_cache = &rules;
  struct Forget {
    u_nv_fature& f;
    ~Forget() { f.i_rule_cache = nullptr; }
  } forget{*this};
  const std::string text = process_note(p_snfstipo.value_or(""), p_snfsserie.value_or(""), p_nnfsnum.value_or(0));
  if (text.empty()) step.release();
  return text;
}

std::string u_nv_fature::process_note(const std::string& tipo, const std::string& serie, std::int32_t num) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::string(tipo), rt::Value::string(serie), rt::Value::long_(num)};
  const char* const fat_of_note = "fat_nfs_tipo = ? AND fat_nfs_serie = ? AND fat_nfs_numero = ?";
  db::Row row;

  // Pre-invoices of the note: count, pending ones, laboratory ones, insurers, sums.
  Rows r = query_one(s,
                     std::string("SELECT COUNT(*), SUM(CASE WHEN fat_stat = 'P' THEN 0 ELSE 1 END), "
                                 "SUM(CASE WHEN fat_ind_lab = 'S' THEN 1 ELSE 0 END), COUNT(DISTINCT fat_cnv), "
                                 "MIN(fat_cnv), SUM(fat_val), SUM(CASE WHEN fat_ind_nfs_proc = 'S' THEN fat_val "
                                 "ELSE 0 END), MIN(fat_serie), MIN(fat_num) FROM fat WHERE ") +
                         fat_of_note,
                     key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na busca das pré-faturas."));
  const std::int64_t fat_count = row[0].is_null() ? 0 : row[0].to_int64();
  const std::int64_t pending = row[1].is_null() ? 0 : row[1].to_int64();
  const std::int64_t lab_count = row[2].is_null() ? 0 : row[2].to_int64();
  const std::int64_t insurers = row[3].is_null() ? 0 : row[3].to_int64();
  const OptStr one_insurer = opt_str(row[4]);
  const Decimal fat_sum = opt_dec(row[5]).value_or(Decimal());
  const Decimal fat_done = opt_dec(row[6]).value_or(Decimal());
  const OptLong first_fat_serie = opt_long(row[7]), first_fat_num = opt_long(row[8]);

  // 2. Pending pre-invoices.
  if (tipo != "NC" && pending > 0)
    return pending == 1 ? "Existe uma pré-fatura amarrada a esta nota que não foi processada ou teve alterações de "
                          "rateio. Esta pré-fatura deve ser processada."
                        : "Existem pré-faturas amarradas a esta nota que não foram processadas ou tiveram "
                          "alterações de rateio. Estas pré-faturas devem ser processadas.";
  // 3.
  i_bremoto = true;
  // 4. The insurer's limit of pre-invoices per note.
  if (tipo == "NS" && insurers == 1 && one_insurer) {
    if (query_one(s, "SELECT cnv_fat_por_nfs FROM cnv WHERE cnv_cod = ?", {rt::Value::string(*one_insurer)}, row) ==
        Rows::one) {
      const std::int32_t limit = opt_long(row[0]).value_or(0);
      if (limit > 0 && limit < fat_count)
        return "O limite de pré-faturas para este convênio é de " + std::to_string(limit) +
               ", sendo que foram inclusas " + std::to_string(fat_count) + " pré-fatura(s).";
    }
  }
  // 5. Values, status, emission, sector, company and its trade name.
  OptDec gross_opt, net_opt;
  uof_get_valor_nf(tipo, serie, num, gross_opt, net_opt);
  r = query_one(s,
                "SELECT nfs_status, nfs_dt_emis, nfs_str_cod, nfs_emp_cod FROM nfs WHERE nfs_tipo = ? AND "
                "nfs_serie = ? AND nfs_numero = ?",
                key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  if (r != Rows::one) return "A nota fiscal " + tipo + "." + serie + "." + std::to_string(num) + " não foi encontrada.";
  const OptStr status = opt_str(row[0]);
  if (status && *status == "S") return "Esta nota fiscal já esta sendo processada por outro usuário.";
  if (status && *status == "P") return "Esta nota fiscal já foi processada por outro usuário.";
  const std::optional<DateTime> emissao = opt_dt(row[1]);
  const OptStr sector = opt_str(row[2]);
  const OptLong company = opt_long(row[3]);
  if (!emissao) return "A nota fiscal " + tipo + "." + serie + "." + std::to_string(num) + " está sem data de emissão.";
  const Decimal gross = gross_opt.value_or(Decimal()), net = net_opt.value_or(Decimal());
  std::string trade_name;
  if (query_one(s, "SELECT emp_nome_fantasia FROM emp WHERE emp_cod = ?", {long_value(company)}, row) == Rows::one)
    trade_name = opt_str(row[0]).value_or("");
  const std::string obs = rt::left(trade_name, 50);
  const std::string event_obs = "Setor: " + sector.value_or("") + " / Empresa: " +
                                (company ? std::to_string(*company) : std::string());

  // 6. Payout period.
  const std::string repasse = setting(s, "TESOUR", "REPASSE", "?");
  if (tipo != "NS" && tipo != "NR" && tipo != "ND" && repasse != "RHP" && !uof_teste_repasse(emissao)) {
    if (setting(s, "FATURE", "EMC_G_REP", "N") == "S")
      return "Mês de competência encerrado, logo a fatura não pode ser processada para esta data de emissão.";
    return "Já existe um repasse gerado para este período, logo a fatura não pode ser processada para esta data de "
           "emissão.";
  }
  // 7. The pre-invoices' sum against the note.
  if (tipo == "NS" && fat_sum.round(2) != gross.round(2))
    return "O valor da fatura não confere com o somatório das pré-faturas. \nPré-Fatura: " +
           dw::format_number(fat_sum, "#,##0.00") + " \nFatura: " + dw::format_number(gross, "#,##0.00");

  // 8. The company group of the note's sector and the ledger.
  OptStr note_group;
  if (query_one(s,
                "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ? AND (gcc_del_logica IS NULL OR gcc_del_logica <> 'S')",
                {str_value(sector, false)}, row) == Rows::one)
    note_group = opt_str(row[0]);
  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(login);

  // 9. The claim: one row exactly, and only from the status read.
  t.execute(status ? "UPDATE nfs SET nfs_status = 'S', nfs_usr_login = ? WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                     "nfs_numero = ? AND nfs_status = ?"
                   : "UPDATE nfs SET nfs_status = 'S', nfs_usr_login = ? WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                     "nfs_numero = ? AND nfs_status IS NULL",
            status ? db::Params{rt::Value::string(login), key[0], key[1], key[2], rt::Value::string(*status)}
                   : db::Params{rt::Value::string(login), key[0], key[1], key[2]});
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  if (t.sqlnrows != 1) {
    std::string now;
    if (query_one(s, "SELECT nfs_status FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?", key, row) ==
        Rows::one)
      now = opt_str(row[0]).value_or("");
    if (now == "P") return "Esta nota fiscal já foi processada por outro usuário.";
    return "Esta nota fiscal já esta sendo processada por outro usuário.";
  }
  const std::string label = tipo + "." + serie + "." + std::to_string(num);
  OptDt event_time = f_server_datetime(s);
  std::string text = uof_start_evt(event_time, std::string("Processamento de Fatura"),
                                   "Iniciado processamento da fatura " + label + "...", event_obs, true);
  if (!text.empty()) return text;
  const DateTime when = *event_time;
  t.execute("UPDATE nfs SET nfs_dthr_proc = ? WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
            {rt::Value::datetime(when), key[0], key[1], key[2]});
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));

  // 10. The lot.
  const std::int32_t lot_serie = f_server_datetime(s).date.year - 1900;
  const std::int32_t lot = f_contador(s, "MCC", lot_serie);
  std::int32_t seq = 0;
  // 11. Running total and adjustment ratio.
  Decimal running = tipo == "NS" ? fat_done : Decimal();
  const bool scaled = gross > Decimal();
  const int d = i_nmcccasas;

  // 12. The items.
  const bool lab = tipo == "NS" && fat_count > 0 && lab_count == fat_count;
  auto source = s.make<u_ds_print>();
  std::vector<dw::RetrieveArg> args;
  bool copartic = false;
  std::string dataobject;
  if (tipo == "NS") {
    if (lab) {
      dataobject = "d_smm01tab_fat_lab";
      args = {rt::Value::string(serie), rt::Value::long_(num), rt::Value::string(tipo)};
    } else if (fat_count == 1) {
      dataobject = "d_smm01tab_fat_1";
      args = {long_value(first_fat_serie), long_value(first_fat_num)};
    } else {
      dataobject = "d_smm01tab_fat";
      args = {rt::Value::string(serie), rt::Value::long_(num), rt::Value::string(tipo)};
    }
  } else if (tipo == "NR") {
    dataobject = "d_glf07grid";
    args = {rt::Value::string(serie), rt::Value::long_(num), rt::Value::string(tipo)};
  } else if (tipo == "NC") {
    dataobject = "d_smm01tab_cx_amb";
    OptLong mte_serie, mte_seq;
    if (query_one(s,
                  "SELECT mte_serie, mte_seq, mte_ind_copartic FROM mte WHERE mte_nfs_tipo = ? AND mte_nfs_serie = ? "
                  "AND mte_nfs_numero = ?",
                  key, row) == Rows::one) {
      mte_serie = opt_long(row[0]), mte_seq = opt_long(row[1]);
      copartic = opt_str(row[2]).value_or("") == "S";
    }
    args = {long_value(mte_serie), long_value(mte_seq)};
  }
  long rows = 0;
  if (!dataobject.empty()) {
    source->engine().set_library_list(&s.library_list());
    source->uof_set_dataobject(dataobject);
    source->settransobject(t);
    if (!lab) f_tratar_ds_proc_fatura(s, source);
    rows = source->engine().retrieve(args);
    if (rows < 0) f_debug(s, "u_nv_fature -> uof_processar_nf: " + dataobject + ": " + source->engine().last_error());
    if (rows < 0 && tipo != "NC") return "Erro na busca dos lançamentos.";
    if (rows < 0) rows = 0;
  }
  if (rows == 0) return "Nenhum lançamento foi encontrado nessa nota fiscal.";
  dw::DataStore& ds = source->engine();
  const SourceColumns col(ds);

  // Settings and lookups read once per run.
  const bool compet_of_note = setting(s, "FATURE", "TP_COMPET", "OSM") == "NFS";
  const bool generating_groups = setting(s, "TESOUR", "MCC_GCC_GR", "N") == "S" && col.str_sol != 0;
  std::map<std::string, OptStr> group_of_sector;
  std::map<std::string, bool> month_closed;
  std::map<std::string, std::string> class_of_insurer;
  auto generating_group = [&](const OptStr& str_sol) -> std::string {
    if (!generating_groups || !str_sol || *str_sol == "999") return "@";
    auto it = group_of_sector.find(*str_sol);
    if (it == group_of_sector.end()) {
      OptStr found;
      if (query_one(s,
                    "SELECT gcc_cod FROM gcc WHERE gcc_str_cod = ? OR gcc_str_cod = (SELECT str_str_cod FROM str "
                    "WHERE str_cod = ?)",
                    {rt::Value::string(*str_sol), rt::Value::string(*str_sol)}, row) == Rows::one)
        found = opt_str(row[0]);
      it = group_of_sector.emplace(*str_sol, found).first;
    }
    return it->second.value_or("@");
  };
  auto revenue_class = [&](const OptStr& cnv) {
    const std::string code = cnv.value_or("");
    auto it = class_of_insurer.find(code);
    if (it == class_of_insurer.end()) {
      std::string letter = "F";
      if (query_one(s, "SELECT cnv_caixa_fatura FROM cnv WHERE cnv_cod = ?", {rt::Value::string(code)}, row) ==
              Rows::one &&
          !row[0].is_null())
        letter = row[0].to_string();
      const std::string key_name = "CFO_REC_" + letter;
      it = class_of_insurer.emplace(code, setting(s, "FATURE", key_name.c_str(), general_account)).first;
    }
    return it->second;
  };

  // The grouping rows over d_mcc01grid_mov, found through an index of their keys.
  auto groups = s.make<u_ds_print>();
  groups->engine().set_library_list(&s.library_list());
  if (groups->engine().set_dataobject("d_mcc01grid_mov") != 1)
    return "Erro na busca dos lançamentos. \n" + groups->engine().last_error();
  dw::DataStore& gds = groups->engine();
  std::map<GroupKey, long> group_row;
  auto add_to_group = [&](const GroupKey& k, const Decimal& amount) {
    auto it = group_row.find(k);
    if (it == group_row.end()) {
      const long g = gds.insert_row(0);
      gds.set_item(g, "mcc_ccr", rt::Value::string(std::get<0>(k)));
      gds.set_item(g, "mcc_cnv", str_value(std::get<1>(k), false));
      gds.set_item(g, "mcc_mmyy", str_value(std::get<2>(k), false));
      gds.set_item(g, "mcc_cfo_cod", rt::Value::string(std::get<3>(k)));
      gds.set_item(g, "mcc_str_cod", str_value(std::get<4>(k), false));
      gds.set_item(g, "mcc_gcc_cod_ger", rt::Value::string(std::get<5>(k)));
      gds.set_item(g, "debito", rt::Value::decimal(Decimal(std::get<6>(k))));
      gds.set_item(g, "credito", rt::Value::decimal(Decimal()));
      it = group_row.emplace(k, g).first;
    }
    const Decimal now = opt_dec(gds.get_item(it->second, "credito")).value_or(Decimal());
    gds.set_item(it->second, "credito", rt::Value::decimal(now + amount));
  };

  // 13. Each item, in row order.
  for (long i = 1; i <= rows; ++i) {
    Item it;
    it.vlr = item_dec(ds, i, col.vlr).value_or(Decimal());
    if (copartic) it.vlr = -it.vlr;
    it.qt = item_dec(ds, i, col.qt).value_or(Decimal());
    it.cnv = item_str(ds, i, col.cnv), it.str = item_str(ds, i, col.str), it.yymm = item_str(ds, i, col.yymm);
    it.cfo = item_str(ds, i, col.cfo), it.str_sol = item_str(ds, i, col.str_sol);
    const std::string ger = generating_group(it.str_sol);
    if (compet_of_note) it.yymm = yyyymm(*emissao);
    if (lab) {
      it.hon = 0, it.osm_str = std::string("999"), it.med = 0, it.aux = 0, it.mreq = 0;
      i_rateio.assign(6, stc_rateio{});
      i_rateio[2] = stc_rateio{std::string(general_account), it.vlr.round(d), {}, {}};
    } else {
      it.hon = item_long(ds, i, col.hon), it.osm_str = item_str(ds, i, col.osm_str);
      it.med = item_long(ds, i, col.med), it.aux = item_long(ds, i, col.aux), it.mreq = item_long(ds, i, col.mreq);
    }
    if (tipo == "NC") {
      const OptStr smm_cnv = item_str(ds, i, col.smm_cnv);
      if (smm_cnv) it.cnv = smm_cnv;
      it.ajuste = item_dec(ds, i, col.cajuste);
    } else if (tipo == "NS") {
      it.ajuste = item_dec(ds, i, col.ajuste);
    }
    Decimal value = it.vlr;
    if (it.ajuste) value += *it.ajuste;
    if (tipo != "NR") {
      const std::string compet = it.yymm.value_or("");
      auto mc = month_closed.find(compet);
      if (mc == month_closed.end()) {
        const Rows e = query_one(s, "SELECT emc_status FROM emc WHERE emc_mmyy = ?", {rt::Value::string(compet)}, row);
        if (e == Rows::error) return uof_erro_sql(std::string("Erro na leitura do mês de competência."));
        mc = month_closed.emplace(compet, e == Rows::one && opt_str(row[0]).value_or("") != "R").first;
      }
      if (mc->second)
        return "Existem lançamentos nesta nota para um mês de competência encerrado (" + compet +
               "), logo o processamento não poderá ser realizado.";
    }
    if (scaled && net != gross) value = value * net / gross;
    value = value.round(d);
    running += value;
    std::string cfo = it.cfo.value_or("");
    if (cfo.empty() || cfo == general_account) cfo = revenue_class(it.cnv);
    if (!lab) {
      const OptDec rest = uof_rateio_c(it.hon, value, value, it.qt, Decimal(), Decimal());
      if (!rest) return "Processamento interrompido.";
      running -= *rest;
    }
    const std::int32_t hon = it.hon.value_or(0);
    for (std::size_t n = 0; n < i_rateio.size(); ++n) {
      const Decimal v = i_rateio[n].valor.round(d);
      if (v.is_zero()) continue;
      const std::string why = uof_tratar_conta(static_cast<std::int32_t>(n + 1), it.med, it.aux, it.str, it.osm_str,
                                               it.mreq);
      if (!why.empty()) return "Processamento interrompido. \n" + why + " \nRateio: " + std::to_string(hon);
      add_to_group(GroupKey{i_rateio[n].conta.value_or(general_account), it.cnv, it.yymm, cfo, it.str, ger, hon}, v);
    }
  }

  // 14. One posting per grouping row.
  const std::string doc = std::to_string(num);
  OptStr last_cnv, last_compet;
  auto refused = [&](const std::string& account) {
    return "Erro no lançamento de conta corrente (" + account + "). \n" + ledger->uof_get_remote_msg();
  };
  for (long g = 1; g <= gds.row_count(); ++g) {
    const std::string account = opt_str(gds.get_item(g, "mcc_ccr")).value_or(general_account);
    last_cnv = opt_str(gds.get_item(g, "mcc_cnv"));
    last_compet = opt_str(gds.get_item(g, "mcc_mmyy"));
    const std::string ger = opt_str(gds.get_item(g, "mcc_gcc_cod_ger")).value_or("@");
    if (ger != "@") ledger->uof_set_gcc_ger(ger);
    ledger->uof_set_proced(std::string("REC-PTI"));
    const std::optional<Decimal> rule = opt_dec(gds.get_item(g, "debito"));
    const OptLong hon = rule ? OptLong(static_cast<std::int32_t>(rule->to_int64())) : std::nullopt;
    if (!ledger->uof_insere_mcc(account, lot, ++seq, doc, last_cnv, when, last_compet, std::string("F"), Decimal(),
                                opt_dec(gds.get_item(g, "credito")), lot_serie,
                                opt_str(gds.get_item(g, "mcc_cfo_cod")), num, tipo, serie, when, obs, std::nullopt,
                                std::nullopt, std::nullopt, opt_str(gds.get_item(g, "mcc_str_cod")), hon))
      return refused(account);
  }

  // 15. The opening movement of an "NR" note, its per-item glosa records, the items' link.
  if (tipo == "NR") {
    const std::int32_t mns_num = f_contador(s, "MNS", lot_serie);
    t.execute("INSERT INTO mns (mns_serie, mns_num, mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, mns_dt, "
              "mns_dt_cad, mns_usr_login, mns_vlr, mns_ind_liberado, mns_lote) VALUES (?, ?, 'NR', ?, ?, ?, ?, ?, ?, "
              "?, 'S', ?)",
              {rt::Value::long_(lot_serie), rt::Value::long_(mns_num), key[0], key[1], key[2],
               rt::Value::datetime(*emissao), rt::Value::datetime(when), rt::Value::string(login),
               rt::Value::decimal(net), rt::Value::long_(lot)});
    if (t.sqlcode != 0) raise_sql(s, "Erro na geração das identificações (MNS).");
    t.execute("INSERT INTO ext (ext_mns_serie, ext_mns_num, ext_osm_serie, ext_osm_num, ext_smm_num, ext_dt_mov, "
              "ext_valor_glosa, ext_valor_receb, ext_psv_cod) SELECT ?, ?, glf_osm_serie, glf_osm_num, glf_smm_num, "
              "?, -SUM(glf_vlr_item), 0, smm_med FROM glf LEFT JOIN smm ON smm_osm_serie = glf_osm_serie AND "
              "smm_osm = glf_osm_num AND smm_num = glf_smm_num WHERE glf_nfs_tipo = ? AND glf_nfs_serie = ? AND "
              "glf_nfs_numero = ? GROUP BY glf_osm_serie, glf_osm_num, glf_smm_num, smm_med",
              {rt::Value::long_(lot_serie), rt::Value::long_(mns_num), rt::Value::datetime(when), key[0], key[1],
               key[2]});
    if (t.sqlcode != 0) raise_sql(s, "Erro na geração das identificações (EXT).");
    t.execute("UPDATE glf SET glf_mns_serie = ?, glf_mns_num = ? WHERE glf_nfs_tipo = ? AND glf_nfs_serie = ? AND "
              "glf_nfs_numero = ?",
              {rt::Value::long_(lot_serie), rt::Value::long_(mns_num), key[0], key[1], key[2]});
    if (t.sqlcode != 0) raise_sql(s, "Erro na atualização das identificações (GLF).");
  }

  // 16. The rounding difference.
  const Decimal diff = net - running;
  if (!diff.round(4).is_zero()) {
    std::string account = general_account, cfo = general_account;
    if (query_one(s, "SELECT cfg_cc_arred FROM cfg", {}, row) == Rows::one && !row[0].is_null())
      account = row[0].to_string();
    if (query_one(s, "SELECT ccr_cfo_cod FROM ccr WHERE ccr_cod = ?", {rt::Value::string(account)}, row) ==
            Rows::one &&
        !row[0].is_null())
      cfo = row[0].to_string();
    ledger->uof_set_proced(std::string("REC-PTI"));
    if (!ledger->uof_insere_mcc(account, lot, ++seq, doc, last_cnv, when, last_compet, std::string("F"), Decimal(),
                                diff, lot_serie, cfo, num, tipo, serie, when, std::string("Dif. de Arredond."),
                                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt))
      return refused(account);
  }

  // 17. The receivable.
  if (tipo == "NS" || tipo == "ND") {
    r = query_one(s, "SELECT 1 FROM tcc WHERE tcc_tipo = 'B'", {}, row);
    if (r == Rows::error) return uof_erro_sql(std::string("Problema na identificação do Contas a Receber."));
    if (r != Rows::none) {
      r = query_one(s,
                    "SELECT ccr_cod, ccr_cfo_cod FROM ccr JOIN tcc ON tcc_cod = ccr_tcc_cod WHERE tcc_tipo = 'B' AND "
                    "ccr_tipo = 8 AND (ccr_gcc_cod = ? OR ccr_gcc_cod IS NULL)",
                    {str_value(note_group, false)}, row);
      if (r != Rows::one) return "Problema na identificação do Contas a Receber.";
      const std::string account = row[0].to_string();
      const OptStr cfo = opt_str(row[1]);
      ledger->uof_set_proced(std::string("REC-PTI"));
      if (!ledger->uof_insere_mcc(account, lot, ++seq, doc, last_cnv, when, yyyymm(*emissao), std::string("F"), net,
                                  Decimal(), lot_serie, cfo, num, tipo, serie, when, obs, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt))
        return refused(account);
    }
  }

  // 18. The balance check, before anything is kept.
  r = query_one(s,
                "SELECT SUM(mcc_cre) FROM mcc WHERE mcc_nfs_tipo = ? AND mcc_nfs_serie = ? AND mcc_nfs_num = ? AND "
                "mcc_tipo = 'F'",
                key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro no processamento da fatura."));
  const Decimal credits = opt_dec(row[0]).value_or(Decimal()).round(2);
  const Decimal off = credits - net.round(2);
  const Decimal cent = *Decimal::parse("0.01");
  if (!(off.is_zero() || (lab && !(off > cent) && !(off < -cent))))
    return "Erro no processamento da fatura (" + dw::format_number(credits, "###,###,##0.00") + ").";

  // 19. The pre-invoices' forecasts.
  r = query_one(s,
                std::string("SELECT 1 FROM pvr JOIN fat ON fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num WHERE ") +
                    fat_of_note + " AND (pvr_ind_realizada IS NULL OR pvr_ind_realizada <> 'S')",
                key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da previsão da pré-fatura."));
  if (r != Rows::none) {
    if (f_is_mssql(s))
      t.execute(std::string("UPDATE pvr SET pvr_ind_realizada = 'S', pvr_dthr_realizada = ? FROM pvr JOIN fat ON "
                            "fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num WHERE ") +
                    fat_of_note,
                {rt::Value::datetime(when), key[0], key[1], key[2]});
    else
      t.execute(std::string("UPDATE pvr SET pvr_ind_realizada = 'S', pvr_dthr_realizada = ? WHERE EXISTS (SELECT 1 "
                            "FROM fat WHERE fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num AND ") +
                    fat_of_note + ")",
                {rt::Value::datetime(when), key[0], key[1], key[2]});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da previsão da pré-fatura."));
  }

  // 20. Pre-invoices, event, note.
  t.execute(std::string("UPDATE fat SET fat_ind_nfs_proc = 'S' WHERE ") + fat_of_note, key);
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da pré-fatura."));
  text = uof_start_evt(event_time, std::string("Processamento de Fatura"),
                       "Processamento da fatura " + label + " concluido.", event_obs, false);
  if (!text.empty()) return text;
  t.execute("UPDATE nfs SET nfs_status = 'P', nfs_usr_login = ?, nfs_dthr_proc = ? WHERE nfs_tipo = ? AND "
            "nfs_serie = ? AND nfs_numero = ?",
            {rt::Value::string(login), rt::Value::datetime(when), key[0], key[1], key[2]});
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));

  // 21. Reprocessing: export rows whose lot is gone point at the new lot.
  if (i_breprocmte) {
    t.execute("UPDATE lct SET lct_mcc_serie = ?, lct_mcc_lote = ? WHERE lct_nfs_tipo = ? AND lct_nfs_serie = ? AND "
              "lct_nfs_numero = ? AND lct_reg_tipo IN ('NFS', 'NFL') AND lct_mcc_lote > 0 AND lct_mcc_seq = 0 AND "
              "NOT EXISTS (SELECT 1 FROM mcc WHERE mcc_serie = lct_mcc_serie AND mcc_lote = lct_mcc_lote)",
              {rt::Value::long_(lot_serie), rt::Value::long_(lot), key[0], key[1], key[2]});
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da Nota."));
  }
  return "";
}

// ---- cancellation ---------------------------------------------------------------------------

std::string u_nv_fature::uof_cancelar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum) {
  if (!p_snfstipo) return "";
  const std::string tipo = *p_snfstipo, serie = p_snfsserie.value_or("");
  const std::int32_t num = p_nnfsnum.value_or(0);
  db::Transaction& t = db::sqlca(session());
  // Every guard reads before the step writes anything.
  const std::string refusal = cancel_guards(tipo, serie, num);
  if (!refusal.empty()) return refusal;
  db::Savepoint step(t, "sp_fature_canc_nf");
  if (!step.ok()) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
  const std::string text = cancel_note(tipo, serie, num);
  if (text.empty()) step.release();
  return text;
}

std::string u_nv_fature::cancel_guards(const std::string& tipo, const std::string& serie, std::int32_t num) {
  rt::Session& s = session();
  const db::Params key{rt::Value::string(tipo), rt::Value::string(serie), rt::Value::long_(num)};
  db::Row row;
  Rows r = query_one(s,
                     "SELECT nfs_nfl_serie, nfs_nfl_num FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND "
                     "nfs_numero = ?",
                     key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
  if (r != Rows::one) return "A nota fiscal " + tipo + "." + serie + "." + std::to_string(num) + " não foi encontrada.";
  const OptStr nfl_serie = blank_to_null(opt_str(row[0]));
  const OptLong nfl_num = opt_long(row[1]);

  // Fiscal note.
  if (setting(s, "CAIXA", "EXCL_NFL", "N") != "S" && nfl_serie && nfl_num) {
    bool waiting = false;
    if (tipo == "NC" && query_one(s,
                                  "SELECT mte_status FROM mte WHERE mte_nfs_tipo = ? AND mte_nfs_serie = ? AND "
                                  "mte_nfs_numero = ?",
                                  key, row) == Rows::one)
      waiting = opt_str(row[0]).value_or("") == "W";
    if (!waiting)
      return "Foi emitida uma nota fiscal (" + *nfl_serie + "." + std::to_string(*nfl_num) +
             ") para esta fatura, logo a nota fiscal precisa ser cancelada.";
  }
  // Payouts and settlements that used the note.
  if (setting(s, "TESOUR", "REPASSE", "?") == "RHP") {
    if (tipo == "NS" || tipo == "NR") {
      r = query_one(s,
                    "SELECT irp_rep_serie, irp_rep_num FROM irp WHERE irp_nfs_tipo = ? AND irp_nfs_serie = ? AND "
                    "irp_nfs_numero = ? GROUP BY irp_rep_serie, irp_rep_num",
                    key, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
      if (r == Rows::one)
        return "Está fatura já foi utilizada no repasse " + row[0].to_string() + "." + row[1].to_string() +
               ", logo ela não pode ser cancelada.";
      if (r == Rows::several) return "Está fatura já foi utilizada em repasse, logo ela não pode ser cancelada.";
    }
    if (tipo == "NR") {
      r = query_one(s,
                    "SELECT ibx_bxa_serie, ibx_bxa_num FROM ibx WHERE ibx_nfs_nr_tipo = ? AND ibx_nfs_nr_serie = ? "
                    "AND ibx_nfs_nr_num = ? GROUP BY ibx_bxa_serie, ibx_bxa_num",
                    key, row);
      if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
      if (r == Rows::one)
        return "Essa NR já foi movimentada na baixa " + row[0].to_string() + "." + row[1].to_string() +
               ", logo não poderá ser cancelada.";
      if (r == Rows::several) return "Essa NR já foi movimentada em baixas de fatura, logo não poderá ser cancelada.";
    }
  }
  // Released movements.
  r = query_one(s,
                "SELECT 1 FROM mns WHERE mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND "
                "mns_ind_liberado = 'S' AND (mns_tipo IS NULL OR mns_tipo <> 'NR')",
                key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
  if (r != Rows::none) return "Nota com movimentações Liberadas.";
  // Closed competence months (a month table that cannot be read is not looked at).
  if (tipo != "NR") r = query_one(s,
                                  "SELECT 1 FROM mcc JOIN emc ON emc_mmyy = mcc_mmyy WHERE mcc_nfs_tipo = ? AND "
                                  "mcc_nfs_serie = ? AND mcc_nfs_num = ? AND emc_status = 'E'",
                                  key, row);
  if (tipo != "NR" && (r == Rows::one || r == Rows::several))
    return "Existem lançamentos nesta nota fiscal para um mês de competência já encerrado, logo a nota não poderá "
           "ser cancelada.";
  return "";
}

std::string u_nv_fature::cancel_note(const std::string& tipo, const std::string& serie, std::int32_t num) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::string(tipo), rt::Value::string(serie), rt::Value::long_(num)};
  const char* const fat_of_note = "fat_nfs_tipo = ? AND fat_nfs_serie = ? AND fat_nfs_numero = ?";
  db::Row row;

  // The note's ledger entries, one by one through the ledger.
  auto entries = s.make<u_ds_print>();
  entries->engine().set_library_list(&s.library_list());
  entries->uof_set_dataobject("d_mcc_cancela_nfs");
  entries->settransobject(t);
  const long n = entries->engine().retrieve(rt::Value::string(serie), rt::Value::string(tipo), rt::Value::long_(num));
  if (n < 0) return "Erro no cancelamento do lançamento em conta corrente. \n" + entries->engine().last_error();
  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(login);
  dw::DataStore& ds = entries->engine();
  for (long i = 1; i <= n; ++i) {
    if (!ledger->uof_apaga_mcc(opt_long(ds.get_item(i, "mcc_lote")), opt_long(ds.get_item(i, "mcc_serie")),
                               opt_long(ds.get_item(i, "mcc_seq"))))
      return "Erro no cancelamento do lançamento em conta corrente. \n" +
             (i_bremoto ? ledger->uof_get_remote_msg() : std::string());
  }
  // The "NR" movement, its per-item records and the glosa items' link.
  if (tipo == "NR") {
    const char* const nr_of_note =
        "SELECT mns_serie, mns_num FROM mns WHERE mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND "
        "mns_tipo = 'NR'";
    t.execute(std::string("DELETE FROM ext WHERE EXISTS (") + nr_of_note +
                  " AND mns_serie = ext_mns_serie AND mns_num = ext_mns_num)",
              key);
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro no cancelamento das identificações (EXT)."));
    t.execute("UPDATE glf SET glf_mns_serie = NULL, glf_mns_num = NULL WHERE glf_nfs_tipo = ? AND glf_nfs_serie = ? "
              "AND glf_nfs_numero = ?",
              key);
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro no cancelamento das identificações (GLF)."));
    t.execute("DELETE FROM mns WHERE mns_nfs_tipo = ? AND mns_nfs_serie = ? AND mns_nfs_numero = ? AND "
              "mns_tipo = 'NR'",
              key);
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro no cancelamento das identificações (MNS)."));
  }
  // Export rows outside a closed export.
  t.execute("DELETE FROM lct WHERE lct_nfs_tipo = ? AND lct_nfs_serie = ? AND lct_nfs_numero = ? AND lct_reg_tipo IN "
            "('NFS', 'NFL') AND NOT EXISTS (SELECT 1 FROM exc WHERE exc_id = lct_exc_id AND (exc_ind_fechado = 'S' "
            "OR (exc_ind_fechado = 'P' AND exc_dthr_fecha_parcial >= lct_dthr)))",
            key);
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro no cancelamento do lote contábil."));
  // Forecasts.
  Rows r = query_one(
      s,
      std::string("SELECT 1 FROM pvr JOIN fat ON fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num WHERE ") +
          fat_of_note + " AND (pvr_ind_realizada IS NULL OR pvr_ind_realizada <> 'N')",
      key, row);
  if (r == Rows::error) return uof_erro_sql(std::string("Erro na atualização da previsão da pré-fatura."));
  if (r != Rows::none) {
    if (f_is_mssql(s))
      t.execute(std::string("UPDATE pvr SET pvr_ind_realizada = 'N', pvr_dthr_realizada = NULL FROM pvr JOIN fat ON "
                            "fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num WHERE ") +
                    fat_of_note,
                key);
    else
      t.execute(std::string("UPDATE pvr SET pvr_ind_realizada = 'N', pvr_dthr_realizada = NULL WHERE EXISTS (SELECT "
                            "1 FROM fat WHERE fat_serie = pvr_fat_serie AND fat_num = pvr_fat_num AND ") +
                    fat_of_note + ")",
                key);
    if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização da previsão da pré-fatura."));
  }
  // Pre-invoices, event, note.
  t.execute(std::string("UPDATE fat SET fat_ind_nfs_proc = NULL WHERE ") + fat_of_note, key);
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização do status da pré-fatura."));
  std::string sector, company;
  if (query_one(s, "SELECT nfs_str_cod, nfs_emp_cod FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                key, row) == Rows::one) {
    sector = row[0].is_null() ? "" : row[0].to_string();
    company = row[1].is_null() ? "" : row[1].to_string();
  }
  OptDt event_time = f_server_datetime(s);
  const std::string text =
      uof_start_evt(event_time, std::string("Cancelamento de Fatura"),
                    "Cancelado processamento da fatura " + tipo + "." + serie + "." + std::to_string(num) + ".",
                    "Setor: " + sector + " / Empresa: " + company, true);
  if (!text.empty()) return text;
  t.execute("UPDATE nfs SET nfs_status = 'A', nfs_usr_login = ? WHERE nfs_tipo = ? AND nfs_serie = ? AND "
            "nfs_numero = ?",
            {rt::Value::string(login), key[0], key[1], key[2]});
  if (t.sqlcode != 0) return uof_erro_sql(std::string("Erro na atualização do status da fatura."));
  return "";
}

// ---- the note of one pre-invoice -------------------------------------------------------------

bool u_nv_fature::uof_gerar_nota(OptLong p_nfatserie, OptLong p_nfatnum) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  i_smsgnota.clear();
  const db::Params fat_key{long_value(p_nfatserie), long_value(p_nfatnum)};
  db::Row row;
  if (query_one(s, "SELECT fat_demi, fat_venc, fat_val, fat_cnv FROM fat WHERE fat_serie = ? AND fat_num = ?", fat_key,
                row) != Rows::one) {
    i_smsgnota = uof_erro_sql(std::string("A pré-fatura não foi encontrada."));
    if (i_smsgnota.empty()) i_smsgnota = "A pré-fatura não foi encontrada.";
    return false;
  }
  const db::Row fat = row;
  const std::int32_t num = f_contador(s, "NFS", 70);  // the series "F"
  db::Savepoint step(t, "sp_fature_gerar_nota");
  if (!step.ok()) return false;
  t.execute("INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_natur_oper, nfs_dt_emis, nfs_dt_vcto, nfs_valor, "
            "nfs_emp_codigo, nfs_status, nfs_str_cod, nfs_bloquete, nfs_perc_iss, nfs_perc_ir, nfs_vlr_iss, "
            "nfs_vlr_ir, nfs_perc_multa, nfs_perc_juro, nfs_desconto, nfs_vlr_multa, nfs_descr, nfs_nde_serie, "
            "nfs_nde_tipo, nfs_nde_num, nfs_emp_cod) VALUES ('NS', 'F', ?, 'A', ?, ?, ?, ?, 'A', '999', 'N', 0, 0, "
            "0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL, NULL)",
            {rt::Value::long_(num), fat[0], fat[1], fat[2], fat[3]});
  if (t.sqlcode != 0) {
    i_smsgnota = uof_erro_sql(std::string("Erro na geração da nota."));
    return false;
  }
  t.execute("UPDATE fat SET fat_nfs_tipo = 'NS', fat_nfs_serie = 'F', fat_nfs_numero = ? WHERE fat_serie = ? AND "
            "fat_num = ?",
            {rt::Value::long_(num), fat_key[0], fat_key[1]});
  if (t.sqlcode != 0 || t.sqlnrows != 1) {
    i_smsgnota = uof_erro_sql(std::string("Erro na atualização da pré-fatura."));
    return false;
  }
  // The processing is a nested step: its refusal leaves the note open and linked.
  std::string text;
  try {
    text = uof_processar_nf(std::string("NS"), std::string("F"), num);
  } catch (const rt::RuntimeError& e) {
    text = e.what();
  }
  step.release();
  if (t.sqlcode != 0) return false;
  i_smsgnota = text;
  return true;
}

bool u_nv_fature::uof_cancelar_nota(OptLong p_nfatserie, OptLong p_nfatnum) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  i_smsgnota.clear();
  const db::Params fat_key{long_value(p_nfatserie), long_value(p_nfatnum)};
  db::Savepoint step(t, "sp_fature_canc_nota");
  if (!step.ok()) return false;
  db::Row row;
  Rows r = query_one(s,
                     "SELECT fat_nfs_tipo, fat_nfs_serie, fat_nfs_numero FROM fat WHERE fat_serie = ? AND fat_num = ?",
                     fat_key, row);
  if (r != Rows::one) {
    i_smsgnota = r == Rows::error ? uof_erro_sql(std::string("Erro na leitura da pré-fatura."))
                                  : "A pré-fatura não foi encontrada.";
    return false;
  }
  const OptStr tipo = opt_str(row[0]), serie = opt_str(row[1]);
  const OptLong num = opt_long(row[2]);
  const bool has_note = tipo && num;
  if (has_note) {
    r = query_one(s, "SELECT nfs_status FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
                  {rt::Value::string(*tipo), str_value(serie, false), rt::Value::long_(*num)}, row);
    if (r == Rows::error) {
      i_smsgnota = uof_erro_sql(std::string("Erro na leitura da nota."));
      return false;
    }
    if (r == Rows::one && opt_str(row[0]).value_or("") != "A") {
      const std::string text = uof_cancelar_nf(tipo, serie, num);
      if (!text.empty()) {
        i_smsgnota = text;
        return false;
      }
    }
  }
  t.execute("UPDATE fat SET fat_nfs_tipo = NULL, fat_nfs_serie = NULL, fat_nfs_numero = NULL WHERE fat_serie = ? AND "
            "fat_num = ?",
            fat_key);
  if (t.sqlcode != 0) {
    i_smsgnota = uof_erro_sql(std::string("Erro na atualização da pré-fatura."));
    return false;
  }
  if (has_note) {
    t.execute("DELETE FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
              {rt::Value::string(*tipo), str_value(serie, false), rt::Value::long_(*num)});
    if (t.sqlcode != 0) {
      i_smsgnota = uof_erro_sql(std::string("Erro na exclusão da nota."));
      return false;
    }
  }
  step.release();
  return t.sqlcode == 0;
}

}  // namespace quorin
