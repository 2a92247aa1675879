// uo_webgen: the business-object base of the page components. It connects the session's sqlca
// from the settings at activation and enlists it in the object context, keeps the incoming and
// outgoing message lists, casts the transaction vote (through the object context, or COMMIT and
// ROLLBACK itself without one), turns an SQL error into a user message with a failed unit of work
// and renders the outgoing messages as HTML boxes. Not the message list itself (ucom_msg) nor the
// connect rules (base/db_session.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/component_log.h"
#include "base/u_nv_ini.h"
#include "datawindow/nv_datastore.h"
#include "messages/ucom_msg.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

class uo_webgen : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(uo_webgen)

 public:
  using Text = std::optional<std::string>;

  std::string i_smensagem;
  bool i_busarodbc = false;

  void activate() override;
  void deactivate() override;
  void destructor() override;

  void debugstart();
  void debugend();
  bool uof_erro_sql(const Text& p_msg);
  std::string uof_get_mensagem() { return i_smensagem; }
  bool uof_dbconnect();
  void uof_dbdisconnect();
  std::int32_t uof_set_msg_obj(const Text& p_smsg);
  std::string uof_get_msg();
  void uof_add_msg_dado_out(const Text& p_smsg, const Text& p_sid);
  Text uof_get_msg_dado_out(const Text& p_sid);
  Text uof_get_msg_dado_in(const Text& p_sid);
  void uof_add_msg_erro_out(const Text& p_smsg);
  void uof_add_msg_info_out(const Text& p_smsg);
  void uof_add_msg_atencao_out(const Text& p_smsg);
  void uof_add_msg_sucesso_out(const Text& p_smsg);
  // A browser prompt whose answer comes back as the self-link argument info_prompt: TRUE when
  // the incoming info_prompt already answers p_sid (or there is none), else the prompt's script
  // goes into an erro message and the result is FALSE. The data in the script is written as
  // JavaScript string text, so it cannot end the string or the script element.
  bool uof_add_msg_prompt_out(const Text& p_sid, const Text& p_smsg, const Text& action,
                              const std::shared_ptr<nv_datastore>& ds);
  void completework() { of_completework(); }
  bool isconnected();
  std::shared_ptr<ucom_msg> uof_get_msg_obj_in() { return in(); }
  std::shared_ptr<ucom_msg> uof_get_msg_obj_out() { return out(); }
  std::int32_t uof_import_msg_out(const std::shared_ptr<ucom_msg>& msgobjout);
  std::int32_t uof_import_msg_in(const std::shared_ptr<ucom_msg>& msgobjin);
  std::int32_t uof_count_msg_out() const { return i_uomsgpbout ? i_uomsgpbout->uof_get_msg_count() : 0; }
  std::int32_t uof_count_msg_in() const { return i_uomsgpbin ? i_uomsgpbin->uof_get_msg_count() : 0; }
  void uof_add_msg_confirmacao_out(const Text& p_smsg, const Text& p_sid);
  bool uof_add_msg_confirm_out(const Text& p_sid, const Text& p_smsg, const Text& action,
                               const std::shared_ptr<nv_datastore>& ds);
  std::int32_t uof_count_msg_ex_out(const Text& p_smsgtype) const;
  std::int32_t uof_count_msg_ex_in(const Text& p_smsgtype) const;
  std::int32_t uof_add_msg_dado_in(const Text& p_smsg, const Text& p_sid);
  void uof_debug(const std::string& as_msg);
  void uof_set_prefix(const Text& as_prefix);

  // One HTML box per shown message: the text escaped for HTML, its line breaks as <BR>.
  static std::string html_box(std::int32_t type, const std::string& text);

 protected:
  static constexpr const char* asp_date_format = "yyyy-mm-dd";
  static constexpr const char* js_date_format = "yyyy-mm-dd";
  static constexpr const char* asp_time_format = "hh:mm:ss.ffffff";
  static constexpr const char* js_time_format = "hh:mm:ss.ffffff";
  static constexpr const char* asp_datetime_format = "yyyy-mm-dd hh:mm:ss.ffffff";
  static constexpr const char* js_datetime_format = "yyyy-mm-dd hh:mm:ss.ffffff";

  // The vote at the end of the unit of work, and the commit permission inside it.
  void of_completework();
  void of_continuework(bool ballowcommit);

  std::optional<u_nv_ini> ini;

 private:
  std::shared_ptr<ucom_msg> in();
  std::shared_ptr<ucom_msg> out();

  std::shared_ptr<ucom_msg> i_uomsgpbin;
  std::shared_ptr<ucom_msg> i_uomsgpbout;
  // The message texts of the prompts this object built, each with its HTML: the question
  // escaped, the system's own script as written. A text from anywhere else is escaped whole.
  std::vector<std::pair<std::string, std::string>> prompt_html_;
  // The unit of work failed. Kept per unit of work: the vote that ends it clears it, and so does
  // deactivation, so one failure does not condemn the object's later units.
  bool ib_updatefailed = false;
  component_log log_;
  std::string is_prefix;  // the debug output prefix of uof_set_prefix
};

}  // namespace quorin
