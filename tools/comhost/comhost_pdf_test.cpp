// saveaspdf of the Web DataWindow server as a page reaches it: "orvex11.HTMLDataWindow" through
// comhost over a SQLite database under the test's drive, with printers in the drive's registry
// store. Each case writes (or refuses) a PDF in the export folder; the PDF is read back with
// pdftotext, and the user's default printer is the same after every case. Also the PDFCreator
// stand-in "PDFCreator.clsPDFCreator" created by its ProgID and called late-bound: its program
// starts stopped and ends with the object.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "schema/schema.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace win = platform::win;
using namespace quorin::comhost::testing;

constexpr const char* devices_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
constexpr const char* windows_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

std::string item_source(const std::string& release) {
  return release +
         "\ndatawindow(units=1)\ndetail(height=20)\n"
         "table(column=(type=long name=id dbname=\"qd_item.id\")\n"
         " column=(type=char(60) name=name dbname=\"qd_item.name\")\n"
         " retrieve=\"SELECT id, name FROM qd_item ORDER BY id\")\n"
         "column(band=detail id=2 x=\"10\" y=\"0\" height=\"16\" width=\"200\" name=name)\n";
}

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

class ComhostPdfTest : public DriveTest {
 public:
  // Running PDFCreator.exe programs of this test's drive (their state folder is under it).
  int programs_of_drive() {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string id = e.path().filename().string();
      if (id.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(e.path() / "cmdline", std::ios::binary);
      const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find("PDFCreator.exe") != std::string::npos && cmdline.find(drive_.string()) != std::string::npos) ++n;
    }
    return n;
  }

 protected:
  ComhostPdfTest() : DriveTest("quorin-comhost-pdf-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin" / "temp");
    db.dbms = "SQLITE";
    db.database = (drive_ / "quorin" / "app.db").string();
    db.dbparm = "Create='Yes'";
    db.connect();
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    quorin::apply_schema(db);
    db.execute("CREATE TABLE qd_item (id INTEGER PRIMARY KEY, name VARCHAR(60) NOT NULL)");
    db.execute("INSERT INTO qd_item VALUES (1, 'primeiro'), (2, 'segundo')");
    ASSERT_EQ(db.sqlcode, 0) << db.sqlerrtext;
    db.commit();
    auto reg = win::Registry::open(win::DriveMap::at(drive_));
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg.value().create_key(devices_key), win::error_success);
    for (const char* name : {"PS1", "Laser"})
      ASSERT_EQ(reg.value().set_value(devices_key, name, win::RegValue::sz("winspool,SPOOL:\\quorin\\spool\\")),
                win::error_success);
    ASSERT_EQ(reg.value().create_key(windows_key), win::error_success);
    ASSERT_EQ(reg.value().set_value(windows_key, "Device", win::RegValue::sz(default_device)), win::error_success);
  }
  void TearDown() override {
    db.disconnect();
    DriveTest::TearDown();
  }
  void settings(const std::string& ps_printer_line) {
    std::ofstream(drive_ / "quorin" / "quorin.ini")
        << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\ndbparm=Create='Yes',Timeout=1000\n"
        << ps_printer_line;
  }
  std::string default_printer() {
    auto reg = win::Registry::open(win::DriveMap::at(drive_));
    if (!reg) return "?";
    auto v = reg.value().get_value(windows_key, "Device");
    return v ? v.value().as_string().value_or("?") : "?";
  }
  Outcome call(std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", "orvex11.HTMLDataWindow", "--session", "APP_NAME=tellavo"};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }
  static constexpr const char* default_device = "Laser,winspool,SPOOL:\\quorin\\spool\\";
  platform::db::Transaction db;
};

TEST_F(ComhostPdfTest, SaveAsPdfPrintersReleasesAndTheExportFolder) {
  ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
  struct Case {
    const char* why;
    std::string setting;     // the PS_PRINTER line of quorin.ini
    std::string release;     // the source's release line
    std::string file;        // the page's path
    int result;
    std::string error;       // the start of getlasterrorstring ("" when it is not checked)
    std::string printer;     // DataWindow.Printer after the save ("" when it is not checked)
  };
  const std::vector<Case> cases = {
      {"no setting: the engine's own printer", "", "release 10;", "\\quorin\\temp\\a.pdf", 1, "", ""},
      {"the setting's \"?\" is no setting", "PS_PRINTER=?\n", "release 9;", "C:\\QUORIN\\TEMP\\b.pdf", 1, "", ""},
      {"a configured printer that is not installed", "PS_PRINTER=Xerox\n", "release 9;", "\\quorin\\temp\\c.pdf", -1,
       "Erro: A impressora 'Xerox' não existe. (1)\r\nAs impressoras instaladas no sistema são:\r\nPS1\r\nLaser", ""},
      {"part of an installed name is not that printer", "PS_PRINTER=PS\n", "release 9;", "\\quorin\\temp\\d.pdf", -1,
       "Erro: A impressora 'PS' não existe. (1)", ""},
      {"the name's letter case counts", "PS_PRINTER=ps1\n", "release 9;", "\\quorin\\temp\\e.pdf", -1,
       "Erro: A impressora 'ps1' não existe. (1)", ""},
      {"release 9: the printer goes into the object", "PS_PRINTER=PS1\n", "release 9;", "\\quorin\\temp\\f.pdf", 1, "",
       "PS1"},
      {"release 8 is older: its job names the printer, the default stays", "PS_PRINTER=PS1\n", "release 8;",
       "\\quorin\\temp\\g.pdf", 1, "", ""},
      {"a path outside the export folder", "", "release 9;", "\\quorin\\h.pdf", -1,
       "Erro: o arquivo '\\quorin\\h.pdf' está fora da pasta de exportação '\\QUORIN\\TEMP\\'.", ""},
      {"dot-dot out of the export folder", "", "release 9;", "\\quorin\\temp\\..\\i.pdf", -1,
       "Erro: o arquivo '\\quorin\\temp\\..\\i.pdf' está fora da pasta de exportação", ""},
      {"the export folder itself is no file", "", "release 9;", "\\quorin\\temp\\", -1, "Erro: o arquivo", ""},
      {"an empty path", "", "release 9;", "", -1, "Erro: o arquivo '' está fora", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    settings(c.setting);
    Outcome r = call({"--", "create", item_source(c.release), "--", "settransobject", "--", "retrieve", "--",
                      "saveaspdf", c.file, "--", "getlasterrorstring", "--", "describe", "DataWindow.Printer"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(line("retrieve", "2")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(line("saveaspdf", std::to_string(c.result))), std::string::npos) << r.out;
    if (!c.error.empty()) {
      // The JSON line holds the text with its escapes: compare the start of the value.
      std::string json;
      for (char ch : c.error) {
        if (ch == '\r') json += "\\r";
        else if (ch == '\n') json += "\\n";
        else if (ch == '\\') json += "\\\\";
        else json += ch;
      }
      EXPECT_NE(r.out.find("{\"member\": \"getlasterrorstring\", \"status\": 0, \"result\": \"" + json),
                std::string::npos)
          << r.out;
    }
    if (!c.printer.empty()) {
      EXPECT_NE(r.out.find(line("describe", "\"" + c.printer + "\"")), std::string::npos) << r.out;
    }
    EXPECT_EQ(default_printer(), default_device) << "the user's default printer is never switched";
    if (c.result == 1) {
      fs::path pdf = drive_ / "quorin" / "temp" / fs::path(c.file).filename();
      for (const auto& e : fs::directory_iterator(drive_ / "quorin" / "temp"))
        if (win::fold_case(e.path().filename().string()) ==
            win::fold_case(c.file.substr(c.file.find_last_of('\\') + 1)))
          pdf = e.path();
      ASSERT_TRUE(fs::exists(pdf)) << pdf;
      const std::string text = capture("pdftotext '" + pdf.string() + "' -");
      EXPECT_LT(text.find("primeiro"), text.find("segundo")) << text;
      EXPECT_NE(text.find("segundo"), std::string::npos) << text;
    }
  }
  EXPECT_FALSE(fs::exists(drive_ / "quorin" / "h.pdf"));
  EXPECT_FALSE(fs::exists(drive_ / "quorin" / "i.pdf"));
}

TEST_F(ComhostPdfTest, ThePdfCreatorStandInByItsProgId) {
  ASSERT_EQ(comhost({"register", QUORIN_PDF_STANDINS_MODULE}).status, 0);
  Outcome r = comhost({"call", "PDFCreator.clsPDFCreator", "--", "cstart", "/NoProcessingAtStartup", "--",
                       "ccountofprintjobs", "--", "cprinterstop", "--", "cclearcache"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(line("cstart", "true")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("ccountofprintjobs", "0")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(line("cprinterstop", "true")), std::string::npos) << r.out;
  // Its printer was installed at the start; its program went with the object.
  auto reg = win::Registry::open(win::DriveMap::at(drive_));
  ASSERT_TRUE(reg);
  auto port = reg.value().get_value(devices_key, "PDFCreator");
  ASSERT_TRUE(port);
  EXPECT_EQ(port.value().as_string().value_or(""), "winspool,SPOOL:\\quorin\\pdfcreator\\spool\\");
  EXPECT_EQ(programs_of_drive(), 0);
  // Started to fail: FALSE, the error object's number and text.
  ASSERT_EQ(reg.value().create_key("HKEY_LOCAL_MACHINE\\SOFTWARE\\PDFCreator\\Standin"), win::error_success);
  ASSERT_EQ(reg.value().set_value("HKEY_LOCAL_MACHINE\\SOFTWARE\\PDFCreator\\Standin", "Fail", win::RegValue::sz("1")),
            win::error_success);
  r = comhost({"call", "PDFCreator.clsPDFCreator", "--", "cstart", "/NoProcessingAtStartup"});
  EXPECT_NE(r.out.find(line("cstart", "false")), std::string::npos) << r.out << r.err;
}

}  // namespace
