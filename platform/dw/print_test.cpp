// Tests of the print layout and its PostScript text: escaped strings, pages and their numbers,
// group bands, deterministic output and print jobs through a recording service. The PDF that
// Ghostscript makes of it is tested in the printing layer.
#include "platform/dw/print.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/dw/exchange.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

using rt::Value;

constexpr const char* report_source = R"src(release 10;
datawindow(units=1 processing=0 print.paper.size=9 print.margin.left=24 print.margin.top=24 print.margin.bottom=24)
header(height=40)
detail(height=20)
summary(height=30)
footer(height=30)
table(column=(type=long name=id dbname="t.id")
 column=(type=char(30) name=region dbname="t.region")
 column=(type=decimal(2) name=amount dbname="t.amount")
 retrieve="SELECT id, region, amount FROM t")
group(level=1 header.height=20 trailer.height=20 by=("region" ) newpage=yes)
text(band=header x="10" y="5" width="200" height="20" text="Título (a) \ b" name=t_title)
column(band=detail id=1 x="10" y="2" width="40" height="16" alignment="1" name=id)
column(band=detail id=3 x="300" y="2" width="100" height="16" format="#,##0.00" alignment="1" name=amount)
column(band=header.1 id=2 x="10" y="2" width="100" height="16" name=region_h)
compute(band=trailer.1 x="300" y="2" width="100" height="16" expression="sum(amount for group 1)" format="#,##0.00" alignment="1" name=c_sub)
compute(band=footer x="10" y="5" width="200" height="20" expression="'Página ' + page() + ' de ' + pageCount() + ' page()'" name=c_page)
)src";

void add_rows(DataStore& ds, long n, const char* region) {
  for (long i = 0; i < n; ++i) {
    const long id = ds.row_count() + 1;
    ASSERT_GT(ds.append_retrieved_row({Value::long_(static_cast<std::int32_t>(id)), Value::string(region),
                                       Value::decimal(rt::Decimal(static_cast<std::int64_t>(id * 1000)))}),
              0)
        << ds.last_error();
  }
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DwPrint, StringsAreEscapedSoNoTextEndsTheLiteral) {
  struct Case {
    std::string text, expected, why;
  } cases[] = {
      {"abc", "(abc)", "plain ASCII"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)", "parentheses and backslash"},
      {"a) show quit (", "(a\\) show quit \\()", "an injected operator stays text"},
      {"ção", "(\\347\\343o)", "Latin-1 letters as octal"},
      {"€", "(?)", "outside Latin-1"},
      {std::string("a\nb\x01", 4), "(a\\012b\\001)", "control characters"},
      {std::string("\xC3", 1), "(?)", "a cut UTF-8 sequence"},
      {std::string("\xFF" "a", 2), "(?a)", "an invalid byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(postscript_string(c.text), c.expected) << c.why;
}

TEST(DwPrint, PagesGroupsAndPageNumbers) {
  DataStore ds(model_of(report_source));
  add_rows(ds, 3, "Norte");
  add_rows(ds, 2, "Sul");
  const std::string ps = render_postscript(ds, "rel");
  // newpage=yes: each region on a page of its own.
  EXPECT_NE(ps.find("%%Pages: 2\n"), std::string::npos) << ps;
  EXPECT_EQ(count(ps, "showpage"), 2u);
  EXPECT_NE(ps.find("(P\\341gina 1 de 2 page\\(\\))"), std::string::npos) << "page() inside a literal stays";
  EXPECT_NE(ps.find("(P\\341gina 2 de 2 page\\(\\))"), std::string::npos);
  EXPECT_EQ(count(ps, "(T\\355tulo \\(a\\) \\\\ b)"), 2u) << "the header on every page";
  EXPECT_NE(ps.find("(6,000.00)"), std::string::npos) << "trailer of Norte: 1000+2000+3000";
  EXPECT_NE(ps.find("(9,000.00)"), std::string::npos) << "trailer of Sul";
  EXPECT_LT(ps.find("(Norte)"), ps.find("(Sul)"));
  EXPECT_EQ(ps, render_postscript(ds, "rel")) << "deterministic";
}

TEST(DwPrint, AnEmptyStoreIsOnePageAndLongListsBreak) {
  DataStore ds(model_of(report_source));
  EXPECT_NE(render_postscript(ds).find("%%Pages: 1\n"), std::string::npos);
  add_rows(ds, 120, "Norte");
  const auto pages = layout_pages(ds);
  // A4 842pt, margins 18pt, header 30, footer 22.5, group header 15 on the first page, rows 15.
  EXPECT_EQ(pages.size(), 3u);
  for (const auto& p : pages) {
    EXPECT_NEAR(p.width, 595.28, 0.01);
    EXPECT_NEAR(p.height, 841.89, 0.01);
  }
}

class Recorder : public PrintServices {
 public:
  std::string distill(const std::string&, const std::string&) override { return "no distiller"; }
  std::string spool(const std::string& printer, const std::string& name, std::string_view ps) override {
    spooled.push_back({printer, name, std::string(ps)});
    return fail;
  }
  struct Spool {
    std::string printer, name, ps;
  };
  std::vector<Spool> spooled;
  std::string fail;
};

TEST(DwPrint, JobsGatherPagesAndReportFailures) {
  DataStore a(model_of(report_source)), b(model_of(report_source));
  add_rows(a, 2, "Norte");
  add_rows(b, 1, "Sul");
  Recorder rec;
  PrintJobs jobs(&rec);
  const long job = jobs.open("lote", "PS1");
  EXPECT_EQ(jobs.print_datawindow(job, a), 1);
  EXPECT_EQ(jobs.print_datawindow(job, b), 1);
  EXPECT_EQ(jobs.print_datawindow(job + 1, b), -1) << "a job that was never opened";
  EXPECT_EQ(jobs.close(job), 1);
  ASSERT_EQ(rec.spooled.size(), 1u);
  EXPECT_EQ(rec.spooled[0].printer, "PS1");
  EXPECT_NE(rec.spooled[0].ps.find("%%Pages: 2\n"), std::string::npos);
  EXPECT_EQ(jobs.close(job), -1) << "closed twice";

  rec.fail = "fila cheia";
  const long second = jobs.open("x");
  jobs.print_datawindow(second, a);
  EXPECT_EQ(jobs.close(second), -1);
  EXPECT_EQ(jobs.last_error(), "fila cheia");
  const long third = jobs.open("y");
  EXPECT_EQ(jobs.cancel(third), 1);
  EXPECT_EQ(rec.spooled.size(), 2u) << "a cancelled job prints nothing";
}

TEST(DwPrint, SaveAsPdfWithoutServicesOrWithAFailingDistillerLeavesNoFile) {
  DataStore ds(model_of(report_source));
  add_rows(ds, 1, "Norte");
  const auto dir = std::filesystem::temp_directory_path() / ("dwprint-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string pdf = (dir / "out.pdf").string();
  EXPECT_EQ(ds.save_as(pdf, SaveAsType::PDF, true), -1);
  EXPECT_NE(ds.last_error().find("no PDF distiller"), std::string::npos) << ds.last_error();
  Recorder rec;
  ds.set_print_services(&rec);
  EXPECT_EQ(ds.save_as(pdf, SaveAsType::PDF, true), -1);
  EXPECT_NE(ds.last_error().find("no distiller"), std::string::npos) << ds.last_error();
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no partial or temporary file left";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::dw
