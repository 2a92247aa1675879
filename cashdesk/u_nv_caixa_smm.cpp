// u_nv_caixa: the queue of accounts, the selection of the items a payment settles and their
// linking (fee rule, adjustment, competence), the closing of their orders and hospital accounts,
// the discount check and the payment's value and status. One step inside its own savepoint: an
// item another payment took is left alone (and its order stays open); any refusal leaves every
// table as it was.
#include <cstdio>
#include <map>
#include <tuple>
#include <type_traits>

#include "base/db_error.h"
#include "base/message_object.h"
#include "base/u_nv_debugmessage.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/syntax_from_sql.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
namespace dw = platform::dw;
using namespace ledger;

namespace {

constexpr const char* item_keys = "SELECT smm.smm_osm_serie, smm.smm_osm, smm.smm_num FROM smm WHERE ";

std::string num(std::int32_t n) { return std::to_string(n); }

// An amount as "0.00".
std::string two_places(const rt::Decimal& d) {
  std::string text = d.round(2).to_string();
  const auto dot = text.find('.');
  if (dot == std::string::npos) return text + ".00";
  return text + std::string(text.size() - dot - 1 < 2 ? 2 - (text.size() - dot - 1) : 0, '0');
}

bool is_copartic(const std::optional<std::string>& tpcod, const std::optional<std::string>& cod) {
  return tpcod && *tpcod == "S" && cod && *cod == "COPARTIC";
}

// One item as the linking reads it, with its order.
struct LinkItem {
  db::Params key;
  rt::Decimal vlr, ajuste;
  std::optional<std::int32_t> med, aux, mreq, pac, hsp, osm_hsp;
  std::optional<std::string> str, pacote, tpcod, cod, sfat, osm_str, categ;
  std::optional<rt::DateTime> osm_dthr, osm_lib_pag, osm_lib_pag_dthr;
  bool copartic = false;
  bool by_ratio = false;
};

// The key statement as a DataStore bound to the session, retrieved into `out`; "" or the message
// (the creation's after `create_prefix`, `retrieve_msg` for a failed retrieval).
std::string retrieve_keys(rt::Session& s, const std::string& sql, std::shared_ptr<nv_datastore>& out,
                          const char* create_prefix, const char* retrieve_msg) {
  db::Transaction& t = db::sqlca(s);
  std::string error;
  const std::string syntax = dw::syntax_from_sql(t, sql, "", error);
  if (syntax.empty()) return "Erro na busca dos itens. \n" + error;
  auto ds = s.create_as<nv_datastore>("nv_datastore");
  std::string create_error;
  if (ds->create(syntax, create_error) != 1) return create_prefix + create_error;
  ds->settransobject(t);
  if (ds->retrieve() < 0) return retrieve_msg;
  out = std::move(ds);
  return "";
}

}  // namespace

std::string u_nv_caixa::uof_add_conta(const OptStr& p_stipo, OptLong, OptLong p_nhspnum, OptLong p_ncthnum,
                                      OptLong p_nosmserie, OptLong p_nosmnum) {
  i_stipos.push_back(p_stipo.value_or(""));
  i_nosmseries.push_back(p_nosmserie.value_or(0));
  i_nosmnums.push_back(p_nosmnum.value_or(0));
  i_nhspnums.push_back(p_nhspnum.value_or(0));
  i_ncthnums.push_back(p_ncthnum.value_or(0));
  return "";
}

std::string u_nv_caixa::uof_obter_dados_smm(OptLong p_nmteserie, OptLong p_nmteseq,
                                            std::shared_ptr<nv_datastore>& p_dsn) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  p_dsn.reset();
  db::Row row;
  const Rows r = query_one(s, "SELECT mte_tipo, mte_ind_copartic, mte_osm_serie, mte_osm, mte_pac_reg, mte_hsp_num, "
                              "mte_cth_num FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                           {long_value(p_nmteserie), long_value(p_nmteseq)}, row);
  if (r == Rows::error) return "Erro na busca dos itens. \n" + t.sqlerrtext;
  if (r == Rows::none) return "Erro na busca dos itens. \nO pagamento não foi encontrado.";
  // Every value placed in the statement is a number of the payment or of the queue.
  const std::string tipo = opt_str(row[0]).value_or("");
  const std::string copartic = opt_str(row[1]).value_or("");
  const std::int32_t osm_serie = opt_long(row[2]).value_or(0), osm = opt_long(row[3]).value_or(0);
  const std::int32_t pac = opt_long(row[4]).value_or(0), hsp = opt_long(row[5]).value_or(0);
  const std::int32_t cth = opt_long(row[6]).value_or(0);

  std::vector<std::string> branches;
  if (i_breprocessar) {
    branches.push_back("smm.smm_mte_serie = " + num(p_nmteserie.value_or(0)) +
                       " AND smm.smm_mte_seq = " + num(p_nmteseq.value_or(0)));
  } else {
    std::string base = "(smm.smm_exec IS NULL OR smm.smm_exec <> 'C') AND smm.smm_vlr <> 0 AND ";
    if (copartic == "S")
      base += "smm.smm_tpcod = 'S' AND smm.smm_cod = 'COPARTIC' AND smm.smm_sfat IN ('A', 'F') AND "
              "smm.smm_mte_serie IS NULL";
    else if (copartic == "P")
      base += "smm.smm_ind_prt = 'S' AND smm.smm_sfat IN ('A', 'F') AND smm.smm_mte_serie IS NULL";
    else
      base += "smm.smm_sfat = 'A' AND (smm.smm_tipo_fatura = 'E' OR smm.smm_tipo_fatura IS NULL)";
    auto order = [&](std::int32_t serie, std::int32_t n) {
      branches.push_back(base + " AND smm.smm_osm_serie = " + num(serie) + " AND smm.smm_osm = " + num(n));
    };
    auto attendance = [&](std::int32_t h) {
      branches.push_back(base + " AND smm.smm_pac_reg = " + num(pac) + " AND smm.smm_hsp_num = " + num(h));
    };
    auto account = [&](std::int32_t h, std::int32_t c) {
      branches.push_back(base + " AND smm.smm_pac_reg = " + num(pac) + " AND smm.smm_hsp_num = " + num(h) +
                         " AND smm.smm_cth_num = " + num(c));
    };
    if (tipo == "A") {
      order(osm_serie, osm);
      for (std::size_t i = 0; i < i_stipos.size(); ++i) order(i_nosmseries[i], i_nosmnums[i]);
    } else if (tipo == "T") {
      attendance(hsp);
    } else if (tipo == "I") {
      if (i_ncthnums.empty()) account(hsp, cth);
      for (std::int32_t c : i_ncthnums) account(hsp, c);
    } else if (tipo == "X") {
      for (std::size_t i = 0; i < i_stipos.size(); ++i) {
        if (i_stipos[i] == "A") order(i_nosmseries[i], i_nosmnums[i]);
        else if (i_stipos[i] == "T") attendance(i_nhspnums[i]);
        else if (i_stipos[i] == "I") account(i_nhspnums[i], i_ncthnums[i]);
      }
    }
  }
  if (branches.empty()) return "Erro na busca dos itens. \nNenhuma conta a pagar foi informada.";
  std::string sql;
  for (const std::string& b : branches) sql += (sql.empty() ? "" : " UNION ALL ") + std::string(item_keys) + b;

  return retrieve_keys(s, sql, p_dsn, "Erro na busca dos itens. \n", "Erro na busca dos itens.");
}

std::string u_nv_caixa::older_selection(OptLong p_nmteserie, OptLong p_nmteseq, std::string& sql) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Row row;
  const Rows r = query_one(s, "SELECT mte_ind_copartic, mte_pac_reg FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                           {long_value(p_nmteserie), long_value(p_nmteseq)}, row);
  if (r == Rows::error) return "Erro na busca dos itens. \n" + t.sqlerrtext;
  if (r == Rows::none) return "Erro na busca dos itens. \nO pagamento não foi encontrado.";
  // As in the current selection, only numbers of the payment and of the queue enter the text.
  const std::string copartic = opt_str(row[0]).value_or("");
  const std::int32_t pac = opt_long(row[1]).value_or(0);

  std::vector<std::string> branches;
  if (i_breprocessar) {
    branches.push_back("smm.smm_mte_serie = " + num(p_nmteserie.value_or(0)) +
                       " AND smm.smm_mte_seq = " + num(p_nmteseq.value_or(0)));
  } else {
    std::string base = "(smm.smm_exec IS NULL OR smm.smm_exec <> 'C') AND smm.smm_vlr <> 0 AND ";
    if (copartic == "S")
      base += "smm.smm_tpcod = 'S' AND smm.smm_cod = 'COPARTIC' AND smm.smm_sfat IN ('A', 'F') AND "
              "smm.smm_mte_serie IS NULL";
    else
      base += "smm.smm_sfat = 'A'";
    base += " AND (smm.smm_tipo_fatura = 'E' OR smm.smm_tipo_fatura IS NULL)";
    // Whatever the payment's type, the queue names the accounts, each by its kind.
    for (std::size_t i = 0; i < i_stipos.size(); ++i) {
      if (i_stipos[i] == "A")
        branches.push_back(base + " AND smm.smm_osm_serie = " + num(i_nosmseries[i]) + " AND smm.smm_osm = " +
                           num(i_nosmnums[i]));
      else if (i_stipos[i] == "T")
        branches.push_back(base + " AND smm.smm_pac_reg = " + num(pac) + " AND smm.smm_hsp_num = " + num(i_nhspnums[i]));
      else if (i_stipos[i] == "I")
        branches.push_back(base + " AND smm.smm_pac_reg = " + num(pac) + " AND smm.smm_hsp_num = " +
                           num(i_nhspnums[i]) + " AND smm.smm_cth_num = " + num(i_ncthnums[i]));
    }
  }
  if (branches.empty()) return "Erro na busca dos itens. \nNenhuma conta a pagar foi informada.";
  sql.clear();
  for (const std::string& b : branches) sql += (sql.empty() ? "" : " UNION ALL ") + std::string(item_keys) + b;
  return "";
}

std::string u_nv_caixa::uof_obter_dados_smm_bk(OptLong p_nmteserie, OptLong p_nmteseq,
                                               std::shared_ptr<nv_datastore>& p_dsn) {
  p_dsn.reset();
  std::string sql;
  if (std::string m = older_selection(p_nmteserie, p_nmteseq, sql); !m.empty()) return m;
  return retrieve_keys(session(), sql, p_dsn, "Erro na busca dos itens. (*) \n", "Erro na busca dos itens. (**)");
}

bool u_nv_caixa::uof_substituir_cheque(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq) {
  // The substitution itself is a window of the desktop edition; here only its answer is read.
  f_debug(session(), "u_nv_caixa -> uof_substituir_cheque: " + cheque_key(p_nmteserie, p_nmteseq, p_nrdiseq));
  return message_object(session()).doubleparm == 1;
}

std::string u_nv_caixa::cheque_key(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq) {
  std::string key;
  for (const OptLong& n : {p_nmteserie, p_nmteseq, p_nrdiseq}) {
    const std::string text = num(n.value_or(0));
    key += std::string(text.size() < 10 ? 10 - text.size() : 0, '0') + text;
  }
  return key;
}

std::string u_nv_caixa::uof_processar_smm(OptLong p_nmteserie, OptLong p_nmteseq) {
  db::Transaction& t = db::sqlca(session());
  db::Savepoint step(t, "sp_caixa_smm");
  if (!step.ok()) return db_message("Erro na atualização dos itens do movimento.");
  const std::string msg = link_items(p_nmteserie.value_or(0), p_nmteseq.value_or(0));
  if (msg.empty()) step.release();
  return msg;
}

std::string u_nv_caixa::link_items(std::int32_t serie, std::int32_t seq) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  const db::Params key{rt::Value::long_(serie), rt::Value::long_(seq)};
  db::Row row;

  // 1. The payment.
  Rows r = query_one(s, "SELECT mte_tipo, mte_pac_reg, mte_hsp_num, mte_cth_num, mte_valor, mte_desconto, mte_juros, "
                        "mte_desconto_ident, mte_perc_desc_ih, mte_desconto_categ, mte_dthr, mte_estorno, "
                        "mte_tipo_desconto, mte_usr_login, mte_status FROM mte WHERE mte_serie = ? AND mte_seq = ?",
                     key, row);
  if (r == Rows::error) return db_message("Erro na atualização dos itens do movimento.");
  if (r == Rows::none) return "O pagamento não foi encontrado.";
  const std::string tipo = opt_str(row[0]).value_or("");
  const OptLong mte_pac = opt_long(row[1]), mte_hsp = opt_long(row[2]), mte_cth = opt_long(row[3]);
  const Decimal valor = opt_dec(row[4]).value_or(Decimal()), desconto = opt_dec(row[5]).value_or(Decimal());
  const Decimal juros = opt_dec(row[6]).value_or(Decimal());
  const bool ident = opt_str(row[7]).value_or("") == "S";
  const Decimal perc = opt_dec(row[8]).value_or(Decimal());
  const OptStr categ = blank_to_null(opt_str(row[9]));
  const std::optional<DateTime> mte_dthr = opt_dt(row[10]);
  const bool estorno = opt_str(row[11]).value_or("") == "S";
  const bool tipo_desc_c = opt_str(row[12]).value_or("") == "C";
  const OptStr usr_login = opt_str(row[13]);

  // The claim of the payment: it moves from open only once.
  auto claim = [&](const char* to, const char* from) -> std::string {
    t.execute(std::string("UPDATE mte SET mte_status = '") + to + "' WHERE mte_serie = ? AND mte_seq = ? AND mte_status = '" +
                  from + "'",
              key);
    if (t.sqlcode != 0) return db_message("Erro na atualização dos itens do movimento. ");
    if (t.sqlnrows != 1) return "O pagamento já está sendo processado por outro usuário.";
    return "";
  };

  // 2. Payments without items.
  if (tipo == "O" || tipo == "C" || tipo == "D" || tipo == "E" || tipo == "P") {
    if (!i_breprocessar) {
      if (std::string m = claim("P", "A"); !m.empty()) return m;
    }
    if (tipo == "E") {
      t.execute("UPDATE ext SET ext_mte_serie = ?, ext_mte_seq = ? WHERE ext_mns_serie = ? AND ext_mns_num = ? "
                "AND ext_sgo_cod = ? AND ext_mte_serie IS NULL AND EXISTS (SELECT 1 FROM smm WHERE "
                "smm_osm_serie = ext_osm_serie AND smm_osm = ext_osm_num AND smm_num = ext_smm_num AND smm_pac_reg = ?)",
                {key[0], key[1], rt::Value::long_(i_nmnsserie), rt::Value::long_(i_nmnsnum),
                 rt::Value::long_(i_nsgocod), long_value(mte_pac)});
      if (t.sqlcode != 0) return db_message("Erro na atualização das glosas pendentes.");
    }
    return "";
  }

  // 3. The ratio that spreads interest minus discount over the items.
  const Decimal alvo = juros - desconto;
  const Decimal ratio = ident || valor.round(2) == Decimal() ? Decimal() : alvo / valor;

  // 4. The items.
  std::shared_ptr<nv_datastore> keys;
  if (std::string m = uof_obter_dados_smm(serie, seq, keys); !m.empty()) return m;

  // 5. Linking under way.
  if (!i_breprocessar) {
    if (std::string m = claim("X", "A"); !m.empty()) return m;
    log_entry("u_nv_caixa.uof_processar_smm:131", serie, seq, ", mte_status = 'X'");
  }

  // 6. The billing object and the insurer.
  auto fature = s.create_as<u_nv_fature>("u_nv_fature");
  fature->uof_proc_remoto(usr_login);
  const std::string conv = uof_obter_conv(serie, seq);

  // 7.1 to 7.3: read every item first, so that the last item of the ratio spread is known.
  std::vector<LinkItem> items;
  bool has_copartic = false;
  for (std::int32_t i = 1; i <= keys->rowcount(); ++i) {
    LinkItem it;
    it.key = {keys->getitem(i, 1), keys->getitem(i, 2), keys->getitem(i, 3)};
    r = query_one(s, "SELECT smm_vlr, smm_med, smm_aux, smm_str, smm_pacote, smm_tpcod, smm_cod, smm_ajuste_vlr, "
                     "smm_sfat, smm_pac_reg, smm_hsp_num, osm_str, osm_dthr, osm_mreq, osm_hsp_num, osm_lib_pag, "
                     "osm_lib_pag_dthr FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
                     "WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ?",
                  it.key, row);
    if (r == Rows::error) return db_message("Erro na atualização dos itens. ");
    if (r == Rows::none) continue;
    it.vlr = opt_dec(row[0]).value_or(Decimal());
    it.med = opt_long(row[1]), it.aux = opt_long(row[2]), it.str = opt_str(row[3]), it.pacote = opt_str(row[4]);
    it.tpcod = opt_str(row[5]), it.cod = opt_str(row[6]), it.ajuste = opt_dec(row[7]).value_or(Decimal());
    it.sfat = opt_str(row[8]), it.pac = opt_long(row[9]), it.hsp = opt_long(row[10]), it.osm_str = opt_str(row[11]);
    it.osm_dthr = opt_dt(row[12]), it.mreq = opt_long(row[13]), it.osm_hsp = opt_long(row[14]);
    it.osm_lib_pag = opt_dt(row[15]), it.osm_lib_pag_dthr = opt_dt(row[16]);
    it.copartic = is_copartic(it.tpcod, it.cod);
    if (it.copartic) {
      it.vlr = Decimal() - it.vlr;
      has_copartic = true;
    }
    if (!ident) {
      if (categ && perc.round(10) != Decimal()) {
        r = query_one(s, "SELECT ctf_categ FROM smk JOIN ctf ON ctf_cod = smk_ctf WHERE smk_tipo = ? AND smk_cod = ?",
                      {str_value(it.tpcod, false), str_value(it.cod, false)}, row);
        if (r == Rows::error) return db_message("Erro na atualização dos itens. ");
        const std::string cat = r == Rows::none ? std::string() : opt_str(row[0]).value_or("");
        const std::string tp = it.tpcod.value_or("");
        const bool applies = (tp == "M" && cat.find('M') != std::string::npos) ||
                             (tp == "S" && !it.pacote && !cat.empty() && categ->find(cat) != std::string::npos);
        if (applies) it.ajuste = (Decimal() - it.vlr * perc / Decimal::from_parts(100, 0)).round(2);
      } else {
        it.by_ratio = true;
      }
    }
    items.push_back(std::move(it));
  }
  // The ratio's adjustments at 2 places, the last item taking the rest so that they sum to the
  // ratio of the items' total.
  {
    Decimal total, given;
    LinkItem* last = nullptr;
    for (LinkItem& it : items)
      if (it.by_ratio) {
        total += it.vlr;
        it.ajuste = (it.vlr * ratio).round(2);
        given += it.ajuste;
        last = &it;
      }
    if (last) last->ajuste += (total * ratio).round(2) - given;
  }

  // 7.4 to 7.8: write each item and close its order. The origin and the fee rule depend only on
  // their arguments and on tables the linking does not write, so each distinct set of arguments
  // is asked of the billing object once per run (a payment's items mostly share them).
  std::map<std::tuple<OptLong, OptLong, OptLong>, std::string> origins;
  std::map<std::string, std::int32_t> rules;
  auto rule_key = [](const LinkItem& it, const std::string& conv, const std::string& origem) {
    std::string k;
    auto add = [&](const auto& v) {
      if (!v) {
        k += '\x01';
        return;
      }
      if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, rt::DateTime>)
        k += v->to_string();
      else if constexpr (std::is_same_v<std::decay_t<decltype(*v)>, std::string>)
        k += std::to_string(v->size()) + ":" + *v;
      else
        k += std::to_string(*v);
      k += '\x02';
    };
    add(it.med), add(it.aux), add(it.tpcod), add(it.cod), add(it.str), add(it.osm_str), add(it.osm_dthr), add(it.mreq);
    add(std::optional<std::string>(conv)), add(std::optional<std::string>(origem));
    return k;
  };
  std::int32_t sem_rateio = 0;
  const LinkItem* last_read = nullptr;
  for (const LinkItem& it : items) {
    last_read = &it;
    const Decimal aj_estorno = estorno ? Decimal() - it.ajuste : Decimal();
    const Decimal vlr_estorno = !estorno && tipo_desc_c ? it.ajuste : Decimal();
    auto known_origin = origins.find({it.mreq, it.pac, it.osm_hsp});
    if (known_origin == origins.end())
      known_origin =
          origins.emplace(std::make_tuple(it.mreq, it.pac, it.osm_hsp), fature->uof_define_origem(it.mreq, it.pac, it.osm_hsp))
              .first;
    const std::string& origem = known_origin->second;
    // Without an order date the rule is taken at the server's time, which moves: asked each time.
    std::int32_t hon = 0;
    if (it.osm_dthr) {
      const std::string rk = rule_key(it, conv, origem);
      auto known_rule = rules.find(rk);
      if (known_rule == rules.end())
        known_rule = rules
                         .emplace(rk, fature->uof_define_hon_seq(it.med, it.aux, it.tpcod, it.cod, it.str, it.osm_str,
                                                                 conv, it.osm_dthr, origem, it.mreq))
                         .first;
      hon = known_rule->second;
    } else {
      hon = fature->uof_define_hon_seq(it.med, it.aux, it.tpcod, it.cod, it.str, it.osm_str, conv, it.osm_dthr, origem,
                                       it.mreq);
    }
    if (hon == 0) ++sem_rateio;
    rt::Value yymm = rt::Value::null(rt::Kind::String);
    if (it.osm_dthr) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d", it.osm_dthr->date.year % 10000, it.osm_dthr->date.month % 100);
      yymm = rt::Value::string(buf);
    }
    const rt::Value sfat = it.copartic ? str_value(it.sfat, false) : rt::Value::string("F");
    t.execute("UPDATE smm SET smm_sfat = ?, smm_mte_serie = ?, smm_mte_seq = ?, smm_hon_seq = ?, smm_yymm = ?, "
              "smm_ajuste_vlr = ?, smm_ajuste_estorno = ?, smm_vlr_estorno = ? WHERE smm_osm_serie = ? AND smm_osm = ? "
              "AND smm_num = ? AND (smm_mte_serie IS NULL OR (smm_mte_serie = ? AND smm_mte_seq = ?)) "
              "AND (smm_exec IS NULL OR smm_exec <> 'C')",
              {sfat, key[0], key[1], nonzero(hon), yymm, rt::Value::decimal(it.ajuste), rt::Value::decimal(aj_estorno),
               rt::Value::decimal(vlr_estorno), it.key[0], it.key[1], it.key[2], key[0], key[1]});
    if (t.sqlcode != 0) return db_message("Erro na atualização dos itens. ");
    // An item another payment took (or cancelled meanwhile) is not linked; its order stays.
    if (t.sqlnrows != 1 || it.copartic) continue;
    const std::optional<DateTime> release = !it.osm_lib_pag && !it.hsp ? mte_dthr : it.osm_lib_pag_dthr;
    t.execute("UPDATE osm SET osm_status = 'F', osm_lib_pag_dthr = ? WHERE osm_serie = ? AND osm_num = ? "
              "AND (osm_status IS NULL OR osm_status <> 'F')",
              {release ? rt::Value::datetime(*release) : rt::Value::null(rt::Kind::DateTime), it.key[0], it.key[1]});
    if (t.sqlcode != 0) return db_message("Erro na atualização dos itens. ");
  }

  // 8. Items without a fee rule refuse the whole linking.
  if (sem_rateio > 0) return std::to_string(sem_rateio) + " iten(s) sem rateio.";

  // 9. The hospital accounts the payment closes.
  if (!has_copartic && tipo == "I") {
    const OptLong pac = last_read ? last_read->pac : mte_pac;
    const OptLong hsp = last_read ? last_read->hsp : mte_hsp;
    std::vector<OptLong> accounts;
    for (std::int32_t c : i_ncthnums) accounts.emplace_back(c);
    if (accounts.empty()) accounts.push_back(mte_cth);
    for (const OptLong& c : accounts) {
      t.execute("UPDATE cth SET cth_status = 'F' WHERE cth_pac_reg = ? AND cth_hsp_num = ? AND cth_num = ?",
                {long_value(pac), long_value(hsp), long_value(c)});
      if (t.sqlcode != 0) return db_message("Erro na atualização do status da conta hospitalar.");
    }
  } else if (!has_copartic && tipo == "X") {
    t.execute("UPDATE cth SET cth_status = 'F' WHERE cth_pac_reg = ? AND EXISTS (SELECT 1 FROM smm WHERE "
              "smm_mte_serie = ? AND smm_mte_seq = ? AND smm_pac_reg = cth_pac_reg AND smm_hsp_num = cth_hsp_num "
              "AND smm_cth_num = cth_num)",
              {long_value(mte_pac), key[0], key[1]});
    if (t.sqlcode != 0) return db_message("Erro na atualização do status da conta hospitalar.");
  }

  // 10. Totals of the linked items outside packages, read exactly.
  Decimal soma_valor, soma_ajuste;
  {
    db::Cursor cur = t.declare_cursor(
        "SELECT smm_vlr, smm_ajuste_vlr, smm_tpcod, smm_cod FROM smm WHERE smm_mte_serie = ? AND smm_mte_seq = ? "
        "AND (smm_pacote = 'C' OR smm_pacote IS NULL)");
    t.open(cur, key);
    if (t.sqlcode < 0) return db_message("Erro na atualização dos itens do movimento. ");
    while (t.fetch(cur, row)) {
      const Decimal v = opt_dec(row[0]).value_or(Decimal());
      soma_valor += is_copartic(opt_str(row[2]), opt_str(row[3])) ? Decimal() - v : v;
      soma_ajuste += opt_dec(row[1]).value_or(Decimal());
    }
    const bool failed = t.sqlcode < 0;
    t.close(cur);
    if (failed) return db_message("Erro na atualização dos itens do movimento. ");
  }

  // 11. The adjustments must add up to interest minus discount.
  if (soma_ajuste.round(2) != alvo.round(2))
    return "Erro na atualização do desconto. (" + two_places(soma_ajuste) + "/" + two_places(alvo) + ")";

  // 12. Items linked: value and status.
  if (!i_breprocessar) {
    t.execute("UPDATE mte SET mte_status = 'P', mte_valor = ? WHERE mte_serie = ? AND mte_seq = ? AND mte_status = 'X'",
              {rt::Value::decimal(soma_valor), key[0], key[1]});
    if (t.sqlcode != 0) return db_message("Erro na atualização dos itens do movimento. ");
    if (t.sqlnrows != 1) return "O pagamento já está sendo processado por outro usuário.";
  }
  return "";
}

}  // namespace quorin
