// The build profile: what a build of the component library has, asked by the code where builds
// differ ("does this build have data rules?"). The libraries for the current runtime
// (OrvexCom11, QuorinCom11) have everything; the libraries for the older runtime (OrvexCom,
// QuorinCom) are built from the same sources with a profile that leaves some parts out. A module
// gives each of its sessions its profile; a session without one has the current runtime's.
// Not a switch for tests to turn features on and off one by one, and not settings of a site.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime/interface_shape.h"
#include "platform/runtime/session.h"

namespace quorin {

struct BuildProfile {
  std::string_view name;  // "OrvexCom11"
  // The older runtime: one runtime session per calling thread, reused by its objects.
  bool session_per_thread = false;
  // The component base's `i_busarodbc`, `uof_debug` and `uof_set_prefix`.
  bool base_debug_members = true;
  // The SQL Native Client OLE DB family in the database connect.
  bool sql_native_client = true;
  // The run-time libraries come from "\quorin\pbd\" + the application folder.
  bool libraries_by_application = false;
  // The longest message text (characters) and what replaces a longer one.
  std::int64_t message_text_limit = 307200;
  std::string_view message_too_long = "A Mensagem Excedeu 300 Kb.";
  // The encoding the message list's XML declares.
  std::string_view message_xml_encoding = "ISO-8859-1";
  // The parameter bag cleans values added by key and checks the values it gives out.
  bool bag_cleaning = true;
  bool bag_request_check = true;
  // PDF output (the report PDF and the PDF back-ends), the web data rules, the outer-join
  // rewrite of retrievals, and the company selection of logins.
  bool pdf_backends = true;
  bool data_rules = true;
  bool outer_join_rewrite = true;
  bool company_selection = true;
  // The two-argument `uof_login` of the user class and `uof_qst_verifica_ex` of the questionnaire
  // class are members of their interfaces.
  bool login_member = false;
  bool questionnaire_check_member = false;
};

// The profiles of the four libraries.
const BuildProfile& orvexcom11_profile();
const BuildProfile& quorincom11_profile();
const BuildProfile& orvexcom_profile();
const BuildProfile& quorincom_profile();

// The session's profile (the current runtime's when the module gave none), and the giving.
const BuildProfile& build_profile(platform::rt::Session& session);
void set_build_profile(platform::rt::Session& session, const BuildProfile& profile);

// The interface changes a profile makes: the members it leaves out and the overload forms it
// exposes.
platform::rt::InterfaceShape interface_shape(const BuildProfile& profile);

}  // namespace quorin
