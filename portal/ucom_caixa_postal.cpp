// The mailbox's members. A sending (every recipient's row, the sender's copy and a maintenance
// reply's evolution entry) is one unit of work: committed whole or rolled back whole. Values
// reach SQL only as bound parameters and the HTML of the user list is escaped.
#include "portal/ucom_caixa_postal.h"

#include <charconv>
#include <optional>

#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "datawindow/nv_datastore.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/exchange.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using T = ucom_caixa_postal;

QUORIN_CLASS(ucom_caixa_postal, uo_webgen) {
  c.property("uoutil", &T::uoutil);
  c.readonly_property("nid", &T::nid);
  c.readonly_property("sremetente", &T::sremetente);
  c.property("sassunto", &T::sassunto);
  c.property("stexto", &T::stexto);
  c.readonly_property("sstatus", &T::sstatus);
  c.readonly_property("sconfirmar", &T::sconfirmar);
  c.readonly_property("dtenvio", &T::dtenvio);
  c.readonly_property("sentregaaogrupo", &T::sentregaaogrupo);
  c.readonly_property("stipoespecial", &T::stipoespecial);
  c.readonly_property("sdadosespecial", &T::sdadosespecial);
  c.function("uof_definir_destino", &T::uof_definir_destino, {"p_scod", "p_stipocod"});
  c.function("uof_incluir_destinatario", &T::uof_incluir_destinatario, {"p_susrlogin"});
  c.function("uof_enviar", &T::uof_enviar, {"p_bconfirmar", "p_bentrega_ao_grupo"});
  c.function("uof_marcar_lida", &T::uof_marcar_lida, {"p_nid"});
  c.function("uof_excluir_msg", &T::uof_excluir_msg, {"p_slista"});
  c.function("uof_select_usr", &T::uof_select_usr, {"p_sgrupo", "p_ssetor", "p_nsize"});
  c.function("uof_set_lista_destino", &T::uof_set_lista_destino, {"p_slista"});
  c.function("uof_set_id_msg_reply", &T::uof_set_id_msg_reply, {"an_id_msg_reply"});
  c.function("uof_receber", &T::uof_receber, {"p_nid"});
  c.function("uof_enviar_msg", &T::uof_enviar_msg,
             {"p_slogin", "p_slistadest", "p_sassunto", "p_stexto", "p_sconfirmar", "p_scopia"});
}

namespace {

std::string text_of(const rt::Value& v) { return v.is_null() ? std::string() : v.to_string(); }

// At most `n` characters of `text` (UTF-8 aware: a character is never cut in half).
std::string first_chars(const std::string& text, std::int64_t n) { return rt::left(text, n); }

std::optional<std::int32_t> whole_number(const std::string& text) {
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

}  // namespace

std::string ucom_caixa_postal::session_login() {
  const std::string who = rt::trim(f_get_login(session()));
  if (who.empty()) throw rt::RuntimeError("Usuário não identificado na sessão: a caixa postal exige um login.");
  return who;
}

void ucom_caixa_postal::uof_incluir_destinatario(const std::string& p_susrlogin) {
  for (const std::string& d : sdestinatarios)
    if (d == p_susrlogin) return;
  sdestinatarios.push_back(p_susrlogin);
}

void ucom_caixa_postal::add_logins_of(const char* sql, const std::string& code) {
  db::Transaction& sqlca = db::sqlca(session());
  db::Cursor cursor = sqlca.declare_cursor(sql);
  sqlca.open(cursor, {rt::Value::string(code)});
  if (sqlca.sqlcode != 0) return;
  db::Row row;
  Strings found;
  while (sqlca.fetch(cursor, row) && sqlca.sqlcode == 0)
    if (!row.empty() && !row[0].is_null()) found.push_back(row[0].to_string());
  sqlca.close(cursor);
  for (const std::string& l : found) uof_incluir_destinatario(l);
}

std::string ucom_caixa_postal::uof_definir_destino(const Strings& p_scod, const Strings& p_stipocod) {
  for (std::size_t i = 0; i < p_scod.size() && i < p_stipocod.size(); ++i) {
    const std::string& type = p_stipocod[i];
    if (type == "U") uof_incluir_destinatario(p_scod[i]);
    else if (type == "G")
      add_logins_of("SELECT u.usr_login FROM usr u JOIN grp g ON g.grp_cod = u.usr_grp WHERE g.grp_cod = ? "
                    "ORDER BY u.usr_login",
                    p_scod[i]);
    else if (type == "S")
      add_logins_of("SELECT u.usr_login FROM usr u JOIN stu s ON s.stu_usr_login = u.usr_login "
                    "WHERE s.stu_str_cod = ? ORDER BY u.usr_login",
                    p_scod[i]);
  }
  return {};
}

void ucom_caixa_postal::uof_set_lista_destino(const std::string& p_slista) {
  slistadestino = first_chars(p_slista, 255);
}

std::string ucom_caixa_postal::uof_enviar(bool p_bconfirmar, bool p_bentrega_ao_grupo) {
  rt::Session& s = session();
  db::Transaction& sqlca = db::sqlca(s);
  // The sender is the session's user, whatever the page names.
  login = session_login();
  sremetente = login;
  if (sdestinatarios.empty()) return "Você precisar definir o destinatário.";
  const rt::DateTime when = f_server_datetime(s);
  dtenvio = when;
  sconfirmar = p_bconfirmar ? "S" : "N";
  sentregaaogrupo = p_bentrega_ao_grupo ? "S" : "N";

  // All ids first: the counter is side work, so the rows below stay one unit of work.
  std::vector<std::int32_t> ids;
  ids.reserve(sdestinatarios.size());
  for (std::size_t i = 0; i < sdestinatarios.size(); ++i) ids.push_back(f_contador(s, "MSG", 0));

  if (nmsgreply > 0) {
    db::Row row;
    sqlca.select_into("SELECT msg_tipo_especial, msg_dados_especial FROM msg WHERE msg_id = ?",
                      {rt::Value::long_(nmsgreply)}, row);
    const std::string kind = sqlca.sqlcode == 0 && row.size() == 2 ? text_of(row[0]) : std::string();
    const std::string data = sqlca.sqlcode == 0 && row.size() == 2 ? text_of(row[1]) : std::string();
    const std::string event = f_busca_dupla_ini(s, "MANUT", "EMN_MSG_EV", "MANUT", "EMN_MSG_EV", "?");
    if (kind == "GEN" && data.rfind("MANUT", 0) == 0 && event != "?") {
      const std::string request = data.substr(5);
      const std::size_t dot = request.find('.');
      const auto serie = whole_number(rt::trim(request.substr(0, dot)));
      const auto num = dot == std::string::npos ? std::nullopt : whole_number(rt::trim(request.substr(dot + 1)));
      if (!serie || !num) {
        sqlca.rollback();
        return "Erro na atualização da evolução da solicitação de manutenção. (MNE)\nSolicitação inválida: " + request;
      }
      const std::size_t marker = stexto.find(">> Em");
      const std::string evolution = marker == std::string::npos ? stexto : stexto.substr(0, marker);
      sqlca.execute(
          "INSERT INTO mne (mne_mnt_serie, mne_mnt_num, mne_dthr, mne_usr_login, mne_texto, mne_emn_cod) "
          "VALUES (?, ?, ?, ?, ?, ?)",
          {rt::Value::long_(*serie), rt::Value::long_(*num), rt::Value::datetime(when), rt::Value::string(login),
           rt::Value::string(evolution), rt::Value::string(event)});
      if (sqlca.sqlcode < 0)
        return f_remote_erro_sql(s, "Erro na atualização da evolução da solicitação de manutenção. (MNE)");
      sqlca.execute("UPDATE mnt SET mnt_emn_cod = ? WHERE mnt_serie = ? AND mnt_num = ?",
                    {rt::Value::string(event), rt::Value::long_(*serie), rt::Value::long_(*num)});
      if (sqlca.sqlcode < 0)
        return f_remote_erro_sql(s, "Erro na atualização da evolução da solicitação de manutenção. (MNT)");
    }
  }

  const std::string subject = first_chars(sassunto, 255);
  for (std::size_t i = 0; i < sdestinatarios.size(); ++i) {
    nid = ids[i];
    const std::string& to = sdestinatarios[i];
    sqlca.execute(
        "INSERT INTO msg (msg_id, msg_dthr, msg_remetente, msg_destinatario, msg_assunto, msg_texto, msg_status, "
        "msg_confirmar, msg_entrega_ao_grupo, msg_tipo_especial, msg_dados_especial, msg_rls_cod, msg_msg_id_reply, "
        "msg_lista_destino) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {rt::Value::long_(nid), rt::Value::datetime(when), rt::Value::string(login), rt::Value::string(to),
         rt::Value::string(subject), rt::Value::string(stexto), rt::Value::string(to == login ? "L" : "E"),
         rt::Value::string(sconfirmar), rt::Value::string(sentregaaogrupo), rt::Value::string(stipoespecial),
         rt::Value::string(sdadosespecial), rt::Value::long_(nrlscod), rt::Value::long_(nmsgreply),
         rt::Value::string(slistadestino)});
    if (sqlca.sqlcode < 0) break;
  }
  if (sqlca.sqlcode >= 0) {
    sqlca.commit();
    if (sqlca.sqlcode == 0) return {};
  }
  std::string error = sqlca.sqlerrtext;
  if (error.empty()) error = "Erro desconhecido";
  sqlca.rollback();
  return error;
}

std::string ucom_caixa_postal::uof_enviar_msg(const std::string& p_slogin, const std::string& p_slistadest,
                                              const std::string& p_sassunto, const std::string& p_stexto,
                                              const std::string& p_sconfirmar, const std::string& p_scopia) {
  const std::string me = session_login();
  // The page may name the sender only as the session's own user.
  if (!rt::trim(p_slogin).empty() && rt::lower(rt::trim(p_slogin)) != rt::lower(me))
    return "Erro no envio da mensagem. \nO remetente deve ser o usuário da sessão.";
  login = me;
  const bool confirmar = p_sconfirmar == "true";
  const bool copia = p_scopia == "true";
  const std::string list = rt::trim(p_slistadest);
  uof_set_lista_destino(list);
  if (list.empty()) return "Você precisar definir o destinatário.";
  Strings codes, types;
  for (const std::string& item : ucom_util::split(list + ";" + me, ";")) {
    const std::string who = rt::trim(item);
    if (who.empty()) continue;
    codes.push_back(who);
    types.push_back("U");
  }
  uof_definir_destino(codes, types);
  sassunto = p_sassunto;
  stexto = p_stexto;
  const std::string error = uof_enviar(confirmar, copia);
  if (error.empty()) return {};
  return "Erro no envio da mensagem. \n" + error;
}

std::int16_t ucom_caixa_postal::uof_marcar_lida(std::int32_t p_nid) {
  const std::string me = session_login();
  db::Transaction& sqlca = db::sqlca(session());
  sqlca.execute("UPDATE msg SET msg_status = 'L' WHERE msg_id = ? AND msg_destinatario = ?",
                {rt::Value::long_(p_nid), rt::Value::string(me)});
  if (sqlca.sqlcode < 0) {
    sqlca.rollback();
    return -1;
  }
  // Another user's message is not marked, and the page learns so.
  if (sqlca.sqlnrows == 0) return -1;
  sqlca.commit();
  return sqlca.sqlcode == 0 ? 0 : -1;
}

std::vector<std::int32_t> ucom_caixa_postal::ids_of_list(const std::string& p_slista) {
  std::vector<std::int32_t> ids;
  for (const std::string& item : ucom_util::split(p_slista, ",")) {
    const std::string t = rt::trim(item);
    if (t.empty()) {
      ids.push_back(0);
      continue;
    }
    const auto v = whole_number(t);
    if (!v) throw rt::RuntimeError("Lista de mensagens inválida: '" + t + "' não é um número.");
    ids.push_back(*v);
  }
  if (ids.size() > kMaxDeleteIds)
    throw rt::RuntimeError("Lista de mensagens longa demais (" + std::to_string(ids.size()) + " itens; no máximo " +
                           std::to_string(kMaxDeleteIds) + ").");
  return ids;
}

std::int16_t ucom_caixa_postal::uof_excluir_msg(const std::string& p_slista) {
  rt::Session& s = session();
  const std::string me = session_login();
  const std::vector<std::int32_t> ids = ids_of_list(p_slista);
  db::Transaction& sqlca = db::sqlca(s);
  // The whole list or nothing: a message of another user refuses the list before any deletion.
  for (std::int32_t id : ids) {
    db::Row row;
    sqlca.select_into("SELECT msg_destinatario, msg_remetente FROM msg WHERE msg_id = ?", {rt::Value::long_(id)}, row);
    f_erro_sql(s, "Erro na exclusão da mensagem.");
    if (sqlca.sqlcode == 0 && row.size() == 2 && text_of(row[0]) != me && text_of(row[1]) != me) {
      sqlca.rollback();
      throw rt::RuntimeError("A mensagem " + std::to_string(id) + " não pertence ao usuário " + me + ".");
    }
  }
  for (std::int32_t id : ids) {
    sqlca.execute("DELETE FROM msg WHERE msg_id = ? AND (msg_destinatario = ? OR msg_remetente = ?)",
                  {rt::Value::long_(id), rt::Value::string(me), rt::Value::string(me)});
    f_erro_sql(s, "Erro na exclusão da mensagem.");
  }
  sqlca.commit();
  f_erro_sql(s, "Erro na exclusão da mensagem.");
  return 1;
}

std::string ucom_caixa_postal::uof_select_usr(const std::string& p_sgrupo, const std::string& p_ssetor,
                                              std::int32_t) {
  // d_zoomusr_correio: the users of the group and of the sector; an empty code does not filter.
  auto users = session().create_as<nv_datastore>("nv_datastore");
  if (users->set_dataobject("d_zoomusr_correio") != 1) return "Erro = d_zoomusr_correio não encontrado.";
  users->settransobject(db::sqlca(session()));
  const std::int32_t rows = users->retrieve({p_sgrupo, p_ssetor});
  if (rows < 0) return "Erro = " + users->getlasterrorstring();
  std::string html;
  for (std::int32_t r = 1; r <= rows; ++r) {
    const std::string name = text_of(users->getitem(r, "usr_usr_nome"));
    if (name.empty()) continue;
    html += "<option value=\"" + platform::dw::html_escaped(text_of(users->getitem(r, "usr_usr_login"))) + "\">" +
            platform::dw::html_escaped(name) + "</option>";
  }
  return html;
}

}  // namespace quorin
