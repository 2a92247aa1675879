// Tests of the company selection over a small sector tree: the head office and its "*", the top
// of a branch, links to further sectors, sectors without a company, a chain longer than ten
// levels and a loop, the right to use several companies (and that it must be configured), the
// sector of the ASP session, and a failed link lookup.
#include "users/f_definir_empresa.h"

#include <gtest/gtest.h>

#include "users/users_test_support.h"

namespace quorin {
namespace {

using Text = std::optional<std::string>;

// Sector tree:  10 (head office) <- 11 <- 12;  20 <- 21 <- 22;  30 (no company);
//               L1 <- L2 <- ... <- L12 (a chain);  LA <-> LB (a loop);  40 <- 41, company "" on 40.
// Companies: E10 on 10, E20 on 20, EL1 on L1, EL2 on L2, ELA on LA, '' on 40.
const char* const kTree[] = {
    "INSERT INTO cfg (cfg_matriz) VALUES ('10')",
    "INSERT INTO str (str_cod, str_str_cod) VALUES ('10', NULL), ('11', '10'), ('12', '11'), ('20', NULL), "
    "('21', '20'), ('22', '21'), ('30', NULL), ('LA', 'LB'), ('LB', 'LA'), ('40', NULL), ('41', '40'), ('L1', NULL), "
    "('L2', 'L1'), ('L3', 'L2'), ('L4', 'L3'), ('L5', 'L4'), ('L6', 'L5'), ('L7', 'L6'), ('L8', 'L7'), ('L9', 'L8'), "
    "('L10', 'L9'), ('L11', 'L10'), ('L12', 'L11')",
    "INSERT INTO gcc (gcc_cod, gcc_cod_grupo, gcc_str_cod) VALUES ('E10', 'G', '10'), ('E20', 'G', '20'), "
    "('EL1', 'G', 'L1'), ('EL2', 'G', 'L2'), ('ELA', 'G', 'LA'), ('', 'G', '40')",
    "INSERT INTO grp (grp_cod, grp_del_logica) VALUES ('ADM', 'N'), ('MED', 'N')",
    "INSERT INTO usr (usr_login, usr_str_cod, usr_grp, usr_nivel) VALUES ('u12', '12', 'MED', '1'), "
    "('u22', '22', 'MED', '1'), ('u30', '30', 'MED', '1'), ('unull', NULL, 'MED', '1'), ('uL12', 'L12', 'MED', '1'), "
    "('uLA', 'LA', 'MED', '1'), ('ustu', '12', 'MED', '1'), ('uadm', '12', 'ADM', '5'), ('BROMELIAX', '12', 'MED', '1')",
    "INSERT INTO stu (stu_str_cod, stu_usr_login) VALUES ('21', 'ustu')",
    "INSERT INTO acs (acs_fnc_cod, acs_grp_cod, acs_nivel) VALUES ('ME_ACESS', 'ADM', '1')",
};

class CompanySelection : public testing::UsersDb {
 protected:
  void SetUp() override {
    UsersDb::SetUp();
    for (const char* s : kTree) sql(s);
  }
  // The company with the client settings file of installation "cli" (unit, MULT_EMP_S), or with
  // the main file alone when `unit` is null; `sector` is the ASP session's "usr_str_cod".
  Text company(const std::string& login, const char* unit, const char* mult_s = "N", const char* sector = nullptr) {
    write_file("quorin/quorin.ini", std::string("[QUORIN]\nMULT_EMP_S=") + mult_s + "\n");
    if (unit)
      write_file("quorin/webclientes/cli/quorin.ini",
                 std::string("[QUORIN]\nUNIDADE=") + unit + "\nMULT_EMP_S=" + mult_s + "\n");
    std::vector<std::pair<const char*, const char*>> values;
    if (unit) values.emplace_back("root", "cli");
    if (sector) values.emplace_back("usr_str_cod", sector);
    auto request = std::make_shared<platform::asp::RequestContext>();
    request->session().set_session_id(5);
    for (const auto& [k, v] : values) request->add(platform::asp::Scope::session, k, v);
    testing::RequestScope scope(request);
    renew_session();
    return f_definir_empresa(*session, login);
  }
};

TEST_F(CompanySelection, TableOfUnitsUsersAndSessionSectors) {
  struct Case {
    const char* login;
    const char* unit;  // null: no client settings file
    const char* mult_s;
    const char* sector;
    Text expected;
    const char* why;
  };
  const Case cases[] = {
      {"u12", nullptr, "N", nullptr, std::nullopt, "no client file: no company"},
      {"u12", "999", "N", nullptr, "*E10", "unit 999 is the head office; the branch tops out at 10"},
      {"u22", "999", "N", nullptr, "*E20", "the unit counts as the head office whatever the branch"},
      {"u22", "20", "N", nullptr, "E20", "the top of the branch 22 -> 21 -> 20"},
      {"u12", "20", "N", nullptr, "*E10", "the head office's own sector gets the *"},
      {"ustu", "20", "N", nullptr, "E20", "a link to a child sector of the unit gives the unit"},
      {"ustu", "10", "N", nullptr, "*E10", "the own branch already is the unit"},
      {"u30", "20", "N", nullptr, "!!!", "a sector without a company"},
      {"unull", "20", "N", nullptr, "!!!", "a null sector reads as 999, which has no company"},
      {"nobody", "20", "N", nullptr, "!!!", "an unknown user"},
      {"uL12", "20", "N", nullptr, "EL2", "ten lookups stop at L2"},
      {"uLA", "20", "N", nullptr, "ELA", "a loop stops after ten lookups"},
      {"uadm", "20", "N", nullptr, std::nullopt, "the right ME_ACESS: several companies"},
      {"BROMELIAX", "20", "N", nullptr, "*E10", "the support login never counts as several companies"},
      {"uadm", "20", "S", "21", "E20", "the session sector's parent decides"},
      {"u22", "20", "S", "11", "E10", "the session's company, without the *"},
      {"u22", "20", "S", "12", "E20", "no company on the parent: the earlier company stays"},
      {"u12", "20", "S", "12", "*E10", "... with its *"},
      {"u22", "20", "S", "41", std::nullopt, "an empty company code gives null"},
      {"u22", "20", "S", "", "E20", "an empty session sector is ignored"},
      {"u22", "20", "N", "11", "E20", "MULT_EMP_S N ignores the session sector"},
      {"u22", nullptr, "S", "21", "E20", "no client file, the session sector alone"},
  };
  for (const Case& c : cases) EXPECT_EQ(company(c.login, c.unit, c.mult_s, c.sector), c.expected) << c.why;
}

TEST_F(CompanySelection, TheRightToSeveralCompaniesCountsOnlyWhenConfigured) {
  EXPECT_EQ(company("uadm", "20"), std::nullopt);
  sql("DELETE FROM acs WHERE acs_fnc_cod = 'ME_ACESS'");
  // The access check now lets everybody use ME_ACESS; that does not make everybody a
  // several-companies user.
  EXPECT_EQ(company("uadm", "20"), "*E10");
  EXPECT_EQ(company("u22", "20"), "E20");
}

TEST_F(CompanySelection, AFailedLinkLookupGivesNoLink) {
  EXPECT_EQ(company("ustu", "20"), "E20");
  sql("DROP TABLE stu");
  EXPECT_EQ(company("ustu", "20"), "*E10");
}

}  // namespace
}  // namespace quorin
