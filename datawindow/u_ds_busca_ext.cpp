// u_ds_busca_ext: the search DataStore's own statement preview and error reaction
// (u_ds_busca_ext.h).
#include "datawindow/u_ds_busca_ext.h"

#include <cctype>

#include "base/settings_lookup.h"
#include "datawindow/ds_sql_rewrite.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The next whole word `w` (upper case) in the upper-cased `u` from `from`.
std::size_t find_word(const std::string& u, const std::string& w, std::size_t from) {
  for (std::size_t p = u.find(w, from); p != std::string::npos; p = u.find(w, p + 1)) {
    const bool before = p == 0 || !word_char(u[p - 1]);
    const bool after = p + w.size() >= u.size() || !word_char(u[p + w.size()]);
    if (before && after) return p;
  }
  return std::string::npos;
}

}  // namespace

QUORIN_CLASS(u_ds_busca_ext, nv_datastore) {
  c.property("i_bnotafiscal", &u_ds_busca_ext::i_bnotafiscal);
  c.property("i_bforceindex", &u_ds_busca_ext::i_bforceindex);
  c.function("uof_add_query", &u_ds_busca_ext::uof_add_query, {"p_sclausula"});
  c.function("uof_add_from", &u_ds_busca_ext::uof_add_from, {"p_stabela"});
  c.function("uof_reset_query", &u_ds_busca_ext::uof_reset_query, {});
  c.function("uof_substituir", &u_ds_busca_ext::uof_substituir, {"p_sorigem", "p_sdestino"});
}

void u_ds_busca_ext::constructor() {
  nv_datastore::constructor();
  uof_reset_query();
}

void u_ds_busca_ext::uof_add_query(const std::string& p_sclausula) { nv_datastore::uof_add_query(p_sclausula); }

void u_ds_busca_ext::uof_add_from(const std::string& p_stabela) { sql_fields().i_saddfrom += ", " + p_stabela; }

void u_ds_busca_ext::uof_reset_query() {
  sql_fields().i_saddquery.clear();
  sql_fields().i_saddfrom.clear();
}

void u_ds_busca_ext::uof_substituir(const std::string& p_sorigem, const std::string& p_sdestino) {
  i_ssubst_origem.push_back(p_sorigem);
  i_ssubst_destino.push_back(p_sdestino);
}

std::string u_ds_busca_ext::rewrite(const std::string& statement, bool force_index) {
  std::string s = statement;
  for (std::size_t k = 0; k < i_ssubst_origem.size() && k < i_ssubst_destino.size(); ++k) {
    if (i_ssubst_origem[k].empty()) continue;
    const auto at = s.find(i_ssubst_origem[k]);
    if (at != std::string::npos) s.replace(at, i_ssubst_origem[k].size(), i_ssubst_destino[k]);
  }
  const auto& f = sql_fields();
  if (!f.i_saddquery.empty()) s = sql_rewrite::add_to_every_where(s, f.i_saddfrom, f.i_saddquery);
  if (force_index) {
    // The tables of the billing searches, each the first whole word after the first FROM; a table
    // that is not there is left out.
    static constexpr struct {
      const char* word;
      const char* hint;
    } tables[] = {{"FAT", " fat (index=fat_nfs_idx) "},
                  {"PAC", " pac (index=pk_pac) "},
                  {"OSM", " osm (index=pk_osm) "},
                  {"SMM", " smm (index=smm_fat_idx) "}};
    const std::size_t from = find_word(rt::ascii_upper(s), "FROM", 0);
    if (from != std::string::npos) {
      for (const auto& t : tables) {
        const std::size_t at = find_word(rt::ascii_upper(s), t.word, from);
        if (at != std::string::npos) s.replace(at, 3, t.hint);
      }
    }
  }
  return s;
}

std::optional<long> u_ds_busca_ext::own_sqlpreview(dw::SqlPreview& preview) {
  // Searches only: an update is sent as the engine made it.
  if (preview.request != dw::SqlRequest::Retrieve) return 0L;
  const bool force = i_bnotafiscal && has_session() && f_busca_ini(session(), "QUORIN", "FORCEIDX").value_or("") == "S";
  marked_sql m = marked_sql::encode(preview.statement, *preview.params);
  const std::string before = m.text;
  m.text = rewrite(m.text, force);
  if (m.text == before) return 0L;
  auto [text, values] = m.decode();
  preview.statement = std::move(text);
  preview.new_params = std::move(values);
  preview.params = &*preview.new_params;
  return 0L;
}

std::optional<long> u_ds_busca_ext::own_dberror(const dw::DbErrorInfo& /*error*/) { return 1L; }

}  // namespace quorin
