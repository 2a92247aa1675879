// u_nv_caixa: the internal note of a payment ("NC" C, the money received) and its processing by
// billing or, for other-revenue payments, by one ledger credit; and the processing of one payment
// item into a receipt movement on that note, applied by billing. Not the till posting nor the
// cancellations (their own files).
//
// Each function is one step of the caller's unit inside its own savepoint: nothing is committed,
// and a refusal or failure leaves the tables as they were (counters drawn stay drawn, the
// interruption log keeps its entries). An item is claimed by moving its flag from "S" to "X" in
// one update that must change exactly one row, so of two sessions on one item one proceeds.
// Here "S" means released and not yet processed ("X" under way, "P" processed); billing's direct
// posting of items keeps its own reading of the flag.
#include <cstdio>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "datawindow/rules/f_tratar_dce.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

using Decimal = rt::Decimal;
using OptStr = std::optional<std::string>;
using OptDt = std::optional<rt::DateTime>;

// The character code of "C", the series of the note counter.
constexpr std::int32_t note_counter_series = 67;

bool no_note_types(const std::string& tipo) { return tipo == "D" || tipo == "P"; }
bool other_revenue_types(const std::string& tipo) { return tipo == "O" || tipo == "C" || tipo == "E"; }

Decimal dec_or_zero(const rt::Value& v) { return opt_dec(v).value_or(Decimal()); }

std::string yyyymm(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d", static_cast<int>(d.date.year) % 10000, static_cast<int>(d.date.month) % 100);
  return buf;
}

// A database failure that leaves the function as a run-time error (the step's savepoint undoes
// the step as it unwinds; the caller's earlier work stays).
[[noreturn]] void raise_sql(rt::Session& s, const std::string& msg) {
  db::Transaction& t = db::sqlca(s);
  std::string text = msg;
  const std::string dbtext = f_db_error(s, t.sqldbcode, t.sqlerrtext);
  if (!dbtext.empty()) text += " \n" + dbtext;
  throw f_create_runtime_error(s, text);
}

}  // namespace

std::vector<u_nv_caixa::ItemShare> u_nv_caixa::item_shares(const std::vector<ItemShare>& items, const Decimal& net) {
  std::vector<ItemShare> out = items;
  Decimal total;
  for (const auto& it : items) total += it.valor;
  for (auto& it : out) it.valor = Decimal();
  if (net.round(2).is_zero() || total.round(2).is_zero() || out.empty()) return out;
  // The highest item (the later one of equal values) takes the residue, so the shares add up to
  // the net value exactly.
  std::size_t top = 0;
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i].valor > items[top].valor || (items[i].valor == items[top].valor && items[i].seq > items[top].seq))
      top = i;
  Decimal others;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i == top) continue;
    out[i].valor = (items[i].valor * net / total).round(2);
    others += out[i].valor;
  }
  out[top].valor = net.round(2) - others;
  return out;
}

std::string u_nv_caixa::uof_gerar_nfs(OptLong p_nmteserie, OptLong p_nmteseq) {
  db::Transaction& t = db::sqlca(session());
  db::Savepoint step(t, "sp_caixa_gerar_nfs");
  if (!step.ok()) return db_message("Erro no processo do recebimento [3]. ");
  const std::string msg = make_note(p_nmteserie.value_or(0), p_nmteseq.value_or(0));
  if (!msg.empty()) return msg;
  step.release();
  if (t.sqlcode != 0) return db_message("Erro no processo do recebimento [4]. ");
  return "";
}

std::string u_nv_caixa::make_note(std::int32_t serie, std::int32_t seq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(seq)};
  db::Row row;

  // 1. The payment and its net value.
  Rows r = query_one(s, "SELECT mte_dthr, mte_valor, mte_desconto, mte_juros, mte_obs, mte_usr_login, mte_tipo, "
                        "mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_recepcao, mte_osm, mte_osm_serie "
                        "FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro no processo do recebimento [3]. ");
  if (r == Rows::none) return "O pagamento não foi encontrado.";
  const rt::Value dthr = row[0];
  const Decimal net = dec_or_zero(row[1]) - dec_or_zero(row[2]) + dec_or_zero(row[3]);
  const rt::Value obs = row[4], usr_login = row[5];
  const std::string tipo = opt_str(row[6]).value_or("");
  const OptStr nfs_serie = opt_str(row[8]);
  rt::Value nfs_tipo = row[7], nfs_serie_v = row[8], nfs_num = row[9];
  const std::string recepcao = opt_str(row[10]).value_or("");
  const OptLong osm = opt_long(row[11]), osm_serie = opt_long(row[12]);

  // 2. Refunds and payouts get no note.
  if (no_note_types(tipo)) return "";

  if (!nfs_serie) {
    // 3.1 The destination account.
    const std::string conta = recepcao == "C" ? uof_get_conta_caixa() : uof_get_conta_recepcao(serie, seq);
    // 3.2 The issuing sector: the data rule's value, else the account's company group's sector.
    OptStr setor;
    const auto rule = parse_long(rt::trim(f_busca_dupla_ini(s, "ATENDE", "DCE_STREMI", "ATENDE", "DCE_STREMI", "0")));
    if (rule && *rule > 0)
      setor = blank_to_null(f_tratar_dce(s, *rule, 0, f_server_datetime(s),
                                         osm_serie ? std::optional<std::string>(std::to_string(*osm_serie))
                                                   : std::nullopt,
                                         osm));
    if (setor && rt::trim(*setor).empty()) setor.reset();
    if (!setor) {
      if (query_one(s, "SELECT gcc_str_cod FROM ccr JOIN gcc ON gcc_cod = ccr_gcc_cod WHERE ccr_cod = ?",
                    {rt::Value::string(conta)}, row) == Rows::one)
        setor = blank_to_null(opt_str(row[0]));
      if (!setor) setor = "999";
    }
    // 3.3 The number (a counter number is drawn before the checks below).
    const std::int32_t numero = i_nnfsnumpleres > 0 ? i_nnfsnumpleres : f_contador(s, "NFS", note_counter_series);
    // 3.4 The insurer.
    OptStr conv = blank_to_null(uof_obter_conv(serie, seq));
    // 3.5 The due date: the latest item due date, else the payment's moment.
    rt::Value vcto = dthr;
    if (query_one(s, "SELECT MAX(rdi_vcto) FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ?", key, row) ==
            Rows::one &&
        !row[0].is_null())
      vcto = row[0];
    // 3.6 The insurer of the co-participation configuration when the payment has none.
    if (!conv || *conv == "999") {
      conv.reset();
      if (query_one(s, "SELECT cfg_cnv_prt FROM cfg", {}, row) == Rows::one) conv = blank_to_null(opt_str(row[0]));
    }
    if (!conv) return "Erro no processo do recebimento [1].\nO convênio não foi informado.";
    // 3.7 The insurer's company.
    OptLong empresa;
    if (query_one(s, "SELECT cnv_emp_cod FROM cnv WHERE cnv_cod = ?", {rt::Value::string(*conv)}, row) == Rows::one)
      empresa = opt_long(row[0]);
    if (!empresa) return "Erro no processo do recebimento [2].\nA Empresa do convênio não foi informada.";
    // 3.8 The note.
    nfs_tipo = rt::Value::string("NC");
    nfs_serie_v = rt::Value::string("C");
    nfs_num = rt::Value::long_(numero);
    t.execute("INSERT INTO nfs (nfs_numero, nfs_tipo, nfs_serie, nfs_natur_oper, nfs_dt_emis, nfs_dt_vcto, nfs_valor, "
              "nfs_perc_iss, nfs_perc_ir, nfs_vlr_iss, nfs_vlr_ir, nfs_perc_multa, nfs_perc_juro, nfs_desconto, "
              "nfs_vlr_multa, nfs_perc_cofins, nfs_perc_cssl, nfs_perc_pis, nfs_emp_codigo, nfs_status, nfs_descr, "
              "nfs_str_cod, nfs_bloquete, nfs_emp_cod, nfs_nfl_serie, nfs_nfl_num, nfs_usr_login) VALUES (?, ?, ?, "
              "'S', ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 'A', ?, ?, 'N', ?, NULL, NULL, ?)",
              {nfs_num, nfs_tipo, nfs_serie_v, dthr, vcto, rt::Value::decimal(net), rt::Value::string(*conv), obs,
               rt::Value::string(*setor), rt::Value::long_(*empresa), usr_login});
    if (t.sqlcode != 0) return db_message("Erro no processo do recebimento [3]. ");
  } else {
    // 4. The existing note takes the payment's value and moment.
    t.execute("UPDATE nfs SET nfs_valor = ?, nfs_dt_emis = ?, nfs_dt_vcto = ? WHERE nfs_tipo = ? AND nfs_serie = ? "
              "AND nfs_numero = ?",
              {rt::Value::decimal(net), dthr, dthr, nfs_tipo, nfs_serie_v, nfs_num});
    if (t.sqlcode != 0) return db_message("Erro no processo do recebimento [3]. ");
    if (t.sqlnrows != 1) return "Erro no processo do recebimento [3]. \nA nota do pagamento não foi encontrada.";
  }

  // 6. The payment's link to its note.
  t.execute("UPDATE mte SET mte_nfs_tipo = ?, mte_nfs_serie = ?, mte_nfs_numero = ? WHERE mte_serie = ? AND "
            "mte_seq = ?",
            {nfs_tipo, nfs_serie_v, nfs_num, key[0], key[1]});
  if (t.sqlcode != 0) return db_message("Erro no processo do recebimento [4]. ");
  if (t.sqlnrows != 1) return "Erro no processo do recebimento [4]. \nO pagamento não foi encontrado.";
  return "";
}

std::string u_nv_caixa::uof_processar_mte(OptLong p_nmteserie, OptLong p_nmteseq) {
  db::Transaction& t = db::sqlca(session());
  db::Savepoint step(t, "sp_caixa_processar_mte");
  if (!step.ok()) return db_message("Erro na atualização do recebimento.");
  const std::string msg = process_payment(p_nmteserie.value_or(0), p_nmteseq.value_or(0));
  if (!msg.empty()) return msg;
  step.release();
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento.");
  return "";
}

std::string u_nv_caixa::process_payment(std::int32_t serie, std::int32_t seq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(seq)};
  db::Row row;

  // 1. The claim: a payment with its items linked ("P"; reprocessing also takes one left at "Z")
  // enters note processing once.
  t.execute(i_breprocessar ? "UPDATE mte SET mte_status = 'Z' WHERE mte_serie = ? AND mte_seq = ? AND mte_status IN "
                             "('P', 'Z')"
                           : "UPDATE mte SET mte_status = 'Z' WHERE mte_serie = ? AND mte_seq = ? AND mte_status = 'P'",
            key);
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento.");
  if (t.sqlnrows != 1) return "O pagamento já está sendo processado por outro usuário.";
  log_entry("u_nv_caixa.uof_processar_mte:10", serie, seq, ", mte_status = 'Z'");

  // 2. The note.
  if (std::string msg = uof_gerar_nfs(serie, seq); !msg.empty()) return msg;

  // 3. The payment as it now stands.
  const Rows r = query_one(s, "SELECT mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_tipo, mte_dthr, mte_resp_nome, "
                              "mte_valor, mte_desconto, mte_juros, mte_outros_ccr_receita, mte_outros_cfo_receita, "
                              "mte_usr_login FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                           key, row);
  if (r != Rows::one) return db_message("Erro na atualização do recebimento.");
  const OptStr nfs_tipo = opt_str(row[0]), nfs_serie = opt_str(row[1]);
  const OptLong nfs_num = opt_long(row[2]);
  const std::string tipo = opt_str(row[3]).value_or("");
  const OptDt dthr = opt_dt(row[4]);
  const std::string resp = opt_str(row[5]).value_or("");
  const Decimal net = dec_or_zero(row[6]) - dec_or_zero(row[7]) + dec_or_zero(row[8]);
  const OptStr ccr_receita = opt_str(row[9]), cfo_receita = opt_str(row[10]);
  const std::string login = blank_to_null(opt_str(row[11])).value_or(f_get_login(s));

  // 6. Refunds and payouts: nothing more.
  if (no_note_types(tipo)) return "";

  // 4. Billing processes the note.
  if (!other_revenue_types(tipo)) {
    auto fature = s.create_as<u_nv_fature>("u_nv_fature");
    fature->uof_proc_remoto(login);
    try {
      return fature->uof_processar_nf(nfs_tipo, nfs_serie, nfs_num);
    } catch (const rt::RuntimeError& e) {
      return e.what();
    }
  }

  // 5. Other revenue: one credit of the net value on the payment's revenue account.
  const rt::DateTime now = f_server_datetime(s);
  const std::int32_t lot_serie = now.date.year - 1900;
  const std::int32_t lot = f_contador(s, "MCC", lot_serie);
  auto ledger = s.create_as<uof_conta_corrente>("uof_conta_corrente");
  ledger->uof_set_login_remoto(f_get_login(s));
  ledger->uof_set_mcc_serie(lot_serie);
  if (!ledger->uof_insere_mcc(ccr_receita, lot, std::string("0"), dthr, yyyymm(now), std::string("F"), Decimal(), net,
                              cfo_receita, rt::left(resp, 20), nfs_tipo, nfs_serie, nfs_num))
    return ledger->uof_get_remote_msg() + "<BR>";
  t.execute("UPDATE nfs SET nfs_status = 'P' WHERE nfs_tipo = ? AND nfs_serie = ? AND nfs_numero = ?",
            {str_value(nfs_tipo, false), str_value(nfs_serie, false), long_value(nfs_num)});
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento.");
  return "";
}

std::string u_nv_caixa::uof_processar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq,
                                          const OptStr& p_sccrcaixa) {
  db::Transaction& t = db::sqlca(session());
  db::Savepoint step(t, "sp_caixa_processar_rdi");
  if (!step.ok()) return db_message("Erro na atualização do recebimento direto.");
  const std::string msg =
      process_item(p_nmteserie.value_or(0), p_nmteseq.value_or(0), p_nrdiseq.value_or(0), p_sccrcaixa.value_or(""));
  if (!msg.empty()) return msg;
  step.release();
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento direto.");
  return "";
}

std::string u_nv_caixa::process_item(std::int32_t serie, std::int32_t seq, std::int32_t item,
                                     const std::string& conta_caixa) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(seq)};
  const db::Params item_key{key[0], key[1], rt::Value::long_(item)};
  const std::string label = std::to_string(serie) + "." + std::to_string(seq) + " / " + std::to_string(item);
  db::Row row;

  // 1. The payment.
  Rows r = query_one(s, "SELECT mte_nfs_tipo, mte_nfs_serie, mte_nfs_numero, mte_mcc_serie_caixa, mte_mcc_lote_caixa, "
                        "mte_valor, mte_desconto, mte_juros FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na atualização do recebimento direto.");
  if (r == Rows::none) return "Processamento não realizado.";
  const OptStr nfs_tipo = opt_str(row[0]), nfs_serie = opt_str(row[1]);
  const OptLong nfs_num = opt_long(row[2]);
  const OptLong lote_serie = opt_long(row[3]), lote = opt_long(row[4]);
  const Decimal net = dec_or_zero(row[5]) - dec_or_zero(row[6]) + dec_or_zero(row[7]);
  const std::string login = f_get_login(s);

  // 2. The items that count against the note (not substituted) and their shares of the net value.
  std::vector<ItemShare> counted;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT rdi_seq, rdi_valor FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND (rdi_recepcao IS NULL OR "
        "rdi_recepcao <> 'S') ORDER BY rdi_seq");
    t.open(c, key);
    if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento direto.");
    while (t.fetch(c, row)) counted.push_back({opt_long(row[0]).value_or(0), dec_or_zero(row[1])});
    const bool failed = t.sqlcode < 0;
    t.close(c);
    if (failed) return db_message("Erro na atualização do recebimento direto.");
  }
  Decimal total;
  for (const auto& it : counted) total += it.valor;
  const std::vector<ItemShare> shares = item_shares(counted, net);

  // 3. The item.
  r = query_one(s, "SELECT rdi_vcto, rdi_valor, rdi_lib_repasse, rdi_forma_pag, rdi_mns_serie, rdi_mns_num FROM rdi "
                   "WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ?",
                item_key, row);
  if (r == Rows::error) return db_message("Erro na atualização do recebimento direto.");
  if (r == Rows::none) return "Processamento do Recebimento Interrompido (" + std::to_string(item) + "=(Nulo))";
  const Decimal valor = dec_or_zero(row[1]);
  const OptStr flag = opt_str(row[2]);
  OptLong mns_serie = opt_long(row[4]), mns_num = opt_long(row[5]);

  // 4. Only a released item ("S") is processed.
  if (!flag || *flag != "S")
    return "Processamento do Recebimento Interrompido (" + std::to_string(item) + "=" + flag.value_or("(Nulo)") + ")";
  // 5. Refunds and payouts have no note.
  if (!nfs_serie || !nfs_tipo || !nfs_num) return "Processamento não realizado.";

  // 6. The till account, only when there is a value to apply.
  std::string conta = conta_caixa;
  if (!valor.round(10).is_zero()) {
    if (conta == general_account) {
      r = query_one(s, "SELECT mcc_ccr FROM mcc WHERE mcc_serie = ? AND mcc_lote = ? AND mcc_seq = 1",
                    {long_value(lote_serie), long_value(lote)}, row);
      const OptStr found = r == Rows::one ? blank_to_null(opt_str(row[0])) : std::nullopt;
      if (!found)
        return "Erro na identificação da conta do recebimento. \nLote (Caixa): " + std::to_string(lote_serie.value_or(-1)) +
               "." + std::to_string(lote.value_or(-1)) + " \nMovimento: " + label;
      conta = *found;
    } else {
      r = query_one(s, "SELECT ccr_cod FROM ccr WHERE ccr_cod = ?", {rt::Value::string(conta)}, row);
      if (r == Rows::error) return db_message("Erro na atualização do recebimento direto.");
      if (r != Rows::one) return "Conta Caixa inválida ou não definida. \nMovimento: " + label;
    }
  }

  // 7. The claim: "S" to "X" in exactly one row.
  t.execute("UPDATE rdi SET rdi_lib_repasse = 'X' WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ? AND "
            "rdi_lib_repasse = 'S'",
            item_key);
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento direto.");
  if (t.sqlnrows != 1) return "O item " + label + " do pagamento já está sendo processado por outro usuário.";

  auto fature = [&] {
    auto f = s.create_as<u_nv_fature>("u_nv_fature");
    f->uof_proc_remoto(login);
    return f;
  };

  // 8. An item already linked to a movement keeps it; a released movement is cancelled first.
  std::optional<Decimal> aplicar;
  if (mns_serie && mns_num) {
    r = query_one(s, "SELECT mns_ind_liberado, mns_vlr FROM mns WHERE mns_serie = ? AND mns_num = ?",
                  {rt::Value::long_(*mns_serie), rt::Value::long_(*mns_num)}, row);
    if (r == Rows::error) return db_message("Erro na atualização do recebimento direto.");
    if (r == Rows::one) {
      const std::string liberado = opt_str(row[0]).value_or("N");
      aplicar = dec_or_zero(row[1]);
      if (liberado != "N") {
        std::string msg;
        try {
          msg = fature()->uof_cancelar_mns(nfs_tipo, nfs_serie, nfs_num, mns_serie, mns_num);
        } catch (const rt::RuntimeError& e) {
          msg = e.what();
        }
        if (!msg.empty()) return msg;
      }
    }
  }

  // 9. An item without a movement gets one of its share of the net value.
  if (!aplicar) {
    Decimal share;
    bool found = false;
    for (const auto& it : shares)
      if (it.seq == item) {
        share = it.valor;
        found = true;
      }
    if (!found && !net.round(2).is_zero() && !total.round(2).is_zero()) share = (valor * net / total).round(2);
    aplicar = share;
    const rt::DateTime now = f_server_datetime(s);
    const std::int32_t nova_serie = now.date.year - 1900;
    const std::int32_t novo_num = f_contador(s, "MNS", nova_serie);
    const rt::Value when = rt::Value::datetime(now);
    t.execute("INSERT INTO mns (mns_serie, mns_num, mns_nfs_numero, mns_nfs_tipo, mns_nfs_serie, mns_dt, mns_dt_reg, "
              "mns_dt_cad, mns_usr_login, mns_vlr, mns_tipo, mns_ind_liberado, mns_ccr_cod) VALUES (?, ?, ?, ?, ?, ?, "
              "?, ?, ?, ?, 'RN', 'N', ?)",
              {rt::Value::long_(nova_serie), rt::Value::long_(novo_num), long_value(nfs_num),
               str_value(nfs_tipo, false), str_value(nfs_serie, false), when, when, when, rt::Value::string(login),
               rt::Value::decimal(share), rt::Value::string(conta)});
    if (t.sqlcode != 0) raise_sql(s, "Erro na geração das identificações (MNS).");
    t.execute("UPDATE rdi SET rdi_mns_serie = ?, rdi_mns_num = ? WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND "
              "rdi_seq = ?",
              {rt::Value::long_(nova_serie), rt::Value::long_(novo_num), item_key[0], item_key[1], item_key[2]});
    if (t.sqlcode != 0 || t.sqlnrows != 1) raise_sql(s, "Erro na geração das identificações (RDI).");
    mns_serie = nova_serie;
    mns_num = novo_num;
  }

  // 10. Billing applies the movement to the note.
  if (!aplicar->round(10).is_zero()) {
    std::string msg;
    try {
      msg = fature()->uof_movimentar_nf(nfs_tipo, nfs_serie, nfs_num, mns_serie, mns_num);
    } catch (const rt::RuntimeError& e) {
      msg = e.what();
    }
    if (!msg.empty()) return msg;
  }

  // 11. Processed.
  t.execute("UPDATE rdi SET rdi_lib_repasse = 'P' WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ? AND "
            "rdi_lib_repasse = 'X'",
            item_key);
  if (t.sqlcode != 0) return db_message("Erro na atualização do recebimento direto.");
  if (t.sqlnrows != 1) return "O item " + label + " do pagamento já está sendo processado por outro usuário.";
  return "";
}

}  // namespace quorin
