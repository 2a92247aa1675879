// The four libraries' profiles and the session's profile (build_profile.h).
#include "base/build_profile.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

constexpr BuildProfile current(std::string_view name) {
  BuildProfile p;
  p.name = name;
  return p;
}

// What both libraries for the older runtime lack or do otherwise.
constexpr BuildProfile older(std::string_view name) {
  BuildProfile p;
  p.name = name;
  p.session_per_thread = true;
  p.base_debug_members = false;
  p.sql_native_client = false;
  p.libraries_by_application = true;
  p.message_text_limit = 204800;
  p.message_too_long = "A Mensagem Excedeu 200 Kb.";
  p.message_xml_encoding = "UTF-8";
  p.bag_cleaning = false;
  p.bag_request_check = false;
  p.pdf_backends = false;
  p.data_rules = false;
  p.outer_join_rewrite = false;
  p.company_selection = false;
  p.questionnaire_check_member = true;
  return p;
}

constexpr BuildProfile orvexcom() {
  BuildProfile p = older("OrvexCom");
  p.login_member = true;
  return p;
}

constexpr BuildProfile orvexcom11_value = current("OrvexCom11");
constexpr BuildProfile quorincom11_value = current("QuorinCom11");
constexpr BuildProfile orvexcom_value = orvexcom();
constexpr BuildProfile quorincom_value = older("QuorinCom");

}  // namespace

// The session's profile. Session state is found by its type's name, so the type has external
// linkage: every library that carries a copy of this code (both builds of a module loaded in one
// process, a library folder's classes.so) reaches the same state.
struct BuildProfileState {
  const BuildProfile* profile = &orvexcom11_value;
};

const BuildProfile& orvexcom11_profile() { return orvexcom11_value; }
const BuildProfile& quorincom11_profile() { return quorincom11_value; }
const BuildProfile& orvexcom_profile() { return orvexcom_value; }
const BuildProfile& quorincom_profile() { return quorincom_value; }

const BuildProfile& build_profile(rt::Session& session) { return *session.state<BuildProfileState>().profile; }

void set_build_profile(rt::Session& session, const BuildProfile& profile) {
  session.state<BuildProfileState>().profile = &profile;
}

rt::InterfaceShape interface_shape(const BuildProfile& profile) {
  rt::InterfaceShape shape;
  if (!profile.base_debug_members) shape.left_out = {"i_busarodbc", "uof_debug", "uof_set_prefix"};
  if (profile.login_member) shape.exposed_forms.push_back({"ucom_user", "uof_login", 2});
  // The questionnaire check by exam codes is a member of the older builds only.
  if (profile.questionnaire_check_member)
    shape.exposed_forms.push_back({"ucom_pesqa", "uof_qst_verifica_ex", 2});
  else
    shape.left_out.push_back("uof_qst_verifica_ex");
  return shape;
}

}  // namespace quorin
