// Tests of the news component as a page reaches it through comhost: the list for a group with
// the author's edit link and an injected clock, an item in full, the highlight, and stored
// markup shown as text.
#include "portal/ucom_noticias.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "portal/portal_test_support.h"

namespace quorin {
namespace {

using namespace quorin::portal_testing;

class UcomNoticias : public PortalTest {
 protected:
  UcomNoticias() : PortalTest("quorin-ucom-noticias-") {}
  void SetUp() override {
    PortalTest::SetUp();
    // Now is 2025-03-10 12:00:00; item 4 expires exactly then, item 5 a second before.
    ::setenv("QUORIN_CLOCK", "2025-03-10 12:00:00", 1);
    sql("INSERT INTO web_ntc (ntc_id, ntc_titulo, ntc_texto, ntc_imagem, ntc_usi_login, ntc_tipo, ntc_grp_cod, "
        "ntc_dthr, ntc_dt_exp) VALUES "
        "(1, 'Para todos', 'Texto 1', 'foto1.jpg', 'ana', 'N', NULL, '2025-03-01 08:00:00.000000', "
        "'2025-04-01 00:00:00.000000'),"
        "(2, 'Só do grupo A', 'Texto 2', '', 'bruno', 'N', 'A', '2025-03-02 08:00:00.000000', "
        "'2025-04-01 00:00:00.000000'),"
        "(3, 'Do grupo B', 'Texto 3', NULL, 'ana', 'N', 'B', '2025-03-03 08:00:00.000000', "
        "'2025-04-01 00:00:00.000000'),"
        "(4, '<script>alert(1)</script>', 'a < b & \"c\"', 'x''.jpg', 'ana', 'N', NULL, "
        "'2025-03-04 08:00:00.000000', '2025-03-10 12:00:00.000000'),"
        "(5, 'Vencida', 'Texto 5', NULL, 'ana', 'N', NULL, '2025-03-05 08:00:00.000000', "
        "'2025-03-10 11:59:59.000000'),"
        "(6, 'Destaque', 'Texto do destaque', 'd.png', 'carla', 'D', NULL, '2025-03-06 08:00:00.000000', "
        "'2025-04-01 00:00:00.000000')");
  }
  Outcome news(std::vector<std::string> members) { return call("orvex11.ucom_noticias", "ana", std::move(members)); }
};

TEST_F(UcomNoticias, ListShowsTheGroupsCurrentItemsNewestFirstWithTheAuthorsEditLink) {
  const Outcome r = news({"--", "uof_get_noticias", "ana", "A", "--", "uof_get_id"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string expected =
      "<TABLE>"
      "<TR><TD valign=top>> </TD><TD><A HREF='noticia_full.asp?id=4'>&lt;script&gt;alert(1)&lt;/script&gt;</A>"
      " (<A HREF='javascript:Ntc_Editar( 4 )'>editar</A>)</TD></TR>"
      "<TR><TD valign=top>> </TD><TD><A HREF='noticia_full.asp?id=2'>Só do grupo A</A></TD></TR>"
      "<TR><TD valign=top>> </TD><TD><A HREF='noticia_full.asp?id=1'>Para todos</A>"
      " (<A HREF='javascript:Ntc_Editar( 1 )'>editar</A>)</TD></TR>"
      "</TABLE>";
  EXPECT_EQ(result_of(r.out, "uof_get_noticias"), js(expected));
  // The fields hold the last item read (the oldest of the list).
  EXPECT_EQ(result_of(r.out, "uof_get_id"), js("1"));
}

TEST_F(UcomNoticias, ListCases) {
  struct Case {
    const char* what;
    const char* user;
    const char* group;
    const char* clock;
    std::vector<const char*> present, absent;
  };
  const Case cases[] = {
      {"group B sees its item, not A's", "ana", "B", "2025-03-10 12:00:00", {"id=3", "id=1", "id=4"}, {"id=2", "id=5"}},
      {"only the exact login gets the edit link", "Ana", "A", "2025-03-10 12:00:00", {"id=2"}, {"editar"}},
      {"a second later item 4 has expired", "ana", "A", "2025-03-10 12:00:01", {"id=1"}, {"id=4"}},
  };
  for (const Case& c : cases) {
    ::setenv("QUORIN_CLOCK", c.clock, 1);
    const Outcome r = call("orvex11.ucom_noticias", "ana", {"--", "uof_get_noticias", c.user, c.group});
    ASSERT_EQ(r.status, 0) << c.what << r.out << r.err;
    for (const char* p : c.present) EXPECT_NE(r.out.find(p), std::string::npos) << c.what << ": " << p << r.out;
    for (const char* a : c.absent) EXPECT_EQ(r.out.find(a), std::string::npos) << c.what << ": " << a << r.out;
  }
  // Nothing current: the empty string, not an empty table.
  ::setenv("QUORIN_CLOCK", "2030-01-01 00:00:00", 1);
  const Outcome r = news({"--", "uof_get_noticias", "ana", "A", "--", "uof_set_destaque"});
  EXPECT_EQ(result_of(r.out, "uof_get_noticias"), js(""));
  EXPECT_EQ(result_of(r.out, "uof_set_destaque"), "0");
}

TEST_F(UcomNoticias, FullItemWithAndWithoutPictureEscapesWhatIsStored) {
  const Outcome r = news({"--", "uof_get_noticia_full", "1", "--", "uof_get_noticia_full", "3", "--",
                          "uof_get_noticia_full", "4", "--", "uof_get_noticia_full", "999"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_get_noticia_full", 0),
            js("<P class='titulo_destaque'>Para todos</P><P class='texto_destaque'>"
               "<IMG class='destaque' SRC='img/sys/noticias/foto1.jpg'>Texto 1</P>"));
  EXPECT_EQ(result_of(r.out, "uof_get_noticia_full", 1),
            js("<P class='titulo_destaque'>Do grupo B</P><P class='texto_destaque'>Texto 3</P>"));
  const std::string escaped =
      "<P class='titulo_destaque'>&lt;script&gt;alert(1)&lt;/script&gt;</P><P class='texto_destaque'>"
      "<IMG class='destaque' SRC='img/sys/noticias/x&#39;.jpg'>a &lt; b &amp; &quot;c&quot;</P>";
  EXPECT_EQ(result_of(r.out, "uof_get_noticia_full", 2), js(escaped));
  // An unknown id builds the HTML from the fields of the item read before.
  EXPECT_EQ(result_of(r.out, "uof_get_noticia_full", 3), js(escaped));
}

TEST_F(UcomNoticias, HighlightIsTheNewestCurrentItemOfTheFirstType) {
  const Outcome r = news({"--", "uof_set_destaque", "--", "uof_get_id", "--", "uof_get_titulo", "--", "uof_get_texto",
                          "--", "uof_get_imagem", "--", "uof_get_user"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_of(r.out, "uof_set_destaque"), "1");
  EXPECT_EQ(result_of(r.out, "uof_get_id"), js("6"));
  EXPECT_EQ(result_of(r.out, "uof_get_titulo"), js("Destaque"));
  EXPECT_EQ(result_of(r.out, "uof_get_texto"), js("Texto do destaque"));
  EXPECT_EQ(result_of(r.out, "uof_get_imagem"), js("d.png"));
  EXPECT_EQ(result_of(r.out, "uof_get_user"), js("carla"));
}

TEST(UcomNoticiasHtml, StoredTextIsEscapedAndLineBreaksKept) {
  EXPECT_EQ(ucom_noticias::html_text("a<b>\r\nc\nd"), "a&lt;b&gt;<BR>c<BR>d");
}

}  // namespace
}  // namespace quorin
