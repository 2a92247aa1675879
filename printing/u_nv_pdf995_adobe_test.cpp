// Tests of the PDF995 and Adobe back-ends against their stand-ins (the printer drivers of
// pdf_printer_driver.exe converting through real Ghostscript, PDF995's completion run by the
// wscript.exe stand-in), with a test rich-text control: the PDF995 flag's ages (stale, held,
// across midnight) on an injected clock, the settings file given back, a failed print, a stalled
// driver, two concurrent jobs, a missing "Path"; Distiller's versions and printer, a job through
// "PrinterJobControl" and a job that never arrives.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "platform/win/temp_folder_test.h"
#include "printing/printing_setup.h"
#include "printing/u_nv_pdf995.h"
#include "printing/u_nv_pdf_adobe.h"

extern char** environ;

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;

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

// A rich-text control of the test: its Print sends a page with its text to the printer it was
// told, or fails when told to.
class TestRichText : public pdf_rich_text {
 public:
  TestRichText(win::DriveMap drive, std::string text) : drive_(std::move(drive)), text_(std::move(text)) {}
  std::int32_t print(std::int32_t copies, const std::string& range, bool collate, bool cancel) override {
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(range, "");
    EXPECT_FALSE(collate);
    EXPECT_FALSE(cancel);
    printed_to = printer_;
    if (fail) return -1;
    const std::string ps = "%!PS-Adobe-3.0\n/Helvetica findfont 14 scalefont setfont 72 700 moveto (" + text_ +
                           ") show showpage\n";
    return u_nv_printer(drive_).spool(printer_, "Carta", ps).empty() ? 1 : -1;
  }
  std::string get_documentname() override { return "Carta"; }
  void set_target_printer(const std::string& printer) override { printer_ = printer; }
  bool fail = false;
  std::string printed_to;

 private:
  win::DriveMap drive_;
  std::string text_;
  std::string printer_;
};

class PdfPrinters : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUORIN_DRIVE", tmp.path().c_str(), 1);
    fs::create_directories(tmp.path() / "quorin" / "out");
    fs::create_directories(tmp.path() / "pdf995" / "pdf995" / "res");
    std::ofstream(tmp.path() / "pdf995" / "pdf995" / "res" / "pdf995.ini")
        << "[Parameters]\r\nQuiet=0\r\nAutolaunch=1\r\nOutput File=\r\nProcessPDF=\r\n";
    s = session();
    u_nv_printer p(drive());
    ASSERT_TRUE(p.install("PDF995", "SPOOL:\\quorin\\pdf995\\spool\\"));
    ASSERT_TRUE(p.install("Adobe PDF", "SPOOL:\\quorin\\adobe\\spool\\"));
    ASSERT_TRUE(p.install("Laser", "SPOOL:\\quorin\\spool\\laser\\"));
    ASSERT_TRUE(p.of_setdefaultprinter("Laser"));
    set("HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995", "Path", "C:\\pdf995\\");
  }
  void TearDown() override {
    for (pid_t pid : drivers) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  std::shared_ptr<rt::Session> session() {
    auto made = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), system_library_list(),
                                              std::string(library_application_name));
    set_session_drive(*made, drive());
    return made;
  }
  win::DriveMap drive() { return win::DriveMap::at(tmp.path(), tmp.path()); }
  void set(const std::string& key, const std::string& name, const std::string& value) {
    auto reg = win::Registry::open(drive());
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg.value().create_key(key), win::error_success);
    ASSERT_EQ(reg.value().set_value(key, name, win::RegValue::sz(value)), win::error_success);
  }
  std::optional<std::string> get(const std::string& key, const std::string& name) {
    auto reg = win::Registry::open(drive());
    if (!reg) return std::nullopt;
    auto v = reg.value().get_value(key, name);
    if (!v) return std::nullopt;
    return v.value().as_string().value_or("");
  }
  void start_driver(const char* mode) {
    std::string program = QUORIN_PDF_DRIVER_PROGRAM, root = tmp.path().string(), m = mode, gs = "gs";
    char* argv[] = {program.data(), root.data(), m.data(), gs.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    drivers.push_back(pid);
  }
  std::string ini(const char* key) {
    return win::get_private_profile_string(drive(), "\\pdf995\\pdf995\\res\\pdf995.ini", "Parameters", key, "~");
  }
  std::string pdf_text(const std::string& name) {
    return capture("pdftotext '" + (tmp.path() / "quorin" / "out" / name).string() + "' -");
  }
  // A clock that moves only when the job sleeps (100 ms a poll, 5 ms of real time), from `start`
  // seconds after midnight.
  pdf995_timing clock_from(long start) {
    auto ms = std::make_shared<long>(0);
    pdf995_timing t;
    t.now = [ms] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(*ms)); };
    t.time_of_day = [ms, start] { return (start + *ms / 1000) % 86400; };
    t.sleep = [ms](std::chrono::milliseconds d) {
      *ms += d.count();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return t;
  }
  static constexpr const char* flag_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\PDF995";
  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::vector<pid_t> drivers;
};

TEST_F(PdfPrinters, Pdf995PrintsAndGivesTheSettingsBack) {
  start_driver("pdf995");
  TestRichText rte(drive(), "Carta ao paciente");
  u_nv_pdf995 gen(*s);
  std::optional<std::string> erro;
  ASSERT_TRUE(gen.cangenerate(erro));
  ASSERT_TRUE(gen.print(rte, "\\quorin\\out", "carta.pdf", erro)) << erro.value_or("");
  EXPECT_EQ(rte.printed_to, "PDF995");
  EXPECT_NE(pdf_text("carta.pdf").find("Carta ao paciente"), std::string::npos);
  EXPECT_FALSE(get(flag_key, "generating")) << "the completion script deleted the flag";
  EXPECT_EQ(ini("Quiet"), "0");
  EXPECT_EQ(ini("Autolaunch"), "1");
  EXPECT_EQ(ini("ProcessPDF"), "");
  EXPECT_EQ(ini("Output File"), "");
  EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "clear_pdf995_flag_when_done.vbs"));
  EXPECT_EQ(gen.clearflagscript(), "C:\\quorin\\clear_pdf995_flag_when_done.vbs");
  EXPECT_EQ(u_nv_printer(drive()).of_getdefaultprinter().value_or(""), "Laser");
}

TEST_F(PdfPrinters, Pdf995FlagAges) {
  start_driver("pdf995");
  struct Case {
    const char* why;
    long now;          // seconds after midnight
    const char* flag;  // "" none
    bool result;
  } cases[] = {
      {"no flag: the job starts at once", 43200, "", true},
      {"301 seconds old: stale, deleted, the job starts", 43200, "11:54:59", true},
      {"10 seconds old and kept: the first wait fails", 43200, "11:59:50", false},
      {"10 seconds old across midnight: still held", 5, "23:59:55", false},
      {"365 seconds old across midnight: stale", 5, "23:54:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (*c.flag)
      set(flag_key, "generating", c.flag);
    else if (auto reg = win::Registry::open(drive()))
      reg.value().delete_value(flag_key, "generating");
    TestRichText rte(drive(), "Idade");
    u_nv_pdf995 gen(*s, clock_from(c.now));
    std::optional<std::string> erro;
    fs::remove(tmp.path() / "quorin" / "out" / "idade.pdf");
    EXPECT_EQ(gen.print(rte, "\\quorin\\out\\", "idade.pdf", erro), c.result) << erro.value_or("");
    if (c.result) {
      EXPECT_TRUE(fs::exists(tmp.path() / "quorin" / "out" / "idade.pdf"));
      EXPECT_FALSE(get(flag_key, "generating"));
    } else {
      EXPECT_EQ(erro.value_or(""), "Tempo máximo excedido para geração do PDF! (1)");
      EXPECT_EQ(get(flag_key, "generating").value_or(""), c.flag) << "another job's flag is not touched";
      EXPECT_TRUE(rte.printed_to.empty()) << "nothing printed";
    }
  }
}

TEST_F(PdfPrinters, Pdf995FailuresAndTheStalledDriver) {
  {
    // A print that fails leaves no job: the flag goes and the settings come back.
    TestRichText rte(drive(), "x");
    rte.fail = true;
    u_nv_pdf995 gen(*s);
    std::optional<std::string> erro;
    EXPECT_FALSE(gen.print(rte, "\\quorin\\out\\", "f.pdf", erro));
    EXPECT_EQ(erro.value_or(""), "Não foi possível gerar o trabalho de impressão para o PDF995.");
    EXPECT_FALSE(get(flag_key, "generating"));
    EXPECT_EQ(ini("Output File"), "");
  }
  {
    // No driver takes the job: the second wait fails and the job's values stay for PDF995.
    set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\PdfDriverStandin", "Stall", "1");
    start_driver("pdf995");
    TestRichText rte(drive(), "x");
    u_nv_pdf995 gen(*s, clock_from(36000));
    std::optional<std::string> erro;
    EXPECT_FALSE(gen.print(rte, "\\quorin\\out\\", "parado.pdf", erro));
    EXPECT_EQ(erro.value_or(""), "Tempo máximo excedido para geração do PDF! (2)");
    EXPECT_EQ(get(flag_key, "generating").value_or(""), "10:00:00");
    EXPECT_EQ(ini("Output File"), "\\quorin\\out\\parado.pdf");
    EXPECT_TRUE(fs::exists(tmp.path() / "quorin" / "clear_pdf995_flag_when_done.vbs"));
    std::ifstream script(tmp.path() / "quorin" / "clear_pdf995_flag_when_done.vbs", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text,
              "const HKEY_LOCAL_MACHINE = &H80000002\r\n"
              "Set oReg=GetObject(\"winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\default:StdRegProv\")\r\n"
              "oReg.DeleteValue HKEY_LOCAL_MACHINE, \"SOFTWARE\\Quorin\\PDF995\", \"generating\" \r\n");
  }
}

TEST_F(PdfPrinters, TwoPdf995JobsAtOnceBothSucceed) {
  start_driver("pdf995");
  bool ok[2] = {false, false};
  std::string why[2];
  std::vector<std::thread> jobs;
  for (int i = 0; i < 2; ++i)
    jobs.emplace_back([&, i] {
      auto own = session();
      TestRichText rte(drive(), "Job " + std::to_string(i));
      u_nv_pdf995 gen(*own);
      std::optional<std::string> erro;
      ok[i] = gen.print(rte, "\\quorin\\out\\", "job" + std::to_string(i) + ".pdf", erro);
      why[i] = erro.value_or("");
    });
  for (auto& t : jobs) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ok[i]) << why[i];
    EXPECT_NE(pdf_text("job" + std::to_string(i) + ".pdf").find("Job " + std::to_string(i)), std::string::npos) << i;
  }
}

TEST_F(PdfPrinters, Pdf995WithoutPathIsNotChosen) {
  auto reg = win::Registry::open(drive());
  ASSERT_TRUE(reg);
  reg.value().delete_value("HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995", "Path");
  std::ofstream(tmp.path() / "quorin" / "quorin.ini") << "[QUORIN]\r\nPDF=pdf995\r\n";
  install_printing(*s);
  u_nv_pdf_gen gen(*s);
  std::optional<std::string> erro = "antes";
  EXPECT_EQ(gen.getpdfobject(erro), nullptr);
  EXPECT_EQ(erro.value_or(""), "antes") << "PDF995 gives no text";
}

TEST_F(PdfPrinters, DistillerVersionsAndPrinter) {
  struct Case {
    const char* why;
    std::vector<int> registered;  // versions with an InstallPath
    std::vector<int> installed;   // versions whose folder holds acrodist.exe
    bool printer;
    bool result;
    std::optional<std::string> erro;
  };
  const std::vector<Case> cases = {
      {"version 7 only: 8 is read first", {7}, {7}, true, true, std::nullopt},
      {"version 8 without its program, 7 found", {8, 7}, {7}, true, true, "O Adobe Acrobat8 não foi localizado."},
      {"the printer missing, Distiller there", {8}, {8}, false, true, "Impressora Adobe PDF não localizada."},
      {"only version 5", {5}, {5}, true, false, "Nenhuma versão compatível Adobe Acrobat não foi localizado."},
      {"none", {}, {}, true, false, "Nenhuma versão compatível Adobe Acrobat não foi localizado."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto reg = win::Registry::open(drive());
    ASSERT_TRUE(reg);
    reg.value().delete_key("HKEY_CURRENT_USER\\Software\\Adobe");
    fs::remove_all(tmp.path() / "adobe");
    for (int v : c.registered) {
      const std::string folder = "C:\\adobe\\v" + std::to_string(v);
      set(std::string(u_nv_pdf_adobe::distiller_key) + std::to_string(v) + ".0\\InstallPath", "", folder);
      fs::create_directories(tmp.path() / "adobe" / ("v" + std::to_string(v)));
    }
    for (int v : c.installed) std::ofstream(tmp.path() / "adobe" / ("v" + std::to_string(v)) / "acrodist.exe") << "x";
    u_nv_printer p(drive());
    if (c.printer)
      p.install("Adobe PDF", "SPOOL:\\quorin\\adobe\\spool\\");
    else
      reg.value().delete_value(u_nv_printer::devices_key, "Adobe PDF");
    auto own = session();
    u_nv_pdf_adobe gen(*own);
    std::optional<std::string> erro = "antes";
    EXPECT_EQ(gen.cangenerate(erro), c.result);
    EXPECT_EQ(erro, c.erro);
  }
}

TEST_F(PdfPrinters, DistillerWritesTheJobControlPath) {
  set(std::string(u_nv_pdf_adobe::distiller_key) + "8.0\\InstallPath", "", "C:\\adobe");
  fs::create_directories(tmp.path() / "adobe");
  std::ofstream(tmp.path() / "adobe" / "acrodist.exe") << "x";
  start_driver("distiller");
  TestRichText rte(drive(), "Recibo");
  pdf_adobe_timing fast;
  fast.queue_wait = std::chrono::milliseconds(1000);
  u_nv_pdf_adobe gen(*s, fast);
  gen.waitprintmaxtime = 10;
  std::optional<std::string> erro;
  ASSERT_TRUE(gen.cangenerate(erro)) << erro.value_or("");
  ASSERT_TRUE(gen.print(rte, "\\quorin\\out", "recibo.pdf", erro)) << erro.value_or("");
  EXPECT_EQ(rte.printed_to, "Adobe PDF");
  EXPECT_NE(pdf_text("recibo.pdf").find("Recibo"), std::string::npos);
  EXPECT_EQ(u_nv_printer(drive()).of_getdefaultprinter().value_or(""), "Laser");
  // A driver that takes no job: the wait ends with the time-out and the path is taken back.
  set("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\PdfDriverStandin", "Stall", "1");
  gen.waitprintmaxtime = 1;
  EXPECT_FALSE(gen.print(rte, "\\quorin\\out\\", "nunca.pdf", erro));
  EXPECT_EQ(erro.value_or(""), "Tempo máximo para geração do PDF excedido. (1 segs)");
  auto reg = win::Registry::open(drive());
  ASSERT_TRUE(reg);
  auto names = reg.value().value_names(std::string(u_nv_pdf_adobe::distiller_key) + "PrinterJobControl");
  EXPECT_TRUE(!names || names.value().empty());
  // The rich-text printable is not a DataStore: the base's answer, FALSE without a text.
  u_nv_pdf_printable plain;
  erro.reset();
  EXPECT_FALSE(gen.print(plain, "\\quorin\\out\\", "x.pdf", erro));
  EXPECT_FALSE(erro);
}

}  // namespace
}  // namespace quorin
