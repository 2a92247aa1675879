// ucom_caixa_postal: the internal mailbox of the web application. Users send messages to other
// users, to every user of a group or a sector, mark them read and delete them; every recipient
// gets a row of its own in msg and the sender keeps a read copy. A reply to a message generated
// for a maintenance request is also written as an evolution entry of that request. The sender is
// always the login of the session serving the call, and a user reaches only the rows addressed to
// or sent by that login. Not the listing of a mailbox (the pages' DataWindows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "component/uo_webgen.h"
#include "platform/runtime/datetime.h"
#include "util/components/ucom_util.h"

namespace quorin {

class ucom_caixa_postal : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_caixa_postal)

 public:
  using Strings = std::vector<std::string>;

  // A deletion list holds at most this many ids per call.
  static constexpr std::size_t kMaxDeleteIds = 500;

  std::shared_ptr<ucom_util> uoutil;
  std::string sassunto, stexto;
  std::int32_t nid = 0;
  std::string sremetente;
  std::string sstatus = "N";
  std::string sconfirmar = "N";
  platform::rt::DateTime dtenvio;
  std::string sentregaaogrupo = "N";
  std::string stipoespecial, sdadosespecial;

  std::string uof_definir_destino(const Strings& p_scod, const Strings& p_stipocod);
  void uof_incluir_destinatario(const std::string& p_susrlogin);
  std::string uof_enviar(bool p_bconfirmar, bool p_bentrega_ao_grupo);
  std::int16_t uof_marcar_lida(std::int32_t p_nid);
  std::int16_t uof_excluir_msg(const std::string& p_slista);
  std::string uof_select_usr(const std::string& p_sgrupo, const std::string& p_ssetor, std::int32_t p_nsize);
  void uof_set_lista_destino(const std::string& p_slista);
  void uof_set_id_msg_reply(std::int32_t an_id_msg_reply) { nmsgreply = an_id_msg_reply; }
  std::int16_t uof_receber(std::int32_t) { return 0; }
  std::string uof_enviar_msg(const std::string& p_slogin, const std::string& p_slistadest,
                             const std::string& p_sassunto, const std::string& p_stexto,
                             const std::string& p_sconfirmar, const std::string& p_scopia);

  // The recipients collected so far, in the order added.
  const Strings& destinatarios() const { return sdestinatarios; }
  // The ids of a deletion list: items split at ",", trimmed, an empty item 0. Throws
  // RuntimeError for an item that is not a whole number or a list longer than kMaxDeleteIds.
  static std::vector<std::int32_t> ids_of_list(const std::string& p_slista);

 private:
  // The session's login; throws RuntimeError when the call has none.
  std::string session_login();
  // The recipient logins of a query with one bound code.
  void add_logins_of(const char* sql, const std::string& code);

  std::string login;
  std::int32_t nmsgreply = 0;
  std::string slistadestino;
  Strings sdestinatarios;
  std::int32_t nrlscod = 0;
};

}  // namespace quorin
