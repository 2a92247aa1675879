// ucom_noticias: the news pages' component. It reads the items of web_ntc and hands them to the
// page as HTML fragments (the current list for a group with the author's edit link, one item in
// full) or field by field (the current highlight). Everything taken from the table is escaped
// for HTML, so a stored title or text shows as text and never becomes markup of the page. It
// only reads; not the editing of news (a page of its own).
#pragma once

#include <cstdint>
#include <string>

#include "component/uo_webgen.h"

namespace quorin {

class ucom_noticias : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_noticias)

 public:
  std::string uof_get_noticia_full(const std::string& id_noticia);
  std::int16_t uof_set_destaque();
  std::string uof_get_id() { return ntc_id; }
  std::string uof_get_imagem() { return ntc_imagem; }
  std::string uof_get_texto() { return ntc_texto; }
  std::string uof_get_titulo() { return ntc_titulo; }
  std::string uof_get_user() { return ntc_usi_login; }
  std::string uof_get_noticias(const std::string& user, const std::string& grp_cod);

  // A stored text as HTML text: escaped, its line breaks as <BR>.
  static std::string html_text(const std::string& text);

 private:
  // The fields of the last item read.
  std::string ntc_id, ntc_titulo, ntc_texto, ntc_imagem, ntc_usi_login;
};

}  // namespace quorin
