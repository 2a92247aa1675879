// Tests of the HTML input-field template through the HTML helper created by its ProgID from the
// registered module: loading, the locate table, rendering with line breaks and escaping, deletion
// and replacement, repetition of a row, the document table, and the helper missing.
#include "templates/ucom_wtexto.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/comrt/activation.h"
#include "platform/comrt/registration.h"
#include "platform/runtime/error.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace comrt = platform::comrt;

std::string input(const std::string& id, const std::string& placeholder) {
  return "<span class=\"if\" id=\"" + id + "\">" + placeholder + "</span>";
}

class Template : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUORIN_DRIVE", tmp.path().c_str(), 1);
    std::string error;
    ASSERT_EQ(comrt::load_module(QUORIN_HTML_MODULE, &module, &error), 0) << error;
    ASSERT_EQ(module->register_server(), 0);
    auto registry = std::make_shared<rt::ClassRegistry>();
    rt::add_classes<ucom_msg, ucom_wtexto>(*registry);
    session = std::make_shared<rt::Session>(registry, rt::LibraryList{}, "tellavo");
  }
  std::shared_ptr<ucom_wtexto> make(const std::string& detail, const std::string& header = "",
                                    const std::string& footer = "") {
    auto t = session->create<ucom_wtexto>();
    t->uof_set_texto(header, detail, footer);
    return t;
  }
  platform::win::testing::TempFolder tmp;
  const comrt::LoadedModule* module = nullptr;
  std::shared_ptr<rt::Session> session;
};

TEST_F(Template, LoadingFindsInputsInDocumentOrder) {
  auto t = make("<p>Valor: " + input("valor", "0,00") + " " + input("nome", "<b>Fulano</b>") +
                    "<span class=\"x\" id=\"n\">no</span><span class=if id=valor>2</span></p>",
                input("data", "hoje"), input("valor", "3"));
  ASSERT_EQ(t->inputs().size(), 5u);
  const char* uids[] = {"1_data", "1_valor", "1_nome", "2_valor", "3_valor"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(t->inputs()[i].uid, uids[i]);
  EXPECT_EQ(t->inputs()[2].originalvalue, "Fulano") << "markup removed from the placeholder";
  EXPECT_EQ(t->inputs()[3].originaltag, "<span class=if id=valor>2</span>") << "unquoted attributes, verbatim";
  EXPECT_EQ(t->uof_count_input("valor"), 3);
  EXPECT_EQ(t->uof_count_input("VALOR"), 0) << "counts compare exactly";
  EXPECT_EQ(t->uof_count_input_all(), 5);
  EXPECT_EQ(t->uof_get_input_value("NOME"), "Fulano") << "lookups ignore case; the placeholder until set";
}

TEST_F(Template, WithoutInputsTheDocumentIsThePartsInATable) {
  auto t = make("corpo <span>x</span>", "topo", "rodape");
  EXPECT_TRUE(t->inputs().empty());
  EXPECT_EQ(t->uof_set_input_value("x", "1"), -1);
  EXPECT_FALSE(t->uof_replace_input("x", "1"));
  EXPECT_EQ(t->uof_get_input_value("x"), "");
  EXPECT_EQ(t->uof_get_input_container("x"), "");
  EXPECT_EQ(t->uof_locate_input("First!", ""), "");
  EXPECT_EQ(t->uof_get_texto(),
            "<TABLE>\r\n<THEAD><TR><TD>topo</TD></TR></THEAD>\r\n<TBODY><TR><TD>corpo <span>x</span></TD></TR></TBODY>\r\n"
            "<TFOOT><TR><TD>rodape</TD></TR></TFOOT>\r\n</TABLE>\r\n");
}

TEST_F(Template, LocateTable) {
  // Positions: 1 a, 2 b, 3 a, 4 c.
  auto t = make(input("a", "1") + input("b", "2") + input("a", "3") + input("c", "4"));
  struct Step {
    const char* word;
    const char* name;
    const char* expected;
    std::int32_t current;
  };
  const Step steps[] = {
      {"Next!", "", "", -1},         // no current input: position 0, nothing
      {"Prior!", "", "c", 4},        // no current input: the last
      {"Next!", "", "a", 1},         // wraps to 1
      {"Next!", "", "b", 2},
      {"Last!", "", "c", 4},
      {"Prior!", "", "a", 3},
      {"First!", "", "a", 1},
      {"Prior!", "", "c", 4},        // at 1: wraps to the last
      {"First!", "A", "a", 1},       // names ignore case
      {"Next!", "a", "a", 3},
      {"Next!", "a", "a", 1},        // wraps forwards
      {"Prior!", "a", "a", 3},       // wraps backwards from the last
      {"Last!", "b", "b", 2},
      {"Prior!", "b", "b", 2},       // only itself remains
      {"First!", "zz", "", 2},       // nothing found: the current input stays
      {"Bogus!", "", "", 2},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(t->uof_locate_input(s.word, std::string(s.name)), s.expected) << s.word << " " << s.name;
    EXPECT_EQ(t->uof_get_current_input_num(), s.current) << s.word << " " << s.name;
  }
  EXPECT_EQ(t->uof_locate_input_ex("Last!"), "c");
  EXPECT_EQ(t->uof_locate_input("First!", std::nullopt), "a") << "null counts as blank";
  // Deactivated occurrences are skipped by name, not by position.
  EXPECT_TRUE(t->uof_replace_input("a", "x"));
  EXPECT_EQ(t->uof_locate_input("First!", "a"), "a");
  EXPECT_EQ(t->uof_get_current_input_num(), 3);
  EXPECT_EQ(t->uof_locate_input("First!", ""), "a");
  EXPECT_EQ(t->uof_get_current_input_num(), 1);
}

TEST_F(Template, RenderingValuesLineBreaksAndEscaping) {
  auto t = make("<p>" + input("obs", "nada") + "|" + input("nome", "x") + "|" + input("raw", "r") + "|" +
                input("dup", "d") + input("dup", "d") + "</p>");
  struct Case {
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"a\r\nb", "a<br>b"},
      {"a\rb\nc", "a<br>b<br>c"},
      {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(t->uof_set_input_value("obs", c.value), 1);
    EXPECT_NE(t->uof_get_detail().find(std::string("<span class=\"if\" id=\"obs\">") + c.shown + "</span>"),
              std::string::npos)
        << t->uof_get_detail();
    EXPECT_EQ(t->uof_get_input_value("obs"), c.value) << "read back unconverted";
  }
  ASSERT_EQ(t->uof_set_input_html("raw", "<i>sim</i>"), 1);
  ASSERT_EQ(t->uof_set_input_value("dup", "1"), 1);
  const std::string out = t->uof_get_detail();
  EXPECT_NE(out.find(input("nome", "")), std::string::npos) << "never set: empty, not the placeholder";
  EXPECT_EQ(t->uof_get_input_value("nome"), "x");
  EXPECT_NE(out.find(input("raw", "<i>sim</i>")), std::string::npos) << "HTML asked for stands as it is";
  EXPECT_NE(out.find(input("dup", "1") + input("dup", "")), std::string::npos) << "only the first copy set";
  EXPECT_EQ(t->uof_get_detail(), out) << "rendering changes no stored part";
}

TEST_F(Template, DeleteAndReplace) {
  auto t = make("[" + input("a", "1") + "][" + input("b", "2") + "][" + input("b", "3") + "]");
  EXPECT_EQ(t->uof_delete_current_input(), 1) << "no current input: nothing changes";
  EXPECT_EQ(t->uof_locate_input("First!", "a"), "a");
  EXPECT_EQ(t->uof_delete_current_input(), 1);
  EXPECT_EQ(t->uof_get_current_input_num(), -1);
  EXPECT_TRUE(t->uof_replace_input("b", "R&1"));
  EXPECT_TRUE(t->uof_replace_input("b", "R2"));
  EXPECT_FALSE(t->uof_replace_input("b", "R3")) << "every copy replaced";
  EXPECT_EQ(t->uof_locate_input("First!", "b"), "");
  EXPECT_EQ(t->uof_get_detail(), "[][R&amp;1][R2]");
}

TEST_F(Template, RepeatingARowThreeTimes) {
  const std::string row = "<tr><td>" + input("item", "-") + "</td><td>" + input("valor", "0") + "</td></tr>";
  auto t = make("<table><tr><th>Item</th></tr>" + row + "</table>" + input("total", "0"));
  ASSERT_EQ(t->uof_set_input_value("item", "primeiro"), 1);
  const std::string container = t->uof_get_input_container("item");
  ASSERT_EQ(container, row);
  EXPECT_EQ(t->uof_replace_html(container, container + container + container, 1, -1), 1);
  EXPECT_EQ(t->uof_count_input("item"), 3);
  ASSERT_EQ(t->inputs().size(), 7u);
  EXPECT_EQ(t->inputs()[0].uid, "1_item");
  EXPECT_EQ(t->inputs()[0].value, "primeiro") << "the value set before stays on the first copy";
  EXPECT_EQ(t->inputs()[2].uid, "2_item");
  EXPECT_EQ(t->inputs()[6].uid, "1_total");
  const char* items[] = {"A<", "B&", "C\""};
  for (const char* item : items) {
    EXPECT_TRUE(t->uof_replace_input("valor", std::string("v") + item));
    EXPECT_TRUE(t->uof_set_input_value("total", item));
  }
  EXPECT_EQ(t->uof_get_detail(),
            "<table><tr><th>Item</th></tr>"
            "<tr><td>" + input("item", "primeiro") + "</td><td>vA&lt;</td></tr>"
            "<tr><td>" + input("item", "") + "</td><td>vB&amp;</td></tr>"
            "<tr><td>" + input("item", "") + "</td><td>vC&quot;</td></tr></table>" + input("total", "C&quot;"));
}

TEST_F(Template, LineFeedsRemovedAndASecondTemplateKeepsKnownOccurrences) {
  auto t = make("a\nb\r\n" + input("x", "1"));
  EXPECT_EQ(t->uof_get_detail(), "ab\r" + input("x", ""));
  ASSERT_EQ(t->uof_set_input_value("x", "v"), 1);
  t->uof_set_detail("novo " + input("x", "2") + input("y", "3"));
  ASSERT_EQ(t->inputs().size(), 2u);
  EXPECT_EQ(t->inputs()[0].originaltag, input("x", "1")) << "the occurrence with the same uid is kept";
  EXPECT_EQ(t->uof_get_input_value("x"), "v");
}

TEST_F(Template, FromRtf) {
  auto t = session->create<ucom_wtexto>();
  t->uof_fromrtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Recebi de R$ 10 \\'e0 vista\\par <x> & {\\b fim}}");
  EXPECT_EQ(t->uof_get_texto(),
            "<TABLE>\r\n<THEAD><TR><TD></TD></TR></THEAD>\r\n<TBODY><TR><TD>Recebi de R$ 10 à vista<br>&lt;x&gt; &amp; "
            "<b>fim</b></TD></TR></TBODY>\r\n<TFOOT><TR><TD></TD></TR></TFOOT>\r\n</TABLE>\r\n");
}

TEST_F(Template, AnRtfFieldBecomesAnInput) {
  auto t = session->create<ucom_wtexto>();
  t->uof_fromrtf("{\\rtf1 Valor: {\\field{\\*\\fldinst { MERGEFIELD valor }}{\\fldrslt {0}}}}");
  ASSERT_EQ(t->uof_count_input("valor"), 1);
  ASSERT_EQ(t->uof_set_input_value("valor", "R$ 1 & 2"), 1);
  EXPECT_EQ(t->uof_get_detail(), "Valor: <span class=\"if\" id=\"valor\">R$ 1 &amp; 2</span>");
}

TEST_F(Template, WithoutTheHelperTheCreateFails) {
  ASSERT_EQ(module->unregister_server(), 0);
  try {
    session->create<ucom_wtexto>();
    FAIL() << "created without its helper";
  } catch (const rt::RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "Erro instanciando QuorinCom.HTMLClass: -2147221005") << "CO_E_CLASSSTRING";
  }
}

}  // namespace
}  // namespace quorin
