// Tests of the rich-text document stand-in and the paste functions: paste order, the "pp"
// placeholder field, the paragraph rules of f_replacetext, escaping of plain text, RTF read back
// from our own output, and a saved .rtf read by a real RTF reader (unrtf).
#include "templates/richtextedit.h"

#include <stdio.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

TEST(RichTextEdit, SuccessivePastesFollowOneAnother) {
  richtextedit rte;
  f_replacetext(rte, "Recebi de ", false);
  f_replacetext(rte, "Fulano", false);
  f_replacetext(rte, " a quantia", true);
  EXPECT_EQ(rte.text(), "Recebi de Fulano a quantia\n");
  std::int32_t line = 0, column = 0;
  rte.Position(line, column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(rte.InputFieldLocate("First!", "c_posic"), "") << "no marker left behind";
}

TEST(RichTextEdit, ThePlaceholderFieldGivesItsPlace) {
  richtextedit rte;
  f_replacetext(rte, "Valor: ", false);
  ASSERT_EQ(rte.InputFieldInsert("pp"), 1);
  f_replacetext(rte, " reais.", false);
  ASSERT_EQ(rte.text(), "Valor: {pp} reais.");
  ASSERT_EQ(rte.InputFieldLocate("First!", "pp"), "pp");
  f_replacetext(rte, "DEZ", false);
  f_replacetext(rte, " MIL", false);
  EXPECT_EQ(rte.text(), "Valor: DEZ MIL reais.");
  // Another field at the insertion point stays.
  ASSERT_EQ(rte.InputFieldInsert("outro"), 1);
  ASSERT_EQ(rte.InputFieldLocate("Prior!", "outro"), "outro");
  f_replacetext(rte, "!", false);
  EXPECT_EQ(rte.text(), "Valor: DEZ MIL!{outro} reais.");
}

TEST(RichTextEdit, ParagraphRules) {
  struct Case {
    const char* text;
    bool parag;
    const char* expected;
    const char* what;
  };
  const Case cases[] = {
      {"fim\\par \\par \\par ", false, "fim\n", "three marks with single blanks end in one"},
      {"fim\r\n\r\n\r\n", false, "fim \n \n \n", "three CR LF pairs keep their three marks"},
      {"", true, "\n", "empty text: cleared, then one break"},
      {"a\tb\rc\nd", false, "a   bcd", "tabs as three blanks, lone CR and LF gone"},
      {"c:\\temp\\paredes {x} \\", false, "c:\\temp\\paredes {x} \\", "backslashes and braces are text"},
      {"{\\rtf1\\ansi {\\b negrito} e \\'e0 vista}", false, "negrito e à vista", "rich text as it is"},
  };
  for (const Case& c : cases) {
    richtextedit rte;
    f_replacetext(rte, c.text, c.parag);
    EXPECT_EQ(rte.text(), c.expected) << c.what;
  }
  richtextedit rte;
  f_replacetext(rte, "antes", false);
  f_replacetext(rte, "", false);
  EXPECT_EQ(rte.text(), "") << "an empty text clears";
}

TEST(RichTextEdit, RtfRoundTrip) {
  richtextedit rte;
  f_replacetext(rte, "Recibo nº 1 – R$ 10,00 {ok} \\ 😀", true);
  rte.PasteRTF("{\\rtf1{\\b negrito}{\\i itálico}}");
  rte.InputFieldInsert("valor");
  const std::string rtf = rte.CopyRTF();
  EXPECT_EQ(rtf.find("😀"), std::string::npos) << "non-ASCII as \\u";
  std::vector<richtextedit::Paragraph> back;
  ASSERT_TRUE(richtextedit::read_rtf(rtf, back));
  richtextedit again;
  again.PasteRTF(rtf);
  EXPECT_EQ(again.text(), rte.text() + "\n");
  ASSERT_EQ(back.size(), 3u);
  ASSERT_EQ(back[1].size(), 3u);
  EXPECT_TRUE(back[1][0].bold);
  EXPECT_TRUE(back[1][1].italic);
  EXPECT_EQ(back[1][2].field, "valor");
  EXPECT_FALSE(richtextedit::read_rtf("{\\rtf1 open", back)) << "unbalanced groups";
  EXPECT_EQ(rte.PasteRTF("{\\rtf1 open"), -1);
}

TEST(RichTextEdit, ReadsTheTemplatesSubsetAndConvertsToHtml) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
      "{\\*\\generator x;}\\f0\\fs20 Recebi\\tab de {\\b Jo\\'e3o}\\par \\uc1\\u8364?10 \\{ok\\}\\\\ <a&b>"
      "{\\field{\\*\\fldinst { MERGEFIELD valor }}{\\fldrslt {x}}}\\par}";
  std::vector<richtextedit::Paragraph> doc;
  ASSERT_TRUE(richtextedit::read_rtf(rtf, doc));
  ASSERT_EQ(doc.size(), 3u);
  EXPECT_EQ(richtextedit::to_html(rtf),
            "Recebi\tde <b>João</b><br>€10 {ok}\\ &lt;a&amp;b&gt;<span class=\"if\" id=\"valor\">valor</span><br>");
  EXPECT_EQ(richtextedit::to_html("plain <b>\nline"), "plain &lt;b&gt;<br>line") << "not rich text: lines";
}

TEST(RichTextEdit, ASavedReceiptOpensInARealReader) {
  const char* unrtf = "/usr/bin/unrtf";
  if (!std::filesystem::exists(unrtf)) GTEST_SKIP() << "unrtf is not installed (./dev setup)";
  richtextedit rte;
  f_replacetext(rte, "RECIBO\r\nRecebi de {Fulano} & Cia\t a quantia de", true);
  f_replacetext(rte, "CENTO E VINTE E UM REAIS", true);
  platform::win::testing::TempFolder tmp;
  const auto file = tmp.path() / "recibo.rtf";
  std::ofstream(file, std::ios::binary) << rte.CopyRTF();
  const std::string command = std::string(unrtf) + " --text '" + file.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << out;
  EXPECT_NE(out.find("RECIBO"), std::string::npos) << out;
  EXPECT_NE(out.find("Recebi de {Fulano} & Cia"), std::string::npos) << out;
  EXPECT_NE(out.find("CENTO E VINTE E UM REAIS"), std::string::npos) << out;
}

}  // namespace
}  // namespace quorin
