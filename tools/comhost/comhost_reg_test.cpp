// "comhost reg": single values of the drive's registry store set, read and deleted from the
// command line, as the demo sets up the stand-ins' keys. Each step's status and output are
// checked in order (the steps share the test's store), then what was written is read back through
// the store itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "tools/comhost/comhost.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace win = platform::win;
using namespace quorin::comhost::testing;

class ComhostRegTest : public DriveTest {
 protected:
  ComhostRegTest() : DriveTest("quorin-comhost-reg-") {}
};

constexpr const char* key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995";

TEST_F(ComhostRegTest, SetGetDeleteAndRefusals) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    int status;
    const char* out;  // exactly
    const char* err;  // contained; "" for none
  } cases[] = {
      {"a value in a new key", {"reg", "set", key, "Path", "C:\\pdf995\\"}, 0,
       "reg set HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995 \"Path\": ok\n", ""},
      {"read back, the name without regard to case", {"reg", "get", "HKLM\\software\\pdf995", "PATH"}, 0,
       "C:\\pdf995\\\n", ""},
      {"overwritten", {"reg", "set", key, "Path", "C:\\outro\\"}, 0,
       "reg set HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995 \"Path\": ok\n", ""},
      {"the new text", {"reg", "get", key, "Path"}, 0, "C:\\outro\\\n", ""},
      {"the default value of a deeper key",
       {"reg", "set", "HKEY_CURRENT_USER\\Software\\Adobe\\Acrobat Distiller\\8.0\\InstallPath", "", "C:\\adobe"}, 0,
       "reg set HKEY_CURRENT_USER\\Software\\Adobe\\Acrobat Distiller\\8.0\\InstallPath \"\": ok\n", ""},
      {"a DWORD", {"reg", "set", key, "Jobs", "4294967295", "--type", "dword"}, 0,
       "reg set HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995 \"Jobs\": ok\n", ""},
      {"read as its number", {"reg", "get", key, "Jobs"}, 0, "4294967295\n", ""},
      {"a DWORD too large", {"reg", "set", key, "Jobs", "4294967296", "--type", "dword"}, 2, "",
       "não é um número DWORD"},
      {"a DWORD with letters", {"reg", "set", key, "Jobs", "12x", "--type", "dword"}, 2, "", "não é um número DWORD"},
      {"an unknown type", {"reg", "set", key, "Jobs", "1", "--type", "binary"}, 2, "", "tipo desconhecido 'binary'"},
      {"a missing value", {"reg", "get", key, "Nada"}, 1, "", "(erro 2)"},
      {"a missing key", {"reg", "get", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Nenhum", "Path"}, 1, "", "(erro 2)"},
      {"an unknown root", {"reg", "set", "HKEY_NOWHERE\\X", "a", "b"}, 1, "", "(erro 6)"},
      {"an empty component", {"reg", "set", "HKEY_LOCAL_MACHINE\\\\X", "a", "b"}, 1, "", "(erro 87)"},
      {"a value deleted", {"reg", "delete", key, "Jobs"}, 0,
       "reg delete HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995 \"Jobs\": ok\n", ""},
      {"gone", {"reg", "get", key, "Jobs"}, 1, "", "(erro 2)"},
      {"deleting it again", {"reg", "delete", key, "Jobs"}, 1, "", "(erro 2)"},
      {"a root is not deleted", {"reg", "delete", "HKEY_CURRENT_USER"}, 1, "", "(erro 5)"},
      {"no verb", {"reg"}, 2, "", "reg: use reg set"},
      {"an unknown verb", {"reg", "list", key}, 2, "", "reg: use reg set"},
      {"set without a value", {"reg", "set", key, "Path"}, 2, "", "reg: use reg set"},
      {"get without a name", {"reg", "get", key}, 2, "", "reg: use reg set"},
      {"get with a word too many", {"reg", "get", key, "Path", "x"}, 2, "", "reg: use reg set"},
      {"an empty key", {"reg", "get", "", "Path"}, 2, "", "reg: informe a chave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Outcome r = comhost(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (*c.err)
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
  }
  // What the commands wrote is in the drive's store, typed.
  auto reg = win::Registry::open(win::DriveMap::at(drive_, drive_));
  ASSERT_TRUE(reg);
  EXPECT_EQ(reg.value().get_value(key, "Path").value_or({}), win::RegValue::sz("C:\\outro\\"));
  EXPECT_EQ(reg.value()
                .get_value("HKEY_CURRENT_USER\\Software\\Adobe\\Acrobat Distiller\\8.0\\InstallPath", "")
                .value_or({}),
            win::RegValue::sz("C:\\adobe"));
  EXPECT_FALSE(reg.value().key_exists("HKEY_NOWHERE\\X"));
}

TEST_F(ComhostRegTest, KeyDeletedWithItsSubkeysAndADriveThatDoesNotExistIsRefused) {
  ASSERT_EQ(comhost({"reg", "set", "HKEY_CURRENT_USER\\Software\\Adobe\\A\\B", "v", "1"}).status, 0);
  Outcome r = comhost({"reg", "delete", "HKEY_CURRENT_USER\\Software\\Adobe"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "reg delete HKEY_CURRENT_USER\\Software\\Adobe: ok\n");
  EXPECT_EQ(comhost({"reg", "get", "HKEY_CURRENT_USER\\Software\\Adobe\\A\\B", "v"}).status, 1);
  // A mistyped drive is not created.
  ::setenv("QUORIN_DRIVE", (drive_ / "nao-existe").c_str(), 1);
  r = comhost({"reg", "set", "HKEY_CURRENT_USER\\X", "v", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("QUORIN_DRIVE"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(drive_ / "nao-existe"));
}

}  // namespace
