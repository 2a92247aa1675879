// The calendar rules (calendar.h).
#include "cashdesk/calendar.h"

#include <array>
#include <vector>

#include "base/date_time.h"
#include "base/db_error.h"
#include "base/settings_lookup.h"
#include "datawindow/u_ds_print.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

rt::DateTime midnight(const rt::Date& d) { return rt::DateTime{d, rt::Time{}}; }

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// Day `day` of the month `months_ahead` after (year, month); a day past the month's end is its
// last day, a day below 1 the first.
rt::Date day_of_month(int year, int month, int months_ahead, int day) {
  int m0 = month - 1 + months_ahead;
  const int y = year + m0 / 12;
  const int m = m0 % 12 + 1;
  const int d = std::max(1, std::min(day, days_in_month(y, m)));
  return rt::Date{y, m, d};
}

std::string datetime_text(const rt::DateTime& v) { return rt::Value::datetime(v).to_string(); }

[[noreturn]] void database_failure(rt::Session& session, const std::string& what) {
  db::Transaction& sqlca = db::sqlca(session);
  throw f_create_runtime_error(session, what + "\n" + f_db_error(session, sqlca.sqldbcode, sqlca.sqlerrtext) +
                                            " (" + std::to_string(sqlca.sqldbcode) + ")");
}

}  // namespace

std::string f_is_feriado(rt::Session& session, const rt::DateTime& p_dtbase,
                         const std::optional<std::string>& p_sstrsolic) {
  std::string sector = p_sstrsolic.value_or("");
  if (rt::trim(sector).empty() || sector == "%") sector = "999";
  db::Transaction& sqlca = db::sqlca(session);
  db::Cursor c = sqlca.declare_cursor(
      "SELECT cal.cal_desc, cal.cal_dthr1, cal.cal_dthr2 FROM cal, str "
      "WHERE str.str_cod = ? AND cal.cal_dthr1 <= ? AND cal.cal_dthr2 >= ? "
      "AND (cal.cal_str_cod = '999' OR cal.cal_str_cod = str.str_cod OR cal.cal_str_cod = str.str_str_cod)");
  const rt::Value at = rt::Value::datetime(p_dtbase);
  sqlca.open(c, {rt::Value::string(sector), at, at});
  if (sqlca.sqlcode < 0) database_failure(session, "Erro na busca dos feriados.");
  std::vector<db::Row> rows;
  db::Row row;
  while (rows.size() < 2 && sqlca.fetch(c, row)) rows.push_back(row);
  const bool failed = sqlca.sqlcode < 0;
  sqlca.close(c);
  if (failed) database_failure(session, "Erro na busca dos feriados.");
  if (rows.empty()) return "";

  const db::Row& first = rows.front();
  std::string name = first[0].is_null() ? "" : first[0].to_string();
  if (rt::trim(name).empty()) name = "Feriado";
  if (!first[1].is_null() && !first[2].is_null()) {
    const rt::DateTime start = first[1].convert_to(rt::Kind::DateTime).as_datetime();
    const rt::DateTime end = first[2].convert_to(rt::Kind::DateTime).as_datetime();
    if (end.date.day_number() - start.date.day_number() > 30) {
      std::string text = "Feriado com período maior que 30 dias!\r\n";
      if (rows.size() == 1) text += name + ": ";
      text += datetime_text(start) + " à " + datetime_text(end);
      throw f_create_runtime_error(session, text);
    }
  }
  return rows.size() == 1 ? name : "Feriado";
}

rt::DateTime f_calc_prazo_dia_util(rt::Session& session, const rt::DateTime& p_dtbase, std::int32_t p_ndias) {
  const rt::Date base = p_dtbase.date;
  std::int64_t n = p_ndias;
  if (n <= 0) return midnight(base.add_days(n));
  constexpr std::int64_t max_window = 3660;  // ten years of days: more is a calendar fault
  db::Transaction& sqlca = db::sqlca(session);
  std::vector<std::pair<rt::DateTime, rt::DateTime>> periods;
  std::int64_t window = 0;  // days after the base whose periods are in `periods`
  // The periods covering some day from base + 1 to base + upto (at 00:00:00).
  auto read_window = [&](std::int64_t upto) {
    if (upto > max_window)
      throw f_create_runtime_error(session, "Prazo em dias úteis maior que o calendário permite (" +
                                                std::to_string(p_ndias) + " dias).");
    periods.clear();
    db::Cursor c = sqlca.declare_cursor(
        "SELECT cal_dthr1, cal_dthr2 FROM cal WHERE cal_dthr1 <= ? AND cal_dthr2 >= ?");
    sqlca.open(c, {rt::Value::datetime(midnight(base.add_days(upto))), rt::Value::datetime(midnight(base.add_days(1)))});
    if (sqlca.sqlcode < 0) database_failure(session, "Erro na busca dos feriados.");
    db::Row row;
    while (sqlca.fetch(c, row)) {
      if (row[0].is_null() || row[1].is_null()) continue;
      periods.emplace_back(row[0].convert_to(rt::Kind::DateTime).as_datetime(),
                           row[1].convert_to(rt::Kind::DateTime).as_datetime());
    }
    const bool failed = sqlca.sqlcode < 0;
    sqlca.close(c);
    if (failed) database_failure(session, "Erro na busca dos feriados.");
    window = upto;
  };
  read_window(n * 2 + 14);
  for (std::int64_t i = 1; i <= n; ++i) {
    if (i > window) read_window(std::max(i, n) * 2 + 14);
    const rt::Date day = base.add_days(i);
    const int dow = day.day_of_week();
    bool skip = dow == 1 || dow == 7;
    const rt::DateTime at = midnight(day);
    for (std::size_t k = 0; !skip && k < periods.size(); ++k)
      skip = periods[k].first <= at && at <= periods[k].second;
    if (skip) ++n;
  }
  return midnight(base.add_days(n));
}

std::optional<rt::DateTime> f_nfs_dt_venc(rt::Session& session, const std::optional<std::string>& p_scnvcod,
                                          std::optional<std::int32_t> p_nempcod, const rt::DateTime& p_dtbase,
                                          std::int32_t& p_ndias) {
  db::Transaction& sqlca = db::sqlca(session);
  const std::string cnv = p_scnvcod.value_or("");
  std::optional<std::int32_t> term;
  std::string kind;
  bool read = false;
  db::Row row;
  // Exactly one row of `sql`, or nothing (no row, several, or a failed read).
  auto one_row = [&](const std::string& sql, const db::Params& params) {
    db::Cursor c = sqlca.declare_cursor(sql);
    sqlca.open(c, params);
    if (sqlca.sqlcode < 0) return false;
    std::vector<db::Row> rows;
    db::Row r;
    while (rows.size() < 2 && sqlca.fetch(c, r)) rows.push_back(r);
    const bool ok = sqlca.sqlcode >= 0 && rows.size() == 1;
    sqlca.close(c);
    if (ok) row = rows.front();
    return ok;
  };
  if (cnv != "999") {
    if (one_row("SELECT cft_dt_venc FROM cft WHERE cft_cnv_cod = ? AND cft_dt_envio <= ? AND cft_dt_envio_fim >= ?",
                {rt::Value::string(cnv), rt::Value::datetime(p_dtbase), rt::Value::datetime(p_dtbase)}) &&
        !row[0].is_null()) {
      const rt::DateTime due = row[0].convert_to(rt::Kind::DateTime).as_datetime();
      p_ndias = static_cast<std::int32_t>(due.date.day_number() - p_dtbase.date.day_number());
      return due;
    }
    read = one_row("SELECT cnv_prazo_vcto_fat, cnv_prazo_vcto_fat_tipo FROM cnv WHERE cnv_cod = ?",
                   {rt::Value::string(cnv)});
  } else {
    read = one_row("SELECT DISTINCT cnv_prazo_vcto_fat, cnv_prazo_vcto_fat_tipo FROM cnv WHERE cnv_emp_cod = ?",
                   {p_nempcod ? rt::Value::long_(*p_nempcod) : rt::Value::null(rt::Kind::Long)});
  }
  if (read) {
    if (!row[0].is_null()) term = static_cast<std::int32_t>(row[0].to_int64());
    if (!row[1].is_null()) kind = row[1].to_string();
  }
  p_ndias = term.value_or(0);
  const int d = p_ndias;
  const rt::Date b = p_dtbase.date;
  if (kind == "L") return std::nullopt;
  if (kind == "D") return midnight(day_of_month(b.year, b.month, b.day < d ? 0 : 1, d));
  if (kind == "F") return midnight(day_of_month(b.year, b.month, b.day < d ? 1 : 2, d));
  return midnight(b.add_days(d));
}

std::int32_t age_in_years(const rt::Date& birth, const rt::Date& today) {
  int years = today.year - birth.year;
  if (today.month < birth.month || (today.month == birth.month && today.day < birth.day)) --years;
  return years;
}

std::optional<std::int32_t> f_idade(rt::Session& session, const std::optional<rt::DateTime>& adt_nasc) {
  if (!adt_nasc) return std::nullopt;
  return age_in_years(adt_nasc->date, f_server_datetime(session).date);
}

std::string f_data_carta(const std::optional<std::string>& p_cidade, const std::optional<rt::Date>& p_data) {
  if (!p_cidade || !p_data) return "";
  static constexpr std::array<const char*, 12> months = {"Janeiro", "Fevereiro", "Março",    "Abril",
                                                         "Maio",    "Junho",     "Julho",    "Agosto",
                                                         "Setembro", "Outubro",  "Novembro", "Dezembro"};
  std::string text = p_cidade->empty() ? "" : *p_cidade + ", ";
  text += std::to_string(p_data->day) + " de " + months[static_cast<std::size_t>(p_data->month - 1)] + " de " +
          std::to_string(p_data->year);
  return text;
}

bool f_tratar_ds_proc_fatura(rt::Session& session, const std::shared_ptr<u_ds_print>& p_ds_smm) {
  const std::string value = f_busca_dupla_ini(session, "FATURE", "NFS_CFO_E", "FATURE", "NFS_CFO_E", "?");
  if (value == "?" || !p_ds_smm) return true;
  const std::string with = value + ", ";
  for (const char* from : {"ctf.ctf_cfo_cod ,", "CTF.CTF_CFO_COD ,", "\"ctf\".\"ctf_cfo_cod\" ,",
                           "\"CTF\".\"CTF_CFO_COD\" ,"})
    p_ds_smm->uof_replace(from, with, 10);
  return true;
}

}  // namespace quorin
