// Tests of the rich-text control's print: its pages read back through real Ghostscript with
// pdftotext -bbox (words in order, bold and plain on one line, wrapping at words within the
// margins, a second page, a word longer than a line cut), the job sent to the named printer, and a
// printer that is not there.
#include "templates/rte_print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/win/temp_folder_test.h"
#include "printing/ghostscript.h"
#include "printing/u_nv_printer.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace win = platform::win;

struct Word {
  int page;
  double x0, y0, x1;
  std::string text;
};

std::vector<Word> words_of(const std::string& pdf) {
  std::string html;
  FILE* p = ::popen(("pdftotext -bbox '" + pdf + "' -").c_str(), "r");
  if (p) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) html.append(buf, n);
    ::pclose(p);
  }
  std::vector<Word> words;
  int page = 0;
  std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  std::size_t at = 0;
  while (true) {
    const auto next_page = html.find("<page ", at);
    const auto next_word = html.find("<word ", at);
    if (next_word == std::string::npos) break;
    if (next_page != std::string::npos && next_page < next_word) {
      ++page;
      at = next_page + 1;
      continue;
    }
    const auto end = html.find("</word>", next_word);
    std::smatch m;
    const std::string one = html.substr(next_word, end + 7 - next_word);
    if (std::regex_search(one, m, word))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), m[4]});
    at = end;
  }
  return words;
}

class RtePrint : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    ASSERT_TRUE(u_nv_printer(drive()).install("Arquivo", "FILE:\\quorin\\job.ps"));
  }
  win::DriveMap drive() { return win::DriveMap::at(tmp.path(), tmp.path()); }
  // The job printed to "Arquivo", made a PDF.
  std::string pdf_of(richtextedit& rte) {
    rte_print_document doc(rte, drive(), "Recibo");
    doc.set_target_printer("Arquivo");
    EXPECT_EQ(doc.print(1, "", false, false), 1) << doc.last_error();
    const std::string pdf = (tmp.path() / "job.pdf").string();
    EXPECT_EQ(GhostscriptServices().distill((tmp.path() / "quorin" / "job.ps").string(), pdf), "");
    return pdf;
  }
  win::testing::TempFolder tmp;
};

TEST_F(RtePrint, WordsInOrderBoldAndPlainOnOneLine) {
  richtextedit rte;
  ASSERT_GT(rte.PasteRTF("{\\rtf1 Recebemos de {\\b Ana Souza} a quantia\\par de R$ 10,00 (paciente).}"), 0);
  rte.PasteRTF("Cabeçalho", rte_band::header);
  const auto words = words_of(pdf_of(rte));
  std::vector<std::string> texts;
  for (const auto& w : words) texts.push_back(w.text);
  const std::vector<std::string> expected = {"Cabeçalho", "Recebemos", "de", "Ana", "Souza", "a", "quantia",
                                             "de", "R$", "10,00", "(paciente)."};
  EXPECT_EQ(texts, expected);
  ASSERT_EQ(words.size(), expected.size());
  EXPECT_NEAR(words[1].x0, rte_print_document::margin, 1.0) << "a line starts at the margin";
  EXPECT_NEAR(words[1].y0, words[4].y0, 2.0) << "bold and plain runs share their line";
  EXPECT_GT(words[7].y0, words[1].y0 + 10) << "the paragraph mark starts a new line";
  EXPECT_LT(words[1].y0, words[2].y0 + 0.5);
}

TEST_F(RtePrint, LongTextWrapsAtWordsAndGoesOnToASecondPage) {
  richtextedit rte;
  std::string text;
  for (int i = 1; i <= 600; ++i) text += "palavra" + std::to_string(i) + " ";
  text += std::string(100, 'x');
  ASSERT_GT(rte.PasteRTF(text), 0);
  const auto words = words_of(pdf_of(rte));
  ASSERT_GE(words.size(), 601u);
  int last_page = 0;
  for (std::size_t i = 0; i < 600; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(words[i].text, "palavra" + std::to_string(i + 1)) << "no word broken or lost";
    EXPECT_LE(words[i].x1, 595.28 - rte_print_document::margin + 1) << "inside the right margin";
    EXPECT_GE(words[i].page, last_page);
    last_page = words[i].page;
  }
  EXPECT_EQ(words.front().page, 1);
  EXPECT_EQ(last_page, 2);
  // The word longer than a line: a full line of 73 characters, then the rest.
  EXPECT_EQ(words[600].text, std::string(73, 'x'));
  EXPECT_EQ(words[601].text, std::string(27, 'x'));
}

TEST_F(RtePrint, AMissingPrinterRefusesTheJob) {
  richtextedit rte;
  rte.PasteRTF("texto");
  rte_print_document doc(rte, drive(), "Recibo");
  EXPECT_EQ(doc.get_documentname(), "Recibo");
  doc.set_target_printer("Nenhuma");
  EXPECT_EQ(doc.print(1, "", false, false), -1);
  EXPECT_EQ(doc.last_error(), "A impressora 'Nenhuma' não existe.");
  EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "job.ps"));
}

}  // namespace
}  // namespace quorin
