// u_nv_fature: the fee rule of a billed item (uof_define_hon_seq). The candidates are the fee
// rules whose conditions match the item or are open (0, "999", "9999", "%" or null); the time
// window, the ranking and the data rules are applied to them here. Reads only.
#include <algorithm>

#include "base/date_time.h"
#include "base/settings_lookup.h"
#include "cashdesk/calendar.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/rules/f_tratar_dce.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

// One candidate, its ranking columns as the ranking reads them.
struct Candidate {
  std::int32_t seq = 0;
  std::string vinc, cnv, ctf_categ, ctf, smk, str, str_solic, origem, dia, hor_ini, hor_fim;
  std::int64_t gmr = 0, emp = 0, med = 0, aux = 0, psv_solic = 0, dce = 0;
  std::optional<rt::DateTime> dthr_ini;
  rt::Decimal pc2, vl2;
  std::string cc2;
};

std::string text(const rt::Value& v) { return v.is_null() ? "" : v.to_string(); }
std::int64_t number(const rt::Value& v) { return v.is_null() ? 0 : v.to_int64(); }
std::string hhmmss(const rt::DateTime& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.time.hour, d.time.minute, d.time.second);
  return buf;
}

}  // namespace

std::string u_nv_fature::data_rule(std::int32_t dce, std::int32_t pac, const DateTime& when, const std::string& serie,
                                   std::int32_t num) {
  return f_tratar_dce(session(), dce, pac, when, serie, num);
}

std::int32_t u_nv_fature::uof_define_hon_seq(OptLong p_npsvcod, OptLong p_nauxpsvcod, const OptStr& p_ssmktipo,
                                             const OptStr& p_ssmkcod, const OptStr& p_sstrcod,
                                             const OptStr& p_sstrsolic, const OptStr& p_scnvcod, const OptDt& p_dtosm,
                                             const OptStr& p_sorigem, OptLong p_npsvsolic) {
  rt::Session& s = session();
  i_smsghonseq.clear();
  if (f_busca_ini(s, "FATURE", "C_USA_RHON").value_or("") == "N") return 0;
  const DateTime when = p_dtosm ? *p_dtosm : f_server_datetime(s);
  db::Row row;

  // The provider, the service's class, its parent and category, the sectors' parents.
  std::string vinc;
  std::int64_t psv_emp = 0, psv_gmr = 0;
  if (query_one(s, "SELECT psv_vinc, psv_emp_cod, psv_gmr_cod FROM psv WHERE psv_cod = ?", {long_value(p_npsvcod)},
                row) == Rows::one) {
    vinc = text(row[0]), psv_emp = number(row[1]), psv_gmr = number(row[2]);
  }
  std::string ctf;
  if (query_one(s, "SELECT smk_ctf FROM smk WHERE smk_tipo = ? AND smk_cod = ?",
                {str_value(p_ssmktipo, false), str_value(p_ssmkcod, false)}, row) == Rows::one)
    ctf = text(row[0]);
  std::string parent = ctf, categ;
  if (query_one(s, "SELECT ctf_ctf_cod, ctf_categ FROM ctf WHERE ctf_cod = ?", {rt::Value::string(ctf)}, row) ==
      Rows::one) {
    if (!row[0].is_null()) parent = text(row[0]);
    categ = text(row[1]);
  }
  auto parent_sector = [&](const std::string& str) {
    if (query_one(s, "SELECT str_str_cod FROM str WHERE str_cod = ?", {rt::Value::string(str)}, row) == Rows::one &&
        !row[0].is_null() && text(row[0]) != "999")
      return text(row[0]);
    return str;
  };
  const std::string str = p_sstrcod.value_or(""), solic = p_sstrsolic.value_or("");
  const std::string str_parent = parent_sector(str), solic_parent = parent_sector(solic);

  // Day codes: weekday, weekend or working day, any day, holiday.
  const int dow = when.date.day_of_week();
  const std::string days[4] = {std::to_string(dow), dow == 1 || dow == 7 ? "FS" : "DU", "QD",
                               f_is_feriado(s, when, p_sstrsolic).empty() ? "?" : "0"};

  // Candidates: every condition matches or is open. Values enter bound.
  std::string sql =
      "SELECT hon_seq, hon_psv_vinc, hon_cnv_cod, hon_gmr_cod, hon_emp_cod, hon_med, hon_aux, hon_ctf_categ, "
      "hon_ctf, hon_smk_cod, hon_str, hon_str_solic, hon_ih_origem, hon_psv_solic, hon_dia, hon_hor_ini, "
      "hon_hor_fim, hon_dce_id, hon_dthr_ini, hon_pc2, hon_vl2, hon_cc2 FROM hon WHERE "
      "(hon_med IS NULL OR hon_med = 0 OR hon_med = ?) AND (hon_aux IS NULL OR hon_aux = 0 OR hon_aux = ?) "
      "AND (hon_ctf IS NULL OR hon_ctf = '9999' OR hon_ctf = ? OR hon_ctf = ?) "
      "AND (hon_str IS NULL OR hon_str = '999' OR hon_str = ? OR hon_str = ?) "
      "AND (hon_str_solic IS NULL OR hon_str_solic = '999' OR hon_str_solic = ? OR hon_str_solic = ?) "
      "AND (hon_psv_vinc IS NULL OR hon_psv_vinc = '%' OR hon_psv_vinc = ?) "
      "AND (hon_cnv_cod IS NULL OR hon_cnv_cod = '999' OR hon_cnv_cod = ?) "
      "AND (hon_smk_tipo IS NULL OR hon_smk_tipo = ?) "
      "AND (hon_dthr_ini IS NULL OR hon_dthr_ini <= ?) AND (hon_dthr_fim IS NULL OR hon_dthr_fim >= ?) "
      "AND (hon_ctf_categ IS NULL OR hon_ctf_categ = '0' OR hon_ctf_categ = ?) "
      "AND (hon_emp_cod IS NULL OR hon_emp_cod = 0 OR hon_emp_cod = ?) "
      "AND (hon_gmr_cod IS NULL OR hon_gmr_cod = 0 OR hon_gmr_cod = ?) "
      "AND (hon_ih_origem IS NULL OR hon_ih_origem = '%' OR hon_ih_origem = ?) "
      "AND (hon_psv_solic IS NULL OR hon_psv_solic = 0 OR hon_psv_solic = ?) "
      "AND (hon_dia IS NULL OR hon_dia IN (?, ?, ?, ?))";
  db::Params params{long_value(p_npsvcod), long_value(p_nauxpsvcod), rt::Value::string(ctf),
                    rt::Value::string(parent), rt::Value::string(str), rt::Value::string(str_parent),
                    rt::Value::string(solic), rt::Value::string(solic_parent), rt::Value::string(vinc),
                    str_value(p_scnvcod, false), str_value(p_ssmktipo, false), rt::Value::datetime(when),
                    rt::Value::datetime(when), rt::Value::string(categ), rt::Value::long_(psv_emp),
                    rt::Value::long_(psv_gmr), str_value(p_sorigem, false), long_value(p_npsvsolic)};
  for (const auto& d : days) params.push_back(rt::Value::string(d));
  if (p_ssmkcod) {
    sql += " AND (hon_smk_cod IS NULL OR hon_smk_cod = ?)";
    params.push_back(rt::Value::string(*p_ssmkcod));
  }
  db::Transaction& t = db::sqlca(s);
  db::Cursor cur = t.declare_cursor(sql);
  t.open(cur, params);
  if (t.sqlcode < 0) return 0;
  std::vector<Candidate> rows;
  const std::string h = hhmmss(when);
  while (t.fetch(cur, row)) {
    Candidate c;
    c.seq = static_cast<std::int32_t>(number(row[0]));
    c.vinc = text(row[1]), c.cnv = text(row[2]), c.gmr = number(row[3]), c.emp = number(row[4]);
    c.med = number(row[5]), c.aux = number(row[6]), c.ctf_categ = text(row[7]), c.ctf = text(row[8]);
    c.smk = row[9].is_null() ? "!" : text(row[9]);
    c.str = text(row[10]), c.str_solic = text(row[11]), c.origem = text(row[12]), c.psv_solic = number(row[13]);
    c.dia = row[14].is_null() ? "QD" : text(row[14]);
    c.hor_ini = row[15].is_null() ? "Q" : text(row[15]);
    c.hor_fim = text(row[16]), c.dce = number(row[17]), c.dthr_ini = opt_dt(row[18]);
    c.pc2 = opt_dec(row[19]).value_or(Decimal()), c.vl2 = opt_dec(row[20]).value_or(Decimal());
    c.cc2 = text(row[21]);
    // The time window: open, within a day, or across midnight; equal ends keep nothing.
    const bool keep = c.hor_ini == "Q" || (c.hor_ini < c.hor_fim && c.hor_ini <= h && h <= c.hor_fim) ||
                      (c.hor_ini > c.hor_fim && (h >= c.hor_ini || h <= c.hor_fim));
    if (keep) rows.push_back(std::move(c));
  }
  t.close(cur);
  if (rows.empty()) return 0;

  if (rows.size() > 1) {
    const std::string a = ctf == "9998" ? "9997" : "9998";
    const std::string sa = str == "998" ? "997" : "998";
    const std::string ssa = solic == "998" ? "997" : "998";
    for (Candidate& c : rows) {
      if (parent != a && c.ctf == parent) c.ctf = a;
      if (ctf != "0000" && c.ctf == ctf) c.ctf = "0000";
      if (str_parent != sa && c.str == str_parent) c.str = sa;
      if (str != "000" && c.str == str) c.str = "000";
      if (solic_parent != ssa && c.str_solic == solic_parent) c.str_solic = ssa;
      if (solic != "000" && c.str_solic == solic) c.str_solic = "000";
    }
    const bool cnv_desc = p_scnvcod.value_or("") > "999";
    auto cmp = [](const auto& x, const auto& y, bool desc) { return desc ? (x > y ? -1 : x < y ? 1 : 0)
                                                                          : (x < y ? -1 : x > y ? 1 : 0); };
    std::stable_sort(rows.begin(), rows.end(), [&](const Candidate& x, const Candidate& y) {
      const int keys[] = {cmp(x.vinc, y.vinc, true),          cmp(x.cnv, y.cnv, cnv_desc),
                          cmp(x.gmr, y.gmr, true),            cmp(x.emp, y.emp, true),
                          cmp(x.med, y.med, true),            cmp(x.aux, y.aux, true),
                          cmp(x.ctf_categ, y.ctf_categ, true), cmp(x.ctf, y.ctf, false),
                          cmp(x.smk, y.smk, true),            cmp(x.str, y.str, false),
                          cmp(x.str_solic, y.str_solic, false), cmp(x.origem, y.origem, true),
                          cmp(x.psv_solic, y.psv_solic, true), cmp(x.dia, y.dia, false),
                          cmp(x.hor_ini, y.hor_ini, false),   cmp(x.dce, y.dce, true),
                          cmp(x.dthr_ini, y.dthr_ini, true)};
      for (int k : keys)
        if (k != 0) return k < 0;
      return false;
    });
  }

  // Data rules: a first candidate with a rule stays only when the rule holds for the order.
  std::size_t first = 0;
  for (; first < rows.size(); ++first) {
    if (rows[first].dce <= 0) break;
    if (i_nosmnumhon <= 0) continue;
    if (query_one(s, "SELECT osm_pac FROM osm WHERE osm_serie = ? AND osm_num = ?",
                  {rt::Value::long_(i_nosmseriehon), rt::Value::long_(i_nosmnumhon)}, row) != Rows::one)
      continue;
    const auto pac = static_cast<std::int32_t>(number(row[0]));
    if (!rt::trim(data_rule(static_cast<std::int32_t>(rows[first].dce), pac, when, std::to_string(i_nosmseriehon),
                            i_nosmnumhon))
             .empty())
      break;
  }
  if (first == rows.size()) return 0;
  const Candidate& chosen = rows[first];
  if (p_nauxpsvcod.value_or(0) == 0 && (chosen.pc2 > Decimal() || chosen.vl2 > Decimal()) &&
      chosen.cc2 == general_account) {
    i_smsghonseq = "Necessaria definição do médico auxiliar devido ao critério de rateio utilizado. (Rateio " +
                   std::to_string(chosen.seq) + ")";
    return 0;
  }
  return chosen.seq;
}

}  // namespace quorin
