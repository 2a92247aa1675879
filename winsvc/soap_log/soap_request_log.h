// The request log of SOAP calls (tables mdl_file, mdl and the event row in evt) and the network
// client as the system's code creates it: with the session's drive, the application's name as
// user agent, the certificate store's password and this log. Not the HTTP client itself
// (winsvc/u_nv_inet.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/session.h"
#include "winsvc/u_nv_capicom.h"
#include "winsvc/u_nv_inet.h"

namespace quorin {

class soap_request_log : public inet_request_log {
 public:
  explicit soap_request_log(platform::rt::Session& session) : session_(session) {}

  // WS_ER_MSG: the settings-table row of an empty group, else [uof_corvani] WS_ER_MSG; "N" by
  // default. Only "S" turns the SOAP 1.2 fault text on.
  bool soap12_fault_text() override;

  // The exchange as one unit of side work on the session's transaction: a mdl_file row per text
  // that is not empty, the mdl row and the evt row. The caller's own unfinished work is neither
  // committed nor rolled back. When a row fails, the rows already written are taken back and the
  // answer is 0 with "Erro na geração do log. (...)" and the database's text in `error`;
  // `il_mdl` is set only once the mdl row exists. A failed evt row alone does not fail the log
  // (it goes to the debug output): at most one event per login and date-time is kept.
  std::int32_t save_log(const soap_log_entry& entry, std::int32_t& il_mdl, std::string& error) override;

  // One text as a mdl_file row (UTF-16LE bytes when f_usar_blob says so, else text): its id, or
  // 0 with the reason in `error`.
  std::int32_t save_log_detail(const std::string& al_content, std::string& error);

 private:
  platform::rt::Session& session_;
};

// The settings of the certificate store: QUORIN/CERT_SENHA (the PKCS#12 password, stored
// enciphered by vl_cst_encryptor with the key QUORIN/CHAVE_CRIPTO; empty by default), QUORIN/CERT_TESTE_SERVIDOR and QUORIN/CERT_TESTE_SERIE for u_nv_capicom.teste.
capicom_settings f_capicom_settings(platform::rt::Session& session);

// A network client of the session, with its drive, the request log and the store's password.
std::unique_ptr<u_nv_inet> f_create_inet(platform::rt::Session& session);

}  // namespace quorin
