// Document field rules (f_tratar_dce): context values by document function code, placeholders
// replaced by SQL literals, the rule's query run on sqlca and its first value formatted.
#include "datawindow/rules/f_tratar_dce.h"

#include <cctype>
#include <utility>

#include "base/date_time.h"
#include "base/library_list.h"
#include "base/request_context.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/format.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "util/date_helpers.h"
#include "util/string_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace dce_detail {

std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

namespace {
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool matches_at(std::string_view text, std::size_t pos, std::string_view name) {
  if (name.empty() || text.size() - pos < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (lower(text[pos + i]) != lower(name[i])) return false;
  return true;
}
}  // namespace

std::optional<std::string> substitute(std::string_view text, std::span<const Placeholder> table) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Placeholder* hit = nullptr;
    if (text[pos] == ':')
      for (const Placeholder& p : table)
        if (matches_at(text, pos, p.name)) {
          hit = &p;
          break;
        }
    if (!hit || hit->keep) {
      const std::size_t n = hit ? hit->name.size() : 1;
      out.append(text.substr(pos, n));
      pos += n;
      continue;
    }
    if (!hit->value) return std::nullopt;
    out += *hit->value;
    pos += hit->name.size();
  }
  return out;
}

std::string rule_date_literal(DbProduct product, const rt::DateTime& value, char variant) {
  if (variant == 'C' && product == DbProduct::sapdb) return database_literal(product, value);
  return datetime_literal(product, value);
}

std::optional<rt::Value> fetch_first(db::Transaction& sqlca, const std::string& sql,
                                     std::string& why) {
  why.clear();
  if (!sqlca.is_read_only_query(sql, why)) return std::nullopt;
  db::Cursor cursor = sqlca.declare_cursor(sql);
  sqlca.open(cursor);
  if (sqlca.sqlcode != 0) {
    why = sqlca.sqlerrtext;
    return std::nullopt;
  }
  db::Row row;
  const bool fetched = sqlca.fetch(cursor, row);
  if (!fetched && sqlca.sqlcode != 100) why = sqlca.sqlerrtext;
  sqlca.close(cursor);
  if (!fetched || row.empty()) return std::nullopt;
  return row[0];
}

std::string show_value(const rt::Value& value, const std::string& type, const std::string& format,
                       const std::string& image_format) {
  if (value.is_null()) return {};
  std::string text;
  try {
    if (type == "D") {
      text = platform::dw::format_value(value.convert_to(rt::Kind::DateTime), format);
    } else if (type == "N") {
      text = platform::dw::format_value(value.convert_to(rt::Kind::Double), format);
    } else if (type == "I") {
      const rt::Value number = value.convert_to(rt::Kind::Double);
      // "#IMG#" asks for the plain text behind the prefix; any other picture formats.
      text = image_format == "#IMG#" ? "#IMG#" + number.to_string()
                                     : platform::dw::format_value(number, image_format);
    } else {
      text = value.convert_to(rt::Kind::String).to_string();
    }
  } catch (const rt::RuntimeError&) {
    return {};
  }
  return f_replace(text, "&#x0D;", 1, "\r", true);
}

}  // namespace dce_detail

namespace {


using Number = std::optional<std::int64_t>;
using Text = std::optional<std::string>;

// The runtime's Long() of a text: the number it holds, cut to a whole number; 0 for a text that
// is no number.
std::int64_t to_long(const std::string& text) {
  if (!rt::isnumber(text)) return 0;
  std::optional<rt::Decimal> d = rt::Decimal::parse(rt::trim(text));
  if (!d) return 0;
  try {
    return rt::Value::decimal(d->truncate(0)).to_int64();
  } catch (const rt::RuntimeError&) {
    return 0;
  }
}

Number number_of(const rt::Value& v) {
  if (v.is_null()) return std::nullopt;
  try {
    return v.to_int64();
  } catch (const rt::RuntimeError&) {
    return 0;
  }
}

Text text_of(const Number& n) {
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

Text quoted_of(const Text& t) {
  if (!t) return std::nullopt;
  return dce_detail::quoted(*t);
}

// The values a rule's placeholders stand for.
struct Context {
  Number series = 0, number = 0, item = 0, hsp = 0, receipt_series = 0, receipt_seq = 0, psv = 0;
  Text sample = std::string(), date_literal = std::string(), start = std::string(),
       end = std::string(), invoice_type = std::string();
};

Text date_literal(rt::Session& session, const std::optional<rt::DateTime>& dt, char variant) {
  if (!dt) return std::nullopt;
  return dce_detail::rule_date_literal(db_product(session), *dt, variant);
}

// One row of `sql` with `params` into `row`; false when there is none or the query fails.
bool read_row(db::Transaction& sqlca, const std::string& sql, const db::Params& params,
              db::Row& row) {
  row.clear();
  sqlca.select_into(sql, params, row);
  return sqlca.sqlcode == 0 && !row.empty();
}

rt::Value dt_param(const std::optional<rt::DateTime>& dt) {
  return dt ? rt::Value::datetime(*dt) : rt::Value::null(rt::Kind::DateTime);
}
rt::Value long_param(const std::optional<std::int32_t>& n) {
  return n ? rt::Value::long_(*n) : rt::Value::null(rt::Kind::Long);
}

bool contains_nocase(const std::string& text, std::string_view what) {
  const dce_detail::Placeholder probe[] = {{what, std::nullopt}};
  return !dce_detail::substitute(text, probe);  // null only where `what` occurs
}

// The series and number of a code "series.number[.rest]": the number before the first "." and
// the number before the next one (or the rest).
void series_and_number(const std::string& code, Context& ctx, bool stop_at_next_point) {
  std::string rest = code;
  ctx.series = to_long(f_get_token(rest, "."));
  ctx.number = to_long(stop_at_next_point ? f_get_token(rest, ".") : rest);
}

Context derive(rt::Session& session, const std::string& function, const std::string& query,
               const std::optional<std::int32_t>& patient, const std::optional<rt::DateTime>& dt,
               Text& code, const std::optional<std::int32_t>& number_arg) {
  db::Transaction& sqlca = db::sqlca(session);
  Context ctx;
  const std::string code_text = code.value_or("");
  const Number number_value = number_arg ? Number(*number_arg) : std::nullopt;
  db::Row row;
  if (function == "RCL" || function == "CEX" || function == "PCI" || function == "CQE" ||
      function == "DWA" || function == "TAG") {
    if (dt && !code_text.empty()) {
      if (read_row(sqlca,
                   "SELECT rcl_osm_serie, rcl_osm, rcl_smm, rcl_hsp FROM rcl WHERE rcl_pac = ? "
                   "AND rcl_tpcod = 'S' AND rcl_cod = ? AND rcl_dthr = ?",
                   {long_param(patient), rt::Value::string(code_text), dt_param(dt)}, row) &&
          row.size() >= 4) {
        ctx.series = number_of(row[0]);
        ctx.number = number_of(row[1]);
        ctx.item = number_of(row[2]);
        ctx.hsp = number_of(row[3]);
      }
      ctx.date_literal = date_literal(session, dt, 'A');
      if (contains_nocase(query, ":cod_amostra") && ctx.item && *ctx.item > 0) {
        ctx.sample = std::string();
        if (ctx.series && ctx.number &&
            read_row(sqlca,
                     "SELECT smm_cod_amostra FROM smm WHERE smm_osm_serie = ? AND smm_osm = ? "
                     "AND smm_num = ?",
                     {rt::Value::longlong(*ctx.series), rt::Value::longlong(*ctx.number),
                      rt::Value::longlong(*ctx.item)},
                     row) &&
            !row[0].is_null())
          ctx.sample = row[0].to_string();
      }
    }
  } else if (function == "PEX") {
    if (dt) {
      if (read_row(sqlca,
                   "SELECT pex_osm_serie, pex_osm_num, pex_hsp FROM pex WHERE pex_pac = ? AND "
                   "pex_dthr = ?",
                   {long_param(patient), dt_param(dt)}, row) &&
          row.size() >= 3) {
        ctx.series = number_of(row[0]);
        ctx.number = number_of(row[1]);
        ctx.hsp = number_of(row[2]);
      }
      ctx.date_literal = date_literal(session, dt, 'A');
    }
  } else if (function == "APM") {
    if (dt) {
      if (read_row(sqlca, "SELECT apm_hsp FROM apm WHERE apm_pac = ? AND apm_dthr = ?",
                   {long_param(patient), dt_param(dt)}, row))
        ctx.hsp = number_of(row[0]);
      ctx.date_literal = date_literal(session, dt, 'A');
    }
  } else if (function == "ETQ") {
    if (!code_text.empty()) {
      ctx.sample = code_text;
      if (read_row(sqlca,
                   "SELECT DISTINCT smm_osm_serie, smm_osm FROM smm WHERE smm_cod_amostra = ? "
                   "AND smm_exec <> 'C' ORDER BY smm_osm_serie, smm_osm",
                   {rt::Value::string(code_text)}, row) &&
          row.size() >= 2) {
        ctx.series = number_of(row[0]);
        ctx.number = number_of(row[1]);
      } else {
        ctx.series = 0;
        ctx.number = 0;
      }
    }
    ctx.date_literal = dt ? Text(f_datetime_to_string(session, *dt)) : std::nullopt;
    ctx.hsp = number_value;
  } else if (function == "CXA") {
    if (code_text.find('.') != std::string::npos) {
      std::string rest = code_text;
      ctx.receipt_series = to_long(f_get_token(rest, "."));
      ctx.receipt_seq = to_long(rest);
    }
    ctx.hsp = number_value;
  } else if (function == "FLE") {
    ctx.hsp = number_value;
  } else if (function == "DED") {
    ctx.start = dt ? Text(f_datetime_to_string(session, *dt)) : std::nullopt;
    std::string rest = code_text;
    const std::optional<rt::DateTime> end = f_string_to_datetime(f_get_token(rest, "|"));
    ctx.end = end ? Text(f_datetime_to_string(session, *end)) : std::nullopt;
    ctx.psv = patient ? Number(*patient) : Number(0);
  } else if (function == "RES") {
    if (!code_text.empty()) series_and_number(code_text, ctx, false);
    ctx.date_literal = date_literal(session, dt, 'B');
    ctx.hsp = number_value;
  } else if (function == "MMA") {
    if (!code_text.empty()) series_and_number(code_text, ctx, false);
  } else if (function == "DLG") {
    ctx.date_literal = date_literal(session, dt, 'C');
  } else if (function == "NFS") {
    std::string rest = code_text;
    ctx.invoice_type = f_get_token(rest, ".");
    if (code) code = rest;
  } else if (function == "NFL") {
  } else if (function == "MTE" || function == "HON") {
    ctx.series = to_long(code_text);
    ctx.number = number_value;
  } else if (function == "OSM" || function == "CMP") {
    series_and_number(code_text, ctx, true);
    ctx.hsp = number_value;
    ctx.date_literal = date_literal(session, dt, 'B');
  } else {
    ctx.hsp = number_value;
    ctx.date_literal = std::string();
    if (!code_text.empty()) ctx.sample = code_text;
  }
  if (!ctx.hsp) ctx.hsp = 0;
  return ctx;
}

// The rule text with every placeholder replaced; the table order keeps ":serie_recibo" and
// ":num_recibo" apart from ":serie" and ":num".
Text substitute(rt::Session& session, const std::string& query, const Context& ctx,
                const std::optional<std::int32_t>& patient, const Text& code,
                const std::optional<std::int32_t>& number_arg) {
  const Text number_text = number_arg ? Text(std::to_string(*number_arg)) : std::nullopt;
  const Text code_quoted = quoted_of(code);
  const Text sample_quoted = quoted_of(ctx.sample);
  const bool id_replaced = ctx.sample && rt::isnumber(*ctx.sample);
  const dce_detail::Placeholder table[] = {
      {":paciente", patient ? Text(std::to_string(*patient)) : std::nullopt},
      {":ih", text_of(ctx.hsp)},
      {":os_serie", text_of(ctx.series)},
      {":sma_serie", text_of(ctx.series)},
      {":os_num", text_of(ctx.number)},
      {":sma_num", text_of(ctx.number)},
      {":item_num", text_of(ctx.item)},
      {":serie_recibo", text_of(ctx.receipt_series)},
      {":num_recibo", text_of(ctx.receipt_seq)},
      {":servico", code_quoted},
      {":codigo", code_quoted},
      {":dtrcl", ctx.date_literal},
      {":dtini", ctx.start},
      {":dtfim", ctx.end},
      {":cod_amostra", sample_quoted},
      {":id", id_replaced ? Text(rt::trim(*ctx.sample)) : std::nullopt, !id_replaced},
      {":material", number_text},
      {":sapcod", number_text},
      {":galeria", number_text},
      {":lote", sample_quoted},
      {":login", Text(dce_detail::quoted(f_get_login(session)))},
      {":modulo", Text("'TELLAVO'")},
      {":psv", text_of(ctx.psv)},
      {":serie", text_of(ctx.series)},
      {":num", text_of(ctx.number)},
      {":nf_serie", code_quoted},
      {":nf_num", number_text},
      {":nf_tipo", quoted_of(ctx.invoice_type)},
  };
  return dce_detail::substitute(query, table);
}

}  // namespace

std::string f_tratar_dce(rt::Session& session, std::int32_t p_ndceid,
                         std::optional<std::int32_t> p_npacreg,
                         std::optional<rt::DateTime> p_dtrcl, std::optional<std::string> p_ssmkcod,
                         std::optional<std::int32_t> p_nhspnum) {
  // The rule's queries may call functions of the general library; a missing library is no
  // reason to refuse the value.
  f_add_to_library_list(session, std::string(general_library));

  db::Transaction& sqlca = db::sqlca(session);
  db::Row rule;
  sqlca.select_into("SELECT dce_tipo, dce_query, dce_formato, dce_funcao FROM dce WHERE dce_id = ?",
                    {rt::Value::long_(p_ndceid)}, rule);
  if (sqlca.sqlcode != 0 || rule.size() < 4 || rule[1].is_null()) return {};
  const std::string type = rule[0].to_string();
  const std::string query = rule[1].to_string();
  const std::string format = rule[2].to_string();
  const std::string function = rule[3].to_string();

  Text code = std::move(p_ssmkcod);
  const Context ctx = derive(session, function, query, p_npacreg, p_dtrcl, code, p_nhspnum);
  const Text sql = substitute(session, query, ctx, p_npacreg, code, p_nhspnum);
  if (!sql) return {};

  std::string why;
  const std::optional<rt::Value> value = dce_detail::fetch_first(sqlca, *sql, why);
  if (!value) return {};
  // An image reference is the number as the runtime writes it, without a mask.
  return dce_detail::show_value(*value, type, format, type == "I" ? "#IMG#" : "");
}

}  // namespace quorin
