// Tests of the printable DataStore: its document name and orientation, and print_gs through real
// Ghostscript (blanks in paths, an unwritable PDF, a missing program, an overrunning program that
// is ended while a same-named decoy of another process survives).
#include "printing/u_nv_pdf_printable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/win/temp_folder_test.h"

extern char** environ;

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace dw = platform::dw;

class Nothing : public dw::PrintServices {
 public:
  std::string distill(const std::string&, const std::string&) override { return "no"; }
  std::string spool(const std::string& printer, const std::string&, std::string_view ps) override {
    printers.push_back(printer);
    last = std::string(ps);
    return "";
  }
  std::vector<std::string> printers;
  std::string last;
};

class PdfPrintable : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), system_library_list(), "tellavo");
    set_session_drive(*s, platform::win::DriveMap::at(tmp.path()));
    fs::create_directories(tmp.path() / "pasta com espaço");
    std::string e;
    ASSERT_EQ(ds.create("$PBExportHeader$d_lista.srd\nrelease 10;\ndatawindow(units=1 print.orientation=1)\n"
                        "detail(height=20)\ntable(column=(type=char(10) name=a dbname=\"a\"))\n"
                        "column(band=detail id=1 x=\"0\" y=\"0\" width=\"100\" height=\"20\" name=a)\n",
                        e),
              1)
        << e;
    ds.insert_row(0);
    ds.set_item(1, "a", rt::Value::string("um"));
  }
  platform::win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  dw::DataStore ds;
  Nothing services;
};

TEST_F(PdfPrintable, NameOrientationAndPrint) {
  u_nv_pdf_printable_ds p(*s, services);
  p.load(ds);
  EXPECT_EQ(p.get_ds_orientation(), 1);
  EXPECT_EQ(p.get_document_name(), ds.dataobject()) << "no document name: the DataObject";
  ds.modify("DataWindow.Print.DocumentName='Lista de pacientes'");
  EXPECT_EQ(p.get_document_name(), "Lista de pacientes");
  EXPECT_EQ(p.print(), 1);
  EXPECT_EQ(services.printers, (std::vector<std::string>{""})) << "the session's print target";
  EXPECT_NE(services.last.find("(um) QT"), std::string::npos);
}

TEST_F(PdfPrintable, PrintGs) {
  const fs::path slow = tmp.path() / "slow gs";
  {
    std::ofstream f(slow);
    f << "#!/bin/sh\nexec sleep 30\n";
  }
  fs::permissions(slow, fs::perms::owner_all);
  fs::create_directories(tmp.path() / "pasta com espaço" / "ocupado.pdf" / "dentro");
  struct Case {
    std::string program, name;
    int result;
    bool pdf;
    const char* why;
  } cases[] = {
      {"", "\\pasta com espaço\\relatório um", 1, true, "blanks and accents in paths"},
      {"", "\\pasta com espaço\\ocupado", -1, false, "a PDF name that cannot be written"},
      {"/nonexistent/gs", "\\pasta com espaço\\b", -1, false, "no Ghostscript"},
      {slow.string(), "\\pasta com espaço\\c", -1, false, "an overrunning Ghostscript is ended"},
  };
  // A decoy of another process with the same program must survive.
  pid_t decoy = 0;
  std::string slow_text = slow.string();
  char* argv[] = {slow_text.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&decoy, slow_text.c_str(), nullptr, nullptr, argv, environ), 0);
  for (const auto& c : cases) {
    u_nv_pdf_printable_ds p(*s, services, GhostscriptOptions{c.program, std::chrono::milliseconds(c.program == slow.string() ? 300 : 60000)});
    p.load(ds);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.print_gs(c.name), c.result) << c.why;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.why;
    const auto base = session_drive(*s).map_path(c.name);
    EXPECT_EQ(fs::is_regular_file(base.string() + ".pdf"), c.pdf) << c.why;
    EXPECT_TRUE(fs::exists(base.string() + ".prn")) << "the printer file stays: " << c.why;
  }
  EXPECT_EQ(::waitpid(decoy, nullptr, WNOHANG), 0) << "the decoy still runs";
  ::kill(decoy, SIGKILL);
  ::waitpid(decoy, nullptr, 0);
}

// The rich-text printable passes the back-end's printer on to the control: a PDFCreator job of a
// letter reaches the PDFCreator printer, not the default one.
TEST(PdfPrintableRtf, PrintsToTheTargetPrinter) {
  struct Control : pdf_rich_text {
    std::int32_t print(std::int32_t copies, const std::string& range, bool collate, bool cancel) override {
      calls.push_back(printer + "|" + std::to_string(copies) + "|" + range + "|" + (collate ? "c" : "") +
                      (cancel ? "d" : ""));
      return 1;
    }
    std::string get_documentname() override { return "Carta"; }
    void set_target_printer(const std::string& p) override { printer = p; }
    std::string printer = "antes";
    std::vector<std::string> calls;
  } control;
  u_nv_pdf_printable_rtf doc;
  EXPECT_EQ(doc.print(), -1) << "no control";
  doc.load(control);
  EXPECT_EQ(doc.get_document_name(), "Carta");
  doc.target_printer = "PDFCreator";
  EXPECT_EQ(doc.print(), 1);
  doc.target_printer.clear();
  EXPECT_EQ(doc.print(), 1);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"PDFCreator|1||", "|1||"}));
}

}  // namespace
}  // namespace quorin
