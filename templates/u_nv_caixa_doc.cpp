// The cash desk's receipts (u_nv_caixa.h): the fields of a reception payment's receipt read once
// into texts (payer and patient, amounts by form of payment with their values in words, change,
// shares, cheques, orders and deposits) and written into an HTML template (ucom_wtexto) or a
// rich-text one (richtextedit). It lives with the templates because it fills them; the cash desk
// itself knows nothing of templates. The rich text gets the single-value fields only: its lists
// (cheques, cards, orders, deposits) and pictures are not repeated or inserted. Not the text
// store (ucom_txt) nor the templates' own markup work.
#include <functional>
#include <map>

#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/format.h"
#include "platform/runtime/strings.h"
#include "templates/f_extenso.h"
#include "templates/richtextedit.h"
#include "templates/ucom_wtexto.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

namespace {

using OptStr = std::optional<std::string>;
using OptLong = std::optional<std::int32_t>;
using Decimal = rt::Decimal;

// One single-value field: its text, or null; `nullable` fields print null as the underscores.
struct Field {
  std::string name;
  OptStr value;
  bool nullable = true;
};

// A repeated list: the field that marks its region, the fields of a row and the rows' texts.
struct List {
  std::string first;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  bool limited = true;  // CAIXA/DOC_LISTAS "N" keeps one row
};

struct Receipt {
  std::vector<Field> fields;
  std::vector<List> lists;
};

// What the filling asks of the template.
struct Probe {
  std::function<bool(const std::string&)> has;         // the template has a field of that name
  std::function<bool(const std::string&)> has_content;  // ... whose content is not empty
};

const char* form_name(const std::string& code) {
  static const std::map<std::string, const char*> names = {
      {"C", "Cheque"}, {"P", "Cheque Pré-Datado"}, {"E", "Espécie"}, {"R", "Cartão"}, {"N", "Nota Promissória"}};
  auto it = names.find(code);
  return it == names.end() ? nullptr : it->second;
}

std::string amount(const Decimal& d, const char* mask = "###,###,##0.00") {
  return dw::format_number(d.round(2), mask);
}
// An amount right-aligned in 13 characters, for the "/d" list fields.
std::string amount_d(const Decimal& d) {
  std::string text = dw::format_number(d.round(2), "##,###,##0.00");
  if (rt::len(text) < 13) text = rt::space(13 - rt::len(text)) + text;
  return text;
}
OptStr opt_amount(const std::optional<Decimal>& d) { return d ? OptStr(amount(*d)) : std::nullopt; }
OptStr num(const rt::Value& v) {
  const OptLong n = opt_long(v);
  return n ? OptStr(std::to_string(*n)) : std::nullopt;
}
OptStr date_text(const rt::Value& v, const char* mask = "dd/mm/yyyy") {
  const auto d = opt_dt(v);
  return d ? OptStr(dw::format_datetime(*d, mask)) : std::nullopt;
}
// "a.b"; null when either part is.
OptStr dotted(const OptStr& a, const OptStr& b) { return a && b ? OptStr(*a + "." + *b) : std::nullopt; }
OptStr bank_text(const OptStr& bank) {
  if (!bank) return bank;
  std::string b = rt::trim(*bank);
  const bool digits = !b.empty() && b.find_first_not_of("0123456789") == std::string::npos;
  if (digits && b.size() < 3) b = std::string(3 - b.size(), '0') + b;
  return b;
}

// Reads of the receipt: each query through the session's sqlca, the first error kept.
class Reader {
 public:
  explicit Reader(rt::Session& s) : s_(s) {}
  const std::string& error() const { return error_; }

  // The first row of `sql` into `row` (nulls when none); false on a database error.
  bool one(const char* what, std::string_view sql, const db::Params& params, db::Row& row, std::size_t columns) {
    if (!error_.empty()) return false;
    const Rows r = query_one(s_, sql, params, row);
    if (r == Rows::error) return fail(what);
    if (r == Rows::none) row.assign(columns, rt::Value());
    return true;
  }
  bool all(const char* what, std::string_view sql, const db::Params& params, std::vector<db::Row>& rows) {
    if (!error_.empty()) return false;
    db::Transaction& t = db::sqlca(s_);
    db::Cursor c = t.declare_cursor(sql);
    t.open(c, params);
    if (t.sqlcode < 0) return fail(what);
    db::Row row;
    while (t.fetch(c, row)) rows.push_back(row);
    const bool failed = t.sqlcode < 0;
    if (failed) fail(what);
    t.close(c);
    return !failed;
  }

 private:
  bool fail(const char* what) {
    db::Transaction& t = db::sqlca(s_);
    error_ = std::string("Erro lendo ") + what + " do recibo.\n" + t.sqlerrtext;
    return false;
  }
  rt::Session& s_;
  std::string error_;
};

// The item filter of the sums and lists: the (possibly refunded) payment, the refunded item
// when one is named, the items that replaced a substituted printed item.
struct ItemFilter {
  std::int32_t serie = 0, seq = 0;
  OptLong item;   // the refunded item
  OptLong subst;  // the printed item when it is substituted
  std::string where(db::Params& params, bool with_item = true) const {
    std::string w = "rdi_mte_serie = ? AND rdi_mte_seq = ? AND COALESCE(rdi_recepcao, '') <> 'S'";
    params = {rt::Value::long_(serie), rt::Value::long_(seq)};
    if (with_item && item) {
      w += " AND rdi_seq = ?";
      params.push_back(rt::Value::long_(*item));
    }
    if (subst) {
      w += " AND rdi_seq_subst = ?";
      params.push_back(rt::Value::long_(*subst));
    }
    return w;
  }
};

// Reads everything the receipt shows. "" or the database error (then `out` is incomplete and
// nothing is to be filled).
std::string read_receipt(rt::Session& s, std::int32_t serie, std::int32_t seq, std::int32_t item, Decimal parcela,
                         bool rich, const Probe& probe, Receipt& out) {
  Reader rd(s);
  auto add = [&](const std::string& name, OptStr value, bool nullable = true) {
    out.fields.push_back({name, std::move(value), nullable});
  };
  const std::string doc_listas = f_busca_dupla_ini(s, "CAIXA", "DOC_LISTAS", "CAIXA", "DOC_LISTAS", "S");
  const bool one_row = doc_listas == "N";
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(seq)};

  // The printed item.
  db::Row printed;
  bool substituted = false;
  std::string printed_form;
  if (item > 0) {
    if (!rd.one("o item", "SELECT rdi_recepcao, rdi_valor, rdi_forma_pag, rdi_num_banco, rdi_num_agencia, "
                          "rdi_num_conta, rdi_num_cheque FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq = ?",
                {key[0], key[1], rt::Value::long_(item)}, printed, 7))
      return rd.error();
    substituted = opt_str(printed[0]).value_or("") == "S";
    printed_form = opt_str(printed[2]).value_or("");
    if (!substituted && !printed[1].is_null()) parcela = opt_dec(printed[1]).value_or(Decimal());
  }

  // The payment, the configured city, the patient and the payer.
  db::Row m;
  if (!rd.one("o pagamento",
              "SELECT mte_tipo, mte_dthr, mte_valor, mte_juros, mte_desconto, mte_ind_pac_resp, mte_resp_nome, "
              "mte_num_cpf, mte_resp_rg, mte_resp_fone, mte_resp_ender, mte_num_cgc, mte_insc_est, mte_pac_reg, mte_obs, "
              "mte_cpg_serie_troco, mte_cpg_num_troco, mte_rec_extra_emitente, mte_usr_login, mte_str_recep, "
              "mte_osm_serie, mte_osm, mte_hsp_num, mte_cth_num, mte_rdi_mte_serie_dev, mte_rdi_mte_seq_dev, "
              "mte_rdi_seq_dev, mte_nfs_numero, mte_serie_recibo, mte_num_recibo, mte_ind_rec_nf, mte_rps_serie, "
              "mte_rps_num, mte_resp_cep, mte_cde_cod, mte_tca_cod, mte_nfs_tipo, mte_nfs_serie "
              "FROM mte WHERE mte_serie = ? AND mte_seq = ?",
              key, m, 38))
    return rd.error();
  db::Row cfg, pac, city, payer_city, pdc, recep, user;
  if (!rd.one("a configuração", "SELECT cfg_cid FROM cfg", {}, cfg, 1)) return rd.error();
  if (!rd.one("o paciente",
              "SELECT pac_nome, pac_numrg, pac_numcpf, pac_end, pac_comp, pac_end_num, pac_cep, pac_uf, pac_cid, "
              "pac_fone, pac_email FROM pac WHERE pac_reg = ?",
              {m[13]}, pac, 11))
    return rd.error();
  OptStr pac_cid = opt_str(pac[8]);
  if (pac_cid && rt::isnumber(rt::trim(*pac_cid)) && parse_long(rt::trim(*pac_cid))) {
    if (!rd.one("a cidade", "SELECT cde_nome FROM cde WHERE cde_cod = ?",
                {rt::Value::long_(*parse_long(rt::trim(*pac_cid)))}, city, 1))
      return rd.error();
    if (!city[0].is_null()) pac_cid = opt_str(city[0]);
  }
  if (rich) {
    if (!rd.one("a cidade do responsável", "SELECT cde_nome, cde_ufe_sigla FROM cde WHERE cde_cod = ?", {m[34]},
                payer_city, 2) ||
        !rd.one("o responsável", "SELECT pdc_outro_doc_num, pdc_nacionalidade FROM pdc WHERE pdc_pac_reg = ?", {m[13]},
                pdc, 2) ||
        !rd.one("o usuário", "SELECT usr_nome, usr_cpf FROM usr WHERE usr_login = ?",
                {rt::Value::string(f_get_login(s))}, user, 2))
      return rd.error();
  }
  if (!rd.one("a recepção", "SELECT str_nome FROM str WHERE str_cod = ?", {m[19]}, recep, 1)) return rd.error();

  const std::string tipo = opt_str(m[0]).value_or("");
  ItemFilter filter{serie, seq, std::nullopt, std::nullopt};
  OptStr doc_rel = std::string(), data_rel = std::string();
  if (tipo == "D" && !m[24].is_null() && !m[25].is_null()) {
    filter.serie = *opt_long(m[24]);
    filter.seq = *opt_long(m[25]);
    const OptLong dev_item = opt_long(m[26]);
    if (dev_item && *dev_item > 0) filter.item = dev_item;
    db::Row dev;
    if (!rd.one("o pagamento devolvido", "SELECT mte_dthr FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                {m[24], m[25]}, dev, 1))
      return rd.error();
    doc_rel = dotted(num(m[24]), num(m[25]));
    data_rel = date_text(dev[0]).value_or("");
  }
  if (substituted) filter.subst = item;

  // The substituted printed item.
  OptStr cheque_sub_valor = std::string(), sub_banco = std::string(), sub_agencia = std::string(),
         sub_conta = std::string(), sub_numero = std::string(), externo_sub = std::string(),
         especie_sub = std::string();
  if (substituted) {
    const bool cheque = printed_form == "C" || printed_form == "P" || printed_form == "N" || (rich && printed_form == "A");
    if (cheque) {
      cheque_sub_valor = opt_amount(opt_dec(printed[1]));
      sub_banco = bank_text(opt_str(printed[3])).value_or("");
      sub_agencia = opt_str(printed[4]).value_or("");
      sub_conta = opt_str(printed[5]).value_or("");
      sub_numero = opt_str(printed[6]).value_or("");
    }
    if (printed_form == "X") externo_sub = opt_amount(opt_dec(printed[1]));
    std::vector<db::Row> cash;
    if (!rd.all("o item em espécie",
                "SELECT rdi_valor FROM rdi WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_seq_subst = ? "
                "AND rdi_forma_pag = 'E' AND rdi_recepcao = 'S'",
                {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq), rt::Value::long_(item)}, cash))
      return rd.error();
    if (cash.size() == 1) especie_sub = opt_amount(opt_dec(cash[0][0]));
  }

  // Sums by form of payment under the item filter.
  db::Params params;
  std::string where = filter.where(params);
  std::vector<db::Row> by_form;
  if (!rd.all("os itens", "SELECT rdi_forma_pag, SUM(rdi_valor) FROM rdi WHERE " + where + " GROUP BY rdi_forma_pag",
              params, by_form))
    return rd.error();
  std::map<std::string, Decimal> sums;
  for (const auto& r : by_form) sums[opt_str(r[0]).value_or("")] = opt_dec(r[1]).value_or(Decimal());
  auto sum = [&](std::initializer_list<const char*> forms) {
    Decimal total;
    for (const char* f : forms)
      if (auto it = sums.find(f); it != sums.end()) total = total + it->second;
    return total;
  };
  std::vector<db::Row> externals;
  if (!rd.all("os recebimentos externos",
              "SELECT rdi_obs, rdi_valor FROM rdi WHERE " + where + " AND rdi_forma_pag = 'X' ORDER BY rdi_seq", params,
              externals))
    return rd.error();
  OptStr externo_obs;
  if (externals.size() == 1) externo_obs = opt_str(externals[0][0]);
  else if (externals.size() > 1) externo_obs = sum({"X"}).round(2) > Decimal() ? "Diversos" : "";
  db::Params total_params;
  const std::string total_where = filter.where(total_params, false);
  db::Row total_row;
  if (!rd.one("o total dos itens", "SELECT SUM(rdi_valor) FROM rdi WHERE " + total_where, total_params, total_row, 1))
    return rd.error();
  const Decimal items_total = opt_dec(total_row[0]).value_or(Decimal());
  const auto valor = opt_dec(m[2]), juros = opt_dec(m[3]), desconto = opt_dec(m[4]);
  const Decimal liquid = valor.value_or(Decimal()) + juros.value_or(Decimal()) - desconto.value_or(Decimal());
  const Decimal change = items_total - liquid > Decimal() ? items_total - liquid : Decimal();
  const Decimal liquid_paid = liquid - sum({"U"});

  // The doctor's and the hospital's shares.
  const bool shares = probe.has_content("valor_do_medico") || probe.has_content("valor_do_hospital");
  Decimal doctor, hospital;
  if (shares) {
    std::vector<db::Row> fees;
    if (!rd.all("os honorários",
                "SELECT smm_vlr, hon_pc1 FROM smm JOIN hon ON hon_seq = smm_hon_seq "
                "WHERE smm_mte_serie = ? AND smm_mte_seq = ?",
                {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, fees))
      return rd.error();
    Decimal all;
    for (const auto& f : fees) {
      const Decimal v = opt_dec(f[0]).value_or(Decimal());
      all = all + v;
      doctor = doctor + v * opt_dec(f[1]).value_or(Decimal()) / Decimal(100);
    }
    hospital = all - doctor;
  }

  // The single-value fields.
  const bool patient_pays = opt_str(m[5]).value_or("") == "S";
  auto with_comp = [](const OptStr& end, const OptStr& comp) -> OptStr {
    if (!end) return end;
    return comp && !comp->empty() ? *end + " " + *comp : *end;
  };
  const rt::Date today = s.clock().now().date;
  const OptStr cfg_cid = opt_str(cfg[0]);
  const OptStr os = dotted(num(m[20]), num(m[21]));
  if (rich) {
    // The due date comes first in the rich text.
    db::Params vp{rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)};
    std::string vw = "rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_recepcao IN ('C', 'R')";
    if (filter.item) {
      vw += " AND rdi_seq = ?";
      vp.push_back(rt::Value::long_(*filter.item));
    }
    db::Row due;
    if (!rd.one("o vencimento", "SELECT MIN(rdi_vcto) FROM rdi WHERE " + vw, vp, due, 1)) return rd.error();
    add("vencimento", date_text(due[0]));
    const auto due_dt = opt_dt(due[0]);
    add("vencimento_extenso", due_dt ? OptStr(f_data_carta(std::string(), due_dt->date)) : std::nullopt);
  }
  add("documento", std::to_string(serie) + "." + std::to_string(seq));
  add("doc_relacionado", doc_rel);
  add("data_doc_relacionado", data_rel);
  if (rich) {
    OptStr recibo_serie;
    if (const OptLong code = opt_long(m[28])) {
      recibo_serie = opt_str(m[30]).value_or("") == "P" && *code >= 65 && *code <= 90
                         ? std::string(1, static_cast<char>(*code))
                         : std::to_string(*code);
    }
    add("recibo_serie", recibo_serie);
    add("recibo_num", num(m[29]));
    add("rps_serie", opt_str(m[31]));
    add("rps_numero", num(m[32]));
  }
  add("responsavel", patient_pays ? opt_str(pac[0]) : opt_str(m[6]));
  add("responsavel_cpf", patient_pays ? opt_str(pac[2]) : opt_str(m[7]));
  add("responsavel_rg", patient_pays ? opt_str(pac[1]) : opt_str(m[8]));
  add("responsavel_fone", patient_pays ? opt_str(pac[9]) : opt_str(m[9]));
  add("responsavel_endereco", patient_pays ? with_comp(opt_str(pac[3]), opt_str(pac[4])) : opt_str(m[10]));
  add("responsavel_cnpj", opt_str(m[11]));
  add("responsavel_insc_est", opt_str(m[12]));
  if (rich) {
    add("responsavel_end_num", patient_pays ? opt_str(pac[5]) : OptStr(""));
    add("responsavel_cidade", patient_pays ? pac_cid : opt_str(payer_city[0]));
    add("responsavel_uf", patient_pays ? opt_str(pac[7]) : opt_str(payer_city[1]));
    add("responsavel_cep", patient_pays ? opt_str(pac[6]) : opt_str(m[33]));
  }
  add("paciente", opt_str(pac[0]));
  add("paciente_rg", opt_str(pac[1]));
  if (rich) {
    add("paciente_cpf", opt_str(pac[2]));
    add("paciente_outro_doc", opt_str(pdc[0]));
    add("nacionalidade", opt_str(pdc[1]));
  }
  add("paciente_registro", num(m[13]));
  add("paciente_endereco", with_comp(opt_str(pac[3]), opt_str(pac[4])));
  add("paciente_endereco_num", opt_str(pac[5]));
  add("paciente_endereco_cep", opt_str(pac[6]));
  add("paciente_endereco_uf", opt_str(pac[7]));
  add("paciente_endereco_cidade", pac_cid);
  if (rich) add("email", opt_str(pac[10]));
  add("obs", opt_str(m[14]));
  add("data", dw::format_date(today, "dd/mm/yyyy"));
  add("data_carta", f_data_carta(cfg_cid, today));
  add("data_emissao", date_text(m[1]));
  const auto emission = opt_dt(m[1]);
  add("data_emissao_carta", emission ? OptStr(f_data_carta(cfg_cid, emission->date)) : std::nullopt);
  auto money = [&](const char* name, const char* words, const std::optional<Decimal>& d) {
    add(name, opt_amount(d));
    if (words) add(words, d ? OptStr(f_extenso(d->round(2))) : std::nullopt);
  };
  money("valor_parcela", "extenso_parcela", parcela);
  money("valor_bruto", "extenso_bruto", valor);
  if (rich)
    money("valor_bruto_sem_externo", "extenso_valor_bruto_sem_externo", valor.value_or(Decimal()) - sum({"X"}));
  money("valor_liquido", "extenso_liquido", liquid);
  money("valor_liquido_pago", "extenso_liquido_pago", liquid_paid);
  money("juros", nullptr, juros);
  money("desconto", nullptr, desconto);
  add("troco_cp_serie", num(m[15]));
  add("troco_cp_num", num(m[16]));
  money("valor_especie", nullptr, sum({"E"}));
  money("valor_cartao", nullptr, sum({"R"}));
  money("valor_cheque", nullptr, sum({"C"}));
  money("valor_pre_datado", nullptr, sum({"P"}));
  money("valor_promissoria", nullptr, sum({"N"}));
  money("valor_deposito", nullptr, sum({"U"}));
  if (rich) {
    money("valor_a_receber", nullptr, sum({"A"}));
    money("valor_caixa", "extenso_valor_caixa", sum({"C", "P", "R", "E", "N"}));
  }
  money("valor_externo", nullptr, sum({"X"}));
  add("externo_obs", externo_obs);
  money("valor_troco", "extenso_troco", change);
  if (shares) {
    add("valor_do_medico", amount(doctor, "#,##0.00"), false);
    add("extenso_valor_do_medico", f_extenso(doctor.round(2)), false);
    add("valor_do_hospital", amount(hospital, "#,##0.00"), false);
    add("extenso_valor_do_hospital", f_extenso(hospital.round(2)), false);
  }
  const OptStr nota = num(m[27]);
  add("fatura", nota ? "NC.C." + *nota : std::string(), false);
  if (rich) {
    // The fiscal note linked to the internal note.
    db::Row nf;
    if (!rd.one("a nota fiscal", "SELECT nfs_nfl_serie, nfs_nfl_num FROM nfs WHERE nfs_tipo = ? AND nfs_serie = ? "
                                 "AND nfs_numero = ?",
                {m[36], m[37], m[27]}, nf, 2))
      return rd.error();
    add("nf_serie", opt_str(nf[0]));
    add("nf_numero", num(nf[1]));
  }
  add("internamento", num(m[22]));
  add("tratamento", num(m[22]));
  add("conta_hospitalar", num(m[23]));
  add("os", os);
  if (tipo != "X") {
    OptStr conta = std::string();
    if (tipo == "A") conta = os;
    else if (tipo == "T") conta = dotted(num(m[13]), num(m[22]));
    else if (tipo == "I") conta = dotted(dotted(num(m[13]), num(m[22])), num(m[23]));
    add("conta", conta);
  }
  add("emitente_receb_extra", opt_str(m[17]));
  add("emitente", opt_str(m[18]).value_or(""), false);
  add("usuario", f_get_login(s), false);
  if (rich) {
    add("usuario_nome", opt_str(user[0]));
    add("usuario_cpf", opt_str(user[1]));
  }
  add("recepcao", opt_str(recep[0]).value_or(""), false);
  add("valor_especie_sub", especie_sub);
  add("valor_externo_sub", externo_sub);
  add("valor_cheque_sub", cheque_sub_valor);
  add("cheque_sub_banco", sub_banco);
  add("cheque_sub_agencia", sub_agencia);
  add("cheque_sub_conta", sub_conta);
  add("cheque_sub_numero", sub_numero);

  // Cheques: the single cheque's fields, or the list.
  std::vector<db::Row> cheques;
  if (!rd.all("os cheques",
              "SELECT rdi_vcto, rdi_num_banco, rdi_num_agencia, rdi_num_conta, rdi_num_cheque, rdi_valor FROM rdi WHERE " +
                  where + " AND rdi_forma_pag IN ('C', 'P') ORDER BY rdi_seq",
              params, cheques))
    return rd.error();
  auto cheque_row = [&](const db::Row& r) {
    return std::vector<std::string>{date_text(r[0]).value_or(""), bank_text(opt_str(r[1])).value_or(""),
                                    opt_str(r[2]).value_or(""), opt_str(r[3]).value_or(""), opt_str(r[4]).value_or(""),
                                    amount(opt_dec(r[5]).value_or(Decimal()), "###,###,###0.00")};
  };
  const std::vector<std::string> cheque_names = {"cheque_vcto",  "cheque_banco",  "cheque_agencia",
                                                 "cheque_conta", "cheque_numero", "cheque_valor"};
  if (cheques.size() == 1 || (one_row && !cheques.empty())) {
    const auto r = cheque_row(cheques.front());
    const db::Row& c = cheques.front();
    add("cheque_vcto", r[0], false);
    add("cheque_banco", bank_text(opt_str(c[1])));
    add("cheque_agencia", opt_str(c[2]));
    add("cheque_conta", opt_str(c[3]));
    add("cheque_numero", opt_str(c[4]));
    add("cheque_valor", r[5], false);
  } else {
    for (const auto& name : cheque_names) add(name, std::string(), false);
    if (probe.has("cheque_numero")) {
      List l{"cheque_numero", cheque_names, {}, false};
      for (const auto& c : cheques) l.rows.push_back(cheque_row(c));
      out.lists.push_back(std::move(l));
    }
  }

  // The orders of the payment's items.
  auto valor_name = [&](const std::string& name) { return probe.has(name) ? name : name + "/d"; };
  if (probe.has("os")) {
    std::vector<db::Row> orders;
    if (!rd.all("as ordens",
                "SELECT osm_serie, osm_num, osm_dthr, str_nome, SUM(smm_vlr) FROM smm "
                "JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm LEFT JOIN str ON str_cod = osm_str "
                "WHERE smm_mte_serie = ? AND smm_mte_seq = ? GROUP BY osm_serie, osm_num, osm_dthr, str_nome "
                "ORDER BY osm_serie, osm_num",
                {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, orders))
      return rd.error();
    const std::string vname = valor_name("os_valor");
    List l{"os", {"os", "os_data", "os_unidade", vname}, {}, true};
    for (const auto& o : orders) {
      const Decimal v = opt_dec(o[4]).value_or(Decimal());
      l.rows.push_back({dotted(num(o[0]), num(o[1])).value_or(""), date_text(o[2], "dd/mm/yyyy hh:mm").value_or(""),
                        opt_str(o[3]).value_or(""), vname == "os_valor" ? amount(v) : amount_d(v)});
    }
    out.lists.push_back(std::move(l));
  }

  // The deposits that name this payment.
  if (probe.has("deposito_num")) {
    std::vector<db::Row> deposits;
    if (!rd.all("os depósitos",
                "SELECT d.mte_serie, d.mte_seq, tca_descr, r.rdi_forma_pag, d.mte_dthr, r.rdi_valor FROM mte d "
                "JOIN rdi r ON r.rdi_mte_serie = d.mte_serie AND r.rdi_mte_seq = d.mte_seq "
                "LEFT JOIN tca ON tca_cod = d.mte_tca_cod "
                "WHERE d.mte_mte_serie_rec = ? AND d.mte_mte_seq_rec = ? AND r.rdi_recepcao IN ('C', 'R') "
                "ORDER BY d.mte_serie, d.mte_seq, r.rdi_seq",
                {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, deposits))
      return rd.error();
    const std::string vname = valor_name("deposito_valor");
    List l{"deposito_num", {"deposito_num", "deposito_tipo", "deposito_forma", "deposito_data", vname}, {}, true};
    for (const auto& d : deposits) {
      const std::string form = opt_str(d[3]).value_or("");
      const char* fname = form_name(form);
      const Decimal v = opt_dec(d[5]).value_or(Decimal());
      l.rows.push_back({dotted(num(d[0]), num(d[1])).value_or(""), opt_str(d[2]).value_or(""), fname ? fname : form,
                        date_text(d[4], "dd/mm/yyyy hh:mm").value_or(""), vname == "deposito_valor" ? amount(v) : amount_d(v)});
    }
    out.lists.push_back(std::move(l));
  }
  // The deposit fields without the list: a deposit payment's own items, or the one deposit item
  // that names this payment.
  if (!probe.has("deposito_num") &&
      (probe.has("deposito_tipo") || probe.has("deposito_forma") || probe.has("deposito_valor"))) {
    std::vector<db::Row> deposit;
    if (tipo == "C") {
      if (!rd.all("o depósito",
                  "SELECT tca_descr, MAX(rdi_forma_pag), SUM(rdi_valor) FROM rdi LEFT JOIN tca ON tca_cod = ? "
                  "WHERE rdi_mte_serie = ? AND rdi_mte_seq = ? AND rdi_recepcao IN ('C', 'R') GROUP BY tca_descr",
                  {m[35], rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, deposit))
        return rd.error();
    } else if (!rd.all("os depósitos",
                       "SELECT tca_descr, r.rdi_forma_pag, r.rdi_valor FROM mte d "
                       "JOIN rdi r ON r.rdi_mte_serie = d.mte_serie AND r.rdi_mte_seq = d.mte_seq "
                       "LEFT JOIN tca ON tca_cod = d.mte_tca_cod "
                       "WHERE d.mte_mte_serie_rec = ? AND d.mte_mte_seq_rec = ? AND r.rdi_recepcao IN ('C', 'R')",
                       {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, deposit)) {
      return rd.error();
    }
    if (deposit.size() == 1) {
      const std::string form = opt_str(deposit[0][1]).value_or("");
      const char* fname = form_name(form);
      out.fields.push_back({"deposito_tipo", opt_str(deposit[0][0]).value_or(""), false});
      out.fields.push_back({"deposito_forma", fname ? fname : form, false});
      out.fields.push_back({"deposito_valor", amount(opt_dec(deposit[0][2]).value_or(Decimal())), false});
    }
  }

  // The single executing provider of the payment's items.
  if (rich) {
    std::vector<db::Row> providers;
    if (!rd.all("o executante",
                "SELECT DISTINCT smm_med FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? AND smm_med IS NOT NULL",
                {rt::Value::long_(filter.serie), rt::Value::long_(filter.seq)}, providers))
      return rd.error();
    db::Row psv(3, rt::Value());
    if (providers.size() == 1 &&
        !rd.one("o executante", "SELECT psv_nome, psv_crm, psv_cpf FROM psv WHERE psv_cod = ?", {providers[0][0]}, psv, 3))
      return rd.error();
    add("medico_exec_nome", opt_str(psv[0]).value_or(""), false);
    add("medico_exec_crm", opt_str(psv[1]).value_or(""), false);
    add("medico_exec_cpf", opt_str(psv[2]).value_or(""), false);
  }
  return rd.error();
}

// Text as rich text: backslashes and braces escaped, line breaks as paragraph marks, characters
// beyond ASCII as \uN.
std::string rtf_text(const std::string& text) {
  std::string out = "{\\rtf1\\ansi\\uc1 ";
  const std::u32string cps = rt::code_points(text);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\r') {
      if (i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
      out += "\\par ";
    } else if (c == '\n') {
      out += "\\par ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(c))) + "?";
    } else {
      const std::uint32_t v = c - 0x10000;
      out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(0xD800 + (v >> 10)))) + "?";
      out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)))) + "?";
    }
  }
  return out + "}";
}

// Puts `value` where the current field of the rich text was.
void paste_value(richtextedit& rte, const std::string& value) {
  rte.InputFieldDeleteCurrent();
  if (!value.empty()) f_pastertf(rte, rtf_text(value), rte_band::detail, true, true);
}

bool rte_has(richtextedit& rte, const std::string& name) {
  for (const auto& p : rte.paragraphs())
    for (const auto& run : p)
      if (run.is_field() && run.field == name) return true;
  return false;
}

}  // namespace

void u_nv_caixa::uof_montar_documento_wtexto(ucom_wtexto& p_uotxtwtexto, OptLong p_nmteserie, OptLong p_nmteseq,
                                             OptLong p_nrdiseq, double p_nvalor_parcela) {
  i_sdocerro.clear();
  ucom_wtexto& t = p_uotxtwtexto;
  Probe probe{[&](const std::string& n) { return t.uof_count_input(n) > 0; },
              [&](const std::string& n) { return t.uof_count_input(n) > 0 && !t.uof_get_input_value(n).empty(); }};
  Receipt r;
  i_sdocerro = read_receipt(session(), p_nmteserie.value_or(0), p_nmteseq.value_or(0), p_nrdiseq.value_or(0),
                            Decimal::from_double(p_nvalor_parcela), false, probe, r);
  if (!i_sdocerro.empty()) return;
  for (const Field& f : r.fields)
    if (t.uof_count_input(f.name) > 0) t.uof_set_input_value(f.name, f.nullable ? uof_tratar_nulo(f.value) : f.value.value_or(""));
  const bool one_row = f_busca_dupla_ini(session(), "CAIXA", "DOC_LISTAS", "CAIXA", "DOC_LISTAS", "S") == "N";
  for (const List& l : r.lists) {
    if (t.uof_locate_input("First!", l.first).empty()) continue;
    const std::size_t n = l.limited && one_row ? std::min<std::size_t>(l.rows.size(), 1) : l.rows.size();
    const std::string container = t.uof_get_input_container(l.first);
    if (!container.empty()) {
      std::string repeated;
      for (std::size_t i = 0; i < n; ++i) repeated += container;
      t.uof_replace_html(container, repeated, 1, -1);
    }
    // Every copy of the region (several copies of the receipt in one template) gets the rows.
    for (int pass = 0; pass < 5 && n > 0 && !t.uof_locate_input("First!", l.first).empty(); ++pass)
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < l.names.size(); ++k) t.uof_replace_input(l.names[k], l.rows[i][k]);
  }
}

void u_nv_caixa::uof_montar_documento(richtextedit& p_rte, OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq,
                                      double p_nvalor_parcela) {
  i_sdocerro.clear();
  Probe probe{[&](const std::string& n) { return rte_has(p_rte, n); },
              [&](const std::string& n) { return rte_has(p_rte, n); }};
  Receipt r;
  i_sdocerro = read_receipt(session(), p_nmteserie.value_or(0), p_nmteseq.value_or(0), p_nrdiseq.value_or(0),
                            Decimal::from_double(p_nvalor_parcela), true, probe, r);
  if (!i_sdocerro.empty()) return;
  for (const Field& f : r.fields) {
    const std::string value = f.nullable ? uof_tratar_nulo(f.value) : f.value.value_or("");
    // Every copy of the field; a field that cannot be deleted ends the loop.
    for (int guard = 0; guard < 100 && !p_rte.InputFieldLocate("First!", f.name).empty(); ++guard)
      paste_value(p_rte, value);
  }
}

}  // namespace quorin
