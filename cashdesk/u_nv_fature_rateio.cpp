// u_nv_fature: the provider split of an item's value over the slots of its fee rule, and the
// resolution of each slot's account to the account of its party (u_nv_fature.h). Reads only;
// the callers post the slots and the remainder.
#include <algorithm>

#include "base/settings_lookup.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/db/session_transaction.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

std::string u_nv_fature::hon_pc_vl() {
  if (i_srateiopercbruto.empty())
    i_srateiopercbruto = f_busca_dupla_ini(session(), "FATURE", "HON_PC-VL", "FATURE", "HON_PC-VL", "S");
  return i_srateiopercbruto;
}

std::string u_nv_fature::rat_maior() {
  auto& state = session().state<fature_session_state>();
  if (state.s_srateiomaior.empty())
    state.s_srateiomaior = f_busca_dupla_ini(session(), "FATURE", "RAT_MAIOR", "FATURE", "RAT_MAIOR", "N");
  return state.s_srateiomaior;
}

namespace {

// A line of a free split: its slot (0-based), fixed value per unit and percentage.
struct SplitLine {
  std::size_t slot = 0;
  rt::Decimal valor, perc;
};

}  // namespace

u_nv_fature::OptDec u_nv_fature::uof_rateio_c(OptLong p_nhonseq, const OptDec& p_nvalortotal,
                                              const OptDec& p_nvalorpararateio, const OptDec& p_nqtde,
                                              const OptDec& p_nvalorcomplemento, const OptDec& p_nvalorglosa) {
  rt::Session& s = session();
  const int d = i_nmcccasas;
  const Decimal total = p_nvalortotal.value_or(Decimal());
  const Decimal v0 = p_nvalorpararateio.value_or(Decimal());
  const Decimal qt = p_nqtde.value_or(Decimal());
  const Decimal c = p_nvalorcomplemento.value_or(Decimal());
  const Decimal g = p_nvalorglosa.value_or(Decimal());
  const Decimal hundred(100);
  // A percentage of an amount: times 0.01, which is exact and much cheaper than a division;
  // a zero amount (complements and glosas are mostly zero) needs no arithmetic.
  const Decimal cent = Decimal::from_parts(1, 2);
  auto share = [&](const Decimal& amount, const Decimal& perc) {
    return amount.is_zero() ? Decimal() : amount * perc * cent;
  };
  Decimal r = v0;
  if (i_rateio.size() < 6) i_rateio.resize(6);

  // A fixed value per unit, made proportional when only part of the item is split now.
  auto fixed = [&](const Decimal& per_unit) {
    Decimal v = per_unit * qt;
    if (total.round(d) > v0.round(d) && v.round(10) != Decimal()) v = (v * v0 / total).round(d);
    return v;
  };

  db::Row rule;
  const std::int32_t seq = p_nhonseq.value_or(0);
  Rows found = Rows::none;
  const auto cached = i_rule_cache ? i_rule_cache->find(seq) : decltype(i_rule_cache->end()){};
  if (seq != 0 && i_rule_cache && cached != i_rule_cache->end()) {
    found = cached->second ? Rows::one : Rows::none;
    if (cached->second) rule = *cached->second;
  } else if (seq != 0) {
    found = query_one(s,
                      "SELECT hon_ind_rat, hon_cc1, hon_vl1, hon_pc1, hon_cc2, hon_vl2, hon_pc2, hon_cc3, hon_vl3, "
                      "hon_pc3, hon_cc4, hon_vl4, hon_pc4, hon_cc5, hon_vl5, hon_pc5, hon_cc6, hon_vl6, hon_pc6 "
                      "FROM hon WHERE hon_seq = ?",
                      {rt::Value::long_(seq)}, rule);
    if (i_rule_cache && (found == Rows::one || found == Rows::none))
      i_rule_cache->emplace(seq, found == Rows::one ? std::optional<db::Row>(rule) : std::nullopt);
    if (found == Rows::error) return std::nullopt;
  }
  Decimal percent_sum;
  if (found == Rows::none) {
    if (seq > 0) return std::nullopt;
    for (auto& slot : i_rateio) slot = stc_rateio{std::string(general_account), {}, {}, {}};
    db::Row cfg;
    OptStr no_rule;
    if (query_one(s, "SELECT cfg_ccr_no_rat FROM cfg", {}, cfg) == Rows::one) no_rule = opt_str(cfg[0]);
    i_rateio[2] = stc_rateio{no_rule.value_or(general_account), r, c, g};
  } else {
    for (auto& slot : i_rateio) slot.valor = slot.complemento = slot.glosa = Decimal();
    if (opt_str(rule[0]).value_or("") == "S") {
      std::vector<SplitLine> lines;
      db::Cursor cur = db::sqlca(s).declare_cursor(
          "SELECT hon_r_tipo, hon_r_ccr_cod, hon_r_valor, hon_r_perc FROM hon_r WHERE hon_r_hon_seq = ? "
          "ORDER BY hon_r_seq");
      db::Transaction& t = db::sqlca(s);
      t.open(cur, {rt::Value::long_(seq)});
      if (t.sqlcode < 0) return std::nullopt;
      std::size_t last = 6;
      bool unknown = false;
      db::Row line;
      while (t.fetch(cur, line)) {
        const std::string tipo = opt_str(line[0]).value_or("");
        SplitLine l;
        if (tipo == "CC") {
          l.slot = last++;
          if (i_rateio.size() < last) i_rateio.resize(last);
          i_rateio[l.slot].conta = opt_str(line[1]);
        } else if (tipo == "ME" || tipo == "MA" || tipo == "SE" || tipo == "SS" || tipo == "MS") {
          l.slot = tipo == "ME" ? 0 : tipo == "MA" ? 1 : tipo == "SE" ? 2 : tipo == "SS" ? 4 : 5;
          i_rateio[l.slot].conta = std::string(general_account);
        } else {
          unknown = true;
        }
        l.valor = opt_dec(line[2]).value_or(Decimal());
        l.perc = opt_dec(line[3]).value_or(Decimal());
        lines.push_back(l);
      }
      const bool failed = t.sqlcode < 0;
      t.close(cur);
      if (failed || unknown) return std::nullopt;
      for (const SplitLine& l : lines) {
        if (r == Decimal()) break;
        Decimal v = fixed(l.valor);
        if (v > Decimal()) {
          v = std::min(v, r);
          i_rateio[l.slot].valor = v;
          r -= v;
        }
      }
      for (const SplitLine& l : lines) {
        percent_sum += l.perc;
        if (l.perc.round(4) == Decimal()) continue;
        i_rateio[l.slot].valor += share(r, l.perc);
        i_rateio[l.slot].complemento += share(c, l.perc);
        i_rateio[l.slot].glosa += share(g, l.perc);
      }
    } else {
      const bool gross = hon_pc_vl() != "N";
      const bool over = rat_maior() == "S";
      for (int n = 0; n < 6; ++n) i_rateio[n].conta = opt_str(rule[1 + n * 3]);
      for (int n = 0; n < 6 && r != Decimal(); ++n) {
        if (!gross && n == 2) continue;
        Decimal v = fixed(opt_dec(rule[2 + n * 3]).value_or(Decimal()));
        if (!(v > Decimal())) continue;
        if (v > r && !over) v = r;
        i_rateio[n].valor = v;
        if (gross) r -= v;
        else i_rateio[2].valor -= v;
      }
      for (int n = 0; n < 6; ++n) {
        const Decimal p = opt_dec(rule[3 + n * 3]).value_or(Decimal());
        percent_sum += p;
        if (p.round(4) == Decimal()) continue;
        i_rateio[n].valor += share(r, p);
        i_rateio[n].complemento += share(c, p);
        i_rateio[n].glosa += share(g, p);
      }
    }
    if (percent_sum.round(10) != hundred) return std::nullopt;
  }
  Decimal given, glosa_given;
  for (auto& slot : i_rateio) {
    slot.valor = slot.valor.round(d);
    slot.complemento = slot.complemento.round(d);
    slot.glosa = slot.glosa.round(d);
    given += slot.valor + slot.complemento;
    glosa_given += slot.glosa;
  }
  const Decimal glosa_left = g - glosa_given;
  if (glosa_left > Decimal()) i_rateio[0].glosa = (i_rateio[0].glosa + glosa_left).round(d);
  return v0 + c - given;
}

std::string u_nv_fature::uof_tratar_conta(OptLong p_nconta, OptLong p_npsvcod, OptLong p_nauxcod,
                                          const OptStr& p_sstrcod, const OptStr& p_sstrsolic, OptLong p_npsvsolic) {
  const std::int32_t n = p_nconta.value_or(0);
  if (n < 1 || static_cast<std::size_t>(n) > i_rateio.size()) return "Rateio sem a conta " + std::to_string(n) + ".";
  stc_rateio& slot = i_rateio[n - 1];
  if (slot.conta && *slot.conta != general_account) return "";
  rt::Session& s = session();
  db::Row row;
  if (n == 1 || n == 2 || n == 6) {
    const OptLong psv = n == 1 ? p_npsvcod : n == 2 ? p_nauxcod : p_npsvsolic;
    std::string apel, cod;
    if (query_one(s, "SELECT psv_cc, psv_apel, psv_cod FROM psv WHERE psv_cod = ?", {long_value(psv)}, row) ==
        Rows::one) {
      slot.conta = opt_str(row[0]).value_or(general_account);
      apel = opt_str(row[1]).value_or("");
      cod = row[2].is_null() ? "" : row[2].to_string();
    } else {
      slot.conta = std::string(general_account);
    }
    if (*slot.conta == general_account)
      return "Prestador '" + apel + "' (Cód.: " + cod + ") está sem conta corrente especificada.";
    return "";
  }
  if (n == 3 || n == 5) {
    const OptStr& str = n == 3 ? p_sstrcod : p_sstrsolic;
    std::string nome;
    if (query_one(s, "SELECT str_cc, str_nome FROM str WHERE str_cod = ?", {str_value(str, false)}, row) ==
        Rows::one) {
      slot.conta = opt_str(row[0]).value_or(general_account);
      nome = opt_str(row[1]).value_or("");
    } else {
      slot.conta = std::string(general_account);
    }
    if (*slot.conta == general_account) return "Setor '" + nome + "' está sem conta corrente especificada.";
    return "";
  }
  slot.conta = std::string(general_account);
  if (n == 4) return "Rateio para conta da empresa sem especificar a conta.";
  // A fixed-account line of a free split that names no account: refused like any other slot.
  return "Rateio para conta fixa sem especificar a conta.";
}

}  // namespace quorin
