// The catalog wrapper as an administration page reaches it: "QuorinCom.COMAdminCatalogWrapper"
// created by ProgID through comhost, over the catalog of the test's own drive in which the probe
// library and Austrel itself are registered; and the class in C++ over a catalog of more than
// 32,767 applications.
#include "austrel/catalog_wrapper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/comrt/catalog.h"
#include "platform/comrt/registration.h"
#include "tools/comhost/comhost_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin::comhost::testing;

constexpr const char* kWrapper = "QuorinCom.COMAdminCatalogWrapper";

class CatalogWrapperTest : public DriveTest {
 protected:
  CatalogWrapperTest() : DriveTest("quorin-austrel-") {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    ASSERT_EQ(comhost({"register", QUORIN_PROBE_MODULE}).status, 0);
    ASSERT_EQ(comhost({"register", QUORIN_AUSTREL_MODULE}).status, 0);
  }
  // One page's calls on one new wrapper object.
  Outcome wrapper(std::vector<std::string> calls) {
    std::vector<std::string> args = {"call", kWrapper};
    args.insert(args.end(), calls.begin(), calls.end());
    return comhost(args);
  }
  // The listing's blocks of the probe library's classes, members included.
  std::string probe_blocks(const std::string& listing) {
    std::string out, line;
    std::istringstream in(listing);
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] != '\t') inside = line.rfind("probe11.", 0) == 0;
      if (inside) out += line + "\n";
    }
    return out;
  }
  std::string classes() {
    Outcome r = comhost({"classes"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
};

TEST_F(CatalogWrapperTest, TypeInformationNumbersTheMembersFrom0x60030001WithEveryArgumentByReference) {
  const std::string out = classes();
  const std::size_t at = out.find("QuorinCom.COMAdminCatalogWrapper\tQuorinCom.COMAdminCatalogWrapper.1.0\t");
  ASSERT_NE(at, std::string::npos) << out;
  std::size_t last = at;
  for (const char* member :
       {"\t1610809345\tmethod\tSetApp(ref AppName)\n", "\t1610809346\tmethod\tGetAppValue(ref ValueName)\n",
        "\t1610809347\tmethod\tSetAppValue(ref ValueName, ref Value)\n", "\t1610809348\tmethod\tSaveChanges()\n",
        "\t1610809349\tmethod\tRemove()\n", "\t1610809350\tmethod\tExportApplication(ref Destination)\n",
        "\t1610809351\tmethod\tExportApplicationEX(ref Destination, ref Options)\n",
        "\t1610809352\tmethod\tStartApp()\n", "\t1610809353\tmethod\tStopApp()\n"}) {
    const std::size_t next = out.find(member, last);
    ASSERT_NE(next, std::string::npos) << member << out;
    last = next;
  }
  EXPECT_NE(out.find("aplicação\tQuorinProbe\t"), std::string::npos) << out;
  EXPECT_NE(out.find("aplicação\tQuorinCom\t"), std::string::npos) << out;
}

TEST_F(CatalogWrapperTest, SetAppIsExactAndAFailedSelectionKeepsTheEarlierOne) {
  Outcome r = wrapper({"--", "SetApp", "quorinprobe", "--", "SetApp", "QuorinProbe", "--", "SetApp", "Nada",
                       "--", "GetAppValue", "Name", "--", "GetAppValue", "Activation"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("{\"member\": \"SetApp\", \"status\": 0, \"result\": false, \"byref\": [\"quorinprobe\"]}"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"member\": \"SetApp\", \"status\": 0, \"result\": true, \"byref\": [\"QuorinProbe\"]}"),
            std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"result\": \"QuorinProbe\", \"byref\": [\"Name\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"result\": \"0\", \"byref\": [\"Activation\"]"), std::string::npos) << r.out;
}

TEST_F(CatalogWrapperTest, APropertyChangesOnlyAtSaveChanges) {
  Outcome unsaved = wrapper({"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "Description", "Sonda",
                             "--", "GetAppValue", "Description"});
  EXPECT_EQ(unsaved.status, 0) << unsaved.err;
  EXPECT_NE(unsaved.out.find("\"result\": \"Sonda\""), std::string::npos) << unsaved.out;  // pending, seen
  Outcome fresh = wrapper({"--", "SetApp", "QuorinProbe", "--", "GetAppValue", "Description"});
  EXPECT_NE(fresh.out.find("\"result\": \"\", \"byref\": [\"Description\"]"), std::string::npos) << fresh.out;

  Outcome saved = wrapper({"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "Description", "Sonda", "--",
                           "SetAppValue", "ShutdownAfter", "10", "--", "SaveChanges"});
  EXPECT_EQ(saved.status, 0) << saved.err << saved.out;
  Outcome later = wrapper({"--", "SetApp", "QuorinProbe", "--", "GetAppValue", "Description", "--", "GetAppValue",
                           "ShutdownAfter"});
  EXPECT_NE(later.out.find("\"result\": \"Sonda\""), std::string::npos) << later.out;
  EXPECT_NE(later.out.find("\"result\": \"10\""), std::string::npos) << later.out;
}

TEST_F(CatalogWrapperTest, UnknownPropertiesRefusedValuesAndNoSelectionFail) {
  struct Case {
    std::vector<std::string> calls;
    std::string failing;
  };
  const Case cases[] = {
      {{"--", "SetApp", "QuorinProbe", "--", "GetAppValue", "Cor"}, "GetAppValue"},
      {{"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "Activation", "7"}, "SetAppValue"},
      {{"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "ID", "{00000000-0000-0000-0000-000000000000}"},
       "SetAppValue"},
      {{"--", "GetAppValue", "Name"}, "GetAppValue"},
      {{"--", "StartApp"}, "StartApp"},
      {{"--", "Remove"}, "Remove"},  // two applications, none selected
  };
  for (const Case& c : cases) {
    Outcome r = wrapper(c.calls);
    EXPECT_NE(r.status, 0) << c.failing;
    EXPECT_NE(r.out.find("{\"member\": \"" + c.failing + "\", \"status\": -8319"), std::string::npos)
        << c.failing << r.out;
  }
}

TEST_F(CatalogWrapperTest, RemoveThenSaveChangesUnregistersTheApplication) {
  Outcome pending = wrapper({"--", "SetApp", "QuorinProbe", "--", "Remove", "--", "StopApp"});
  EXPECT_NE(pending.out.find("{\"member\": \"Remove\", \"status\": 0"), std::string::npos) << pending.out;
  EXPECT_NE(pending.out.find("{\"member\": \"StopApp\", \"status\": -8319"), std::string::npos) << pending.out;
  EXPECT_NE(classes().find("probe11.probe_component\t"), std::string::npos);  // not saved: still there

  Outcome removed = wrapper({"--", "SetApp", "QuorinProbe", "--", "Remove", "--", "SaveChanges"});
  EXPECT_EQ(removed.status, 0) << removed.err << removed.out;
  const std::string after = classes();
  EXPECT_EQ(after.find("probe11.probe_component\t"), std::string::npos) << after;
  EXPECT_EQ(after.find("aplicação\tQuorinProbe"), std::string::npos) << after;
  EXPECT_NE(after.find("QuorinCom.COMAdminCatalogWrapper\t"), std::string::npos) << after;
  EXPECT_NE(comhost({"call", "probe11.probe_component", "--", "of_nothing"}).status, 0);
}

TEST_F(CatalogWrapperTest, ExportThenInstallIntoAFreshDriveRestoresTheListing) {
  Outcome saved = wrapper({"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "Description", "Sonda", "--",
                           "SaveChanges", "--", "ExportApplication", "\\quorin\\probe.qapp"});
  ASSERT_EQ(saved.status, 0) << saved.err << saved.out;
  const fs::path file = drive_ / "quorin" / "probe.qapp";
  ASSERT_TRUE(fs::exists(file));
  const std::string probe_before = probe_blocks(classes());
  ASSERT_NE(probe_before.find("probe11.probe_component\t"), std::string::npos) << probe_before;

  // A fresh drive holding only the wrapper: install brings the probe back, properties included.
  const fs::path kept = fs::temp_directory_path() / ("quorin-austrel-kept-" + std::to_string(::getpid()) + ".qapp");
  fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
  fs::remove_all(drive_);
  fs::create_directories(drive_ / "quorin");
  ASSERT_EQ(comhost({"register", QUORIN_AUSTREL_MODULE}).status, 0);
  ASSERT_EQ(classes().find("probe11."), std::string::npos);
  Outcome installed = comhost({"install", kept.string()});
  fs::remove(kept);
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(probe_blocks(classes()), probe_before);
  Outcome read = wrapper({"--", "SetApp", "QuorinProbe", "--", "GetAppValue", "Description"});
  EXPECT_NE(read.out.find("\"result\": \"Sonda\""), std::string::npos) << read.out;
  EXPECT_EQ(comhost({"call", "probe11.probe_component", "--", "il_counter"}).status, 0);
}

TEST_F(CatalogWrapperTest, ExportOntoAnExistingFileNeedsOption4) {
  std::ofstream(drive_ / "quorin" / "old.qapp") << "antigo";
  Outcome refused = wrapper({"--", "SetApp", "QuorinProbe", "--", "ExportApplicationEX", "\\quorin\\old.qapp", "16"});
  EXPECT_NE(refused.out.find("{\"member\": \"ExportApplicationEX\", \"status\": -8319"), std::string::npos)
      << refused.out;
  std::ifstream kept(drive_ / "quorin" / "old.qapp");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "antigo");

  for (const char* member : {"ExportApplicationEX", "ExportApplication"}) {
    std::vector<std::string> calls = {"--", "SetApp", "QuorinProbe", "--", member, "\\quorin\\old.qapp"};
    if (std::string(member) == "ExportApplicationEX") calls.push_back("20");
    Outcome r = wrapper(calls);
    EXPECT_EQ(r.status, 0) << member << r.err << r.out;
    std::ifstream in(drive_ / "quorin" / "old.qapp");
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(now.find("\"format\": \"quorin-application\""), std::string::npos) << member << now;
  }
}

TEST_F(CatalogWrapperTest, AShutDownApplicationsClassCannotBeCreatedUntilItStarts) {
  ASSERT_EQ(wrapper({"--", "SetApp", "QuorinProbe", "--", "StopApp"}).status, 0);
  EXPECT_NE(classes().find("aplicação\tQuorinProbe\t{6B0F6A10-1C2D-4E3F-8091-A2B3C4D5E602}\tdesligada"), std::string::npos)
      << classes();
  Outcome refused = comhost({"call", "probe11.probe_component", "--", "il_counter"});
  EXPECT_NE(refused.out.find("\"status\": " + std::to_string(platform::comrt::CO_E_APPDISABLED)), std::string::npos)
      << refused.out;
  ASSERT_EQ(wrapper({"--", "SetApp", "QuorinProbe", "--", "StartApp"}).status, 0);
  EXPECT_NE(classes().find("aplicação\tQuorinProbe\t{6B0F6A10-1C2D-4E3F-8091-A2B3C4D5E602}\tativa"), std::string::npos);
  EXPECT_EQ(comhost({"call", "probe11.probe_component", "--", "il_counter"}).status, 0);
}

TEST_F(CatalogWrapperTest, AStoreTheCallerMayNotWriteRefusesChanges) {
  const fs::path store = drive_ / "registry.db";
  ::chmod(store.c_str(), 0444);
  for (auto calls : std::vector<std::vector<std::string>>{
           {"--", "SetApp", "QuorinProbe", "--", "SetAppValue", "Description", "x", "--", "SaveChanges"},
           {"--", "SetApp", "QuorinProbe", "--", "Remove", "--", "SaveChanges"},
           {"--", "SetApp", "QuorinProbe", "--", "StopApp"}}) {
    Outcome r = wrapper(calls);
    EXPECT_NE(r.out.find("\"status\": -8319"), std::string::npos) << r.out;
  }
  ::chmod(store.c_str(), 0644);
  EXPECT_NE(classes().find("probe11.probe_component\t"), std::string::npos);
  Outcome read = wrapper({"--", "SetApp", "QuorinProbe", "--", "GetAppValue", "Description"});
  EXPECT_NE(read.out.find("\"result\": \"\", \"byref\": [\"Description\"]"), std::string::npos) << read.out;
  // Another user than the store's owner: refused whatever the permission bits.
  EXPECT_EQ(platform::comrt::administration_refusal(store, ::geteuid()), "");
  EXPECT_NE(platform::comrt::administration_refusal(store, ::geteuid() + 1).find("só o dono"), std::string::npos);
}

// Past 32,767 applications the selection goes on: the counter is 32-bit.
TEST_F(CatalogWrapperTest, SetAppAndRemoveReachApplicationsPast32767) {
  {
    auto reg = platform::comrt::open_process_registry();
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg.value().transact([](platform::win::Registry& r) -> platform::win::ErrorCode {
      for (int i = 0; i < 33000; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "HKEY_CLASSES_ROOT\\AppID\\{7A000000-0000-0000-0000-%012d}", i);
        if (auto e = r.create_key(id)) return e;
        if (auto e = r.set_value(id, "", platform::win::RegValue::sz("app" + std::to_string(i)))) return e;
      }
      return platform::win::error_success;
    }), platform::win::error_success);
  }
  quorin::austrel::COMAdminCatalogWrapper w;
  std::string last = "app32999", value = "Name";
  ASSERT_TRUE(w.SetApp(last));
  EXPECT_EQ(w.GetAppValue(value), "app32999");
  w.Remove();
  w.SaveChanges();
  quorin::austrel::COMAdminCatalogWrapper again;
  EXPECT_FALSE(again.SetApp(last));
  std::string probe = "QuorinProbe";
  EXPECT_TRUE(again.SetApp(probe));
}

}  // namespace
