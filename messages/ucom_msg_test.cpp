// Tests of the message list: replacement by identifier and the backwards lookup, the numbered
// getters and setters at and past their bounds, the type names, the text limit, the exact XML and
// JSON texts (empty list; markup, CR LF, a null field, characters outside Latin-1), import of the
// XML form (appending, refusals that keep the list), the file form, the copy into a parameter bag,
// the lifecycle (deactivation empties) and calls by name.
#include "messages/ucom_msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "base/build_profile.h"
#include "base/session_drive.h"
#include "messages/json_test_support.h"
#include "messages/nv_array_assoc.h"
#include "objects/system_library.h"
#include "platform/comrt/context.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;
using rt::Value;
using Text = ucom_msg::Text;

constexpr const char* decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>";

class Msg : public ::testing::Test {
 protected:
  void SetUp() override {
    registry->add(ucom_msg::static_class());
    registry->add(nv_array_assoc::static_class());
    session = std::make_shared<rt::Session>(registry, system_library_list());
    set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    fs::create_directories(tmp.path() / "drive");
    msg = session->create_as<ucom_msg>("ucom_msg");
  }
  // The list of the mixed cases: markup and quotes, CR LF, a message whose fields are all null,
  // and characters inside and outside Latin-1.
  void fill_mixed() {
    msg->uof_add_msg_erro("a <&> \"b\" 'c'");
    msg->uof_add_msg_dado("linha1\r\nlinha2", "Nome");
    msg->uof_add_msg();
    msg->uof_add_msg_info("ação € 日本");
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::ClassRegistry> registry = std::make_shared<rt::ClassRegistry>();
  std::shared_ptr<rt::Session> session;
  std::shared_ptr<ucom_msg> msg;
};

const std::string mixed_xml = std::string(decl) +
                              "<msg>"
                              "<it><id></id><tp>2</tp><tx>a &lt;&amp;&gt; &quot;b&quot; &apos;c&apos;</tx></it>"
                              "<it><id>Nome</id><tp>4</tp><tx>linha1&#13;\nlinha2</tx></it>"
                              "<it><id></id><tp></tp><tx></tx></it>"
                              "<it><id></id><tp>1</tp><tx>ação &#8364; &#26085;&#26412;</tx></it>"
                              "</msg>";
const std::string mixed_json =
    "{\"cols\":[\"smsgid\",\"nmsgtype\",\"smsgtexto\"],\"rows\":["
    "[\"\",2,\"a <&> \\\"b\\\" 'c'\"],"
    "[\"Nome\",4,\"linha1\\r\\nlinha2\"],"
    "[null,null,null],"
    "[\"\",1,\"ação € 日本\"]]}";

TEST_F(Msg, ExactXmlAndJsonOfAnEmptyAndAMixedList) {
  EXPECT_EQ(msg->uof_tostring(), std::string(decl) + "<msg></msg>");
  EXPECT_EQ(msg->uof_to_json(), "{\"cols\":[\"smsgid\",\"nmsgtype\",\"smsgtexto\"],\"rows\":[]}");
  fill_mixed();
  EXPECT_EQ(msg->uof_tostring(), mixed_xml);
  EXPECT_EQ(msg->uof_tostringex(false), mixed_xml);
  EXPECT_EQ(msg->uof_tostringex(true), mixed_xml);
  EXPECT_EQ(msg->uof_to_json(), mixed_json);
}

TEST_F(Msg, ControlCharactersXmlCannotHold) {
  // XML 1.0 has no form for U+0001: the XML text carries U+FFFD (as a reference, being outside
  // Latin-1), the JSON text the escape.
  msg->uof_add_msg_erro("a\x01" "b\tc");
  EXPECT_EQ(msg->uof_tostring(), std::string(decl) + "<msg><it><id></id><tp>2</tp><tx>a&#65533;b\tc</tx></it></msg>");
  EXPECT_EQ(msg->uof_to_json(),
            "{\"cols\":[\"smsgid\",\"nmsgtype\",\"smsgtexto\"],\"rows\":[[\"\",2,\"a\\u0001b\\tc\"]]}");
}

// The list's JSON, empty, mixed and with control characters, is read by our decoder and by
// Python's json module as the same tree.
TEST_F(Msg, JsonReadsBackWithBothParsers) {
  std::vector<std::string> texts = {msg->uof_to_json()};
  fill_mixed();
  texts.push_back(msg->uof_to_json());
  msg->uof_add_msg_ex(std::string("nul") + '\0' + "\x01\x1f\x7f \\ / \u2028", 9, std::string("\"id\""));
  texts.push_back(msg->uof_to_json());
  json::testing::expect_both_parsers_agree(texts);
}

TEST_F(Msg, XmlReadsBackIntoAnotherList) {
  fill_mixed();
  auto other = session->create_as<ucom_msg>("ucom_msg");
  other->uof_add_msg_sucesso("já estava");
  EXPECT_EQ(other->uof_fromstring(msg->uof_tostring()), 4);
  ASSERT_EQ(other->uof_get_msg_count(), 5);
  EXPECT_EQ(other->uof_get_msg(1), "já estava");
  EXPECT_EQ(other->uof_get_msg(2), "a <&> \"b\" 'c'");
  EXPECT_EQ(other->uof_get_msg(3), "linha1\r\nlinha2");
  EXPECT_EQ(other->uof_get_id(3), "Nome");
  EXPECT_EQ(other->uof_get_msg_type(4), std::nullopt);  // an empty tp is a null type
  EXPECT_EQ(other->uof_get_msg(5), "ação € 日本");
  EXPECT_EQ(other->uof_get_msg_type(5), 1);
}

TEST_F(Msg, ImportAppendsWithoutMergingAndRefusalsKeepTheList) {
  msg->uof_add_msg_dado("antigo", "k");
  // No declaration, other elements and attributes ignored, a missing child leaves null.
  EXPECT_EQ(msg->uof_fromstring("<msg><it x=\"1\"><id>K</id><tp>4</tp><tx>novo</tx><zz>?</zz></it>"
                                "<it><tx>só texto</tx></it></msg>"),
            2);
  ASSERT_EQ(msg->uof_get_msg_count(), 3);
  EXPECT_EQ(msg->uof_get_msg_by_id("k"), "novo");  // the later one wins
  EXPECT_EQ(msg->uof_get_id(3), std::nullopt);
  EXPECT_EQ(msg->uof_get_msg_type(3), std::nullopt);
  // Replacing by identifier takes the imported message and leaves the first one.
  EXPECT_EQ(msg->uof_add_msg_dado("trocado", "K"), 2);
  EXPECT_EQ(msg->uof_get_msg(1), "antigo");
  EXPECT_EQ(msg->uof_get_msg(2), "trocado");

  struct Bad {
    const char* what;
    const char* xml;
  };
  const Bad bad[] = {
      {"not well formed", "<msg><it><tx>a</it></msg>"},
      {"type not an integer", "<msg><it><tp>dois</tp><tx>a</tx></it></msg>"},
      {"entity declaration", "<!DOCTYPE msg [<!ENTITY e \"x\">]><msg><it><tx>&e;</tx></it></msg>"},
      {"empty text", ""},
  };
  for (const Bad& b : bad) {
    EXPECT_LT(msg->uof_fromstring(b.xml), 0) << b.what;
    EXPECT_EQ(msg->uof_get_msg_count(), 3) << b.what;
  }
}

TEST_F(Msg, ParameterBagXmlReadsBackAsMessages) {
  auto bag = session->create_as<nv_array_assoc>("nv_array_assoc");
  bag->add("Chave", "valor <1>");
  bag->add_erro("falhou");
  EXPECT_EQ(msg->uof_fromstring(bag->to_xml()), 2);
  EXPECT_EQ(msg->uof_get_msg_by_id("chave"), "valor <1>");
  EXPECT_EQ(msg->uof_get_msg_type(1), std::nullopt);  // a keyed entry has no type
  EXPECT_EQ(msg->uof_get_msg(2), "falhou");
  EXPECT_EQ(msg->uof_get_msg_type(2), ucom_msg::erro);
}

TEST_F(Msg, ReplacementByIdentifier) {
  EXPECT_EQ(msg->uof_add_msg_ex("X", 4, "Abc"), 1);
  EXPECT_EQ(msg->uof_add_msg_erro("e"), 2);
  EXPECT_EQ(msg->uof_add_msg_ex("Y", 3, "ABC"), 1);  // same place, new spelling and values
  EXPECT_EQ(msg->uof_get_msg_count(), 2);
  EXPECT_EQ(msg->uof_get_id(1), "ABC");
  EXPECT_EQ(msg->uof_get_msg(1), "Y");
  EXPECT_EQ(msg->uof_get_msg_type(1), 3);

  EXPECT_EQ(msg->uof_add_msg_erro("e"), 3);  // unkeyed adds always append
  EXPECT_EQ(msg->uof_get_id(3), "");
  EXPECT_EQ(msg->uof_add_msg_ex("n", 1, std::nullopt), 4);
  EXPECT_EQ(msg->uof_get_id(4), std::nullopt);
  EXPECT_EQ(msg->uof_add_msg_ex("b1", 1, "  "), 5);  // blanks only: appended, kept as given
  EXPECT_EQ(msg->uof_add_msg_ex("b2", 1, "  "), 6);
  EXPECT_EQ(msg->uof_get_id(6), "  ");

  // The lookup: backwards, letter case ignored, plain text, nulls never match.
  msg->uof_add_msg_dado("q", "it's~\"x\"");
  struct Lookup {
    Text id;
    std::optional<std::int32_t> num;
  };
  const Lookup lookups[] = {
      {"abc", 1}, {"", 3}, {"  ", 6}, {"IT'S~\"X\"", 7}, {"it's", 0}, {"it_s~\"x\"", 0}, {std::nullopt, std::nullopt},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(msg->uof_get_msg_num(l.id), l.num) << l.id.value_or("<null>");
  EXPECT_EQ(msg->uof_get_msg_by_id(""), "e");  // the latest unkeyed message
  EXPECT_EQ(msg->uof_get_msg_by_id("none"), std::nullopt);
  EXPECT_EQ(msg->uof_add_msg_dado("q2", "IT'S~\"X\""), 7);
  EXPECT_EQ(msg->uof_get_msg(7), "q2");
}

TEST_F(Msg, NumberedAccessAndTypeNames) {
  msg->uof_add_msg_confirmacao("c", "pergunta");
  msg->uof_add_msg_sucesso("s");
  for (std::int32_t bad : {0, -1, 3}) {
    EXPECT_EQ(msg->uof_get_id(bad), std::nullopt) << bad;
    EXPECT_EQ(msg->uof_get_msg(bad), std::nullopt) << bad;
    EXPECT_EQ(msg->uof_get_msg_type(bad), -1) << bad;
    EXPECT_EQ(msg->uof_get_msg_type_ex(bad), "") << bad;
    EXPECT_EQ(msg->uof_set_msg(bad, "x"), -1) << bad;
    EXPECT_EQ(msg->uof_set_msg_id(bad, "x"), -1) << bad;
    EXPECT_EQ(msg->uof_set_msg_type(bad, 1), -1) << bad;
    EXPECT_EQ(msg->uof_set_msg_type_ex(bad, "erro"), -1) << bad;
  }
  EXPECT_EQ(msg->uof_get_msg_type_ex(1), "CONFIRMACAO");
  EXPECT_EQ(msg->uof_get_msg_type_ex(2), "SUCESSO");

  struct Name {
    Text name;
    std::int32_t type;
  };
  const Name names[] = {{"confirmacao", 0}, {"Informacao", 1}, {"erro", 2}, {"ATENCAO", 3}, {"dado", 4},
                        {"sucesso", 5},     {"x", -1},         {"", -1},    {" erro", -1},  {std::nullopt, -1}};
  for (const Name& n : names) EXPECT_EQ(msg->uof_string_to_msg_type(n.name), n.type) << n.name.value_or("<null>");

  // Any number is stored and written; its name is empty.
  EXPECT_EQ(msg->uof_set_msg_type(2, 7), 1);
  EXPECT_EQ(msg->uof_get_msg_type(2), 7);
  EXPECT_EQ(msg->uof_get_msg_type_ex(2), "");
  EXPECT_NE(msg->uof_tostring().find("<tp>7</tp>"), std::string::npos);
  // An unknown name stores -1, and any unknown name then counts it.
  EXPECT_EQ(msg->uof_set_msg_type_ex(1, "x"), 1);
  EXPECT_EQ(msg->uof_get_msg_type(1), -1);
  EXPECT_EQ(msg->uof_get_msg_count_ex("y"), 1);
  EXPECT_EQ(msg->uof_set_msg_type(1, std::nullopt), 1);
  EXPECT_EQ(msg->uof_get_msg_count_ex("y"), 0);  // a null type is never counted
  msg->uof_add_msg_erro("e1");
  msg->uof_add_msg_erro("e1");
  EXPECT_EQ(msg->uof_get_msg_count_ex("ERRO"), 2);
  EXPECT_EQ(msg->uof_get_msg_count(), 4);
  EXPECT_EQ(msg->uof_set_msg(3, std::nullopt), 1);
  EXPECT_EQ(msg->uof_get_msg(3), std::nullopt);
}

// The limit, its replacement text and the XML declaration are each build's: the test runs once
// per build profile.
TEST_F(Msg, TextLimitAndDeclarationOfEachBuild) {
  for (const BuildProfile* build :
       {&orvexcom11_profile(), &quorincom11_profile(), &orvexcom_profile(), &quorincom_profile()}) {
    SCOPED_TRACE(build->name);
    auto s = std::make_shared<rt::Session>(registry, system_library_list());
    set_session_drive(*s, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    set_build_profile(*s, *build);
    auto m = s->create_as<ucom_msg>("ucom_msg");
    const std::string too_long(build->message_too_long);
    const std::string limit(static_cast<std::size_t>(build->message_text_limit), 'a');
    EXPECT_EQ(m->uof_tostring(), "<?xml version=\"1.0\" encoding=\"" + std::string(build->message_xml_encoding) +
                                     "\" standalone=\"no\"?><msg></msg>");
    EXPECT_EQ(m->uof_add_msg_erro(limit), 1);
    EXPECT_EQ(m->uof_get_msg(1), limit);
    EXPECT_EQ(m->uof_set_msg(1, limit + "a"), -1);
    EXPECT_EQ(m->uof_get_msg(1), too_long);
    EXPECT_EQ(m->uof_add_msg_dado(limit + "a", "k"), 2);  // the row number all the same
    EXPECT_EQ(m->uof_get_msg(2), too_long);
    // Characters, not bytes: as many two-byte letters as the limit are within it.
    std::string wide;
    for (std::int64_t i = 0; i < build->message_text_limit; ++i) wide += "ç";
    EXPECT_EQ(m->uof_set_msg(2, wide), 1);
    EXPECT_EQ(m->uof_get_msg(2), wide);
    // The list reads back its own XML under either declaration.
    auto copy = s->create_as<ucom_msg>("ucom_msg");
    EXPECT_EQ(copy->uof_fromstring(m->uof_tostring()), 2);
    EXPECT_EQ(copy->uof_get_msg(2), wide);
  }
  EXPECT_EQ(orvexcom11_profile().message_too_long, ucom_msg::text_too_long);
  EXPECT_EQ(orvexcom11_profile().message_text_limit, ucom_msg::max_text_length);
}

TEST_F(Msg, CopyIntoAParameterBag) {
  msg->uof_add_msg_dado("1", "a");
  msg->uof_add_msg_erro("falhou");
  msg->uof_add_msg_dado("2", "b");
  msg->uof_add_msg_dado("3", "A");  // replaces "a" in the list, at its place
  msg->uof_set_msg_id(3, "A");      // now the list holds "a"-like keys twice
  msg->uof_add_msg();               // null type: an unkeyed entry
  auto bag = session->create_as<nv_array_assoc>("nv_array_assoc");
  msg->add_to_array_assoc(bag);
  ASSERT_EQ(bag->count(), 3);
  EXPECT_EQ(bag->key(1), "A");  // the first spelling of the list's first message ("A" after replacement)
  EXPECT_EQ(bag->get("a"), "2");  // the later text wins
  EXPECT_EQ(bag->tipo(2), 2);
  EXPECT_EQ(bag->get(2), "falhou");
  EXPECT_EQ(bag->tipo(3), std::nullopt);
  EXPECT_THROW(msg->add_to_array_assoc(nullptr), rt::RuntimeError);
}

TEST_F(Msg, DeactivationEmptiesAndMissingStoreIsAnEmptyList) {
  fill_mixed();
  msg->deactivate();
  EXPECT_EQ(msg->uof_get_msg_count(), 0);
  EXPECT_EQ(msg->uof_get_msg_num("Nome"), 0);
  EXPECT_EQ(msg->uof_get_msg(1), std::nullopt);
  EXPECT_EQ(msg->uof_get_msg_type(1), -1);
  EXPECT_EQ(msg->uof_set_msg(1, "x"), -1);
  EXPECT_EQ(msg->uof_get_msg_count_ex("erro"), 0);
  EXPECT_EQ(msg->save_xml("\\nada.xml"), 1);
  EXPECT_FALSE(fs::exists(tmp.path() / "drive" / "nada.xml"));
  EXPECT_EQ(msg->uof_tostring(), std::string(decl) + "<msg></msg>");  // a new, empty store
  EXPECT_EQ(msg->uof_add_msg_info("de novo"), 1);
}

TEST_F(Msg, SaveXmlWritesTheFileFormAndAnswersOneEvenWhenItCannot) {
  fill_mixed();
  EXPECT_EQ(msg->save_xml("\\lista.xml"), 1);
  std::ifstream in(tmp.path() / "drive" / "lista.xml", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string file = text.str();
  EXPECT_NE(file.find("<msg>"), std::string::npos) << file;
  EXPECT_NE(file.find("<it><id>Nome</id><tp>4</tp>"), std::string::npos) << file;
  auto other = session->create_as<ucom_msg>("ucom_msg");
  EXPECT_EQ(other->uof_fromstring(file), 4);
  EXPECT_EQ(other->uof_get_msg(4), "ação € 日本");
  EXPECT_EQ(msg->save_xml("\\pasta-que-nao-existe\\lista.xml"), 1);
}

TEST_F(Msg, CompleteWorkVotesOnlyInsideAContext) {
  msg->completework();  // no context: nothing
  platform::comrt::ObjectContext ctx;
  {
    platform::comrt::ContextScope scope(&ctx);
    msg->completework();
  }
  EXPECT_TRUE(ctx.done());
  EXPECT_TRUE(ctx.consistent());
}

TEST(MsgInterface, DispidsInTheInterfaceOrder) {
  const char* order[] = {"confirmacao", "informacao", "erro", "atencao", "dado", "sucesso", "ib_trace",
                         "uof_tostring", "uof_fromstring", "uof_get_msg_count", "uof_add_msg", "uof_get_id",
                         "uof_get_msg", "uof_get_msg_type", "uof_get_msg_type_ex", "uof_set_msg", "uof_set_msg_id",
                         "uof_set_msg_type", "uof_set_msg_type_ex", "uof_get_msg_num", "uof_get_msg_count_ex",
                         "uof_add_msg_ex", "uof_add_msg_erro", "uof_get_msg_by_id", "uof_add_msg_info",
                         "uof_add_msg_dado", "uof_add_msg_atencao", "uof_add_msg_sucesso", "uof_string_to_msg_type",
                         "completework", "create_ds", "uof_to_json", "uof_tostringex", "add_to_array_assoc",
                         "uof_add_msg_confirmacao", "save_xml"};
  std::map<std::string, int> dispids;
  std::map<std::string, int> puts;
  for (const rt::InterfaceMember& m : ucom_msg::static_class().interface_members()) {
    if (m.kind == rt::MemberKind::PropertyPut)
      puts[m.name] = m.dispid;
    else
      dispids[m.name] = m.dispid;
  }
  ASSERT_EQ(dispids.size(), std::size(order));
  for (int i = 0; i < static_cast<int>(std::size(order)); ++i) EXPECT_EQ(dispids[order[i]], i + 1) << order[i];
  // Only ib_trace has a put; the constants are read only.
  EXPECT_EQ(puts, (std::map<std::string, int>{{"ib_trace", 7}}));
}

TEST_F(Msg, CalledByName) {
  rt::Object& o = *msg;
  EXPECT_EQ(o.get_property("erro"), Value::long_(2));
  EXPECT_EQ(o.get_property("sucesso"), Value::long_(5));
  EXPECT_EQ(o.invoke("uof_add_msg_ex", {Value::string("t"), Value::long_(4), Value::string("k")}), Value::long_(1));
  EXPECT_EQ(o.invoke("uof_get_msg_by_id", {Value::string("K")}), Value::string("t"));
  EXPECT_TRUE(o.invoke("uof_get_id", {Value::long_(9)}).is_null());
  EXPECT_THROW(o.get_property("ib_trace"), rt::RuntimeError);
  EXPECT_EQ(o.invoke("uof_tostring", {}), Value::string(std::string(decl) + "<msg><it><id>k</id><tp>4</tp><tx>t</tx></it></msg>"));
}

}  // namespace
}  // namespace quorin
