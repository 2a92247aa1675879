// u_nv_fature: what note movements share (u_nv_fature.h): the name of a movement type, the
// description its postings carry, the configured destination account of a type, and the
// identification rows of a movement built from its per-item records through a temporary table
// of the database session. Reads only, apart from the temporary table, which lives inside one
// call. Not the processing of a movement itself.
#include <string_view>

#include "base/db_product.h"
#include "cashdesk/ledger_sql.h"
#include "cashdesk/u_nv_fature.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using namespace ledger;

namespace {

// A movement type: its name and the cfg column of its destination account (null: none).
struct MovementType {
  std::string_view code, name;
  const char* destination;
};

constexpr MovementType movement_types[] = {
    {"RN", "Recebimento", nullptr},  {"RL", "Recebimento", nullptr}, {"RI", "Recebimento", nullptr},
    {"RT", "Recebimento", nullptr},  {"RO", "Recebimento", nullptr}, {"RP", "Recebimento", nullptr},
    {"RC", "", nullptr},             {"RG", "", nullptr},            {"GN", "Glosa", "cfg_fin_gn_ccr"},
    {"GI", "Glosa", nullptr},        {"GT", "Glosa", nullptr},       {"GO", "Glosa", nullptr},
    {"GP", "Glosa", nullptr},        {"GC", "", nullptr},            {"GG", "", nullptr},
    {"IR", "IRRF", "cfg_fin_ir_ccr"}, {"IS", "ISS", "cfg_fin_is_ccr"}, {"IP", "", "cfg_fin_pis_ccr"},
    {"IC", "", "cfg_fin_cofins_ccr"}, {"IL", "", "cfg_fin_csll_ccr"}, {"IM", "", nullptr},
    {"IT", "", nullptr},             {"IO", "", nullptr},            {"DE", "Desconto", "cfg_fin_de_ccr"},
    {"CO", "Correção/Complemento", "cfg_fin_co_ccr"}, {"MU", "Multa", "cfg_fin_mu_ccr"},
    {"JR", "", nullptr},             {"RB", "", nullptr},            {"DB", "", nullptr},
};

const MovementType* find_type(const std::optional<std::string>& code) {
  if (!code || code->empty()) return nullptr;
  for (const MovementType& m : movement_types)
    if (!m.code.empty() && m.code == *code) return &m;
  return nullptr;
}

}  // namespace

std::string u_nv_fature::uof_traduz_tipo(const OptStr& p_stpmov) {
  const MovementType* m = find_type(p_stpmov);
  return m ? std::string(m->name) : std::string();
}

std::string u_nv_fature::uof_traduz_tipo(OptLong p_nmnsserie, OptLong p_nmnsnum) {
  rt::Session& s = session();
  db::Row row;
  if (query_one(s,
                "SELECT mns_tipo, mns_nfs_tipo, mns_nfs_serie, mns_nfs_numero, nfs_emp_codigo, nfs_emp_cod FROM mns "
                "LEFT JOIN nfs ON nfs_tipo = mns_nfs_tipo AND nfs_serie = mns_nfs_serie AND nfs_numero = "
                "mns_nfs_numero WHERE mns_serie = ? AND mns_num = ?",
                {long_value(p_nmnsserie), long_value(p_nmnsnum)}, row) != Rows::one)
    return "";
  const std::string tipo = opt_str(row[0]).value_or("");
  const db::Params note{row[1], row[2], row[3]};
  const OptStr insurer = opt_str(row[4]);
  const db::Row nfs = row;
  std::string payer;
  if (opt_str(nfs[1]).value_or("") == "NC") {
    if (query_one(s,
                  "SELECT mte_ind_pac_resp, mte_resp_nome, pac_nome FROM mte LEFT JOIN pac ON pac_reg = mte_pac_reg "
                  "WHERE mte_nfs_tipo = ? AND mte_nfs_serie = ? AND mte_nfs_numero = ?",
                  note, row) == Rows::one)
      payer = opt_str(row[0]).value_or("") == "N" ? opt_str(row[1]).value_or("") : opt_str(row[2]).value_or("");
  } else if (insurer.value_or("") != "999") {
    if (query_one(s, "SELECT cnv_nome FROM cnv WHERE cnv_cod = ?", {str_value(insurer, false)}, row) == Rows::one)
      payer = opt_str(row[0]).value_or("");
  } else if (query_one(s, "SELECT emp_raz_soc FROM emp WHERE emp_cod = ?", {nfs[5]}, row) == Rows::one) {
    payer = opt_str(row[0]).value_or("");
  }
  std::string text;
  if (tipo == "RN" || tipo == "RI" || tipo == "RL" || tipo == "RT" || tipo == "RO" || tipo == "RP") text = payer;
  else if (tipo == "GN" || tipo == "GI" || tipo == "GT" || tipo == "GO" || tipo == "GP") text = "Glosa " + payer;
  else if (tipo == "IR") text = "IRRF " + payer;
  else if (tipo == "IS") text = "ISS " + payer;
  else if (tipo == "DE") text = "Desconto " + payer;
  else if (tipo == "CO") text = "Correção/Complemento";
  else if (tipo == "MU") text = "Multa " + payer;
  return rt::left(text, 20);
}

std::string u_nv_fature::uof_conta_destino(const OptStr& p_stipomov) {
  const MovementType* m = find_type(p_stipomov);
  if (!m || !m->destination) return "";
  // The column comes from the table above, never from the caller's text.
  db::Row row;
  if (query_one(session(), std::string("SELECT ") + m->destination + " FROM cfg", {}, row) != Rows::one) return "";
  return opt_str(row[0]).value_or("");
}

void u_nv_fature::uof_gera_tmp_mns(OptLong p_nmnsserie, OptLong p_nmnsnum, std::shared_ptr<u_ds_print>& p_dsn_mns) {
  rt::Session& s = session();
  db::Transaction& t = db::sqlca(s);
  if (!p_dsn_mns) return;
  p_dsn_mns->engine().reset();
  const std::int32_t serie = p_nmnsserie.value_or(0), num = p_nmnsnum.value_or(0);
  const bool mssql = f_is_mssql(s);
  // The key is two numbers, so the name is digits and underscores only.
  const std::string table = std::string(mssql ? "#tmp_" : "tmp_") + (serie < 0 ? "m" : "") +
                            std::to_string(serie < 0 ? -serie : serie) + "_" + (num < 0 ? "m" : "") +
                            std::to_string(num < 0 ? -num : num);
  const char* const money = mssql ? "numeric(14,2)" : "DECIMAL(14,2)";
  const std::string ddl =
      std::string(mssql ? "CREATE TABLE " : "CREATE TEMP TABLE ") + table +
      " (tmp_cnv_cod char(3) NOT NULL, tmp_yymm varchar(8) NOT NULL, tmp_ctf_tipo char(1) NOT NULL, "
      "tmp_ctf_cod char(5) NOT NULL, tmp_str_exec char(3) NOT NULL, tmp_str_solic char(3) NOT NULL, "
      "tmp_psv_cod " + (mssql ? "numeric(8,0)" : "INTEGER") + " NOT NULL, tmp_psv_aux " +
      (mssql ? "numeric(8,0)" : "INTEGER") + " NULL, tmp_hon_seq " + (mssql ? "numeric(6,0)" : "INTEGER") +
      " NOT NULL, tmp_valor_receb " + money + " NOT NULL, tmp_valor_glosa " + money + " NOT NULL, tmp_qtde " +
      (mssql ? "numeric(6,0)" : "DECIMAL(6,0)") + " NOT NULL, tmp_seq " +
      (mssql ? "numeric(8,0) IDENTITY CONSTRAINT tmp_pk_1 PRIMARY KEY" : "INTEGER CONSTRAINT tmp_pk_1 PRIMARY KEY") +
      ")";
  // Dropping a table that is not there must not fail (a failed statement would end the caller's
  // unit on some servers).
  auto drop = [&] {
    const long code = t.sqlcode;
    t.execute(mssql ? "IF OBJECT_ID('tempdb.." + table + "') IS NOT NULL DROP TABLE " + table
                    : "DROP TABLE IF EXISTS temp." + table);
    t.sqlcode = code;
  };
  drop();
  t.execute(ddl);
  if (t.sqlcode != 0) return;

  // One row per per-item record of the movement, in the order read.
  bool complete = true;
  std::vector<db::Row> records;
  {
    db::Cursor c = t.declare_cursor(
        "SELECT ext_osm_serie, ext_osm_num, ext_smm_num, ext_valor_receb, ext_valor_glosa FROM ext WHERE "
        "ext_mns_serie = ? AND ext_mns_num = ? ORDER BY ext_id");
    t.open(c, {rt::Value::long_(serie), rt::Value::long_(num)});
    db::Row r;
    while (t.fetch(c, r)) records.push_back(r);
    complete = t.sqlcode >= 0;
    t.close(c);
  }
  for (const db::Row& r : records) {
    if (!complete) break;
    const Decimal receb = opt_dec(r[3]).value_or(Decimal()).round(2);
    const Decimal glosa = opt_dec(r[4]).value_or(Decimal()).round(2);
    t.execute("INSERT INTO " + table +
                  " (tmp_cnv_cod, tmp_yymm, tmp_ctf_tipo, tmp_ctf_cod, tmp_str_exec, tmp_str_solic, tmp_psv_cod, "
                  "tmp_psv_aux, tmp_hon_seq, tmp_valor_receb, tmp_valor_glosa, tmp_qtde) SELECT fat_cnv, smm_yymm, "
                  "smm_tpcod, smk_ctf, smm_str, osm_str, smm_med, smm_aux, smm_hon_seq, ?, ?, smm_qt FROM smm JOIN "
                  "osm ON osm_serie = smm_osm_serie AND osm_num = smm_osm JOIN smk ON smk_tipo = smm_tpcod AND "
                  "smk_cod = smm_cod JOIN fat ON fat_num = smm_fat_num AND fat_serie = smm_fat_serie WHERE "
                  "smm_osm_serie = ? AND smm_osm = ? AND smm_num = ?",
              {rt::Value::decimal(receb), rt::Value::decimal(glosa), r[0], r[1], r[2]});
    // A record whose item cannot be written would make the rows silently short: none is handed out.
    if (t.sqlcode != 0 || t.sqlnrows != 1) complete = false;
  }
  if (complete) {
    db::Cursor c = t.declare_cursor(
        "SELECT SUM(tmp_qtde), tmp_hon_seq, tmp_yymm, tmp_str_exec, tmp_ctf_tipo, tmp_ctf_cod, tmp_str_solic, "
        "tmp_psv_cod, tmp_cnv_cod, tmp_psv_aux, SUM(tmp_valor_receb), SUM(tmp_valor_glosa) FROM " +
        table +
        " GROUP BY tmp_hon_seq, tmp_yymm, tmp_str_exec, tmp_ctf_tipo, tmp_ctf_cod, tmp_str_solic, tmp_psv_cod, "
        "tmp_cnv_cod, tmp_psv_aux");
    t.open(c);
    db::Row r;
    auto& ds = p_dsn_mns->engine();
    while (complete && t.fetch(c, r)) {
      const long at = ds.insert_row(0);
      for (int col = 0; col < 12 && at > 0; ++col)
        if (ds.set_item(at, col + 1, r[static_cast<std::size_t>(col)]) != 1) complete = false;
    }
    if (t.sqlcode < 0) complete = false;
    t.close(c);
    if (!complete) p_dsn_mns->engine().reset();
  }
  drop();
}

}  // namespace quorin
