// The questionnaire component's members. Every value (exam codes, insurer codes, sex, sector)
// reaches SQL as a bound parameter. Preparation writes each application, its answer rows and the
// copied answers as one unit of work: a failure rolls the application back whole.
#include "portal/ucom_pesqa.h"

#include <algorithm>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_product.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "users/f_acess_control_sem_msg.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using T = ucom_pesqa;

QUORIN_CLASS(ucom_pesqa, uo_webgen) {
  c.property("uoutil", &T::uoutil);
  c.property("i_bindrd", &T::i_bindrd);
  c.function("uof_qst_prepara", &T::uof_qst_prepara, {"p_nosmserie", "p_nosmnum", "p_slogin"});
  c.function("uof_gravar_qst", &T::uof_gravar_qst, {"p_nserie", "p_nnum", "p_sdw1context", "p_sdw2context"});
  c.function("uof_qst_verifica", &T::uof_qst_verifica, {"p_nosmserie", "p_nosmnum"});
  // The three-argument form is an overload and so, like every overload, not a member of the
  // automation interface; the run-time code calls it directly.
  c.function("uof_qst_verifica_ex",
             static_cast<std::int32_t (T::*)(const std::string&, const T::Strings&)>(&T::uof_qst_verifica_ex),
             {"p_ssexopac", "p_ssmkcod"});
}

namespace pesqa_detail {

struct Item {
  std::string tpcod, exec, cod, cnv;
  std::int32_t pac_reg = 0, num = 0;
};

struct Patient {
  std::string nome, sexo;
};

}  // namespace pesqa_detail

using pesqa_detail::Item;
using pesqa_detail::Patient;

struct ucom_pesqa::Order {
  std::vector<Item> items;
  Patient patient;
  std::int32_t pac_reg = 0;
  std::vector<Found> found;
};

namespace {

std::string text_of(const rt::Value& v) { return v.is_null() ? std::string() : v.to_string(); }
rt::Value text(const std::string& s) { return rt::Value::string(s); }
rt::Value number(std::int32_t n) { return rt::Value::long_(n); }

// d_smm02tab_lab: the order's items in item order.
std::optional<std::vector<Item>> order_items(db::Transaction& sqlca, std::int32_t serie, std::int32_t num) {
  db::Cursor c = sqlca.declare_cursor(
      "SELECT smm_tpcod, smm_exec, smm_cod, smm_pac_reg, smm_num, smm_cnv_cod FROM smm "
      "WHERE smm_osm_serie = ? AND smm_osm = ? ORDER BY smm_num");
  sqlca.open(c, {number(serie), number(num)});
  if (sqlca.sqlcode != 0) return std::nullopt;
  std::vector<Item> items;
  db::Row row;
  while (sqlca.fetch(c, row) && sqlca.sqlcode == 0) {
    Item it;
    it.tpcod = text_of(row[0]);
    it.exec = text_of(row[1]);
    it.cod = text_of(row[2]);
    it.pac_reg = row[3].is_null() ? 0 : static_cast<std::int32_t>(row[3].to_int64());
    it.num = row[4].is_null() ? 0 : static_cast<std::int32_t>(row[4].to_int64());
    it.cnv = text_of(row[5]);
    items.push_back(std::move(it));
  }
  const bool failed = sqlca.sqlcode < 0;
  sqlca.close(c);
  if (failed) return std::nullopt;
  return items;
}

// The patient's name and sex ("" when missing); nullopt on an SQL error.
std::optional<Patient> read_patient(db::Transaction& sqlca, std::int32_t reg) {
  db::Row row;
  sqlca.select_into("SELECT pac_nome, pac_sexo FROM pac WHERE pac_reg = ?", {number(reg)}, row);
  if (sqlca.sqlcode < 0) return std::nullopt;
  Patient p;
  if (sqlca.sqlcode == 0 && row.size() == 2) p = {text_of(row[0]), text_of(row[1])};
  return p;
}

std::optional<std::int64_t> count_of(db::Transaction& sqlca, const std::string& sql, const db::Params& params) {
  db::Row row;
  sqlca.select_into(sql, params, row);
  if (sqlca.sqlcode != 0 || row.empty() || row[0].is_null()) return std::nullopt;
  return row[0].to_int64();
}

}  // namespace

std::string ucom_pesqa::insurer_clause(const std::string& x, const std::optional<std::string>& y, bool mssql,
                                       db::Params& params) {
  const std::string cat = mssql ? " + " : " || ";
  const std::string wrapped = "(','" + cat + "a.qst_smk_convenio" + cat + "',')";
  auto term = [&](const std::string& code, bool include) {
    params.push_back(text("%," + code + ",%"));
    return "(" + wrapped + (include ? " LIKE ?" : " NOT LIKE ?") + " AND a.qst_smk_cnv_modo = '" +
           (include ? "S" : "N") + "')";
  };
  std::string clause = " ( ( a.qst_smk_convenio IS NULL OR a.qst_smk_convenio = '' ) OR ";
  if (!y) {
    clause += term(x, true) + " OR " + term(x, false);
  } else {
    const std::string ix = term(x, true);
    const std::string iy = term(*y, true);
    const std::string ex = term(x, false);
    const std::string ey = term(*y, false);
    clause += "(" + ix + " OR " + iy + ") OR (" + ex + " OR " + ey + ")";
  }
  return clause + " ) ";
}

std::optional<std::vector<ucom_pesqa::Found>> ucom_pesqa::select_questionnaires(
    const Strings& exams, const std::string& sex, const std::string& sector, const std::optional<std::string>& x,
    const std::optional<std::string>& y, bool rd) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  if (exams.empty()) return std::vector<Found>{};
  db::Params params;
  std::string in;
  for (const std::string& e : exams) {
    in += in.empty() ? "?" : ", ?";
    params.push_back(text(e));
  }
  // The matching rules of d_qst_smk: a questionnaire for the sex (or for both), for the sector
  // (or for every one; the sector "999" asks for every one).
  std::string sql =
      "SELECT a.qst_smk_qst_cod, MAX(IFNULL(qst.qst_ind_restrito, 'N')), "
      "MAX(CASE WHEN a.qst_smk_smk_cod = '999' THEN 'GEN' ELSE 'EXM' END) "
      "FROM qst_smk a JOIN qst ON qst.qst_cod = a.qst_smk_qst_cod "
      "WHERE a.qst_smk_smk_cod IN (" + in + ") "
      "AND (qst.qst_sexo IS NULL OR qst.qst_sexo = '' OR qst.qst_sexo = ?) "
      "AND (qst.qst_str_cod IS NULL OR qst.qst_str_cod IN ('', '999') OR qst.qst_str_cod = ? OR ? = '999') AND ";
  params.push_back(text(sex));
  params.push_back(text(sector));
  params.push_back(text(sector));
  sql += x ? insurer_clause(*x, y, f_is_mssql(s), params) : std::string("7=7");
  if (rd) sql += " AND ( qst.qst_ind_rd = 'S' ) ";
  sql += " GROUP BY a.qst_smk_qst_cod ORDER BY a.qst_smk_qst_cod";
  db::Cursor c = sqlca.declare_cursor(sql);
  sqlca.open(c, params);
  if (sqlca.sqlcode != 0) return std::nullopt;
  std::vector<Found> found;
  db::Row row;
  while (sqlca.fetch(c, row) && sqlca.sqlcode == 0)
    found.push_back({static_cast<std::int32_t>(row[0].to_int64()), text_of(row[1]), text_of(row[2])});
  const bool failed = sqlca.sqlcode < 0;
  sqlca.close(c);
  if (failed) return std::nullopt;
  return found;
}

std::optional<ucom_pesqa::Order> ucom_pesqa::select_for_order(std::int32_t serie, std::int32_t num) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  Order order;
  auto items = order_items(sqlca, serie, num);
  if (!items || items->empty()) return std::nullopt;
  order.items = std::move(*items);
  Strings exams;
  for (const Item& it : order.items)
    if ((it.tpcod == "S" || it.tpcod == "M") && it.exec != "C") exams.push_back(it.cod);
  if (exams.empty()) return std::nullopt;
  order.pac_reg = order.items.front().pac_reg;
  const auto patient = read_patient(sqlca, order.pac_reg);
  if (!patient) return std::nullopt;
  order.patient = *patient;

  db::Row row;
  sqlca.select_into("SELECT osm_str, osm_cnv FROM osm WHERE osm_serie = ? AND osm_num = ?", {number(serie), number(num)},
                    row);
  const std::string sector = sqlca.sqlcode == 0 && row.size() == 2 ? text_of(row[0]) : std::string();
  const std::string x = sqlca.sqlcode == 0 && row.size() == 2 ? text_of(row[1]) : std::string();
  // Y: the one other insurer of the order's live items; none when there is none or several.
  std::vector<std::string> others;
  for (const Item& it : order.items)
    if (it.exec != "C" && it.cnv != x && !it.cnv.empty() &&
        std::find(others.begin(), others.end(), it.cnv) == others.end())
      others.push_back(it.cnv);
  const std::optional<std::string> y = others.size() == 1 ? std::optional<std::string>(others.front()) : std::nullopt;

  exams.push_back("999");
  const auto found = select_questionnaires(exams, order.patient.sexo, sector, x, y, i_bindrd);
  if (!found) return std::nullopt;
  const bool may_restricted = f_acess_control_sem_msg(s, f_get_login(s), "QST_REST");
  for (const Found& q : *found)
    if (q.restrito != "S" || may_restricted) order.found.push_back(q);
  return order;
}

bool ucom_pesqa::uof_qst_prepara(const Long& p_nosmserie, const Long& p_nosmnum, const std::string& p_slogin) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  const bool per_item = f_busca_dupla_ini(s, "WEB", "QST_P_SMK", "WEB", "QST_P_SMK", "N") == "S";
  if (!p_nosmserie && !p_nosmnum)
    throw f_create_runtime_error(s, "Ocorreu um erro. Parâmetros nulos. (ucom_pesqa.prepara)");
  const std::int32_t serie = p_nosmserie.value_or(0), num = p_nosmnum.value_or(0);
  const auto order = select_for_order(serie, num);
  if (!order) return false;
  const std::string who = f_get_login(s);
  // The application records the user of the session; the page's login only outside a request.
  const std::string user = who.empty() ? p_slogin : who;
  const Patient* patient = &order->patient;
  const std::int32_t pac_reg = order->pac_reg;
  db::Row row;
  for (const Found& q : order->found) {
    const auto existing = count_of(sqlca, "SELECT COUNT(*) FROM apq WHERE apq_qst_cod = ? AND apq_osm_serie = ? AND apq_osm_num = ?",
                                   {number(q.questionario), number(serie), number(num)});
    if (!existing || *existing != 0) continue;
    const auto zero = count_of(sqlca, "SELECT COUNT(*) FROM apq WHERE apq_qst_cod = ? AND apq_cod = 0",
                               {number(q.questionario)});
    if (zero && *zero != 0) continue;

    std::vector<std::optional<std::int32_t>> applications = {std::nullopt};
    if (serie > 0 && per_item) {
      const auto multiple = count_of(sqlca, "SELECT COUNT(*) FROM pgt WHERE pgt_qst_cod = ? AND pgt_tipo = 'M'",
                                     {number(q.questionario)});
      if (multiple && *multiple == 0) {
        std::vector<std::optional<std::int32_t>> linked;
        db::Cursor c = sqlca.declare_cursor(
            "SELECT smm_num FROM smm WHERE smm_osm_serie = ? AND smm_osm = ? AND IFNULL(smm_exec, '') <> 'C' "
            "AND smm_tpcod IN ('S', 'M') AND smm_cod IN (SELECT qst_smk_smk_cod FROM qst_smk WHERE qst_smk_qst_cod = ?) "
            "ORDER BY smm_num");
        sqlca.open(c, {number(serie), number(num), number(q.questionario)});
        if (sqlca.sqlcode == 0) {
          while (sqlca.fetch(c, row) && sqlca.sqlcode == 0) linked.push_back(static_cast<std::int32_t>(row[0].to_int64()));
          sqlca.close(c);
        }
        if (linked.size() > 1) applications = linked;
      }
    }

    for (const auto& smm_num : applications) {
      const std::int32_t apq_cod = f_contador(s, "APQ", 0);
      const rt::Value qst_value = q.questionario == 0 ? rt::Value() : number(q.questionario);
      const rt::Value serie_value = serie > 0 ? number(serie) : rt::Value();
      const rt::Value num_value = serie > 0 ? number(num) : rt::Value();
      // Conditional insert: nothing when another preparation created this application first.
      sqlca.execute(
          "INSERT INTO apq (apq_cod, apq_qst_cod, apq_dthr, apq_questionado_nome, apq_questionado_n, apq_doc, "
          "apq_usr_login, apq_osm_serie, apq_osm_num, apq_smm_num) SELECT ?, ?, ?, ?, ?, '', ?, ?, ?, ? "
          "WHERE NOT EXISTS (SELECT 1 FROM apq WHERE apq_qst_cod = ? AND apq_osm_serie = ? AND apq_osm_num = ? "
          "AND IFNULL(apq_smm_num, 0) = ?)",
          {number(apq_cod), qst_value, rt::Value::datetime(f_server_datetime(s)), text(patient->nome), number(pac_reg),
           text(user), serie_value, num_value, smm_num ? number(*smm_num) : rt::Value(), qst_value, serie_value,
           num_value, number(smm_num.value_or(0))});
      if (sqlca.sqlcode < 0) {
        sqlca.rollback();
        return false;
      }
      if (sqlca.sqlnrows == 0) {
        sqlca.rollback();
        continue;
      }
      sqlca.execute(
          "INSERT INTO rpa (rpa_qst_cod, rpa_apq_cod, rpa_pgt_cod, rpa_resposta) "
          "SELECT pgt_qst_cod, ?, pgt_cod, 0 FROM pgt WHERE pgt_qst_cod = ?",
          {number(apq_cod), number(q.questionario)});
      bool ok = sqlca.sqlcode >= 0;
      // d_qst_definitivo: the patient's answers in definitive applications, oldest first, so the
      // newest answer of a question is the one that stays.
      std::vector<db::Row> answers;
      if (ok) {
        db::Cursor c = sqlca.declare_cursor(
            "SELECT r.rpa_resposta, r.rpa_resposta_texto, r.rpa_resposta_texto_longo, r.rpa_pgt_cod, p.pgt_tipo "
            "FROM rpa r JOIN apq a ON a.apq_cod = r.rpa_apq_cod "
            "JOIN pgt p ON p.pgt_qst_cod = r.rpa_qst_cod AND p.pgt_cod = r.rpa_pgt_cod "
            "WHERE r.rpa_qst_cod = ? AND a.apq_questionado_n = ? AND a.apq_definitivo = 'S' AND a.apq_cod <> ? "
            "ORDER BY a.apq_dthr, a.apq_cod");
        sqlca.open(c, {number(q.questionario), number(pac_reg), number(apq_cod)});
        ok = sqlca.sqlcode == 0;
        if (ok) {
          while (sqlca.fetch(c, row) && sqlca.sqlcode == 0) answers.push_back(row);
          ok = sqlca.sqlcode >= 0;
          sqlca.close(c);
        }
      }
      for (const db::Row& a : answers) {
        if (!ok) break;
        const std::string tipo = text_of(a[4]);
        const char* column = tipo == "T" || tipo == "D" ? "rpa_resposta_texto"
                             : tipo == "L"             ? "rpa_resposta_texto_longo"
                                                       : "rpa_resposta";
        sqlca.execute(std::string("UPDATE rpa SET ") + column + " = ? WHERE rpa_apq_cod = ? AND rpa_pgt_cod = ?",
                      {tipo == "T" || tipo == "D" ? a[1] : tipo == "L" ? a[2] : a[0], number(apq_cod), a[3]});
        ok = sqlca.sqlcode >= 0;
      }
      if (ok) {
        sqlca.commit();
        ok = sqlca.sqlcode == 0;
      }
      if (!ok) {
        sqlca.rollback();
        return false;
      }
    }
  }
  return true;
}

std::int32_t ucom_pesqa::uof_gravar_qst(std::int32_t p_nserie, std::int32_t p_nnum, const std::string& p_sdw1context,
                                        const std::string& p_sdw2context) {
  // The posted state of the two answer forms, one answer a line: question code, TAB, answer. The
  // single-choice form (d_qst_pgt_obj) answers with a number, the multiple-choice form
  // (d_qst_pgt_multiple) with its text; the numbers are the questionnaire and the application.
  db::Transaction& sqlca = db::sqlca(session());
  auto apply = [&](const std::string& context, bool numeric) {
    for (const std::string& raw : ucom_util::split(context, "\n")) {
      const std::string line = rt::trim(raw);
      if (line.empty()) continue;
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) return false;
      const auto code = ucom_util::literal_value(rt::trim(line.substr(0, tab)));
      if (!code || !code->is_numeric()) return false;
      rt::Value answer = text(line.substr(tab + 1));
      if (numeric) {
        const auto n = ucom_util::literal_value(rt::trim(line.substr(tab + 1)));
        if (!n || !n->is_numeric()) return false;
        answer = *n;
      }
      sqlca.execute(std::string("UPDATE rpa SET ") + (numeric ? "rpa_resposta" : "rpa_resposta_texto") +
                        " = ? WHERE rpa_qst_cod = ? AND rpa_apq_cod = ? AND rpa_pgt_cod = ?",
                    {answer, number(p_nserie), number(p_nnum), *code});
      if (sqlca.sqlcode < 0 || sqlca.sqlnrows != 1) return false;
    }
    return true;
  };
  if (apply(p_sdw1context, true) && apply(p_sdw2context, false)) {
    sqlca.commit();
    if (sqlca.sqlcode == 0) return 1;
  }
  sqlca.rollback();
  return -1;
}

bool ucom_pesqa::uof_qst_verifica(const Long& p_nosmserie, const Long& p_nosmnum) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  if (!p_nosmserie && !p_nosmnum)
    throw f_create_runtime_error(s, "Ocorreu um erro. Parâmetros nulos. (ucom_pesqa.verifica)");
  const std::int32_t serie = p_nosmserie.value_or(0), num = p_nosmnum.value_or(0);
  // The selection of preparation, so what verification finds due is what preparation makes.
  const auto order = select_for_order(serie, num);
  if (!order) return false;
  const std::int32_t pac_reg = order->pac_reg;
  const bool per_day = f_busca_dupla_ini(s, "WEB", "QST_POR_DI", "WEB", "QST_POR_DI", "N") == "S";
  const rt::DateTime now = f_server_datetime(s);
  const rt::DateTime day_start{now.date, rt::Time{0, 0, 0, 0}};
  const rt::DateTime day_end = day_start.add_seconds(86'400);
  for (const Found& q : order->found) {
    if (per_day) {
      const auto answered = count_of(
          sqlca,
          "SELECT COUNT(*) FROM apq a JOIN rpa r ON r.rpa_apq_cod = a.apq_cod "
          "JOIN pgt p ON p.pgt_qst_cod = r.rpa_qst_cod AND p.pgt_cod = r.rpa_pgt_cod AND p.pgt_ind_obrig = 'S' "
          "WHERE a.apq_qst_cod = ? AND a.apq_questionado_n = ? AND a.apq_dthr >= ? AND a.apq_dthr < ? "
          "AND (IFNULL(r.rpa_resposta, 0) <> 0 OR IFNULL(r.rpa_resposta_texto, '') <> '' "
          "OR IFNULL(r.rpa_resposta_texto_longo, '') <> '')",
          {number(q.questionario), number(pac_reg), rt::Value::datetime(day_start), rt::Value::datetime(day_end)});
      if (answered && *answered > 0) return false;
    }
    const auto apps = count_of(sqlca, "SELECT COUNT(*) FROM apq WHERE apq_qst_cod = ? AND apq_osm_serie = ? AND apq_osm_num = ?",
                               {number(q.questionario), number(serie), number(num)});
    if (!apps) return false;
    if (*apps == 0) return true;
  }
  return false;
}

std::int32_t ucom_pesqa::verifica_ex(const std::string& sex, const Strings& exams, const std::optional<std::string>& x) {
  const auto found = select_questionnaires(exams, sex, "999", x, std::nullopt, false);
  if (!found || found->empty()) return 0;
  for (const Found& q : *found)
    if (q.tipo == "GEN") return 2;
  return 1;
}

std::int32_t ucom_pesqa::uof_qst_verifica_ex(const std::string& p_ssexopac, const Strings& p_ssmkcod) {
  return verifica_ex(p_ssexopac, p_ssmkcod, std::nullopt);
}

std::int32_t ucom_pesqa::uof_qst_verifica_ex(const std::string& p_ssexopac, const Strings& p_ssmkcod,
                                             const std::string& p_osmcnv) {
  return verifica_ex(p_ssexopac, p_ssmkcod, p_osmcnv);
}

}  // namespace quorin
