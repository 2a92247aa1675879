// Tests of the worker program on its command line, run as the real program: its exit statuses,
// and what it refuses before running anything (a bad application word, an exchange file outside
// the temporary folder, a missing, linked or unreadable exchange file, a settings file outside
// the settings folder). A refused run leaves "status" "-1" with the reason when the exchange
// file's name could be trusted, and never removes a file it did not read.
#include "invoke/invoke_worker.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "invoke/invoke_test_support.h"
#include "platform/win/codepage.h"
#include "winsvc/u_nv_process.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using testing::Items;
using platform::win::testing::read_bytes;
using platform::win::testing::write_bytes;

class Worker : public testing::InvokeSession {
 protected:
  void SetUp() override {
    InvokeSession::SetUp();
    ::setenv("QUORIN_DRIVE", drive().c_str(), 1);
  }
  // Runs the worker with `command_line` after the program's name; its exit status.
  int run(const std::string& command_line) {
    u_nv_process process;
    EXPECT_EQ(process.createprocess(QUORIN_INVOKE_WORKER, command_line, false), 1);
    EXPECT_EQ(process.waitterminate(60000), 1);
    return process.exit_code();
  }
  Items progress(const std::string& name) {
    return testing::items_of(*session, platform::win::latin1_to_utf8(read_bytes(temp(name))));
  }
};

TEST_F(Worker, RefusesABadCommandLineWithoutWritingAnything) {
  struct Case {
    const char* what;
    const char* command_line;
  };
  const Case cases[] = {
      {"no exchange file", "tellavo"},
      {"one argument too many", "tellavo C:\\quorin\\temp\\A.xml x"},
      {"an application word that is a path", "..\\x C:\\quorin\\temp\\A.xml"},
      {"an exchange file outside the temporary folder", "tellavo C:\\quorin\\A.xml"},
      {"an exchange file below it", "tellavo C:\\quorin\\temp\\sub\\A.xml"},
      {"an exchange file that climbs out", "tellavo C:\\quorin\\temp\\..\\A.xml"},
      {"not an xml file", "tellavo C:\\quorin\\temp\\A.txt"},
  };
  write_bytes(drive() / "quorin" / "A.xml", "<msg/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.command_line), worker_bad_request);
  }
  EXPECT_TRUE(fs::is_empty(drive() / "quorin" / "temp"));
  EXPECT_TRUE(fs::exists(drive() / "quorin" / "A.xml")) << "a file outside the folder is never removed";
}

TEST_F(Worker, AnExchangeFileThatCannotBeUsedLeavesAnAbortedProgressFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;  // makes the exchange file (or not)
    const char* erro_start;
  };
  const fs::path outside = drive() / "quorin" / "segredo.xml";
  write_bytes(outside, "<msg/>");
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, "O arquivo de troca C:\\quorin\\temp\\A.xml não pode ser lido"},
      {"a link to another file", [&](const fs::path& p) { fs::create_symlink(outside, p); },
       "O arquivo de troca C:\\quorin\\temp\\A.xml não pode ser lido"},
      {"not a message list", [](const fs::path& p) { write_bytes(p, "isto não é XML"); },
       "O arquivo de troca C:\\quorin\\temp\\A.xml não é válido."},
      {"empty", [](const fs::path& p) { write_bytes(p, ""); }, "O arquivo de troca C:\\quorin\\temp\\A.xml não é válido."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive() / "quorin" / "temp");
    fs::create_directories(drive() / "quorin" / "temp");
    c.make(temp("A.xml"));
    EXPECT_EQ(run("tellavo C:\\quorin\\temp\\A.xml"), worker_bad_request);
    const Items p = progress("A.progress.xml");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], (std::pair<std::string, std::string>{"status", "-1"}));
    EXPECT_EQ(p[1].second.rfind(c.erro_start, 0), 0u) << p[1].second;
  }
  EXPECT_TRUE(fs::exists(outside)) << "the link's target is neither read nor removed";
}

TEST_F(Worker, ASettingsFileOutsideTheSettingsFolderIsRefused) {
  write_bytes(temp("A.xml"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg>"
              "<it><id>ini</id><tp>4</tp><tx>C:\\quorin\\temp\\outro.ini</tx></it>"
              "<it><id>obj</id><tp>4</tp><tx>uof_gen</tx></it><it><id>lib</id><tp>4</tp><tx></tx></it></msg>");
  EXPECT_EQ(run("tellavo C:\\quorin\\temp\\A.xml"), worker_failed);
  EXPECT_EQ(progress("A.progress.xml"),
            (Items{{"status", "-1"}, {"erro", "Arquivo de inicialização C:\\quorin\\temp\\outro.ini recusado."}}));
  EXPECT_FALSE(fs::exists(temp("A.xml"))) << "read and removed";
}

TEST_F(Worker, ASystemFunctionRunsAndFinishes) {
  write_bytes(temp("B.xml"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg>"
              "<it><id>x</id><tp>4</tp><tx>1</tx></it>"
              "<it><id>obj</id><tp>4</tp><tx>uof_gen</tx></it><it><id>lib</id><tp>4</tp><tx></tx></it></msg>");
  EXPECT_EQ(run("orvex C:\\quorin\\temp\\B.xml"), worker_finished);
  EXPECT_EQ(progress("B.progress.xml"), (Items{{"status", "0"}}));
  EXPECT_FALSE(fs::exists(temp("B.xml")));
}

}  // namespace
}  // namespace quorin
