// ucom_cep: the postal-code component of the registration pages. It finds the address of a
// postal code and the postal codes of a street in the local copy of the national tables
// (cep_log, cep_bai, cep_loc, cep_tit, cep_ufs) and hands the rows of its result store
// (d_ext_resp) to the page as tab-separated text. f_buscanome turns search text into a LIKE
// pattern. It only reads; not the loading of the postal tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "component/uo_webgen.h"
#include "datawindow/nv_datastore.h"
#include "util/components/ucom_util.h"

namespace quorin {

// Search text as a LIKE pattern: every run of blanks becomes one "%", every other character is
// copied (so "%" and "_" already in the text keep their LIKE meaning; escape them first with
// like_escaped when the text comes from a user).
std::string f_buscanome(const std::string& p_texto);

// `text` with "!" "%" and "_" escaped by "!" (for LIKE ... ESCAPE '!').
std::string like_escaped(const std::string& text);

class ucom_cep : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_cep)

 public:
  void constructor() override;
  void destructor() override;

  std::shared_ptr<ucom_util> uoutil;
  std::string i_slog, i_sbai, i_scid, i_suf, i_scep;
  bool i_bbuscarcep = true;

  std::int32_t uof_buscar_cep(const std::string& p_scep);
  std::int32_t uof_buscar_end(const std::string& p_slog, const std::string& p_sbai, const std::string& p_scid,
                              const std::string& p_suf);
  std::string uof_obter_token(const std::optional<std::string>& p_sstring);
  void uof_cep(const std::string& p_slog, const std::string& p_sbai, const std::string& p_scid,
               const std::string& p_suf, const std::string& p_scep);
  std::string uof_limpa_string(const std::string& p_string) { return limpa(p_string); }
  std::string uof_prepara(const std::string& p_send, const std::string& p_scid, const std::string& p_sbai,
                          const std::string& p_sufe);
  std::string uof_prepara_cep(const std::string& p_scep);

  // The text without the accents of the postal pages (uof_limpa_string).
  static std::string limpa(const std::string& text);

 private:
  // The result store, made at construction.
  nv_datastore& store();
  std::string result_text();
  void add_result(const std::string& cep, const std::string& tipo, const std::string& logradouro,
                  const std::string& comple, const std::string& bairro, const std::string& cidade,
                  const std::string& uf, const std::string& abrev);

  std::shared_ptr<nv_datastore> i_dsn_cep;
};

}  // namespace quorin
