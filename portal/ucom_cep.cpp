// The postal-code component's members. The user's search text reaches SQL only as bound values:
// street and district as LIKE patterns whose own "%", "_" and "!" are escaped, so a search for
// "50%" looks for the characters, not for anything starting with 50.
#include "portal/ucom_cep.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/db/session_transaction.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using T = ucom_cep;

QUORIN_CLASS(ucom_cep, uo_webgen) {
  c.property("uoutil", &T::uoutil);
  c.property("i_slog", &T::i_slog);
  c.property("i_sbai", &T::i_sbai);
  c.property("i_scid", &T::i_scid);
  c.property("i_suf", &T::i_suf);
  c.property("i_scep", &T::i_scep);
  c.property("i_bbuscarcep", &T::i_bbuscarcep);
  c.function("uof_buscar_cep", &T::uof_buscar_cep, {"p_scep"});
  c.function("uof_buscar_end", &T::uof_buscar_end, {"p_slog", "p_sbai", "p_scid", "p_suf"});
  c.function("uof_obter_token", &T::uof_obter_token, {"p_sstring"});
  c.function("uof_cep", &T::uof_cep, {"p_slog", "p_sbai", "p_scid", "p_suf", "p_scep"});
  c.function("uof_limpa_string", &T::uof_limpa_string, {"p_string"});
  c.function("uof_prepara", &T::uof_prepara, {"p_send", "p_scid", "p_sbai", "p_sufe"});
  c.function("uof_prepara_cep", &T::uof_prepara_cep, {"p_scep"});
}

namespace {

std::string text_of(const rt::Value& v) { return v.is_null() ? std::string() : v.to_string(); }
std::string trimmed(const rt::Value& v) { return rt::trim(text_of(v)); }

// The accented letters of the postal pages and their plain forms (UTF-8).
constexpr std::array<std::pair<std::string_view, char>, 46> kAccents = {{
    {"À", 'A'}, {"Ã", 'A'}, {"Á", 'A'}, {"Ä", 'A'}, {"Â", 'A'}, {"à", 'a'}, {"ã", 'a'}, {"á", 'a'},
    {"ä", 'a'}, {"â", 'a'}, {"É", 'E'}, {"Ê", 'E'}, {"Ë", 'E'}, {"È", 'E'}, {"é", 'e'}, {"ê", 'e'},
    {"ë", 'e'}, {"è", 'e'}, {"Ì", 'I'}, {"Í", 'I'}, {"Ï", 'I'}, {"Î", 'I'}, {"ì", 'i'}, {"í", 'i'},
    {"ï", 'i'}, {"î", 'i'}, {"Ò", 'O'}, {"Õ", 'O'}, {"Ó", 'O'}, {"Ö", 'O'}, {"Ô", 'O'}, {"ò", 'o'},
    {"õ", 'o'}, {"ó", 'o'}, {"ö", 'o'}, {"ô", 'o'}, {"Ù", 'U'}, {"Ú", 'U'}, {"Ü", 'U'}, {"Û", 'U'},
    {"ù", 'u'}, {"ú", 'u'}, {"ü", 'u'}, {"û", 'u'}, {"Ç", 'C'}, {"ç", 'c'},
}};

constexpr std::array<std::string_view, 10> kStreetTypes = {"ALAMEDA", "AVENIDA",    "BAIXA", "BLOCO",    "CONJUNTO",
                                                           "LOTEAMENTO", "RUA", "TRAVESSA", "VALE", "VIA"};
constexpr std::array<std::string_view, 5> kArticles = {"DA", "DAS", "DO", "DOS", "DE"};

std::string first_word(const std::string& text) {
  const std::size_t blank = text.find(' ');
  return blank == std::string::npos ? std::string() : text.substr(0, blank);
}

}  // namespace

std::string f_buscanome(const std::string& p_texto) {
  std::string out;
  bool in_blanks = false;
  for (char c : p_texto) {
    if (c == ' ') {
      if (!in_blanks) out += '%';
      in_blanks = true;
    } else {
      out += c;
      in_blanks = false;
    }
  }
  return out;
}

std::string like_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '!' || c == '%' || c == '_') out += '!';
    out += c;
  }
  return out;
}

void ucom_cep::constructor() {
  uo_webgen::constructor();
  i_dsn_cep = session().create_as<nv_datastore>("nv_datastore");
  if (i_dsn_cep->set_dataobject("d_ext_resp") != 1)
    throw rt::RuntimeError("O objeto d_ext_resp não foi encontrado.");
}

void ucom_cep::destructor() {
  i_dsn_cep.reset();
  uo_webgen::destructor();
}

nv_datastore& ucom_cep::store() {
  if (!i_dsn_cep) throw rt::RuntimeError("O objeto d_ext_resp não foi criado.");
  return *i_dsn_cep;
}

std::string ucom_cep::result_text() { return store().describe("datawindow.data"); }

void ucom_cep::add_result(const std::string& cep, const std::string& tipo, const std::string& logradouro,
                          const std::string& comple, const std::string& bairro, const std::string& cidade,
                          const std::string& uf, const std::string& abrev) {
  nv_datastore& ds = store();
  const std::int32_t row = ds.insertrow(0);
  if (row <= 0) return;
  ds.setitem(row, "cep", rt::Value::string(cep));
  ds.setitem(row, "tipo_log", rt::Value::string(tipo));
  ds.setitem(row, "logradouro", rt::Value::string(logradouro));
  ds.setitem(row, "comple_log", rt::Value::string(comple));
  ds.setitem(row, "bairro", rt::Value::string(bairro));
  ds.setitem(row, "cidade", rt::Value::string(cidade));
  ds.setitem(row, "uf", rt::Value::string(uf));
  ds.setitem(row, "abrev_tipo", rt::Value::string(abrev));
}

std::int32_t ucom_cep::uof_buscar_cep(const std::string& p_scep) {
  store().reset();
  db::Transaction& sqlca = db::sqlca(session());
  db::Cursor cursor = sqlca.declare_cursor(
      "SELECT t.nome_tipo, l.nome_log, b.extenso_bai, c.nome_local, l.comple_log, l.uf_log, t.abrev_tipo "
      "FROM cep_log l "
      "JOIN cep_loc c ON c.chave_local = l.chvlocal_log AND c.uf_local = l.uf_log "
      "JOIN cep_bai b ON b.chvloc_bai = l.chvlocal_log AND b.chave_bai = l.chvbai1_log AND b.uf_bai = l.uf_log "
      "JOIN cep_tit t ON t.chave_tipo = l.chvtipo_log AND t.log_tipo = '1' "
      "WHERE l.cep8_log = ?");
  sqlca.open(cursor, {rt::Value::string(p_scep)});
  if (sqlca.sqlcode != 0) return 0;
  db::Row row, first;
  int found = 0;
  while (found < 2 && sqlca.fetch(cursor, row) && sqlca.sqlcode == 0) {
    if (found++ == 0) first = row;
  }
  sqlca.close(cursor);
  // Several addresses for one code are as good as none: the page cannot choose.
  if (found != 1) return 0;
  add_result(p_scep, trimmed(first[0]), trimmed(first[1]), trimmed(first[4]), trimmed(first[2]), trimmed(first[3]),
             text_of(first[5]), trimmed(first[6]));
  return 1;
}

std::string ucom_cep::uof_prepara_cep(const std::string& p_scep) {
  if (p_scep.empty()) return {};
  std::string cep = p_scep;
  const std::size_t dash = cep.find('-');
  if (dash != std::string::npos) cep.erase(dash, 1);
  return uof_buscar_cep(cep) == 1 ? result_text() : std::string();
}

std::string ucom_cep::uof_obter_token(const std::optional<std::string>& p_sstring) {
  if (!p_sstring) return {};
  db::Transaction& sqlca = db::sqlca(session());
  std::string text = *p_sstring;
  const std::string word = first_word(text);
  if (!word.empty()) {
    for (std::string_view type : kStreetTypes) {
      db::Row row;
      sqlca.select_into("SELECT abrev_tipo FROM cep_tit WHERE nome_tipo = ? AND log_tipo = '1' ORDER BY chave_tipo LIMIT 1",
                        {rt::Value::string(std::string(type))}, row);
      const std::string abrev = sqlca.sqlcode == 0 && !row.empty() ? rt::trim(text_of(row[0])) : std::string();
      std::size_t cut = 0;
      if (word == type) cut = type.size();
      else if (!abrev.empty() && word == abrev + ".") cut = abrev.size() + 1;
      else if (!abrev.empty() && word == abrev) cut = abrev.size();
      if (cut) {
        text.erase(0, cut);
        break;
      }
    }
  }
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) text.erase(comma);
  text = rt::trim(text);
  const std::string article = first_word(text);
  for (std::string_view a : kArticles) {
    if (article == a) {
      text = text.substr(a.size() + 1) + ", " + std::string(a);
      break;
    }
  }
  return text;
}

std::string ucom_cep::limpa(const std::string& p_string) {
  std::string out;
  for (std::size_t i = 0; i < p_string.size();) {
    bool replaced = false;
    if (static_cast<unsigned char>(p_string[i]) >= 0x80) {
      for (const auto& [accented, plain] : kAccents) {
        if (p_string.compare(i, accented.size(), accented) == 0) {
          out += plain;
          i += accented.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += p_string[i++];
  }
  return out;
}

std::int32_t ucom_cep::uof_buscar_end(const std::string& p_slog, const std::string& p_sbai, const std::string& p_scid,
                                      const std::string& p_suf) {
  store().reset();
  const std::string street = "%" + f_buscanome(like_escaped(uof_limpa_string(uof_obter_token(p_slog))) + "%");
  const std::string district = f_buscanome(like_escaped(uof_limpa_string(p_sbai)) + "%");
  const std::string city = uof_limpa_string(p_scid);
  // d_busca_cep_bai: candidate streets of the city and state whose name and district match.
  auto search = session().create_as<nv_datastore>("nv_datastore");
  std::int32_t count = 0;
  if (search->set_dataobject("d_busca_cep_bai") == 1) {
    search->settransobject(db::sqlca(session()));
    const std::int32_t rows = search->retrieve({district, street, city, p_suf});
    for (std::int32_t r = 1; r <= rows; ++r) {
      auto item = [&](const char* column) { return search->getitem(r, column); };
      add_result(text_of(item("cep8_log")), trimmed(item("nome_tipo")), text_of(item("nome_log")),
                 trimmed(item("comple_log")), trimmed(item("extenso_bai")), p_scid, p_suf, trimmed(item("abrev_tipo")));
      ++count;
    }
  }
  if (count == 0 && !p_sbai.empty()) return uof_buscar_end(p_slog, "", p_scid, p_suf);
  return count;
}

std::string ucom_cep::uof_prepara(const std::string& p_send, const std::string& p_scid, const std::string& p_sbai,
                                  const std::string& p_sufe) {
  db::Transaction& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT cfg_cid, cfg_uf FROM cfg", {}, row);
  const bool have_cfg = sqlca.sqlcode == 0 && row.size() == 2;
  std::string city = p_scid, state = p_sufe;
  if (rt::trim(city).empty() && have_cfg) city = text_of(row[0]);
  if (rt::trim(state).empty() && have_cfg) state = text_of(row[1]);
  if (p_send.empty() || city.empty() || state.empty()) return {};
  uof_buscar_end(p_send, p_sbai, city, state);
  return result_text();
}

void ucom_cep::uof_cep(const std::string& p_slog, const std::string& p_sbai, const std::string& p_scid,
                       const std::string& p_suf, const std::string& p_scep) {
  db::Transaction& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT COUNT(*) FROM cep_ufs", {}, row);
  if (sqlca.sqlcode != 0 || row.empty() || row[0].is_null() || row[0].to_int64() <= 0) return;
  i_slog = p_slog;
  i_sbai = p_sbai;
  i_scid = p_scid;
  i_suf = p_suf;
  i_scep = p_scep;
}

}  // namespace quorin
