// The message list as a page reaches it: created by ProgID in both libraries, called late bound
// inside an object context with ASP values, its exact XML and JSON texts for an empty list and a
// mixed one (markup, CR LF, a null field, characters outside Latin-1), the interface's constants,
// the listed property the list lacks, and the vote of completework.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;

using namespace quorin::comhost::testing;

// A text as comhost writes it in its JSON lines.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}


const std::string decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>";
const std::string cols = "{\"cols\":[\"smsgid\",\"nmsgtype\",\"smsgtexto\"],\"rows\":[";

class ComhostMsgTest : public DriveTest {
 protected:
  ComhostMsgTest() : DriveTest("quorin-comhost-msg-") {}
};

TEST_F(ComhostMsgTest, EmptyAndMixedListsGiveTheirExactXmlAndJson) {
  struct Library {
    const char* module;
    const char* progid;
  };
  const Library libraries[] = {{QUORIN_ORVEX_MODULE, "orvex11.ucom_msg"}, {QUORIN_QUORIN_MODULE, "quorin11.ucom_msg"}};
  for (const Library& lib : libraries) {
    ASSERT_EQ(comhost({"register", lib.module}).status, 0) << lib.module;
    Outcome empty = comhost({"call", lib.progid, "--session", "APP_NAME=tellavo", "--session-id", "7", "--",
                             "uof_tostring", "--", "uof_to_json", "--", "uof_get_msg_count"});
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_EQ(empty.out, line("uof_tostring", quoted(decl + "<msg></msg>")) +
                             line("uof_to_json", quoted(cols + "]}")) + line("uof_get_msg_count", "0") +
                             "{\"work\": \"committed\", \"vote\": \"commit\", \"committed\": 0, \"rolled_back\": 0, "
                             "\"errors\": []}\n")
        << lib.progid;

    Outcome mixed = comhost({"call", lib.progid, "--session", "APP_NAME=tellavo", "--form", "x=1", "--",
                             "uof_add_msg_erro", "a <&> \"b\" 'c'", "--",  //
                             "uof_add_msg_dado", "linha1\r\nlinha2", "Nome", "--",
                             "uof_add_msg", "--",  // every field null
                             "uof_add_msg_info", "ação € 日本", "--",
                             "uof_tostring", "--", "uof_tostringex", "false", "--", "uof_to_json"});
    ASSERT_EQ(mixed.status, 0) << mixed.out << mixed.err;
    const std::string xml = decl +
                            "<msg>"
                            "<it><id></id><tp>2</tp><tx>a &lt;&amp;&gt; &quot;b&quot; &apos;c&apos;</tx></it>"
                            "<it><id>Nome</id><tp>4</tp><tx>linha1&#13;\nlinha2</tx></it>"
                            "<it><id></id><tp></tp><tx></tx></it>"
                            "<it><id></id><tp>1</tp><tx>ação &#8364; &#26085;&#26412;</tx></it>"
                            "</msg>";
    const std::string json = cols +
                             "[\"\",2,\"a <&> \\\"b\\\" 'c'\"],"
                             "[\"Nome\",4,\"linha1\\r\\nlinha2\"],"
                             "[null,null,null],"
                             "[\"\",1,\"ação € 日本\"]]}";
    EXPECT_NE(mixed.out.find(line("uof_add_msg", "3")), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find(line("uof_tostring", quoted(xml))), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find(line("uof_tostringex", quoted(xml))), std::string::npos) << mixed.out;
    EXPECT_NE(mixed.out.find(line("uof_to_json", quoted(json))), std::string::npos) << mixed.out;
  }
}

TEST_F(ComhostMsgTest, XmlTextReadsBackAndLookupsGoByIdentifier) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.ucom_msg", "--",
                       "uof_fromstring", "<msg><it><id>k</id><tp>4</tp><tx>a&amp;b</tx></it><it><tx>x</tx></it></msg>", "--",
                       "uof_add_msg_ex", "novo", "3", "K", "--",
                       "uof_get_msg_by_id", "k", "--",
                       "uof_get_msg_type_ex", "1", "--",
                       "uof_get_id", "2", "--",
                       "uof_fromstring", "<msg><it>", "--",
                       "uof_get_msg_count"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("uof_fromstring", "2")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_add_msg_ex", "1")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_msg_by_id", "\"novo\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_msg_type_ex", "\"ATENCAO\"")), std::string::npos) << r.out;
  // A null identifier reaches the page as the empty BSTR, as every null string result does.
  EXPECT_NE(r.out.find(line("uof_get_id", "\"\"")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_fromstring", "-11")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("uof_get_msg_count", "2")), std::string::npos) << r.out;
}

TEST_F(ComhostMsgTest, ConstantsTheMissingTracePropertyAndTheVote) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  Outcome r = comhost({"call", "orvex11.ucom_msg", "--", "confirmacao", "--", "informacao", "--", "erro", "--",
                       "atencao", "--", "dado", "--", "sucesso", "--", "completework"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const char* names[] = {"confirmacao", "informacao", "erro", "atencao", "dado", "sucesso"};
  for (int i = 0; i < 6; ++i)
    EXPECT_NE(r.out.find(line(names[i], std::to_string(i))), std::string::npos) << names[i] << r.out;
  EXPECT_NE(r.out.find("{\"work\": \"committed\", \"vote\": \"commit\""), std::string::npos) << r.out;

  Outcome get = comhost({"call", "orvex11.ucom_msg", "--", "ib_trace"});
  EXPECT_NE(get.out.find(line("ib_trace", "null", -8314)), std::string::npos) << get.out;
  Outcome put = comhost({"call", "orvex11.ucom_msg", "--", "ib_trace", "true"});
  EXPECT_NE(put.out.find(line("ib_trace", "null", -8313)), std::string::npos) << put.out;
}

}  // namespace
