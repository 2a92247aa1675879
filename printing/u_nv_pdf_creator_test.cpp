// Tests of the PDFCreator back-end against its stand-in ("PDFCreator.clsPDFCreator" of
// libQuorinPdfStandins.so, registered in the test's drive, with its program converting through
// real Ghostscript), on a fresh SQLite file: the names of the output, the misnamed files, the
// six failed attempts with their five `err` rows, a start that fails, a stalled job with the
// clock injected, an error raised mid-job, the queue held by another holder or left by a killed
// process, a same-named decoy program that survives, an unwritable folder and a missing server.
// After every job the queue is free and no program of the job is left running.
#include "printing/u_nv_pdf_creator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/comrt/activation.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/datastore.h"
#include "platform/win/registry.h"
#include "platform/win/temp_folder_test.h"
#include "printing/printing_setup.h"
#include "schema/schema.h"
#include "winsvc/u_nv_process.h"

extern char** environ;

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;
namespace comrt = platform::comrt;

constexpr const char* source =
    "release 10;\ndatawindow(units=1 print.documentname=\"Relatorio de teste\")\ndetail(height=20)\n"
    "table(column=(type=char(20) name=a dbname=\"a\"))\n"
    "column(band=detail id=1 x=\"10\" y=\"0\" width=\"200\" height=\"16\" name=a)\n";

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

class PdfCreator : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUORIN_DRIVE", tmp.path().c_str(), 1);
    ::setenv("QUORIN_PDFCREATOR_PROGRAM", QUORIN_PDFCREATOR_PROGRAM, 1);
    fs::create_directories(tmp.path() / "quorin" / "out");
    std::string error;
    ASSERT_EQ(comrt::load_module(QUORIN_PDF_STANDINS_MODULE, &module, &error), 0) << error;
    ASSERT_EQ(module->register_server(), 0);
    s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), system_library_list(),
                                      std::string(library_application_name));
    set_session_drive(*s, win::DriveMap::at(tmp.path(), tmp.path()));
    auto& t = platform::db::sqlca(*s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    apply_schema(t);
    ASSERT_TRUE(u_nv_printer(drive()).install("PDFCreator", "SPOOL:\\quorin\\pdfcreator\\spool\\"));
    ASSERT_TRUE(u_nv_printer(drive()).install("Laser", "SPOOL:\\quorin\\spool\\laser\\"));
    ASSERT_TRUE(u_nv_printer(drive()).of_setdefaultprinter("Laser"));
    std::string e;
    ASSERT_EQ(ds.create(source, e), 1) << e;
    ds.insert_row(0);
    ds.set_item(1, "a", rt::Value::string("linha um"));
    ds.insert_row(0);
    ds.set_item(2, "a", rt::Value::string("linha dois"));
  }
  void TearDown() override { ::unsetenv("QUORIN_PDFCREATOR_PROGRAM"); }
  win::DriveMap drive() { return win::DriveMap::at(tmp.path(), tmp.path()); }
  void set_switch(const std::string& name, const std::string& value) {
    auto reg = win::Registry::open(drive());
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg.value().create_key(clspdfcreator_key), win::error_success);
    ASSERT_EQ(reg.value().set_value(clspdfcreator_key, name, win::RegValue::sz(value)), win::error_success);
  }
  pdf_creator_timing fast() {
    pdf_creator_timing t;
    t.poll = std::chrono::milliseconds(20);
    t.queue_wait = std::chrono::milliseconds(1000);
    t.retry_pause = std::chrono::milliseconds(1);
    return t;
  }
  // The queue is free: another holder gets it at once.
  bool queue_free() {
    u_nv_mutex other(drive());
    other.create("PDFCreator");
    const bool got = other.wait(0) == 0;
    if (got) other.release();
    return got;
  }
  // Programs named PDFCreator.exe of this test's drive (tests of other drives run at the same time).
  int programs_running() {
    u_nv_process p;
    std::vector<std::int32_t> pids;
    if (p.getpid("PDFCreator.exe", pids) < 0) return -1;
    int mine = 0;
    for (std::int32_t pid : pids) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
      const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find(tmp.path().string()) != std::string::npos) ++mine;
    }
    return mine;
  }
  long err_rows() {
    auto& t = platform::db::sqlca(*s);
    platform::db::Row row;
    t.select_into("SELECT COUNT(*) FROM err", {}, row);
    return row.empty() ? -1 : std::stol(row[0].to_string());
  }
  bool job(u_nv_pdf_creator& creator, const std::string& name, std::optional<std::string>& erro) {
    store_print_services services(drive());
    u_nv_pdf_printable_ds doc(*s, services);
    doc.load(ds);
    return creator.print(doc, "\\quorin\\out\\", name, erro);
  }
  static constexpr const char* clspdfcreator_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\PDFCreator\\Standin";
  win::testing::TempFolder tmp;
  const comrt::LoadedModule* module = nullptr;
  std::shared_ptr<rt::Session> s;
  platform::dw::DataStore ds;
};

TEST_F(PdfCreator, NamesAndMisnamedFilesEndWithTheExpectedName) {
  struct Case {
    const char* why;
    const char* misname;
    const char* given;
    const char* expected;
  } cases[] = {
      {"an upper-case extension is replaced", "", "Relatorio.PDF", "Relatorio.pdf"},
      {"a bare name gains the extension", "", " Semext ", "Semext.pdf"},
      {"the program writes the bare name", "bare", "Nu", "Nu.pdf"},
      {"the program doubles the extension", "double", "Dobro.pdf", "Dobro.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    set_switch("Misname", c.misname);
    u_nv_pdf_creator creator(*s, fast());
    std::optional<std::string> erro;
    ASSERT_TRUE(job(creator, c.given, erro)) << erro.value_or("");
    const fs::path pdf = tmp.path() / "quorin" / "out" / c.expected;
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_NE(capture("pdfinfo '" + pdf.string() + "'").find("Pages:"), std::string::npos);
    const std::string text = capture("pdftotext '" + pdf.string() + "' -");
    EXPECT_LT(text.find("linha um"), text.find("linha dois")) << text;
    EXPECT_NE(text.find("linha dois"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "out" / "Nu")) << "renamed, not copied";
    EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "out" / "Dobro.pdf.pdf"));
    EXPECT_TRUE(queue_free());
    EXPECT_EQ(programs_running(), 0);
    EXPECT_EQ(err_rows(), 0);
    EXPECT_EQ(u_nv_printer(drive()).of_getdefaultprinter().value_or(""), "Laser") << "the default is never switched";
  }
  // Nothing reached the default printer: the job named the PDFCreator printer.
  EXPECT_FALSE(fs::exists(tmp.path() / "quorin" / "spool" / "laser"));
}

TEST_F(PdfCreator, SixFailedAttemptsWriteFiveRowsOnTheirOwn) {
  set_switch("Misname", "lose");
  // The caller's unit of work is open and rolls back afterwards: the retry rows stay.
  auto& t = platform::db::sqlca(*s);
  t.execute("CREATE TABLE caller_work (x INTEGER)");
  t.commit();
  t.execute("INSERT INTO caller_work VALUES (1)");
  ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  u_nv_pdf_creator creator(*s, fast());
  // A job the program takes between two polls runs out the arrival phase: one second here.
  creator.waitprintmaxtime = 1;
  std::optional<std::string> erro;
  EXPECT_FALSE(job(creator, "Perdido", erro));
  EXPECT_EQ(erro.value_or(""), "Não foi possível gerar o PDF C:\\quorin\\out\\Perdido.pdf");
  EXPECT_EQ(creator.countretries(), 0);
  EXPECT_FALSE(creator.isretring());
  EXPECT_TRUE(creator.canretry());
  t.rollback();
  EXPECT_EQ(err_rows(), 5);
  platform::db::Row row;
  for (int n = 1; n <= 5; ++n) {
    t.select_into("SELECT err_mensagem, err_numero FROM err WHERE err_mensagem LIKE ?",
                  {rt::Value::string("PDFCreator: " + std::to_string(n) + "a. tentativa%")}, row);
    ASSERT_EQ(t.sqlcode, 0) << n;
    EXPECT_EQ(row[1].to_string(), "999");
    EXPECT_NE(row[0].to_string().find("documento Relatorio de teste.\r\nImpressoras do sistema: "), std::string::npos)
        << row[0].to_string();
    EXPECT_NE(row[0].to_string().find("Laser (Padrão)"), std::string::npos) << row[0].to_string();
  }
  t.select_into("SELECT COUNT(*) FROM caller_work", {}, row);
  EXPECT_EQ(row[0].to_string(), "0") << "the caller's work rolled back alone";
  EXPECT_TRUE(queue_free());
  EXPECT_EQ(programs_running(), 0);
}

TEST_F(PdfCreator, FailuresLeaveTheQueueAndEndTheProgram) {
  struct Case {
    const char* why;
    const char* name;   // the switch
    const char* value;
    std::string error;  // "" when the job throws
  };
  const std::vector<Case> cases = {
      {"a start that fails twice", "Fail", "1", "Erro inicializando PDFCreator.\r\nO PDFCreator não pôde ser iniciado. (2)"},
      {"an error raised mid-job", "RaiseAt", "ccountofprintjobs", ""},
      {"an error raised by the options", "RaiseAt", "coptions", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    set_switch("Fail", "");
    set_switch("RaiseAt", "");
    set_switch(c.name, c.value);
    u_nv_pdf_creator creator(*s, fast());
    std::optional<std::string> erro;
    if (c.error.empty()) {
      try {
        job(creator, "x", erro);
        ADD_FAILURE() << "no runtime error";
      } catch (const rt::RuntimeError& e) {
        // The automation layer names the member whose call the server refused.
        EXPECT_NE(std::string(e.what()).find("'" + std::string(c.value) + "'"), std::string::npos) << e.what();
      }
    } else {
      EXPECT_FALSE(job(creator, "x", erro));
      EXPECT_EQ(erro.value_or(""), c.error);
    }
    EXPECT_TRUE(queue_free());
    EXPECT_EQ(programs_running(), 0);
  }
}

TEST_F(PdfCreator, AStalledJobRunsOutItsTimeOnTheInjectedClock) {
  set_switch("Stall", "1");
  auto timing = fast();
  auto clock = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{});
  long sleeps = 0;
  timing.now = [clock] { return *clock; };
  timing.sleep = [clock, &sleeps](std::chrono::milliseconds ms) {
    *clock += ms;
    ++sleeps;
  };
  timing.poll = std::chrono::milliseconds(500);
  u_nv_pdf_creator creator(*s, timing);
  std::optional<std::string> erro;
  EXPECT_FALSE(job(creator, "Parado", erro));
  EXPECT_EQ(erro.value_or(""), "Tempo máximo para geração do PDF excedido. (30 segs)");
  EXPECT_EQ(sleeps, 60) << "30 seconds of 500 ms polls, arrival and completion sharing the budget";
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(tmp.path() / "quorin" / "pdfcreator" / "spool")) left.push_back(e.path());
  EXPECT_TRUE(left.empty()) << "the waiting job was deleted";
  EXPECT_TRUE(queue_free());
  EXPECT_EQ(programs_running(), 0);
}

TEST_F(PdfCreator, TheQueueHeldOrAbandoned) {
  {
    u_nv_mutex holder(drive());
    holder.create("PDFCreator");
    ASSERT_EQ(holder.wait(0), 0);
    u_nv_pdf_creator creator(*s, fast());
    std::optional<std::string> erro;
    EXPECT_FALSE(job(creator, "Fila", erro));
    EXPECT_EQ(erro.value_or(""), "Tempo máximo de espera na fila para geração do PDF excedido. (1 segs)");
    EXPECT_EQ(programs_running(), 0);
    holder.release();
  }
  EXPECT_EQ(pdf_creator_timing{}.queue_wait, std::chrono::milliseconds(60000));
  // A process that took the queue and was killed leaves it to the next job.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    u_nv_mutex m(drive());
    m.create("PDFCreator");
    ::_exit(m.wait(0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  u_nv_pdf_creator creator(*s, fast());
  std::optional<std::string> erro;
  EXPECT_TRUE(job(creator, "Abandonada", erro)) << erro.value_or("");
  EXPECT_TRUE(fs::exists(tmp.path() / "quorin" / "out" / "Abandonada.pdf"));
  EXPECT_TRUE(queue_free());
}

TEST_F(PdfCreator, ASameNamedDecoySurvivesTheJob) {
  const fs::path decoy = tmp.path() / "decoy" / "PDFCreator.exe";
  fs::create_directories(decoy.parent_path());
  fs::copy_file("/bin/sleep", decoy);
  std::string exe = decoy.string(), arg = "60";
  char* argv[] = {exe.data(), arg.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  u_nv_pdf_creator creator(*s, fast());
  std::optional<std::string> erro;
  EXPECT_TRUE(job(creator, "Com_isca", erro)) << erro.value_or("");
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the decoy still runs";
  EXPECT_EQ(programs_running(), 1);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST_F(PdfCreator, FolderAndServerChecks) {
  std::ofstream(tmp.path() / "quorin" / "arquivo.txt") << "x";
  store_print_services services(drive());
  u_nv_pdf_printable_ds doc(*s, services);
  doc.load(ds);
  u_nv_pdf_creator creator(*s, fast());
  std::optional<std::string> erro;
  EXPECT_FALSE(creator.print(doc, "\\quorin\\arquivo.txt\\", "a", erro));
  EXPECT_EQ(erro.value_or("").rfind("Não foi possível escrever na pasta C:\\quorin\\arquivo.txt\\.\r\n", 0), 0u)
      << erro.value_or("");
  EXPECT_TRUE(queue_free());
  // A file of the expected name is replaced.
  std::ofstream(tmp.path() / "quorin" / "out" / "velho.pdf") << "antigo";
  EXPECT_TRUE(creator.print(doc, "\\quorin\\out\\", "velho", erro)) << erro.value_or("");
  EXPECT_EQ(capture("head -c 5 '" + (tmp.path() / "quorin" / "out" / "velho.pdf").string() + "'"), "%PDF-");
  // getpdfobject through the session's makers chooses this back-end; without the server, null.
  install_printing(*s);
  u_nv_pdf_gen gen(*s);
  erro.reset();
  EXPECT_NE(gen.getpdfobject(erro), nullptr) << erro.value_or("");
  ASSERT_EQ(module->unregister_server(), 0);
  erro = "antes";
  EXPECT_EQ(gen.getpdfobject(erro), nullptr);
  EXPECT_EQ(erro.value_or(""), "Componente PDFCreator não localizado.");
  EXPECT_FALSE(creator.print(doc, "\\quorin\\out\\", "sem", erro));
  EXPECT_EQ(erro.value_or(""), "Componente PDFCreator não localizado.");
  EXPECT_TRUE(queue_free());
}

}  // namespace
}  // namespace quorin
