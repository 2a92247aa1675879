// The portal classes in the component libraries' type libraries: each created by ProgID where
// its library's table holds it, its own members first in interface order, then the component
// base's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal/portal_test_support.h"

namespace quorin {
namespace {

using namespace quorin::portal_testing;

class PortalClasses : public PortalTest {
 protected:
  PortalClasses() : PortalTest("quorin-portal-classes-") {}
};

TEST_F(PortalClasses, MembersComeInInterfaceOrderThenTheBase) {
  struct Case {
    std::string progid;
    std::vector<std::string> members;
  };
  const std::string base_first = "debugstart", base_last = "uof_set_prefix";
  const std::vector<Case> cases = {
      {"orvex11.ucom_noticias",
       {"i_smensagem", "i_busarodbc", "uof_get_noticia_full", "uof_set_destaque", "uof_get_id", "uof_get_imagem",
        "uof_get_texto", "uof_get_titulo", "uof_get_user", "uof_get_noticias"}},
      {"orvex11.ucom_cep",
       {"i_smensagem", "i_busarodbc", "uoutil", "i_slog", "i_sbai", "i_scid", "i_suf", "i_scep", "i_bbuscarcep",
        "uof_buscar_cep", "uof_buscar_end", "uof_obter_token", "uof_cep", "uof_limpa_string", "uof_prepara",
        "uof_prepara_cep"}},
      {"orvex11.ucom_caixa_postal",
       {"i_smensagem", "i_busarodbc", "uoutil", "get\tnid", "get\tsremetente", "sassunto", "stexto", "get\tsstatus",
        "get\tsconfirmar", "get\tdtenvio", "get\tsentregaaogrupo", "get\tstipoespecial", "get\tsdadosespecial",
        "uof_definir_destino", "uof_incluir_destinatario", "uof_enviar", "uof_marcar_lida", "uof_excluir_msg",
        "uof_select_usr", "uof_set_lista_destino", "uof_set_id_msg_reply", "uof_receber", "uof_enviar_msg"}},
      {"orvex11.ucom_pesqa",
       {"i_smensagem", "i_busarodbc", "uoutil", "i_bindrd", "uof_qst_prepara", "uof_gravar_qst", "uof_qst_verifica"}},
  };
  const Outcome listing = quorin::comhost::testing::comhost({"classes"});
  ASSERT_EQ(listing.status, 0) << listing.err;
  for (const Case& c : cases) {
    const std::size_t at = listing.out.find(c.progid + "\t");
    ASSERT_NE(at, std::string::npos) << c.progid << listing.out;
    const std::size_t end = listing.out.find("\norvex11.", at + 10);
    const std::string block = listing.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t last = 0;
    for (const std::string& m : c.members) {
      const std::size_t pos = block.find(m, last);
      EXPECT_NE(pos, std::string::npos) << c.progid << ": " << m << " missing or out of order in\n" << block;
      if (pos != std::string::npos) last = pos;
    }
    const std::size_t first = block.find(base_first, last);
    EXPECT_NE(first, std::string::npos) << c.progid;
    EXPECT_NE(block.find(base_last, first), std::string::npos) << c.progid;
    // A read-only property has no put.
    EXPECT_EQ(block.find("put\tnid("), std::string::npos) << c.progid;
  }
  // QuorinCom11 holds three of them, not the questionnaires.
  EXPECT_NE(listing.out.find("quorin11.ucom_noticias\t"), std::string::npos);
  EXPECT_NE(listing.out.find("quorin11.ucom_cep\t"), std::string::npos);
  EXPECT_NE(listing.out.find("quorin11.ucom_caixa_postal\t"), std::string::npos);
  EXPECT_EQ(listing.out.find("quorin11.ucom_pesqa\t"), std::string::npos);
  const Outcome created = call("quorin11.ucom_noticias", "ana", {"--", "uof_get_noticias", "ana", "A"});
  EXPECT_EQ(created.status, 0) << created.out << created.err;
}

}  // namespace
}  // namespace quorin
