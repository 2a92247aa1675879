// u_ds_print: the report DataStore's events (statement preview with the additions, the UNION
// split, the billing guard, the slow-retrieval log, database errors as runtime errors), its stored
// definition and its state.
#include "datawindow/u_ds_print.h"

#include <cstdlib>
#include <optional>

#include "base/app_globals.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/u_nv_debugmessage.h"
#include "datawindow/dwo_store.h"
#include "datawindow/ds_sql_rewrite.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/outer_join/f_mssql_outer_join.h"
#include "datawindow/report_sql.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/db/transaction.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"
#include "util/audit/u_nv_evento.h"
#include "winsvc/machine_info.h"

namespace quorin {

namespace dw = platform::dw;
namespace rt = platform::rt;

namespace {

bool is_billing_object(const std::string& name) {
  return name == "d_proc_realiz" || name == "d_opm" || name == "d_outras_despesas";
}

constexpr std::size_t slow_query_cut = 2000;

}  // namespace

// The engine's events. Errors found inside the engine's retrieval are kept and raised once the
// engine has ended it, so that the engine finishes its own clean-up first.
class u_ds_print::Events : public dw::DataStoreEvents {
 public:
  explicit Events(u_ds_print& owner) : owner_(owner) {}

  std::optional<long> retrievestart(dw::DataStore&) override {
    auto& s = owner_.session();
    owner_.i_tbase = s.clock().now();
    if (owner_.i_naddquerymain.empty() && owner_.dataobject_name() == "d_proc_realiz") {
      try {
        u_nv_evento evento(s);
        evento.novo("QUERY TISS", f_get_app_name(s) + " - PROCEDIMENTOS REALIZADOS SEM FILTRO");
      } catch (const rt::RuntimeError& e) {
        f_debug(s, std::string("u_ds_print: event not written: ") + e.what());
      }
      pending = f_create_runtime_error(s, "Ocorreu um erro durante a busca. Tente novamente.").what();
      return 1;
    }
    return owner_.i_bretrieveappend ? 2 : 0;
  }

  std::optional<long> sqlpreview(dw::DataStore&, dw::SqlPreview& p) override {
    auto& o = owner_;
    const bool retrieval = p.request == dw::SqlRequest::Retrieve && p.type == dw::SqlType::Select;
    const std::string original = p.statement;
    std::string text = original;
    if (retrieval) {
      report_sql_additions a;
      a.add_from = o.i_saddfrom;
      a.add_query = o.i_saddquery;
      a.add_query_one = o.i_saddqueryone;
      a.add_query_main = o.i_naddquerymain;
      for (std::size_t i = 0; i < o.i_sreplace.size(); ++i)
        a.replacements.push_back({o.i_sreplace[i],
                                  i < o.i_sreplaceby.size() ? std::optional<std::string>(o.i_sreplaceby[i]) : std::nullopt,
                                  i < o.i_nqtde.size() ? o.i_nqtde[i] : 0});
      text = apply_report_additions(original, a);
      o.i_sreplace.clear();
      o.i_sreplaceby.clear();
      o.i_nqtde.clear();
    }
    // Old-style outer joins of a retrieval become ANSI joins on SQL Server; each bound value
    // travels with its marker.
    if (retrieval) {
      marked_sql m = marked_sql::encode(text, *p.params);
      const std::string before = m.text;
      m.text = f_mssql_outer_join(o.session(), m.text);
      if (m.text != before) {
        auto [rewritten, values] = m.decode();
        text = std::move(rewritten);
        p.new_params = std::move(values);
        p.params = &*p.new_params;
      }
    }
    auto& s = o.session();
    const std::string comment = report_comment(o.dataobject_name(), o.i_ndwoid, f_get_login(s));
    if (text != original) {
      o.i_naddquerymain.clear();
      o.i_saddquery.clear();
      o.i_saddfrom.clear();
    } else if (retrieval && is_billing_object(o.dataobject_name())) {
      return 1;  // an unfiltered billing list is never run
    }
    o.i_slastquery = text;
    if (retrieval && o.i_bonequerypertime) {
      if (o.i_squeries.empty() || o.i_nquery == static_cast<std::int32_t>(o.i_squeries.size())) {
        o.i_bretrieveappend = false;
        o.i_squeries = split_union(text);
        o.i_nquery = 0;
      } else {
        o.i_bretrieveappend = true;
      }
      // The values bound to the markers of the parts before this one are not this part's.
      std::size_t skip = 0;
      for (std::int32_t i = 0; i < o.i_nquery; ++i) skip += count_markers(o.i_squeries[static_cast<std::size_t>(i)]);
      const std::string& part = o.i_squeries[static_cast<std::size_t>(o.i_nquery)];
      ++o.i_nquery;
      const std::size_t markers = count_markers(part);
      std::vector<rt::Value> values;
      for (std::size_t i = skip; i < skip + markers && i < p.params->size(); ++i) values.push_back((*p.params)[i]);
      p.statement = part + comment;
      p.new_params = std::move(values);
      if (o.i_nquery == static_cast<std::int32_t>(o.i_squeries.size())) {
        o.i_bretrieveappend = false;
        o.i_squeries.clear();
      } else {
        o.i_bretrieveappend = true;
      }
      return 0;
    }
    if (text != original) p.statement = text + comment;
    return 0;
  }

  std::optional<long> retrieveend(dw::DataStore&, long) override {
    owner_.log_slow_retrieval();
    return std::nullopt;
  }

  std::optional<long> dberror(dw::DataStore&, const dw::DbErrorInfo& error) override {
    if (pending) return 0;
    owner_.i_sdberror = error.text + " (" + std::to_string(error.code) + ")";
    std::string text = "Erro na busca dos dados.";
    const std::string name = owner_.dataobject_name();
    if (!name.empty()) text += " (" + name + ")";
    text += "\r\n" + error.text + " (" + std::to_string(error.code) + ") \r\n\r\nQuery: \r\n" + error.syntax;
    pending = text;
    return 0;
  }
  std::optional<std::string> pending;

 private:
  u_ds_print& owner_;
};

QUORIN_CLASS(u_ds_print, platform::rt::Object) {
  c.function("rowcount", &u_ds_print::rowcount, {});
  c.function("describe", &u_ds_print::describe, {"s"});
  c.function("uof_get_last_query", &u_ds_print::uof_get_last_query, {});
}

u_ds_print::u_ds_print() : events_(std::make_unique<Events>(*this)) { ds_.set_events(events_.get()); }

u_ds_print::~u_ds_print() { ds_.set_events(nullptr); }

std::string u_ds_print::dataobject_name() const {
  if (!ds_.dataobject().empty()) return ds_.dataobject();
  std::string h = ds_.model().export_header;
  const std::size_t dot = h.rfind('.');
  return dot == std::string::npos ? h : h.substr(0, dot);
}

void u_ds_print::uof_add_query(const std::string& p_sclausula) {
  i_saddquery = i_saddquery.empty() ? p_sclausula : i_saddquery + " AND " + p_sclausula;
}

void u_ds_print::uof_add_query_main(const std::string& p_sclausula) {
  i_naddquerymain = i_naddquerymain.empty() ? p_sclausula : i_naddquerymain + " AND " + p_sclausula;
}

void u_ds_print::uof_add_from(const std::string& p_stabela) { i_saddfrom += ", " + p_stabela + " "; }

void u_ds_print::uof_replace(const std::string& p_sorigem, const std::string& p_sdestino, std::int32_t p_nqtde) {
  i_sreplace.push_back(p_sorigem);
  i_sreplaceby.push_back(p_sdestino);
  i_nqtde.push_back(p_nqtde);
}

std::int32_t u_ds_print::retrieve() {
  events_->pending.reset();
  const long rows = ds_.retrieve();
  if (events_->pending) {
    std::string text = std::move(*events_->pending);
    events_->pending.reset();
    throw platform::rt::RuntimeError(text);
  }
  return static_cast<std::int32_t>(rows);
}

void u_ds_print::log_slow_retrieval() {
  auto& s = session();
  const rt::DateTime end = s.clock().now();
  const std::int64_t seconds = (end.microseconds() - i_tbase.microseconds()) / 1000000;
  if (seconds <= 10) return;
  const std::string module = f_is_orvex(s) ? "ORVEX" : "TELLAVO";
  const std::string machine = f_get_computer_name(s).value_or("");
  std::string title = dataobject_name();
  if (title.find_first_not_of(' ') == std::string::npos) title = "-";
  // The whole text goes to the blob column; the text column holds its first 2000 characters.
  const std::string cut = rt::left(i_slastquery, slow_query_cut);
  const bool whole = cut.size() < i_slastquery.size() && f_usar_blob(s, "S", static_cast<std::int64_t>(i_slastquery.size()));
  const auto sessao = f_get_sessao(s);
  platform::db::SideWork side(platform::db::sqlca(s));
  const auto r = side.write(
      "INSERT INTO rls_emissao (rls_e_usr_login, rls_e_eqp_nome, rls_e_apl_nome, rls_e_versao, rls_e_query, "
      "rls_e_dthr_ini, rls_e_dthr_fim, rls_e_rls_titulo, rls_e_tempo_segs, rls_e_gr_ses_id, rls_e_query_full) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {rt::Value::string(f_get_login(s)), rt::Value::string(machine), rt::Value::string(module),
       rt::Value::string(f_get_versao(s)), rt::Value::string(cut), rt::Value::datetime(i_tbase),
       rt::Value::datetime(end), rt::Value::string(title), rt::Value::longlong(seconds),
       sessao ? rt::Value::long_(*sessao) : rt::Value::null(rt::Kind::Long),
       whole ? rt::Value::blob(f_convert_blob(s, i_slastquery)) : rt::Value::null(rt::Kind::Blob)});
  // The log never fails the retrieval it measures: a refused row goes to the debug output.
  if (r.sqlcode != 0) f_debug(s, "Erro no registro de emissão de query. " + r.sqlerrtext);
}

bool u_ds_print::uof_set_dataobject(const std::string& p_dataobject) {
  ds_.set_dataobject(p_dataobject);
  uof_check_dwo();
  return true;
}

// The report's choice among the stored versions looks at every kind; a version of kind "A" is
// not an object to build.
bool u_ds_print::uof_check_dwo() {
  const std::string name = dataobject_name();
  if (name.empty()) return false;
  auto& s = session();
  const auto id = dwo_highest_version(s, name, f_get_login(s), dwo_kinds::any);
  if (!id) return false;
  const auto head = dwo_read_head(s, *id);
  if (!head || (head->tipo && *head->tipo == "A")) return false;
  if (!dwo_build(s, *id, [&](const std::string& syntax, std::string& error) { return ds_.create(syntax, error); }))
    return false;
  i_ndwoid = static_cast<std::int32_t>(*id);
  ds_.modify(dwo_marker_modify());  // its answer does not matter
  return true;
}

void u_ds_print::uof_tratar_dddw() {
  const long count = std::atol(ds_.describe("DataWindow.Column.Count").c_str());
  for (long n = 1; n <= count; ++n) {
    const std::string col = "#" + std::to_string(n);
    const std::string display = ds_.describe(col + ".dddw.DisplayColumn");
    if (display.size() <= 3 || display == "!" || display == "?") continue;
    dw::DataStore* child = nullptr;
    if (ds_.get_child(ds_.describe(col + ".Name"), child) == 1 && child && child->row_count() == 0)
      child->insert_row(0);
  }
}

rt::Blob u_ds_print::uof_get_fullstate() {
  rt::Blob blob;
  ds_.get_full_state(blob);
  return blob;
}

void u_ds_print::uof_set_fullstate(const rt::Blob& p_bdados) {
  ds_.reset();
  ds_.set_full_state(p_bdados);
}

bool u_ds_print::uof_print_pdf(std::string& as_pdf, std::string& as_error) {
  auto& hook = session().state<report_pdf_hook>();
  if (!hook.print) {
    as_error = "Nenhum gerador de PDF está configurado.";
    return false;
  }
  return hook.print(*this, as_pdf, as_error);
}

}  // namespace quorin
