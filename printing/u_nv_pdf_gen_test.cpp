// Tests of the PDF generator base on a fresh SQLite file: the back-end chosen by the setting
// (words in any case, a missing setting read again, a found one kept), a back-end that cannot
// generate (null, no other tried), printtemp's folder and name (and null both on failure), and the
// default-printer switch (the job's printer named, case-blind for the default, refused for a
// printer not installed; the user's default untouched).
#include "printing/u_nv_pdf_gen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/win/registry.h"
#include "platform/win/temp_folder_test.h"
#include "schema/schema.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;

// A back-end of a test: its cangenerate answers as told, its printable print records the call.
class Fake : public u_nv_pdf_gen {
 public:
  Fake(rt::Session& s, std::string word, bool can, bool prints) : u_nv_pdf_gen(s), word(std::move(word)), can(can), prints(prints) {}
  bool cangenerate(std::optional<std::string>& erro) override {
    if (!can) erro = "sem " + word;
    return can;
  }
  bool print(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
             std::optional<std::string>& erro) override {
    if (!prints) return u_nv_pdf_gen::print(doc, spasta, snomearquivo, erro);
    folder = spasta;
    name = snomearquivo;
    return true;
  }
  bool switch_to(const std::string& p) { return setpdfprinterasdefaultprinter(p); }
  bool restore() { return restoredefaultprinter(); }
  using u_nv_pdf_gen::job_printer;
  std::string word;
  bool can, prints;
  std::string folder, name;
};

class PdfGen : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp.path() / "quorin");
    s = make_session();
    apply_schema(platform::db::sqlca(*s));
  }
  // A session on the test's database whose back-ends are Fakes.
  std::shared_ptr<rt::Session> make_session() {
    auto made_s = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), system_library_list(),
                                                std::string(library_application_name));
    set_session_drive(*made_s, win::DriveMap::at(tmp.path(), tmp.path()));
    auto& t = platform::db::sqlca(*made_s);
    t.dbms = "SQLITE";
    t.database = (tmp.path() / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    for (const char* w : {"ADOBE", "PDF995", "PDFCREATOR"})
      set_pdf_backend_maker(*made_s, w, [this, w](rt::Session& ss) {
        ++made[w];
        return std::make_unique<Fake>(ss, w, can[w], true);
      });
    return made_s;
  }
  void set_setting(const std::optional<std::string>& value) {
    auto& t = platform::db::sqlca(*s);
    t.execute("DELETE FROM ini WHERE ini_ing_cod = 'QUORIN' AND ini_cod = 'PDF'");
    if (value) t.execute("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('QUORIN', 'PDF', ?)", {rt::Value::string(*value)});
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.commit();
  }
  std::string chosen() {
    u_nv_pdf_gen gen(*s);
    std::optional<std::string> error;
    auto made_gen = gen.getpdfobject(error);
    return made_gen ? static_cast<Fake&>(*made_gen).word : "null:" + error.value_or("~");
  }
  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> s;
  std::map<std::string, bool> can{{"ADOBE", true}, {"PDF995", true}, {"PDFCREATOR", true}};
  std::map<std::string, int> made;
};

TEST_F(PdfGen, TheSettingChoosesTheBackEnd) {
  struct Case {
    std::optional<std::string> setting;
    const char* backend;
  };
  const Case cases[] = {{"pdf995", "PDF995"}, {"Pdf995", "PDF995"}, {"Adobe", "ADOBE"}, {"ADOBE", "ADOBE"},
                        {"PDFCreator", "PDFCREATOR"}, {"", "PDFCREATOR"}, {std::nullopt, "PDFCREATOR"},
                        {"ghostscript", "PDFCREATOR"}, {" adobe", "PDFCREATOR"}};
  for (const Case& c : cases) {
    s = make_session();  // the choice is kept per session: each case a session of its own
    set_setting(c.setting);
    EXPECT_EQ(chosen(), c.backend) << c.setting.value_or("(missing)");
  }
}

TEST_F(PdfGen, AMissingSettingIsReadAgainAFoundOneIsKept) {
  set_setting(std::nullopt);
  EXPECT_EQ(chosen(), "PDFCREATOR");
  EXPECT_EQ(u_nv_pdf_gen::pdf_component(*s), "?") << "nothing found: looked up again next time";
  set_setting("pdf995");
  EXPECT_EQ(chosen(), "PDF995");
  set_setting("adobe");
  EXPECT_EQ(chosen(), "PDF995") << "the word found stays for the session";
}

TEST_F(PdfGen, ABackEndThatCannotGenerateGivesNullAndNoOtherIsTried) {
  set_setting("adobe");
  can["ADOBE"] = false;
  EXPECT_EQ(chosen(), "null:sem ADOBE");
  EXPECT_EQ(made, (std::map<std::string, int>{{"ADOBE", 1}}));

  // A word whose back-end this build lacks: null with a text.
  set_pdf_backend_maker(*s, "ADOBE", nullptr);
  EXPECT_EQ(chosen(), "null:Gerador de PDF ADOBE não disponível.");
}

TEST_F(PdfGen, PrintTempGivesTheTemporaryFolderAndName) {
  u_nv_pdf_printable doc;
  Fake good(*s, "PDFCREATOR", true, true);
  std::optional<std::string> folder = "old", name = "old", error;
  ASSERT_TRUE(good.printtemp(doc, folder, name, error));
  ASSERT_TRUE(folder && name);
  EXPECT_EQ(*folder, good.folder);
  EXPECT_EQ(*name, good.name);
  EXPECT_EQ(folder->rfind("\\QUORIN\\TEMP\\"), folder->size() - 13) << *folder << ": ends in a backslash";
  EXPECT_EQ(name->size() > 4 ? name->substr(name->size() - 4) : "", ".pdf") << *name;
  EXPECT_EQ(name->find('\\'), std::string::npos);
  EXPECT_FALSE(error);

  // The printable print of the base answers FALSE: both null, no text.
  Fake base(*s, "PDF995", true, false);
  folder = "old";
  name = "old";
  EXPECT_FALSE(base.printtemp(doc, folder, name, error));
  EXPECT_FALSE(folder);
  EXPECT_FALSE(name);
  EXPECT_FALSE(error);
}

TEST_F(PdfGen, TheSwitchNamesTheJobsPrinterAndLeavesTheDefault) {
  const auto drive = session_drive(*s);
  u_nv_printer store(drive);
  ASSERT_TRUE(store.install("HP Sala 2", "SPOOL:\\quorin\\spool\\hp\\"));
  ASSERT_TRUE(store.install("PDF995", "SPOOL:\\quorin\\spool\\pdf995\\"));
  ASSERT_TRUE(store.of_setdefaultprinter("HP Sala 2"));
  const auto device = [&] {
    auto reg = win::Registry::open(drive);
    auto v = reg.value().get_value(u_nv_printer::windows_key, "Device");
    return v ? v->as_string().value_or("") : "";
  };
  const std::string before = device();
  struct Case {
    const char* printer;
    bool ok;
    const char* job_printer;
  };
  const Case cases[] = {
      {"PDF995", true, "PDF995"},
      {"hp sala 2", true, "HP Sala 2"},  // the default, without regard to case
      {"pdf995", false, ""},              // not the default: the exact name only
      {"Adobe PDF", false, ""},           // not installed
      {"PDF", false, ""},                 // part of a name
      {"", false, ""},
  };
  for (const Case& c : cases) {
    Fake gen(*s, "PDF995", true, true);
    EXPECT_EQ(gen.switch_to(c.printer), c.ok) << c.printer;
    EXPECT_EQ(gen.job_printer(), c.job_printer) << c.printer;
    EXPECT_TRUE(gen.restore());
    EXPECT_EQ(gen.job_printer(), "") << c.printer;
    EXPECT_EQ(device(), before) << c.printer << ": the default printer is never switched";
  }
}

}  // namespace
}  // namespace quorin

namespace quorin {
namespace {

// The retry log's table takes the row of a retry and refuses a second row of the same number.
TEST_F(PdfGen, TheRetryLogTable) {
  auto& t = platform::db::sqlca(*s);
  const char* insert =
      "INSERT INTO err (err_seq, err_numero, err_mensagem, err_dthr, err_aplic, err_usr_quorin, err_computador, "
      "err_versao) VALUES (1, 999, ?, '2025-01-01 08:30:00', 'kelvamo_pb', 'ana', 'srv01', '')";
  t.execute(insert, {rt::Value::string(std::string(255, 'x'))});
  EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
  t.execute(insert, {rt::Value::string("again")});
  EXPECT_EQ(t.sqlcode, -1) << "err_seq is the key";
  t.rollback();
}

}  // namespace
}  // namespace quorin
