// Tests of the postal-code component over a made-up postal fixture (a few hundred streets in
// three cities, with districts, street types and accents in the search text): the pattern
// function, the street-name form, lookups by code and by street with the retry without
// district, the installation's city, and search text that cannot widen the LIKE pattern.
#include "portal/ucom_cep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portal/portal_test_support.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
using namespace quorin::portal_testing;

TEST(FBuscanome, BlankRunsBecomeOnePercent) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"PAULISTA", "PAULISTA"},     {"SAO  JOAO", "SAO%JOAO"},     {" SAO JOAO ", "%SAO%JOAO%"},
      {"", ""},                     {"ANDRADAS, DOS%", "ANDRADAS,%DOS%"}, {"A   B C", "A%B%C"},
  };
  for (const Case& c : cases) EXPECT_EQ(f_buscanome(c.in), c.out) << c.in;
  EXPECT_EQ(like_escaped("50%_a!b"), "50!%!_a!!b");
}

TEST(UcomCepText, LimpaStringTakesTheAccentsOff) {
  EXPECT_EQ(ucom_cep::limpa("SÃO JOÃO Ç ç àéîõü ÀÉÌÒÙ ñ"), "SAO JOAO C c aeiou AEIOU ñ");
}

class UcomCep : public PortalTest {
 protected:
  UcomCep() : PortalTest("quorin-ucom-cep-") {}
  void SetUp() override {
    PortalTest::SetUp();
    sql("INSERT INTO cep_ufs VALUES ('SP', 'São Paulo'), ('RS', 'Rio Grande do Sul'), ('MG', 'Minas Gerais')");
    sql("INSERT INTO cep_loc VALUES (1, 'SAO PAULO', 'SP'), (2, 'PORTO ALEGRE', 'RS'), (3, 'SAO JOAO DEL REI', 'MG')");
    sql("INSERT INTO cep_tit VALUES (1, 'ALAMEDA', 'AL', '1'), (2, 'AVENIDA', 'AV', '1'), (3, 'RUA', 'R', '1'), "
        "(4, 'TRAVESSA', 'TV', '1'), (5, 'VIA', 'VIA', '1'), (6, 'RODOVIA', 'ROD', '2')");
    const char* districts[] = {"CENTRO", "BELA VISTA", "JARDIM DAS FLORES", "CENTRO HISTORICO", "VILA NOVA"};
    for (int loc = 1; loc <= 3; ++loc)
      for (int b = 0; b < 5; ++b)
        sql("INSERT INTO cep_bai VALUES (?, ?, ?, ?)",
            {rt::Value::long_(b + 1), rt::Value::long_(loc), rt::Value::string(districts[b]),
             rt::Value::string(loc == 1 ? "SP" : loc == 2 ? "RS" : "MG")});
    // 300 made-up streets: 20 names in each of 3 cities, 5 districts and 5 types.
    const char* names[] = {"FLORES, DAS", "PINHEIROS, DOS", "ACACIAS, DAS", "IPES", "JACARANDAS",
                           "GIRASSOIS, DOS", "BANDEIRANTES, DOS", "AMERICA", "BRASIL", "EUROPA",
                           "PALMEIRAS, DAS", "CEDROS, DOS", "LARANJEIRAS, DAS", "MANGUEIRAS, DAS", "OLIVEIRAS, DAS",
                           "PITANGUEIRAS", "ROSAS, DAS", "LIRIOS, DOS", "CRAVOS, DOS", "ORQUIDEAS, DAS"};
    int serial = 0;
    db_.execute("BEGIN");
    for (int loc = 1; loc <= 3; ++loc)
      for (int n = 0; n < 20; ++n)
        for (int b = 0; b < 5; ++b) {
          ++serial;
          std::string cep = std::to_string(serial);
          cep = std::to_string(loc) + std::string(7 - cep.size(), '0') + cep;
          db_.execute("INSERT INTO cep_log VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {rt::Value::string(cep), rt::Value::string(names[n]), rt::Value::string(""),
                       rt::Value::string(loc == 1 ? "SP" : loc == 2 ? "RS" : "MG"), rt::Value::long_(loc),
                       rt::Value::long_(b + 1), rt::Value::long_(b + 1)});
        }
    db_.commit();
    // The streets the cases look for, and a code shared by two streets.
    sql("INSERT INTO cep_log VALUES "
        "('90020000', 'ANDRADAS, DOS', ' - ATE 500 ', 'RS', 2, 4, 3), "
        "('01310100', 'PAULISTA', '- LADO PAR', 'SP', 1, 2, 2), "
        "('01035000', 'SAO JOAO', '', 'SP', 1, 1, 2), "
        "('01000050', '50% DESCONTO', '', 'SP', 1, 1, 3), "
        "('01000051', '50X DESCONTO', '', 'SP', 1, 1, 3), "
        "('77777777', 'DUPLA', '', 'SP', 1, 1, 3), ('77777777', 'DUPLA B', '', 'SP', 1, 1, 3)");
    sql("INSERT INTO cfg (cfg_matriz, cfg_cid, cfg_uf) VALUES ('1', 'PORTO ALEGRE', 'RS')");
  }
  Outcome cep(std::vector<std::string> members) { return call("orvex11.ucom_cep", "ana", std::move(members)); }
};

TEST_F(UcomCep, StreetTextTakesThePostalTableForm) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"RUA DAS FLORES, 120", "FLORES, DAS"}, {"AV. PAULISTA", "PAULISTA"},     {"AV PAULISTA, 1000", "PAULISTA"},
      {"AVENIDA SAO JOAO", "SAO JOAO"},      {"RUA DOS ANDRADAS, 500", "ANDRADAS, DOS"},
      {"RUAS DO CENTRO", "RUAS DO CENTRO"},  {"PAULISTA", "PAULISTA"},        {"RODOVIA X", "RODOVIA X"},
      {"DE MELO", "MELO, DE"},
  };
  std::vector<std::string> members;
  for (const Case& c : cases) {
    members.push_back("--");
    members.push_back("uof_obter_token");
    members.push_back(c.in);
  }
  const Outcome r = cep(members);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(result_of(r.out, "uof_obter_token", i), js(cases[i].out)) << cases[i].in;
}

TEST_F(UcomCep, LookupByCode) {
  const Outcome r = cep({"--", "uof_prepara_cep", "01310-100", "--", "uof_prepara_cep", "", "--", "uof_buscar_cep",
                         "77777777", "--", "uof_buscar_cep", "00000000", "--", "uof_prepara_cep", "90020000"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_prepara_cep", 0),
            js("01310100\tAVENIDA\tPAULISTA\t- LADO PAR\tBELA VISTA\tSAO PAULO\tSP\tAV"));
  EXPECT_EQ(result_of(r.out, "uof_prepara_cep", 1), js(""));
  EXPECT_EQ(result_of(r.out, "uof_buscar_cep", 0), "0") << "two streets for one code";
  EXPECT_EQ(result_of(r.out, "uof_buscar_cep", 1), "0");
  EXPECT_EQ(result_of(r.out, "uof_prepara_cep", 2),
            js("90020000\tRUA\tANDRADAS, DOS\t- ATE 500\tCENTRO HISTORICO\tPORTO ALEGRE\tRS\tR"));
}

TEST_F(UcomCep, LookupByStreet) {
  const Outcome r = cep({"--", "uof_prepara", "RUA DOS ANDRADAS, 500", "", "Centro Histórico", "",
                         "--", "uof_buscar_end", "RUA DOS ANDRADAS", "CENTRO ERRADO", "PORTO ALEGRE", "RS",
                         "--", "uof_buscar_end", "AV.  SÃO  JOÃO", "", "SÃO PAULO", "SP",
                         "--", "uof_buscar_end", "RUA DAS FLORES", "JARDIM", "SAO PAULO", "SP",
                         "--", "uof_buscar_end", "50% DESCONTO", "", "SAO PAULO", "SP",
                         "--", "uof_buscar_end", "%", "", "SAO PAULO", "SP",
                         "--", "uof_prepara", "", "", "", "",
                         "--", "uof_prepara", "PAULISTA", "SAO PAULO", "", "SP"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Empty city and state: the installation's (Porto Alegre, RS).
  EXPECT_EQ(result_of(r.out, "uof_prepara", 0),
            js("90020000\tRUA\tANDRADAS, DOS\t- ATE 500\tCENTRO HISTORICO\tPORTO ALEGRE\tRS\tR"));
  EXPECT_EQ(result_of(r.out, "uof_buscar_end", 0), "1") << "the retry without district finds it";
  EXPECT_EQ(result_of(r.out, "uof_buscar_end", 1), "1") << "accents and double blanks";
  EXPECT_EQ(result_of(r.out, "uof_buscar_end", 2), "1") << "the district pattern is a prefix";
  EXPECT_EQ(result_of(r.out, "uof_buscar_end", 3), "1") << "the user's % is a character";
  EXPECT_EQ(result_of(r.out, "uof_buscar_end", 4), "1") << "a lone % finds only the name that holds one";
  EXPECT_EQ(result_of(r.out, "uof_prepara", 1), js("")) << "no street";
  EXPECT_EQ(result_of(r.out, "uof_prepara", 2),
            js("01310100\tAVENIDA\tPAULISTA\t- LADO PAR\tBELA VISTA\tSAO PAULO\tSP\tAV"));
}

TEST_F(UcomCep, PropertiesAreSetOnlyWhileThePostalTablesAreLoaded) {
  Outcome r = cep({"--", "uof_cep", "Rua A", "Centro", "Porto Alegre", "RS", "90020000", "--", "i_slog", "--", "i_scep",
                   "--", "i_bbuscarcep"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "i_slog"), js("Rua A"));
  EXPECT_EQ(result_of(r.out, "i_scep"), js("90020000"));
  EXPECT_EQ(result_of(r.out, "i_bbuscarcep"), "true");
  sql("DELETE FROM cep_ufs");
  r = cep({"--", "uof_cep", "Rua A", "Centro", "Porto Alegre", "RS", "90020000", "--", "i_slog"});
  EXPECT_EQ(result_of(r.out, "i_slog"), js(""));
}

TEST_F(UcomCep, QuorinLibraryCreatesItToo) {
  const Outcome r = call("quorin11.ucom_cep", "ana", {"--", "uof_prepara_cep", "01035000"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_prepara_cep"), js("01035000\tAVENIDA\tSAO JOAO\t\tCENTRO\tSAO PAULO\tSP\tAV"));
}

}  // namespace
}  // namespace quorin
