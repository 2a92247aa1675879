// The news component's members. Values reach SQL only as bound parameters; every value from the
// table reaches the HTML escaped, the item id in the links also URL-encoded (page link) or
// written as a JavaScript string (edit link).
#include "portal/ucom_noticias.h"

#include "base/date_time.h"
#include "platform/asp/encoding.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/exchange.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using T = ucom_noticias;

QUORIN_CLASS(ucom_noticias, uo_webgen) {
  c.function("uof_get_noticia_full", &T::uof_get_noticia_full, {"id_noticia"});
  c.function("uof_set_destaque", &T::uof_set_destaque, {});
  c.function("uof_get_id", &T::uof_get_id, {});
  c.function("uof_get_imagem", &T::uof_get_imagem, {});
  c.function("uof_get_texto", &T::uof_get_texto, {});
  c.function("uof_get_titulo", &T::uof_get_titulo, {});
  c.function("uof_get_user", &T::uof_get_user, {});
  c.function("uof_get_noticias", &T::uof_get_noticias, {"user", "grp_cod"});
}

namespace {

std::string text_of(const rt::Value& v) { return v.is_null() ? std::string() : v.to_string(); }

// The id as the argument of the page function: a JavaScript string whose characters cannot end
// the string, the script or the attribute (the result is escaped for HTML after).
std::string js_string(const std::string& text) {
  std::string out = "'";
  for (unsigned char c : text) {
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string ucom_noticias::html_text(const std::string& text) {
  std::string escaped = platform::dw::html_escaped(text);
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\r') {
      if (i + 1 < escaped.size() && escaped[i + 1] == '\n') ++i;
      out += "<BR>";
    } else if (escaped[i] == '\n') {
      out += "<BR>";
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string ucom_noticias::uof_get_noticia_full(const std::string& id_noticia) {
  db::Transaction& sqlca = db::sqlca(session());
  db::Row row;
  sqlca.select_into("SELECT ntc_titulo, ntc_texto, ntc_imagem FROM web_ntc WHERE ntc_id = ?",
                    {rt::Value::string(id_noticia)}, row);
  // An unknown id (or a failed read) keeps the fields of the last item read.
  if (sqlca.sqlcode == 0 && row.size() == 3) {
    ntc_titulo = text_of(row[0]);
    ntc_texto = text_of(row[1]);
    ntc_imagem = text_of(row[2]);
  }
  std::string html = "<P class='titulo_destaque'>" + html_text(ntc_titulo) + "</P><P class='texto_destaque'>";
  if (!ntc_imagem.empty())
    html += "<IMG class='destaque' SRC='img/sys/noticias/" + platform::dw::html_escaped(ntc_imagem) + "'>";
  return html + html_text(ntc_texto) + "</P>";
}

std::int16_t ucom_noticias::uof_set_destaque() {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  db::Row row;
  sqlca.select_into(
      "SELECT ntc_id, ntc_titulo, ntc_texto, ntc_imagem, ntc_usi_login FROM web_ntc WHERE ntc_dt_exp >= ? "
      "ORDER BY ntc_tipo ASC, ntc_dthr DESC LIMIT 1",
      {rt::Value::datetime(f_server_datetime(s))}, row);
  if (sqlca.sqlcode != 0 || row.size() != 5 || text_of(row[0]).empty()) return 0;
  ntc_id = text_of(row[0]);
  ntc_titulo = text_of(row[1]);
  ntc_texto = text_of(row[2]);
  ntc_imagem = text_of(row[3]);
  ntc_usi_login = text_of(row[4]);
  return 1;
}

std::string ucom_noticias::uof_get_noticias(const std::string& user, const std::string& grp_cod) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  db::Cursor cursor = sqlca.declare_cursor(
      "SELECT ntc_id, ntc_titulo, ntc_usi_login FROM web_ntc WHERE ntc_tipo = 'N' "
      "AND (ntc_grp_cod IS NULL OR ntc_grp_cod = ?) AND ntc_dt_exp >= ? ORDER BY ntc_dthr DESC");
  sqlca.open(cursor, {rt::Value::string(grp_cod), rt::Value::datetime(f_server_datetime(s))});
  if (sqlca.sqlcode != 0) return {};
  std::string html = "<TABLE>";
  int items = 0;
  db::Row row;
  while (sqlca.fetch(cursor, row) && sqlca.sqlcode == 0) {
    ntc_id = text_of(row[0]);
    ntc_titulo = text_of(row[1]);
    ntc_usi_login = text_of(row[2]);
    std::string edit;
    if (ntc_usi_login == user) {
      const std::string arg = all_digits(ntc_id) ? ntc_id : js_string(ntc_id);
      edit = " (<A HREF='javascript:Ntc_Editar( " + platform::dw::html_escaped(arg) + " )'>editar</A>)";
    }
    html += "<TR><TD valign=top>> </TD><TD><A HREF='noticia_full.asp?id=" +
            platform::dw::html_escaped(platform::asp::url_encode(ntc_id, platform::asp::kCodePageUtf8)) + "'>" +
            html_text(ntc_titulo) + "</A>" + edit + "</TD></TR>";
    ++items;
  }
  const bool failed = sqlca.sqlcode < 0;
  sqlca.close(cursor);
  if (failed || items == 0) return {};
  return html + "</TABLE>";
}

}  // namespace quorin
