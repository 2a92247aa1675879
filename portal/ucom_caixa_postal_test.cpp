// Tests of the internal mailbox as a page reaches it through comhost, as the session's user:
// the sending table (direct, group and sector recipients, the sender's copy), reading and
// deleting by the owner only, a maintenance reply with its evolution entry, and a failure
// injected in the middle of a sending that must leave no row.
#include "portal/ucom_caixa_postal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "portal/portal_test_support.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using namespace quorin::portal_testing;

class UcomCaixaPostal : public PortalTest {
 protected:
  UcomCaixaPostal() : PortalTest("quorin-ucom-caixa-postal-") {}
  void SetUp() override {
    PortalTest::SetUp();
    ::setenv("QUORIN_CLOCK", "2025-05-20 09:15:00", 1);
    sql("INSERT INTO grp (grp_cod) VALUES ('G1'), ('G2')");
    sql("INSERT INTO usr (usr_login, usr_nome, usr_grp) VALUES ('ana', 'Ana', 'G1'), ('bruno', 'Bruno', 'G2'), "
        "('carla', 'Carla <C>', 'G2'), ('davi', 'Davi', 'G1'), ('semnome', NULL, 'G2')");
    sql("INSERT INTO stu (stu_str_cod, stu_usr_login) VALUES ('S1', 'bruno'), ('S1', 'carla'), ('S1', 'semnome')");
  }
  Outcome mail(const std::string& login, std::vector<std::string> members) {
    return call("orvex11.ucom_caixa_postal", login, std::move(members));
  }
  std::string rows_of(const std::string& where = "1 = 1") {
    platform::db::Cursor c = db_.declare_cursor(
        "SELECT msg_destinatario, msg_remetente, msg_status, msg_dthr, msg_assunto, msg_lista_destino, msg_confirmar, "
        "msg_entrega_ao_grupo FROM msg WHERE " + where + " ORDER BY msg_id");
    db_.open(c);
    std::string out;
    platform::db::Row row;
    while (db_.fetch(c, row) && db_.sqlcode == 0) {
      for (const rt::Value& v : row) out += (v.is_null() ? "~" : v.to_string()) + "|";
      out += "\n";
    }
    db_.close(c);
    return out;
  }
};

TEST_F(UcomCaixaPostal, SendingWritesARowPerRecipientAndTheSendersReadCopy) {
  const Outcome r = mail("carla", {"--", "uof_enviar_msg", "carla", " ana; bruno ", "Reunião", "Às 10h", "true", "false",
                                   "--", "sremetente", "--", "nid"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_enviar_msg"), js(""));
  EXPECT_EQ(result_of(r.out, "sremetente"), js("carla"));
  EXPECT_EQ(result_of(r.out, "nid"), "3");
  EXPECT_EQ(rows_of(), "ana|carla|E|2025-05-20 09:15:00|Reunião|ana; bruno|S|N|\n"
                       "bruno|carla|E|2025-05-20 09:15:00|Reunião|ana; bruno|S|N|\n"
                       "carla|carla|L|2025-05-20 09:15:00|Reunião|ana; bruno|S|N|\n");
}

TEST_F(UcomCaixaPostal, GroupAndSectorListsGiveEachRecipientOneRow) {
  const std::string subject(300, 'x');
  const Outcome r = mail("ana", {"--", "uof_set_lista_destino", "davi; G1; S1", "--", "uof_definir_destino",
                                 "davi,G1,S1,ZZ", "U,G,S,X", "--", "uof_incluir_destinatario", "bruno", "--", "sassunto",
                                 subject, "--", "stexto", "Olá", "--", "uof_enviar", "false", "true"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_enviar"), js(""));
  // davi, then G1 (ana, davi), then S1 (bruno, carla, semnome); bruno once.
  EXPECT_EQ(one("SELECT group_concat(msg_destinatario, ',') FROM (SELECT msg_destinatario FROM msg ORDER BY msg_id)"),
            "davi,ana,bruno,carla,semnome");
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg WHERE msg_remetente = 'ana' AND length(msg_assunto) = 255 AND "
                "msg_entrega_ao_grupo = 'S' AND msg_confirmar = 'N'"),
            "5");
  EXPECT_EQ(one("SELECT msg_status FROM msg WHERE msg_destinatario = 'ana'"), "L");
}

TEST_F(UcomCaixaPostal, TheSenderIsTheSessionsUser) {
  Outcome r = mail("carla", {"--", "uof_enviar_msg", "ana", "bruno", "Falso", "x", "false", "false"});
  EXPECT_NE(result_of(r.out, "uof_enviar_msg").find("O remetente deve ser o usuário da sessão."), std::string::npos)
      << r.out;
  r = mail("carla", {"--", "uof_enviar_msg", "carla", "  ", "Vazio", "x", "false", "false"});
  EXPECT_EQ(result_of(r.out, "uof_enviar_msg"), js("Você precisar definir o destinatário."));
  r = mail("", {"--", "uof_enviar_msg", "", "bruno", "Anônimo", "x", "false", "false"});
  EXPECT_NE(r.status, 0) << "no login, no sending: " << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "0");
}

TEST_F(UcomCaixaPostal, OnlyTheOwnerMarksAndDeletes) {
  ASSERT_EQ(mail("carla", {"--", "uof_enviar_msg", "carla", "ana; bruno", "A", "t", "false", "false"}).status, 0);
  // ids: 1 ana, 2 bruno, 3 carla.
  Outcome r = mail("bruno", {"--", "uof_marcar_lida", "2", "--", "uof_marcar_lida", "1"});
  EXPECT_EQ(result_of(r.out, "uof_marcar_lida", 0), "0");
  EXPECT_EQ(result_of(r.out, "uof_marcar_lida", 1), "-1") << "ana's message";
  EXPECT_EQ(rows_of("msg_id IN (1, 2)").substr(0, 12), "ana|carla|E|");
  EXPECT_EQ(one("SELECT msg_status FROM msg WHERE msg_id = 2"), "L");

  r = mail("bruno", {"--", "uof_excluir_msg", "2,1"});
  EXPECT_NE(r.status, 0) << "a list with another user's message is refused whole: " << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "3");
  r = mail("bruno", {"--", "uof_excluir_msg", "2,x"});
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "3");

  // The sender deletes its own copy and a row it sent; the addressee deletes its row.
  r = mail("carla", {"--", "uof_excluir_msg", "3, 1,"});
  EXPECT_EQ(result_of(r.out, "uof_excluir_msg"), "1") << r.out;
  r = mail("bruno", {"--", "uof_excluir_msg", "2"});
  EXPECT_EQ(result_of(r.out, "uof_excluir_msg"), "1") << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "0");
}

TEST_F(UcomCaixaPostal, ALongDeletionListIsHandledWhole) {
  std::string list;
  for (int i = 1; i <= 30; ++i) {
    sql("INSERT INTO msg (msg_id, msg_remetente, msg_destinatario, msg_status) VALUES (?, 'ana', 'bruno', 'E')",
        {rt::Value::long_(i)});
    list += (i > 1 ? "," : "") + std::to_string(i);
  }
  const Outcome r = mail("bruno", {"--", "uof_excluir_msg", list});
  EXPECT_EQ(result_of(r.out, "uof_excluir_msg"), "1") << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "0");
  EXPECT_EQ(ucom_caixa_postal::ids_of_list("10,11,12"), (std::vector<std::int32_t>{10, 11, 12}));
  EXPECT_EQ(ucom_caixa_postal::ids_of_list(" 7 ,,"), (std::vector<std::int32_t>{7, 0, 0}));
  EXPECT_THROW(ucom_caixa_postal::ids_of_list("1;2"), rt::RuntimeError);
  EXPECT_THROW(ucom_caixa_postal::ids_of_list(std::string(2000, ',')), rt::RuntimeError);
}

TEST_F(UcomCaixaPostal, AMaintenanceReplyAlsoWritesTheEvolutionEntry) {
  sql("INSERT INTO mnt (mnt_serie, mnt_num, mnt_emn_cod) VALUES (2024, 15, 'ABERTA')");
  sql("INSERT INTO msg (msg_id, msg_remetente, msg_destinatario, msg_status, msg_tipo_especial, msg_dados_especial) "
      "VALUES (500, 'suporte', 'ana', 'E', 'GEN', 'MANUT2024.15')");
  const std::string text = "Obrigada, resolvido.\n>> Em 19/05/2025 suporte escreveu:\nChamado aberto";
  // Without the setting the reply is an ordinary message.
  Outcome r = mail("ana", {"--", "uof_set_id_msg_reply", "500", "--", "uof_enviar_msg", "ana", "suporte", "Re: chamado",
                           text, "false", "false"});
  EXPECT_EQ(result_of(r.out, "uof_enviar_msg"), js("")) << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM mne"), "0");
  EXPECT_EQ(one("SELECT msg_msg_id_reply FROM msg WHERE msg_destinatario = 'suporte'"), "500");

  sql("INSERT INTO ini VALUES ('MANUT', 'EMN_MSG_EV', 'RESPOND')");
  r = mail("ana", {"--", "uof_set_id_msg_reply", "500", "--", "uof_enviar_msg", "ana", "suporte", "Re: chamado", text,
                   "false", "false"});
  EXPECT_EQ(result_of(r.out, "uof_enviar_msg"), js("")) << r.out;
  EXPECT_EQ(one("SELECT mne_mnt_serie || '.' || mne_mnt_num || '|' || mne_usr_login || '|' || mne_texto || '|' || "
                "mne_emn_cod || '|' || mne_dthr FROM mne"),
            "2024.15|ana|Obrigada, resolvido.\n|RESPOND|2025-05-20 09:15:00.000000");
  EXPECT_EQ(one("SELECT mnt_emn_cod FROM mnt"), "RESPOND");
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "5");
}

TEST_F(UcomCaixaPostal, AFailureInTheMiddleOfASendingLeavesNoRow) {
  sql("INSERT INTO mnt (mnt_serie, mnt_num, mnt_emn_cod) VALUES (2024, 15, 'ABERTA')");
  sql("INSERT INTO msg (msg_id, msg_remetente, msg_destinatario, msg_status, msg_tipo_especial, msg_dados_especial) "
      "VALUES (500, 'suporte', 'ana', 'E', 'GEN', 'MANUT2024.15')");
  sql("INSERT INTO ini VALUES ('MANUT', 'EMN_MSG_EV', 'RESPOND')");
  // The second recipient's id (the counter gives 1, 2, 3) is taken: its insert fails.
  sql("INSERT INTO msg (msg_id, msg_remetente, msg_destinatario, msg_status) VALUES (2, 'x', 'y', 'E')");
  const Outcome r = mail("ana", {"--", "uof_set_id_msg_reply", "500", "--", "uof_enviar_msg", "ana", "suporte; bruno",
                                 "Re", "texto", "false", "false"});
  const std::string answer = result_of(r.out, "uof_enviar_msg");
  EXPECT_EQ(answer.rfind("\"Erro no envio da mensagem. \\n", 0), 0u) << r.out;
  EXPECT_GT(answer.size(), std::string("\"Erro no envio da mensagem. \\n\"").size()) << "with the database's text";
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "2") << "only the message answered and the row in the way";
  EXPECT_EQ(one("SELECT COUNT(*) FROM mne"), "0");
  EXPECT_EQ(one("SELECT mnt_emn_cod FROM mnt"), "ABERTA");
}

TEST_F(UcomCaixaPostal, UserOptionsSkipUsersWithoutANameAndAreEscaped) {
  const Outcome r = mail("ana", {"--", "uof_select_usr", "G2", "S1", "10", "--", "uof_select_usr", "", "", "0", "--",
                                 "uof_receber", "1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_select_usr", 0),
            js("<option value=\"bruno\">Bruno</option><option value=\"carla\">Carla &lt;C&gt;</option>"));
  EXPECT_EQ(result_of(r.out, "uof_select_usr", 1),
            js("<option value=\"ana\">Ana</option><option value=\"bruno\">Bruno</option>"
               "<option value=\"carla\">Carla &lt;C&gt;</option><option value=\"davi\">Davi</option>"));
  EXPECT_EQ(result_of(r.out, "uof_receber"), "0");
}

TEST_F(UcomCaixaPostal, QuorinLibraryCreatesIt) {
  const Outcome r = call("quorin11.ucom_caixa_postal", "ana", {"--", "uof_enviar_msg", "ana", "bruno", "A", "b", "false",
                                                                "false"});
  EXPECT_EQ(result_of(r.out, "uof_enviar_msg"), js("")) << r.out;
  EXPECT_EQ(one("SELECT COUNT(*) FROM msg"), "2");
}

}  // namespace
}  // namespace quorin
