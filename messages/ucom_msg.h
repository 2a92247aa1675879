// ucom_msg: the message list. An ordered list of messages (identifier, type, text) that pages and
// components hand to one another as a live object or as its XML or JSON text. The store is a
// DataStore over the system's object d_msg01ext; the XML form is the engine's export and import
// through that object's template, the JSON form the row array of nv_json. The list holds no
// connection, reads no settings and writes no log; its only tie to COM+ is `completework`. Not
// the parameter bag (nv_array_assoc.h), which writes the same XML form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messages/nv_array_assoc.h"
#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"

namespace quorin {

struct BuildProfile;

class ucom_msg : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(ucom_msg)

 public:
  using Text = std::optional<std::string>;

  // The message types. The list never checks a type: any number, and null, is stored as given.
  static constexpr std::int32_t confirmacao = 0;
  static constexpr std::int32_t informacao = 1;
  static constexpr std::int32_t erro = 2;
  static constexpr std::int32_t atencao = 3;
  static constexpr std::int32_t dado = 4;
  static constexpr std::int32_t sucesso = 5;

  // The longest text a message keeps, in characters, and what replaces a longer one (the current
  // runtime's builds; the build profile has each build's).
  static constexpr std::int64_t max_text_length = 307200;
  static constexpr const char* text_too_long = "A Mensagem Excedeu 300 Kb.";

  // The constants as the interface's read-only properties read them.
  std::int32_t get_confirmacao() const { return confirmacao; }
  std::int32_t get_informacao() const { return informacao; }
  std::int32_t get_erro() const { return erro; }
  std::int32_t get_atencao() const { return atencao; }
  std::int32_t get_dado() const { return dado; }
  std::int32_t get_sucesso() const { return sucesso; }

  ucom_msg();
  ~ucom_msg() override;

  // COM+ deactivation empties the store and lets it go; the next add, import or serialisation
  // makes a new, empty one.
  void deactivate() override;

  // The XML document: the ISO-8859-1 declaration directly followed by <msg>, one <it> per
  // message with <id>, <tp> and <tx>. `ab_complete` changes nothing.
  std::string uof_tostring();
  std::string uof_tostringex(bool ab_complete);
  // Appends the messages of an XML document of that shape; the number appended, or the engine's
  // negative import answer (the list keeps what it had).
  std::int32_t uof_fromstring(const std::string& p_smsg);
  // {"cols":["smsgid","nmsgtype","smsgtexto"],"rows":[...]}.
  std::string uof_to_json();
  // Writes the list as XML to a file (a Windows path, through the session's drive). Always 1: a
  // failed write goes only to the debug output.
  std::int32_t save_xml(const std::string& as_file);

  std::int32_t uof_get_msg_count() const;
  std::int32_t uof_get_msg_count_ex(const Text& p_smsgtype) const;

  // Appends a message with all three fields null; its number.
  std::int32_t uof_add_msg();
  // Adds, or replaces the last message whose identifier matches without regard to case (a null
  // identifier, or one of blanks only, always appends); the row number.
  std::int32_t uof_add_msg_ex(const Text& p_smsg, std::optional<std::int32_t> p_nmsgtype, const Text& p_smsgid);
  std::int32_t uof_add_msg_erro(const Text& p_smsg);
  std::int32_t uof_add_msg_info(const Text& p_smsg);
  std::int32_t uof_add_msg_atencao(const Text& p_smsg);
  std::int32_t uof_add_msg_sucesso(const Text& p_smsg);
  std::int32_t uof_add_msg_dado(const Text& p_smsg, const Text& p_smsgid);
  std::int32_t uof_add_msg_confirmacao(const Text& p_smsg, const Text& p_smsgid);

  // Identifier, text and type of message n (1-based); null, null and -1 outside 1 .. count.
  Text uof_get_id(std::int32_t p_nmsgnum) const;
  Text uof_get_msg(std::int32_t p_nmsgnum) const;
  std::optional<std::int32_t> uof_get_msg_type(std::int32_t p_nmsgnum) const;
  // The text name of message n's type; "" for any number outside 0 .. 5.
  std::string uof_get_msg_type_ex(std::int32_t p_nmsgnum) const;

  // Setters: 1, or -1 when n is no message number. A text over 307,200 characters is stored as
  // "A Mensagem Excedeu 300 Kb." and answers -1 (over 204,800, "A Mensagem Excedeu 200 Kb.", in
  // the builds for the older runtime).
  std::int32_t uof_set_msg(std::int32_t p_nmsgnum, const Text& p_smsgtexto);
  std::int32_t uof_set_msg_id(std::int32_t p_nmsgnum, const Text& p_smsgid);
  std::int32_t uof_set_msg_type(std::int32_t p_nmsgnum, std::optional<std::int32_t> p_nmsgtype);
  std::int32_t uof_set_msg_type_ex(std::int32_t p_nmsgnum, const Text& p_smsgtype);

  // The number of the last message whose identifier equals p_smsgid without regard to case; 0
  // when none, null for a null identifier.
  std::optional<std::int32_t> uof_get_msg_num(const Text& p_smsgid) const;
  // The text of that message; null when none.
  Text uof_get_msg_by_id(const Text& p_smsgid) const;

  // "ERRO" (any letter case) -> 2 ...; -1 for any other text and for null.
  std::int32_t uof_string_to_msg_type(const Text& p_smsgtype) const;
  static std::int32_t type_of_name(const Text& p_smsgtype);

  // Copies every message into the bag in order: a dado message through the keyed add (identifier
  // as key), every other one through the typed add.
  void add_to_array_assoc(const std::shared_ptr<nv_array_assoc>& data);

  // Votes SetComplete on the COM+ context when there is one; nothing else.
  void completework();
  // Makes the store when there is none.
  void create_ds();

 private:
  static std::string uof_msg_type_to_string(std::optional<std::int32_t> p_nmsgtype);
  std::int32_t count_of_type(std::int32_t type) const;
  bool is_message(std::int32_t n) const;
  platform::dw::DataStore& store();
  // The build's profile (the limit and replacement of a long text, the XML declaration).
  const BuildProfile& profile() const;


  std::unique_ptr<platform::dw::DataStore> i_dsmsg_;
};

}  // namespace quorin
