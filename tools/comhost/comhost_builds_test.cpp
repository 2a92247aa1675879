// The four builds of the component library as a page reaches them through comhost: each build's
// class list and members (the builds for the older runtime lack the component base's debugging
// members and expose the two-argument login and the questionnaire check), and the message list's
// text limit and XML declaration, run once per build over what each build's profile says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

using namespace quorin::comhost::testing;

struct Build {
  const char* module;
  const char* prefix;
  std::vector<std::string> classes;  // the ProgID names, in type-library order
  bool base_debug_members;           // i_busarodbc, uof_debug, uof_set_prefix
  bool login_member, questionnaire_member;
  long text_limit;
  const char* too_long;
  const char* encoding;
};

const std::vector<std::string> orvex_classes = {
    "ucom_database", "ucom_file_system", "ucom_invoke_function", "ucom_noticias", "ucom_server_validate",
    "ucom_user",     "ucom_util",        "ucom_msg",             "HTMLDataWindow", "ucom_txt",
    "ucom_cep",      "ucom_caixa_postal", "ucom_pesqa"};
const std::vector<std::string> quorin11_classes = {
    "ucom_database", "ucom_file_system", "ucom_invoke_function", "ucom_noticias", "ucom_server_validate",
    "ucom_util",     "ucom_msg",         "HTMLDataWindow",       "ucom_cep",      "ucom_caixa_postal"};

std::vector<std::string> with_questionnaire(std::vector<std::string> classes) {
  classes.push_back("ucom_pesqa");
  return classes;
}

const Build builds[] = {
    {QUORIN_ORVEX_MODULE, "orvex11", orvex_classes, true, false, false, 307200, "A Mensagem Excedeu 300 Kb.",
     "ISO-8859-1"},
    {QUORIN_QUORIN_MODULE, "quorin11", quorin11_classes, true, false, false, 307200, "A Mensagem Excedeu 300 Kb.",
     "ISO-8859-1"},
    {QUORIN_ORVEX_OLDER_MODULE, "orvex", orvex_classes, false, true, true, 204800, "A Mensagem Excedeu 200 Kb.",
     "UTF-8"},
    {QUORIN_QUORIN_OLDER_MODULE, "quorin", with_questionnaire(quorin11_classes), false, false, true, 204800,
     "A Mensagem Excedeu 200 Kb.", "UTF-8"},
};

// The listing of `comhost classes`: the ProgIDs in order, and each one's member lines.
struct Listing {
  std::vector<std::string> progids;
  std::map<std::string, std::vector<std::string>> members;
};

Listing parse(const std::string& out) {
  Listing l;
  std::istringstream in(out);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '\t') {
      if (!current.empty()) l.members[current].push_back(line.substr(1));
      continue;
    }
    current = line.substr(0, line.find('\t'));
    l.progids.push_back(current);
  }
  return l;
}

// Whether a class lists a member of that name ("uof_debug(") with exactly these arguments.
bool lists(const std::vector<std::string>& members, const std::string& call) {
  return std::any_of(members.begin(), members.end(), [&](const std::string& m) {
    const std::size_t at = m.find('\t', m.find('\t') + 1);
    return at != std::string::npos && m.substr(at + 1) == call;
  });
}
bool lists_name(const std::vector<std::string>& members, const std::string& name) {
  return std::any_of(members.begin(), members.end(),
                     [&](const std::string& m) { return m.find("\t" + name + "(") != std::string::npos; });
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

class ComhostBuildsTest : public DriveTest {
 protected:
  ComhostBuildsTest() : DriveTest("quorin-comhost-builds-") {}
};

TEST_F(ComhostBuildsTest, EachBuildListsItsClassesAndTheMembersItHas) {
  for (const Build& b : builds) ASSERT_EQ(comhost({"register", b.module}).status, 0) << b.module;
  Outcome r = comhost({"classes"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Listing l = parse(r.out);
  for (const Build& b : builds) {
    SCOPED_TRACE(b.prefix);
    std::vector<std::string> progids;
    for (const std::string& p : l.progids)
      if (p.rfind(std::string(b.prefix) + ".", 0) == 0) progids.push_back(p.substr(std::string(b.prefix).size() + 1));
    EXPECT_EQ(progids, b.classes);
    std::size_t base_classes = 0;
    for (const std::string& c : b.classes) {
      const std::vector<std::string>& members = l.members.at(std::string(b.prefix) + "." + c);
      // The classes of the component base (those with its `i_smensagem`) have its debugging
      // members as the build has them; the message list and the Web DataWindow server never do.
      const bool of_base = lists_name(members, "i_smensagem");
      if (of_base) ++base_classes;
      for (const char* name : {"i_busarodbc", "uof_debug", "uof_set_prefix"})
        EXPECT_EQ(lists_name(members, name), of_base && b.base_debug_members) << c << " " << name;
      // DISPIDs without gaps: the left-out members close up.
      int expected = 0;
      for (const std::string& m : members) {
        const int dispid = std::stoi(m.substr(0, m.find('\t')));
        if (dispid != expected) {
          EXPECT_EQ(dispid, ++expected) << c << ": " << m;
        }
      }
    }
    EXPECT_EQ(base_classes, b.classes.size() - 2) << "all but the message list and the Web DataWindow server";
    const std::string user = std::string(b.prefix) + ".ucom_user";
    if (l.members.count(user)) {
      EXPECT_EQ(lists(l.members.at(user), "uof_login(p_slogin, p_ssenha)"), b.login_member);
    }
    const std::string questionnaire = std::string(b.prefix) + ".ucom_pesqa";
    if (l.members.count(questionnaire)) {
      EXPECT_EQ(lists(l.members.at(questionnaire), "uof_qst_verifica_ex(p_ssexopac, p_ssmkcod)"),
                b.questionnaire_member);
    }
  }
}

TEST_F(ComhostBuildsTest, MessageTextLimitAndXmlDeclarationOfEachBuild) {
  const std::string within_older(204800, 'a'), over_older(204801, 'b'), over_current(307201, 'c');
  for (const Build& b : builds) {
    SCOPED_TRACE(b.prefix);
    ASSERT_EQ(comhost({"register", b.module}).status, 0);
    Outcome r = comhost({"call", std::string(b.prefix) + ".ucom_msg", "--session", "APP_NAME=tellavo", "--session-id",
                         "7", "--", "uof_tostring", "--", "uof_add_msg_erro", within_older, "--", "uof_add_msg_erro",
                         over_older, "--", "uof_add_msg_erro", over_current, "--", "uof_get_msg", "1", "--",
                         "uof_get_msg", "2", "--", "uof_get_msg", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string decl = "<?xml version=\\\"1.0\\\" encoding=\\\"" + std::string(b.encoding) +
                             "\\\" standalone=\\\"no\\\"?>";
    EXPECT_NE(r.out.find(line("uof_tostring", quoted(decl + "<msg></msg>"))), std::string::npos) << r.out.substr(0, 400);
    auto kept_or_replaced = [&](const std::string& text) {
      return static_cast<long>(text.size()) > b.text_limit ? std::string(b.too_long) : text;
    };
    EXPECT_NE(r.out.find(line("uof_get_msg", quoted(kept_or_replaced(within_older)))), std::string::npos);
    EXPECT_NE(r.out.find(line("uof_get_msg", quoted(kept_or_replaced(over_older)))), std::string::npos);
    EXPECT_NE(r.out.find(line("uof_get_msg", quoted(kept_or_replaced(over_current)))), std::string::npos);
  }
}

}  // namespace
