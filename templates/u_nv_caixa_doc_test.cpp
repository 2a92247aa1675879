// Tests of the cash desk's receipts on the payments of receipt_fixture_test.h: the exact HTML
// receipt of an adult payer and of a minor's responsible (escaped, with the change in words, the
// cheque and order lists), a substituted item's receipt, the single-cheque and one-row settings,
// a database error answered as "" with a message, and the rich-text receipt saved as .rtf and
// read back filled with its backslashes and braces as text.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/request_scope_test.h"
#include "cashdesk/ledger_fixture_test.h"
#include "cashdesk/u_nv_caixa.h"
#include "messages/ucom_msg.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/registration.h"
#include "templates/f_extenso.h"
#include "templates/receipt_fixture_test.h"
#include "templates/richtextedit.h"
#include "templates/ucom_txt.h"
#include "templates/ucom_wtexto.h"

namespace quorin {
namespace {

using namespace quorin::testing;
using namespace quorin::testing::receipt;
using rt::Value;
namespace comrt = platform::comrt;

class Receipts : public LedgerFixture {
 protected:
  void more_classes(rt::ClassRegistry& r) override {
    r.add(u_nv_caixa::static_class());
    r.add(ucom_msg::static_class());
    r.add(ucom_wtexto::static_class());
    r.add(ucom_txt::static_class());
  }
  void SetUp() override {
    LedgerFixture::SetUp();
    std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[quorin]\n";
    std::string error;
    const comrt::LoadedModule* module = nullptr;
    ASSERT_EQ(comrt::load_module(QUORIN_HTML_MODULE, &module, &error), 0) << error;
    ASSERT_EQ(module->register_server(), 0);
    for (const std::string& sql : payment_rows()) exec(sql);
    exec("INSERT INTO wtxt (wtxt_nome, wtxt_parag, wtxt_texto) VALUES ('RECIBO', 1, ?)",
         {Value::string(html_template())});
    sqlca().commit();
  }
  // The receipt through the text component, as a page asks for it.
  std::string html(std::int32_t seq, std::int32_t item = 0, double parcela = 0, std::string* messages = nullptr) {
    auto txt = s->create<ucom_txt>();
    EXPECT_TRUE(txt->uof_set_txt("RECIBO", 1));
    const std::string out = txt->uof_get_html(124, seq, item, parcela);
    if (messages) *messages = txt->i_smensagem;
    return out;
  }
  RequestScope scope{request_with(3, {{"userLoged", "caixa1"}})};
};

TEST_F(Receipts, AdultPaysForHerself) {
  // 100 in cash and 50 by card for 120: 30 of change. The doctor's 40% of 120 is 48.
  EXPECT_EQ(html(1),
            table("<p>Recibo " + field("documento", "124.1") + " emitido em " + field("data_emissao", "12/06/2024") +
                  "</p><p>Recebi de " + field("responsavel", "Ana Adulta") + " (CPF " +
                  field("responsavel_cpf", "111.111.111-11") + ") a quantia de R$ " + field("valor_liquido", "120.00") +
                  " (" + field("extenso_liquido", "CENTO E VINTE REAIS") + ") referente a " +
                  field("paciente", "Ana Adulta") + ", registro " + field("paciente_registro", "1") + ", " +
                  field("paciente_endereco", "Rua A apto 2") + " - " + field("paciente_endereco_cidade", "Recife") +
                  ".</p><p>Espécie " + field("valor_especie", "100.00") + " Cartão " + field("valor_cartao", "50.00") +
                  " Cheques " + field("valor_cheque", "0.00") + " Troco " + field("valor_troco", "30.00") + " (" +
                  field("extenso_troco", "TRINTA REAIS") + ")</p><p>Obs: " + field("obs", "_____________") +
                  " Nota " + field("fatura", "NC.C.77") + " Médico " + field("valor_do_medico", "48.00") +
                  " Hospital " + field("valor_do_hospital", "72.00") + "</p><table></table><table><tr><td>1.1</td>" +
                  "<td>12/06/2024 08:15</td><td>Laboratório</td><td>       120.00</td></tr></table><p>" +
                  field("data_carta", "Recife, 12 de Junho de 2024") + " " + field("usuario", "caixa1") + " " +
                  field("recepcao", "Recepção Central") + "</p>"));
}

TEST_F(Receipts, MinorsResponsiblePaysWithTwoCheques) {
  // 30 + 20 in cheques and 60 in cash for 100 - 10: 20 of change; the payer's name is text.
  EXPECT_EQ(html(2), table(minor_receipt()));
}

TEST_F(Receipts, FieldsByCase) {
  // Smaller templates on the same payments: one field each, its text as filled.
  struct Case {
    const char* what;
    const char* setup;  // a statement run first, or ""
    std::int32_t seq, item;
    double parcela;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"the parcel from the caller", "", 1, 0, 33.5, "valor_parcela", "33.50"},
      {"the parcel in words", "", 1, 0, 121.1, "extenso_parcela", "CENTO E VINTE E UM REAIS E DEZ CENTAVOS"},
      {"an item at the till prints the whole payment", "", 1, 2, 0, "valor_especie", "100.00"},
      {"the change in words", "", 2, 0, 0, "extenso_troco", "VINTE REAIS"},
      {"the payer's phone", "", 2, 0, 0, "responsavel_fone", "9999"},
      {"the patient's phone when she pays", "", 1, 0, 0, "responsavel_fone", "3333"},
      {"a null payer field", "", 1, 0, 0, "responsavel_cnpj", "_____________"},
      {"the account of an order", "", 1, 0, 0, "conta", "1.1"},
      {"a single cheque fills the single fields",
       "DELETE FROM rdi WHERE rdi_mte_serie = 124 AND rdi_mte_seq = 2 AND rdi_seq = 3", 2, 0, 0, "cheque_agencia", "0456"},
      {"one row: the first cheque", "INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('CAIXA', 'DOC_LISTAS', 'N')",
       2, 0, 0, "cheque_numero", "000888"},
      {"no change when the items pay less", "UPDATE mte SET mte_valor = 200 WHERE mte_seq = 1", 1, 0, 0, "valor_troco",
       "0.00"},
      {"a numeric city text is replaced by the name", "", 1, 0, 0, "paciente_endereco_cidade", "Recife"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqlca().savepoint("caso");
    if (*c.setup) exec(c.setup);
    exec("UPDATE wtxt SET wtxt_texto = ? WHERE wtxt_nome = 'RECIBO'",
         {Value::string("[" + field(c.name, "x") + "]")});
    EXPECT_EQ(html(c.seq, c.item, c.parcela), table("[" + field(c.name, c.shown) + "]"));
    sqlca().rollback_to_savepoint("caso");
    sqlca().release_savepoint("caso");
  }
}

TEST_F(Receipts, Deposits) {
  // Deposit 124.9 (kind ADI) was used for payment 124.1: 40 in cash and 15 by cheque at the till,
  // 5 returned.
  exec("INSERT INTO tca (tca_cod, tca_nome, tca_descr) VALUES ('ADI', 'Adiantamento', 'Adiantamento <consulta>')");
  exec("INSERT INTO mte (mte_serie, mte_seq, mte_tipo, mte_status, mte_dthr, mte_valor, mte_tca_cod, "
       "mte_mte_serie_rec, mte_mte_seq_rec) VALUES (124, 9, 'C', 'P', '2024-06-10 11:05:00', 55.00, 'ADI', 124, 1)");
  exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_recepcao) VALUES "
       "(124, 9, 2, 'C', 15.00, 'C'), (124, 9, 1, 'E', 40.00, 'C'), (124, 9, 3, 'E', 5.00, 'D')");
  const std::string row = "<tr><td>" + field("deposito_num") + "</td><td>" + field("deposito_tipo") + "</td><td>" +
                          field("deposito_forma") + "</td><td>" + field("deposito_data") + "</td><td>" +
                          field("deposito_valor/d") + "</td></tr>";
  const std::string single = field("deposito_tipo") + "|" + field("deposito_forma") + "|" + field("deposito_valor");
  struct Case {
    const char* what;
    const char* setup;
    std::int32_t seq;
    std::string tmpl, shown;
  };
  const Case cases[] = {
      {"the list, by item", "", 1, "<table>" + row + "</table>",
       "<table><tr><td>124.9</td><td>Adiantamento &lt;consulta&gt;</td><td>Espécie</td><td>10/06/2024 11:05</td>"
       "<td>        40.00</td></tr><tr><td>124.9</td><td>Adiantamento &lt;consulta&gt;</td><td>Cheque</td>"
       "<td>10/06/2024 11:05</td><td>        15.00</td></tr></table>"},
      {"one row", "INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('CAIXA', 'DOC_LISTAS', 'N')", 1,
       "<table>" + row + "</table>",
       "<table><tr><td>124.9</td><td>Adiantamento &lt;consulta&gt;</td><td>Espécie</td><td>10/06/2024 11:05</td>"
       "<td>        40.00</td></tr></table>"},
      {"no deposit: the region goes", "", 2, "<table>" + row + "</table>", "<table></table>"},
      {"the deposit payment itself: its items as one", "", 9, single,
       field("deposito_tipo", "Adiantamento &lt;consulta&gt;") + "|" + field("deposito_forma", "Espécie") + "|" +
           field("deposito_valor", "55.00")},
      {"the one deposit item naming the payment", "DELETE FROM rdi WHERE rdi_mte_seq = 9 AND rdi_seq = 1", 1, single,
       field("deposito_tipo", "Adiantamento &lt;consulta&gt;") + "|" + field("deposito_forma", "Cheque") + "|" +
           field("deposito_valor", "15.00")},
      {"two deposit items: left as they are", "", 1, single,
       field("deposito_tipo") + "|" + field("deposito_forma") + "|" + field("deposito_valor")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqlca().savepoint("caso");
    if (*c.setup) exec(c.setup);
    exec("UPDATE wtxt SET wtxt_texto = ? WHERE wtxt_nome = 'RECIBO'", {Value::string(c.tmpl)});
    EXPECT_EQ(html(c.seq), table(c.shown));
    sqlca().rollback_to_savepoint("caso");
    sqlca().release_savepoint("caso");
  }
}

TEST_F(Receipts, SubstitutedChequeItem) {
  // Cheque 2 of payment 2 given back and replaced by cash: its receipt shows the substitution.
  exec("UPDATE rdi SET rdi_recepcao = 'S' WHERE rdi_mte_serie = 124 AND rdi_mte_seq = 2 AND rdi_seq = 2");
  exec("INSERT INTO rdi (rdi_mte_serie, rdi_mte_seq, rdi_seq, rdi_forma_pag, rdi_valor, rdi_recepcao, rdi_seq_subst) "
       "VALUES (124, 2, 5, 'E', 30.00, 'C', 2)");
  exec("UPDATE wtxt SET wtxt_texto = ? WHERE wtxt_nome = 'RECIBO'",
       {Value::string(field("valor_cheque_sub") + "|" + field("cheque_sub_banco") + "|" + field("cheque_sub_numero") +
                      "|" + field("valor_especie") + "|" + field("valor_cheque"))});
  EXPECT_EQ(html(2, 2, 0), table(field("valor_cheque_sub", "30.00") + "|" + field("cheque_sub_banco", "341") + "|" +
                                 field("cheque_sub_numero", "000888") + "|" + field("valor_especie", "30.00") + "|" +
                                 field("valor_cheque", "0.00")));
  EXPECT_EQ(html(2, 0, 0), table(field("valor_cheque_sub", "") + "|" + field("cheque_sub_banco", "") + "|" +
                                 field("cheque_sub_numero", "") + "|" + field("valor_especie", "90.00") + "|" +
                                 field("valor_cheque", "0.00")))
      << "the whole payment: no substitution shown, the cash that replaced the cheque counted";
}

TEST_F(Receipts, DatabaseErrorGivesNoReceipt) {
  sqlca().commit();
  exec("ALTER TABLE rdi RENAME COLUMN rdi_forma_pag TO rdi_forma");
  std::string messages;
  EXPECT_EQ(html(1, 0, 0, &messages), "");
  EXPECT_EQ(messages.rfind("Erro lendo os itens do recibo.", 0), 0u) << messages;

  // Straight through the cash desk: the template is left as it was.
  auto doc = s->create<ucom_wtexto>();
  doc->uof_set_texto("", field("documento", "0"), "");
  auto caixa = s->create<u_nv_caixa>();
  caixa->uof_montar_documento_wtexto(*doc, 124, 1, 0, 0);
  EXPECT_NE(caixa->uof_get_doc_erro(), "");
  EXPECT_EQ(doc->uof_get_input_value("documento"), "0");
}

TEST_F(Receipts, NothingSelectedGivesNoReceipt) {
  auto txt = s->create<ucom_txt>();
  EXPECT_EQ(txt->uof_get_html(124, 1, 0, 0), "");
  EXPECT_EQ(txt->i_smensagem, "CAB não definido.");
}

TEST_F(Receipts, RichTextFieldsByCase) {
  struct Case {
    std::vector<const char*> setup;
    std::int32_t seq;
    const char* name;
    const char* shown;
  };
  const char* psv = "INSERT INTO psv (psv_cod, psv_nome, psv_crm) VALUES (10, 'Dr. {Silva}', 'CRM 1')";
  const Case cases[] = {
      {{"UPDATE mte SET mte_serie_recibo = 90, mte_ind_rec_nf = 'P'"}, 2, "recibo_serie", "Z"},
      {{"UPDATE mte SET mte_serie_recibo = 65, mte_ind_rec_nf = 'P'"}, 2, "recibo_serie", "A"},
      {{"UPDATE mte SET mte_serie_recibo = 91, mte_ind_rec_nf = 'P'"}, 2, "recibo_serie", "91"},
      {{"UPDATE mte SET mte_serie_recibo = 90, mte_ind_rec_nf = 'N'"}, 2, "recibo_serie", "90"},
      {{}, 2, "recibo_serie", "_____________"},
      {{}, 1, "responsavel_cidade", "Recife"},
      {{}, 2, "responsavel_cidade", "Olinda"},
      {{}, 1, "responsavel_end_num", "10"},
      {{}, 2, "responsavel_end_num", ""},
      {{}, 1, "vencimento", "12/06/2024"},
      {{}, 1, "vencimento_extenso", "12 de Junho de 2024"},
      {{}, 2, "valor_caixa", "110.00"},
      {{}, 2, "extenso_valor_caixa", "CENTO E DEZ REAIS"},
      {{}, 1, "valor_bruto_sem_externo", "120.00"},
      {{psv, "UPDATE smm SET smm_med = 10 WHERE smm_mte_seq = 1"}, 1, "medico_exec_nome", "Dr. {Silva}"},
      {{psv, "UPDATE smm SET smm_med = 10 WHERE smm_mte_seq = 1"}, 1, "medico_exec_crm", "CRM 1"},
      {{psv, "UPDATE smm SET smm_med = 10 WHERE smm_mte_seq = 1 AND smm_num = 1",
        "UPDATE smm SET smm_med = 11 WHERE smm_mte_seq = 1 AND smm_num = 2"},
       1, "medico_exec_nome", ""},
      {{"INSERT INTO nfs (nfs_tipo, nfs_serie, nfs_numero, nfs_nfl_serie, nfs_nfl_num) VALUES ('NC', 'C', 77, 'A1', 4455)"},
       1, "nf_numero", "4455"},
      {{}, 1, "nf_numero", "_____________"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.setup.empty() ? "" : c.setup.front()));
    sqlca().savepoint("caso");
    for (const char* sql : c.setup) exec(sql);
    richtextedit rte;
    ASSERT_GT(rte.PasteRTF(std::string("{\\rtf1\\ansi [{\\field{\\*\\fldinst MERGEFIELD ") + c.name +
                           "}{\\fldrslt x}}]}"),
              0);
    auto caixa = s->create<u_nv_caixa>();
    caixa->uof_montar_documento(rte, 124, c.seq, 0, 0);
    EXPECT_EQ(caixa->uof_get_doc_erro(), "");
    EXPECT_EQ(rte.text(), std::string("[") + c.shown + "]");
    sqlca().rollback_to_savepoint("caso");
    sqlca().release_savepoint("caso");
  }
}

TEST_F(Receipts, RichTextSavedAsRtfReadsBackFilled) {
  exec("UPDATE mte SET mte_obs = 'pasta C:\\recibos {copia}', mte_serie_recibo = 90, mte_ind_rec_nf = 'P' "
       "WHERE mte_seq = 2");
  auto f = [](const char* name) { return std::string("{\\field{\\*\\fldinst MERGEFIELD ") + name + "}{\\fldrslt x}}"; };
  richtextedit rte;
  ASSERT_GT(rte.PasteRTF("{\\rtf1\\ansi Recibo " + f("recibo_serie") + " de " + f("responsavel") + "\\par Cidade " +
                         f("responsavel_cidade") + " Obs " + f("obs") + "\\par Troco " + f("valor_troco") + " " +
                         f("extenso_troco") + " " + f("valor_troco") + "\\par " + f("usuario_nome") + "}"),
            0);
  exec("INSERT INTO usr (usr_login, usr_nome) VALUES ('caixa1', 'Operador {1}')");
  auto caixa = s->create<u_nv_caixa>();
  caixa->uof_montar_documento(rte, 124, 2, 0, 0);
  ASSERT_EQ(caixa->uof_get_doc_erro(), "");

  const auto path = tmp.path() / "recibo.rtf";
  std::ofstream(path, std::ios::binary) << rte.CopyRTF();
  std::ifstream in(path, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  EXPECT_NE(saved.str().find("C:\\\\recibos \\{copia\\}"), std::string::npos) << saved.str();
  // Read back from the file: the paragraphs' text, every field filled.
  std::vector<richtextedit::Paragraph> back;
  ASSERT_TRUE(richtextedit::read_rtf(saved.str(), back));
  std::string text;
  for (const auto& p : back) {
    if (!text.empty()) text += "\n";
    for (const auto& run : p) text += run.is_field() ? "{" + run.field + "}" : run.text;
  }
  const std::string filled =
      "Recibo Z de Carla <Mãe> & Filhos\nCidade Olinda Obs pasta C:\\recibos {copia}\n"
      "Troco 20.00 VINTE REAIS 20.00\nOperador {1}";
  EXPECT_EQ(rte.text(), filled);
  EXPECT_EQ(text, filled + "\n") << "the saved file ends with its closing paragraph mark";
}

}  // namespace
}  // namespace quorin
