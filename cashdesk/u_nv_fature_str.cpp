// u_nv_fature: the executing sector of a billed item from the rules of `dse` (uof_define_str_exe
// in its full, short and item forms). The full and short forms only read; the item form writes
// the item's sector and rule inside its own savepoint and commits nothing.
#include <algorithm>

#include "base/db_error.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "platform/db/savepoint.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

struct SectorRule {
  std::int64_t id = 0, psv_exe = 0, psv_solic = 0;
  std::string smk, str_solic, cnv, cid, str_exe;
};

std::string text(const rt::Value& v) { return v.is_null() ? "" : v.to_string(); }
std::int64_t number(const rt::Value& v) { return v.is_null() ? 0 : v.to_int64(); }
bool given(const std::optional<std::string>& s) { return s && !rt::trim(*s).empty(); }

}  // namespace

bool u_nv_fature::uses_sector_rules() {
  if (s_susadse.empty()) {
    db::Row row;
    s_susadse = query_one(session(), "SELECT 1 FROM dse WHERE dse_del_logica = 'N'", {}, row) == Rows::none ? "N"
                                                                                                              : "S";
  }
  return s_susadse == "S";
}

u_nv_fature::OptLong u_nv_fature::sector_rule(OptLong psv, const OptStr& smktipo, const OptStr& smkcod,
                                              OptStr& strcod, const OptStr& strsolic, const OptStr& cnvcod,
                                              const OptDt& dtosm, OptLong psvsolic, const OptStr& cidcod,
                                              bool with_class, const OptStr& ctftipo, const OptStr& ctfcod) {
  rt::Session& s = session();
  std::string sql =
      "SELECT dse_id, dse_smk_cod, dse_psv_exe, dse_psv_solic, dse_str_solic, dse_cnv_cod, dse_cid_cod, dse_str_exe "
      "FROM dse WHERE dse_del_logica = 'N'";
  db::Params p;
  auto text_or_null = [&](const char* col, const OptStr& v) {
    sql += std::string(" AND (") + col + " IS NULL" + (given(v) ? std::string(" OR ") + col + " = ?" : "") + ")";
    if (given(v)) p.push_back(rt::Value::string(*v));
  };
  auto number_or_zero = [&](const char* col, OptLong v) {
    const bool g = v && *v != 0;
    sql += std::string(" AND (") + col + " = 0" + (g ? std::string(" OR ") + col + " = ?" : "") + ")";
    if (g) p.push_back(rt::Value::long_(*v));
  };
  auto text_or_all = [&](const char* col, const OptStr& v) {
    const bool g = given(v) && *v != "999";
    sql += std::string(" AND (") + col + " = '999'" + (g ? std::string(" OR ") + col + " = ?" : "") + ")";
    if (g) p.push_back(rt::Value::string(*v));
  };
  text_or_null("dse_smk_cod", smkcod);
  text_or_null("dse_smk_tipo", smktipo);
  number_or_zero("dse_psv_exe", psv);
  number_or_zero("dse_psv_solic", psvsolic);
  text_or_all("dse_str_solic", strsolic);
  text_or_all("dse_cnv_cod", cnvcod);
  sql += " AND (dse_cid_cod = 'Z00'";
  if (given(cidcod)) {
    sql += " OR dse_cid_cod = ? OR dse_cid_cod = ?";
    p.push_back(rt::Value::string(cidcod->substr(0, 3)));
    p.push_back(rt::Value::string(*cidcod));
  }
  sql += ")";
  if (dtosm) {
    sql += " AND (dse_dthr_ini IS NULL OR dse_dthr_ini <= ?) AND (dse_dthr_fim IS NULL OR dse_dthr_fim >= ?)";
    p.push_back(rt::Value::datetime(*dtosm));
    p.push_back(rt::Value::datetime(*dtosm));
  }
  if (with_class) {
    text_or_null("dse_ctf_tipo", ctftipo);
    text_or_null("dse_ctf_cod", ctfcod);
  }
  db::Transaction& t = db::sqlca(s);
  db::Cursor cur = t.declare_cursor(sql);
  t.open(cur, p);
  if (t.sqlcode < 0) return std::nullopt;
  std::vector<SectorRule> rules;
  db::Row row;
  while (t.fetch(cur, row)) {
    SectorRule r;
    r.id = number(row[0]);
    r.smk = row[1].is_null() ? "!" : text(row[1]);
    r.psv_exe = number(row[2]), r.psv_solic = number(row[3]);
    r.str_solic = text(row[4]), r.cnv = text(row[5]);
    r.cid = text(row[6]) == "Z00" ? "A" : text(row[6]);
    r.str_exe = text(row[7]);
    rules.push_back(std::move(r));
  }
  t.close(cur);
  if (rules.empty()) return std::nullopt;
  const bool solic_desc = strsolic.value_or("") > "999", cnv_desc = cnvcod.value_or("") > "999";
  auto cmp = [](const auto& x, const auto& y, bool desc) {
    return desc ? (x > y ? -1 : x < y ? 1 : 0) : (x < y ? -1 : x > y ? 1 : 0);
  };
  std::stable_sort(rules.begin(), rules.end(), [&](const SectorRule& x, const SectorRule& y) {
    const int keys[] = {cmp(x.str_solic, y.str_solic, solic_desc), cmp(x.psv_solic, y.psv_solic, true),
                        cmp(x.psv_exe, y.psv_exe, true),          cmp(x.cnv, y.cnv, cnv_desc),
                        cmp(x.cid, y.cid, true),                  cmp(x.smk, y.smk, true),
                        cmp(x.id, y.id, false)};
    for (int k : keys)
      if (k != 0) return k < 0;
    return false;
  });
  if (rules.front().str_exe != "999") strcod = rules.front().str_exe;
  return static_cast<std::int32_t>(rules.front().id);
}

u_nv_fature::OptLong u_nv_fature::uof_define_str_exe(OptLong p_npsvcod, const OptStr& p_ssmktipo,
                                                     const OptStr& p_ssmkcod, OptStr& p_sstrcod,
                                                     const OptStr& p_sstrsolic, const OptStr& p_scnvcod,
                                                     const OptDt& p_dtosm, OptLong p_npsvsolic, const OptStr&,
                                                     const OptStr& p_scidcod, const OptStr& p_sctftipo,
                                                     const OptStr& p_sctfcod) {
  if (!uses_sector_rules()) return std::nullopt;
  return sector_rule(p_npsvcod, p_ssmktipo, p_ssmkcod, p_sstrcod, p_sstrsolic, p_scnvcod, p_dtosm, p_npsvsolic,
                     p_scidcod, true, p_sctftipo, p_sctfcod);
}

u_nv_fature::OptLong u_nv_fature::uof_define_str_exe(OptLong p_npsvcod, const OptStr& p_ssmktipo,
                                                     const OptStr& p_ssmkcod, OptStr& p_sstrcod,
                                                     const OptStr& p_sstrsolic, const OptStr& p_scnvcod,
                                                     const OptDt& p_dtosm, OptLong p_npsvsolic, const OptStr&,
                                                     const OptStr& p_scidcod) {
  if (!uses_sector_rules()) return std::nullopt;
  db::Row row;
  if (query_one(session(), "SELECT 1 FROM dse WHERE dse_ctf_tipo IS NOT NULL OR dse_ctf_cod IS NOT NULL", {}, row) ==
      Rows::none)
    return sector_rule(p_npsvcod, p_ssmktipo, p_ssmkcod, p_sstrcod, p_sstrsolic, p_scnvcod, p_dtosm, p_npsvsolic,
                       p_scidcod, false, std::nullopt, std::nullopt);
  OptStr tipo, cod;
  if (query_one(session(), "SELECT ctf_tipo, ctf_cod FROM smk JOIN ctf ON ctf_cod = smk_ctf WHERE smk_cod = ?",
                {str_value(p_ssmkcod, false)}, row) == Rows::one)
    tipo = opt_str(row[0]), cod = opt_str(row[1]);
  return sector_rule(p_npsvcod, p_ssmktipo, p_ssmkcod, p_sstrcod, p_sstrsolic, p_scnvcod, p_dtosm, p_npsvsolic,
                     p_scidcod, true, tipo, cod);
}

std::int32_t u_nv_fature::uof_define_str_exe(OptLong p_nosmserie, OptLong p_nosmnum, OptLong p_nsmmnum) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  db::Row row;
  if (p_nsmmnum.value_or(0) == 0) {
    std::vector<std::int32_t> items;
    db::Cursor cur = t.declare_cursor(
        "SELECT smm_num FROM smm WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_fat_serie IS NULL AND "
        "(smm_sfat IS NULL OR smm_sfat <> 'C') ORDER BY smm_num");
    t.open(cur, {long_value(p_nosmserie), long_value(p_nosmnum)});
    while (t.sqlcode == 0 && t.fetch(cur, row)) items.push_back(static_cast<std::int32_t>(number(row[0])));
    t.close(cur);
    for (std::int32_t item : items)
      if (item > 0) uof_define_str_exe(p_nosmserie, p_nosmnum, item);
    return 0;
  }
  const db::Params key{long_value(p_nosmserie), long_value(p_nosmnum), long_value(p_nsmmnum)};
  if (query_one(s,
                "SELECT smm_med, smm_tpcod, smm_cod, smm_str, osm_str, osm_cnv, osm_dthr, osm_mreq, osm_cid_cod "
                "FROM smm JOIN osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm "
                "WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ?",
                key, row) != Rows::one)
    return 0;
  const OptStr cid = opt_str(row[8]);
  if (!cid || cid->empty()) return 0;
  const OptLong med = opt_long(row[0]), mreq = opt_long(row[7]);
  const OptStr tp = opt_str(row[1]), cod = opt_str(row[2]), osm_str = opt_str(row[4]), cnv = opt_str(row[5]);
  OptStr sector = opt_str(row[3]);
  const OptDt when = opt_dt(row[6]);
  OptStr ctftipo, ctfcod;
  if (query_one(s, "SELECT ctf_tipo, ctf_cod FROM smk JOIN ctf ON ctf_cod = smk_ctf WHERE smk_tipo = ? AND smk_cod = ?",
                {str_value(tp, false), str_value(cod, false)}, row) == Rows::one)
    ctftipo = opt_str(row[0]), ctfcod = opt_str(row[1]);
  const OptLong rule = uof_define_str_exe(med, tp, cod, sector, osm_str, cnv, when, mreq, std::string("X"), cid,
                                          ctftipo, ctfcod);
  if (!rule || *rule <= 0 || !sector || sector->empty() || *sector == "999") return 0;
  db::Savepoint step(t, "sp_fature_str_exe");
  t.execute("UPDATE smm SET smm_str = ?, smm_dse_id = ? WHERE smm_osm_serie = ? AND smm_osm = ? AND smm_num = ? AND "
            "smm_fat_serie IS NULL",
            {rt::Value::string(*sector), rt::Value::long_(*rule), key[0], key[1], key[2]});
  if (!step.ok() || t.sqlcode != 0) {
    const std::string why = rt::trim(t.sqlerrtext);
    step.rollback();
    throw f_create_runtime_error(s, "Erro na atualização do setor executante." + (why.empty() ? "" : "\n" + why));
  }
  step.release();
  return *rule;
}

}  // namespace quorin
