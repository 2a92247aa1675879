// Tests of the engine's PDF through real Ghostscript: the PDF read back with pdfinfo and
// pdftotext -bbox (words with their boxes: headers per page, rows in order, right-aligned numbers
// at their column's edge, page n of m), pixels of lines and rectangles with pdftoppm, and the
// program's failures (missing program, unwritable PDF, odd file names).
#include "printing/ghostscript.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"

namespace quorin {
namespace {

namespace dw = platform::dw;
namespace fs = std::filesystem;
using platform::rt::Value;

// Units are pixels: 0.75 pt each; margins 24 px = 18 pt.
constexpr const char* report_source = R"src(release 10;
datawindow(units=1 processing=0 print.paper.size=9 print.margin.left=24 print.margin.top=24 print.margin.bottom=24 print.documentname="Vendas do mês")
header(height=40)
detail(height=20)
summary(height=30)
footer(height=30)
table(column=(type=long name=id dbname="t.id")
 column=(type=char(30) name=name dbname="t.name")
 column=(type=decimal(2) name=amount dbname="t.amount")
 retrieve="SELECT id, name, amount FROM t")
text(band=header x="10" y="5" width="200" height="20" text="Relatório" font.face="Arial" font.height="-12" font.weight="700" name=t_title)
text(band=header x="300" y="5" width="100" height="20" text="Valor" alignment="1" name=t_valor)
line(band=header x1="0" y1="35" x2="500" y2="35" pen.width="2" name=l_head)
column(band=detail id=1 x="10" y="2" width="40" height="16" alignment="1" font.height="-9" name=id)
column(band=detail id=2 x="60" y="2" width="200" height="16" font.height="-9" name=name)
column(band=detail id=3 x="300" y="2" width="100" height="16" format="#,##0.00" alignment="1" font.height="-9" name=amount)
compute(band=summary x="300" y="5" width="100" height="20" expression="sum(amount for all)" format="#,##0.00" alignment="1" name=c_total)
rectangle(band=summary x="290" y="2" width="120" height="26" pen.width="1" name=r_total)
compute(band=footer x="10" y="5" width="200" height="20" expression="'Página ' + page() + ' de ' + pageCount()" name=c_page)
)src";

struct Word {
  int page;
  double x0, y0, x1, y1;
  std::string text;
};

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }  // test paths hold no quote

std::vector<Word> words_of(const std::string& pdf) {
  const std::string html = capture("pdftotext -bbox " + quoted(pdf) + " -");
  std::vector<Word> words;
  int page = 0;
  static const std::regex token(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    words.push_back({page, std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4)), m.str(5)});
  }
  return words;
}

class GhostscriptPdf : public ::testing::Test {
 protected:
  GhostscriptPdf() : dir_(fs::temp_directory_path() / ("gs-pdf " + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    std::string error;
    EXPECT_EQ(ds.create(report_source, error), 1) << error;
    ds.set_print_services(&gs);
  }
  ~GhostscriptPdf() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  void add_rows(long n) {
    for (long i = 1; i <= n; ++i)
      ASSERT_GT(ds.append_retrieved_row({Value::long_(static_cast<std::int32_t>(i)),
                                         Value::string("Cliente " + std::to_string(i)),
                                         Value::decimal(*platform::rt::Decimal::parse(std::to_string(i * 1250) + ".5"))}),
                0);
  }
  fs::path dir_;
  GhostscriptServices gs;
  dw::DataStore ds;
};

TEST_F(GhostscriptPdf, WordsSitInTheirBoxesOnEveryPage) {
  add_rows(120);  // 50 rows a page: 3 pages
  const std::string pdf = (dir_ / "relatório de vendas.pdf").string();  // blanks and accents
  ASSERT_EQ(ds.save_as(pdf, dw::SaveAsType::PDF, true), 1) << ds.last_error();
  const std::string info = capture("pdfinfo " + quoted(pdf));
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Vendas do mês\n"))) << info;
  EXPECT_NE(info.find("595.28 x 841.89 pts (A4)"), std::string::npos) << info;

  const auto words = words_of(pdf);
  std::vector<int> titles, pages_of;
  std::vector<long> ids;
  double last_id_top = -1;
  int last_page = 0;
  for (const auto& w : words) {
    if (w.text == "Relatório") titles.push_back(w.page);
    if (w.text == "Valor") {
      EXPECT_NEAR(w.x1, 18 + 400 * 0.75, 1.5) << "right-aligned heading at its edge";
    }
    // Amounts: "1,250.50" ... right-aligned at x = 18 + 400 px.
    if (std::regex_match(w.text, std::regex(R"(\d{1,3}(,\d{3})*\.50)")) && w.x0 > 200) {
      EXPECT_NEAR(w.x1, 18 + 400 * 0.75, 1.5) << w.text;
    }
    if (w.text == "Cliente") continue;
    if (std::regex_match(w.text, std::regex(R"(\d+)")) && w.x1 < 60) {
      // The id column, right-aligned at 18 + 50 px, rows in order down each page.
      EXPECT_NEAR(w.x1, 18 + 50 * 0.75, 1.5) << w.text;
      if (w.page == last_page) {
        EXPECT_GT(w.y0, last_id_top) << w.text;
      }
      last_page = w.page;
      last_id_top = w.y0;
      ids.push_back(std::stol(w.text));
      pages_of.push_back(w.page);
    }
  }
  EXPECT_EQ(titles, (std::vector<int>{1, 2, 3})) << "the header on every page";
  ASSERT_EQ(ids.size(), 120u);
  for (long i = 0; i < 120; ++i) EXPECT_EQ(ids[static_cast<std::size_t>(i)], i + 1);
  EXPECT_EQ(pages_of[49], 1);
  EXPECT_EQ(pages_of[50], 2);
  EXPECT_EQ(pages_of[119], 3);
  const std::string text = capture("pdftotext -layout " + quoted(pdf) + " -");
  for (const char* footer : {"Página 1 de 3", "Página 2 de 3", "Página 3 de 3"})
    EXPECT_NE(text.find(footer), std::string::npos) << footer;
  // sum(i * 1250 + 0.5) for 1..120 = 1250 * 7260 + 60
  EXPECT_NE(text.find("9,075,060.00"), std::string::npos) << "the summary's total";
}

// The darkest pixel of a grey image near (x, y), at 144 dots an inch (2 px a point).
int darkest(const std::string& pgm, int x, int y) {
  std::istringstream in(pgm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int best = 255;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      best = std::min(best, static_cast<int>(static_cast<unsigned char>(pixels[static_cast<std::size_t>(py * w + px)])));
    }
  return best;
}

TEST_F(GhostscriptPdf, LinesAndRectanglesAreDrawn) {
  add_rows(2);
  const std::string pdf = (dir_ / "lines.pdf").string();
  ASSERT_EQ(ds.save_as(pdf, dw::SaveAsType::PDF, true), 1) << ds.last_error();
  const std::string base = (dir_ / "page").string();
  capture("pdftoppm -r 144 -gray -f 1 -l 1 " + quoted(pdf) + " " + quoted(base));
  std::ifstream f(base + "-1.pgm", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string pgm = ss.str();
  ASSERT_FALSE(pgm.empty());
  const auto at = [&](double x_pt, double y_pt) { return darkest(pgm, static_cast<int>(x_pt * 2), static_cast<int>(y_pt * 2)); };
  struct Case {
    double x, y;
    bool dark;
    const char* why;
  } cases[] = {
      {18 + 250 * 0.75, 18 + 35 * 0.75, true, "the header's line"},
      {18 + 550 * 0.75, 18 + 35 * 0.75, false, "past the line's end"},
      // summary after 2 rows: top 18 + 30 + 2 * 15 = 78 pt; the rectangle 2 px below.
      {18 + 350 * 0.75, 78 + 2 * 0.75, true, "the rectangle's top edge"},
      {18 + 290 * 0.75, 78 + 15 * 0.75, true, "its left edge"},
      {18 + 410 * 0.75, 78 + 15 * 0.75, true, "its right edge"},
      {18 + 350 * 0.75, 78 + 28 * 0.75, true, "its bottom edge"},
      {18 + 250 * 0.75, 78 + 60 * 0.75, false, "blank paper below"},
  };
  for (const auto& c : cases) {
    if (c.dark) {
      EXPECT_LT(at(c.x, c.y), 128) << c.why;
    } else {
      EXPECT_GT(at(c.x, c.y), 200) << c.why;
    }
  }
}

TEST_F(GhostscriptPdf, FailuresAreReportedAndLeaveNoFile) {
  add_rows(1);
  struct Case {
    std::string program, file;
    std::string error_part;
  } cases[] = {
      {"/nonexistent/gs", "a.pdf", "cannot start"},
      {"false", "b.pdf", "ended with status 1"},
      {"", "missing/c.pdf", "cannot create a file beside it"},
  };
  for (const auto& c : cases) {
    GhostscriptServices services(GhostscriptOptions{c.program, std::chrono::milliseconds(60000)});
    ds.set_print_services(&services);
    const fs::path sub = dir_ / ("case-" + c.file.substr(0, 1));
    fs::create_directories(sub);
    EXPECT_EQ(ds.save_as((sub / c.file).string(), dw::SaveAsType::PDF, true), -1) << c.file;
    EXPECT_NE(ds.last_error().find(c.error_part), std::string::npos) << ds.last_error();
    EXPECT_TRUE(fs::is_empty(sub)) << c.file;
  }
}

TEST(GhostscriptArguments, OutputNamesCannotBeReadAsOptionsOrTemplates) {
  struct Case {
    std::string ps, pdf, out_arg, in_arg;
  } cases[] = {
      {"/t/a.ps", "/t/a.pdf", "/t/a.pdf", "/t/a.ps"},
      {"-x.ps", "-dFOO.pdf", "./-dFOO.pdf", "./-x.ps"},
      {"/t/a b.ps", "/t/100%d.pdf", "/t/100%%d.pdf", "/t/a b.ps"},
  };
  for (const auto& c : cases) {
    const auto args = distill_arguments(c.ps, c.pdf);
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[1], "-dSAFER");
    EXPECT_EQ(args[5], "-o");
    EXPECT_EQ(args[6], c.out_arg);
    EXPECT_EQ(args[7], c.in_arg);
  }
}

TEST(GhostscriptProgram, ASlowProgramIsEndedAtItsTimeout) {
  const auto start = std::chrono::steady_clock::now();
  const std::string why = run_program("sleep", {"5"}, std::chrono::milliseconds(200));
  EXPECT_NE(why.find("did not finish in time"), std::string::npos) << why;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace quorin
