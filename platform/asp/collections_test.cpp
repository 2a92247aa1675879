// The ASP collections as plain C++: case-insensitive keys, order, 1-based Key/Item, multi-values.
#include "platform/asp/collections.h"

#include <gtest/gtest.h>

#include "platform/asp/encoding.h"
#include "platform/asp/keys.h"
#include "platform/asp/request.h"

namespace platform::asp {
namespace {

TEST(Keys, FoldAsciiAndLatin1) {
  EXPECT_TRUE(keys_equal("userLoged", "USERLOGED"));
  EXPECT_TRUE(keys_equal("AÇÃO", "ação"));
  EXPECT_TRUE(keys_equal("Ð", "ð"));
  EXPECT_FALSE(keys_equal("×", "÷")) << "the multiplication sign has no lower case";
  EXPECT_FALSE(keys_equal("gr_ses_id", "gr_ses_i"));
  EXPECT_FALSE(keys_equal("a", "á"));
}

TEST(RequestCollection, CaseInsensitiveWithOrderAndJoinedValues) {
  RequestCollection c;
  c.add("Nome", "Ana");
  c.add("cor", "azul");
  c.add("NOME", "Bia");
  c.add("vazio", "");
  EXPECT_EQ(c.count(), 3u);
  EXPECT_EQ(c.get("nome"), "Ana, Bia") << "multi-valued fields join with comma and blank";
  EXPECT_EQ(c.text("COR"), "azul");
  EXPECT_EQ(c.get("vazio"), "") << "present but empty";
  EXPECT_FALSE(c.get("ausente")) << "absent is not empty";
  EXPECT_EQ(c.text("ausente"), "");
  EXPECT_EQ(c.key(1), "Nome") << "a key keeps its first spelling";
  EXPECT_EQ(c.key(2), "cor");
  EXPECT_EQ(c.item(1), "Ana, Bia");
  EXPECT_FALSE(c.key(0));
  EXPECT_FALSE(c.item(4));
  c.set("nome", "Caio");
  EXPECT_EQ(c.get("Nome"), "Caio");
  EXPECT_EQ(c.count(), 3u);
}

TEST(Contents, ReplaceRemoveAndIndex) {
  Contents c;
  c.set_text("userLoged", "ANA");
  c.set("gr_ses_id", automation::Variant::i4(12));
  c.set_text("USERLOGED", "BIA");
  EXPECT_EQ(c.count(), 2u);
  EXPECT_EQ(c.text("userloged"), "BIA");
  EXPECT_EQ(c.text("GR_SES_ID"), "12");
  EXPECT_TRUE(c.get("missing").is_empty());
  EXPECT_FALSE(c.text("missing"));
  c.set("nulo", automation::Variant::null());
  EXPECT_FALSE(c.text("nulo")) << "null has no text";
  EXPECT_EQ(c.key(1), "userLoged");
  ASSERT_NE(c.at(2), nullptr);
  EXPECT_EQ(c.at(2)->raw().lVal, 12);
  c.remove("USERloged");
  EXPECT_EQ(c.key(1), "gr_ses_id");
  c.remove_all();
  EXPECT_EQ(c.count(), 0u);
}

TEST(Request, ItemSearchesQueryThenFormThenServerVariables) {
  Request r;
  r.server_variables().add("x", "server");
  EXPECT_EQ(r.item("X"), "server");
  r.form().add("x", "form");
  EXPECT_EQ(r.item("x"), "form");
  r.query_string().add("X", "query");
  EXPECT_EQ(r.item("x"), "query");
  EXPECT_FALSE(r.item("y"));
}

TEST(Encoding, UrlEncode) {
  struct Case {
    const char* text;
    int code_page;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"abcXYZ019", kCodePageWindows1252, "abcXYZ019", "letters and digits stay"},
      {"a b", kCodePageWindows1252, "a+b", "blank is plus"},
      {"a-b_c.d~e*f", kCodePageWindows1252, "a%2Db%5Fc%2Ed%7Ee%2Af", "all punctuation encoded"},
      {"x=1&y=2/3?", kCodePageWindows1252, "x%3D1%26y%3D2%2F3%3F", "URL delimiters"},
      {"ação", kCodePageWindows1252, "a%E7%E3o", "Latin-1 letters: one byte each"},
      {"€‚™", kCodePageWindows1252, "%80%82%99", "Windows-1252 specials"},
      {"Ωx", kCodePageWindows1252, "%3Fx", "outside the code page becomes ?"},
      {"ação", kCodePageUtf8, "a%C3%A7%C3%A3o", "UTF-8 page: its bytes"},
      {"\xF0\x9F\x98\x80", kCodePageUtf8, "%F0%9F%98%80", "non-BMP in UTF-8"},
      {"a\xFF", kCodePageUtf8, "a%EF%BF%BD", "ill-formed input is replaced, not passed"},
      {"", kCodePageWindows1252, "", "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_encode(c.text, c.code_page), c.expected) << c.what;
}

TEST(Encoding, HtmlEncode) {
  struct Case {
    const char* text;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"<b>\"x\" & 'y'</b>", "&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;", "markup"},
      {"ação", "a&#231;&#227;o", "Latin-1 letters as decimal references"},
      {"\xC2\xA0", "&#160;", "no-break space"},
      {"ÿ", "&#255;", "last Latin-1 character"},
      {"€ Ω", "€ Ω", "beyond Latin-1 unchanged"},
      {"&amp;", "&amp;amp;", "already encoded is encoded again"},
      {"\xC3", "\xEF\xBF\xBD", "ill-formed byte replaced"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_encode(c.text), c.expected) << c.what;
}

}  // namespace
}  // namespace platform::asp
