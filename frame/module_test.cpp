// The component modules as the page reaches them: registration in the registry store, creation
// by CLSID and both ProgIDs through dlopen of the registered module, the module lock and
// DllCanUnloadNow, unregistration, the four libraries' class tables, and the session per thread
// of the builds for the older runtime.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/automation/com_ptr.h"
#include "platform/automation/dispatch_object.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/conversion.h"
#include "platform/comrt/registration.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::automation;
namespace comrt = platform::comrt;

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = fs::temp_directory_path() / ("quorin-module-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(drive_);
    fs::create_directories(drive_);
    ::setenv("QUORIN_DRIVE", drive_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(drive_); }

  static const comrt::LoadedModule* load(const char* path) {
    const comrt::LoadedModule* m = nullptr;
    std::string error;
    EXPECT_EQ(comrt::load_module(path, &m, &error), S_OK) << error;
    return m;
  }

  fs::path drive_;
};

std::int32_t lock_count(const comrt::LoadedModule* m) { return m->lock_count ? m->lock_count() : -1; }

TEST_F(ModuleTest, ClassesAreCreatedByClsidAndBothProgIds) {
  const comrt::LoadedModule* m = load(QUORIN_PROBE_MODULE);
  ASSERT_EQ(m->register_server(), S_OK);
  CLSID by_name, by_version;
  ASSERT_EQ(comrt::CLSIDFromProgID("probe11.probe_component", &by_name), S_OK);
  ASSERT_EQ(comrt::CLSIDFromProgID("probe11.probe_component.1.0", &by_version), S_OK);
  EXPECT_EQ(by_name, by_version);

  ComPtr<IDispatch> a, b;
  ASSERT_EQ(comrt::CoCreateInstance(by_name, nullptr, IID_IDispatch, a.out_void()), S_OK);
  ASSERT_EQ(comrt::create_by_progid("probe11.probe_component.1.0", IID_IDispatch, b.out_void()), S_OK);
  Variant r;
  ASSERT_EQ(invoke_by_name(a.get(), "of_upper", DISPATCH_METHOD, {Variant::string("abc")}, &r), S_OK);
  EXPECT_EQ(r.to_text(), "ABC");

  EXPECT_EQ(lock_count(m), 2);
  EXPECT_EQ(m->can_unload_now(), S_FALSE);
  auto destroyed = reinterpret_cast<int (*)()>(dlsym(m->handle, "quorin_probe_destroyed"));
  ASSERT_TRUE(destroyed);
  const int before = destroyed();
  a.reset();
  EXPECT_EQ(destroyed(), before + 1);  // the last release destroys the business object
  EXPECT_EQ(m->can_unload_now(), S_FALSE);
  b.reset();
  EXPECT_EQ(m->can_unload_now(), S_OK);

  // A class whose business class is not built fails creation with -8305 and leaves no lock.
  ComPtr<IDispatch> missing;
  EXPECT_EQ(comrt::create_by_progid("probe11.ProbeMissing", IID_IDispatch, missing.out_void()), -8305);
  EXPECT_EQ(m->can_unload_now(), S_OK);
}

// Every session of a module ends its library list with the system's built-in library, so a
// DataStore inside a COM object finds a system object by name with no folder on disk.
TEST_F(ModuleTest, ADataStoreInsideAComObjectFindsSystemObjectsByName) {
  const comrt::LoadedModule* m = load(QUORIN_PROBE_MODULE);
  ASSERT_EQ(m->register_server(), S_OK);
  ComPtr<IDispatch> o;
  ASSERT_EQ(comrt::create_by_progid("probe11.probe_library", IID_IDispatch, o.out_void()), S_OK);
  struct Case {
    const char* dataobject;
    std::int32_t columns;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"d_msg01ext", 3, "", "the message list of the built-in library"},
      {"D_CONTEXT01EXT", 4, "", "letter case ignored"},
      {"d_nowhere", -1, "not found", "an object in no library"},
      {"../objects/quorin.pbd/d_msg01ext.srd", -1, "not an object name", "a path is not a name"},
  };
  for (const Case& c : cases) {
    Variant r, error;
    ASSERT_EQ(invoke_by_name(o.get(), "of_column_count", DISPATCH_METHOD, {Variant::string(c.dataobject)}, &r), S_OK)
        << c.what;
    EXPECT_EQ(r.to_text().value_or("?"), std::to_string(c.columns)) << c.what;
    ASSERT_EQ(invoke_by_name(o.get(), "of_last_error", DISPATCH_METHOD, {}, &error), S_OK);
    const std::string text = error.to_text().value_or("?");
    EXPECT_NE(text.find(c.error_has), std::string::npos) << c.what << ": " << text;
  }
  Variant libraries;
  ASSERT_EQ(invoke_by_name(o.get(), "of_libraries", DISPATCH_METHOD, {}, &libraries), S_OK);
  const std::string list = libraries.to_text().value_or("?");
  EXPECT_NE(list.find("quorin.pbd (built in)"), std::string::npos) << list;
}

TEST_F(ModuleTest, ClassFactoryRefusesAggregationAndUnknownClasses) {
  const comrt::LoadedModule* m = load(QUORIN_PROBE_MODULE);
  ASSERT_EQ(m->register_server(), S_OK);
  CLSID clsid;
  ASSERT_EQ(comrt::CLSIDFromProgID("probe11.probe_component", &clsid), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(m->get_class_object(&clsid, &IID_IClassFactory, factory.out_void()), S_OK);
  void* out = nullptr;
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.get()), IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
  // A refused first interface destroys the new object instead of leaking it.
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITypeLib, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(lock_count(m), 0);
  ASSERT_EQ(factory->LockServer(true), S_OK);
  EXPECT_EQ(m->can_unload_now(), S_FALSE);
  ASSERT_EQ(factory->LockServer(false), S_OK);
  EXPECT_EQ(m->can_unload_now(), S_OK);
  GUID unknown{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  void* none = nullptr;
  EXPECT_EQ(m->get_class_object(&unknown, &IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ModuleTest, OrvexLibraryRegistersItsThirteenClasses) {
  const comrt::LoadedModule* m = load(QUORIN_ORVEX_MODULE);
  ASSERT_EQ(m->register_server(), S_OK);
  const char* classes[] = {"ucom_database", "ucom_file_system", "ucom_invoke_function", "ucom_noticias",
                           "ucom_server_validate", "ucom_user", "ucom_util", "ucom_msg", "HTMLDataWindow",
                           "ucom_txt", "ucom_cep", "ucom_caixa_postal", "ucom_pesqa"};
  for (const char* c : classes) {
    CLSID a, b;
    EXPECT_EQ(comrt::CLSIDFromProgID(std::string("orvex11.") + c, &a), S_OK) << c;
    EXPECT_EQ(comrt::CLSIDFromProgID(std::string("orvex11.") + c + ".1.0", &b), S_OK) << c;
    EXPECT_EQ(a, b) << c;
  }
  CLSID none;
  EXPECT_EQ(comrt::CLSIDFromProgID("orvex11.ucom_remote_datawindow", &none), CO_E_CLASSSTRING);

  auto reg = comrt::open_process_registry();
  ASSERT_TRUE(reg);
  CLSID html;
  ASSERT_EQ(comrt::CLSIDFromProgID("orvex11.HTMLDataWindow", &html), S_OK);
  auto name = reg.value().get_value(comrt::clsid_key(html), "");
  ASSERT_TRUE(name);
  EXPECT_EQ(name.value().as_string().value(), "CoClass_ucom_remote_datawindow");
  auto threading = reg.value().get_value(comrt::clsid_key(html) + "\\InprocServer32", "ThreadingModel");
  EXPECT_EQ(threading.value().as_string().value(), "Apartment");

  // Unregistration removes the classes; the type library stays registered.
  ASSERT_EQ(m->unregister_server(), S_OK);
  EXPECT_EQ(comrt::CLSIDFromProgID("orvex11.ucom_util", &none), CO_E_CLASSSTRING);
  EXPECT_FALSE(reg.value().key_exists(comrt::clsid_key(html)));
  EXPECT_FALSE(reg.value().subkeys("HKEY_CLASSES_ROOT\\TypeLib").value().empty());
}

TEST_F(ModuleTest, QuorinLibraryHasItsOwnTenClasses) {
  const comrt::LoadedModule* q = load(QUORIN_QUORIN_MODULE);
  const comrt::LoadedModule* o = load(QUORIN_ORVEX_MODULE);
  ASSERT_EQ(q->register_server(), S_OK);
  ASSERT_EQ(o->register_server(), S_OK);
  auto reg = comrt::open_process_registry();
  int quorin_classes = 0;
  const std::vector<std::string> clsids = reg.value().subkeys("HKEY_CLASSES_ROOT\\CLSID").value();
  for (const std::string& clsid : clsids) {
    auto path = reg.value().get_value("HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32", "");
    if (path && path.value().as_string().value().find("QuorinCom11") != std::string::npos) ++quorin_classes;
  }
  EXPECT_EQ(quorin_classes, 10);
  CLSID a, b;
  ASSERT_EQ(comrt::CLSIDFromProgID("quorin11.HTMLDataWindow", &a), S_OK);
  ASSERT_EQ(comrt::CLSIDFromProgID("orvex11.HTMLDataWindow", &b), S_OK);
  EXPECT_NE(a, b);
  EXPECT_EQ(comrt::CLSIDFromProgID("quorin11.ucom_user", &a), CO_E_CLASSSTRING);
}

// The four libraries: the two for the current runtime and the same sources built for the older.
struct Build {
  const char* path;
  const char* file;    // the library's file name
  const char* prefix;  // its ProgID prefix
  int classes;
  bool questionnaire, user;
  bool session_per_thread;
};
const Build builds[] = {
    {QUORIN_ORVEX_MODULE, "libOrvexCom11.so", "orvex11", 13, true, true, false},
    {QUORIN_QUORIN_MODULE, "libQuorinCom11.so", "quorin11", 10, false, false, false},
    {QUORIN_ORVEX_OLDER_MODULE, "libOrvexCom.so", "orvex", 13, true, true, true},
    {QUORIN_QUORIN_OLDER_MODULE, "libQuorinCom.so", "quorin", 11, true, false, true},
};

TEST_F(ModuleTest, EachBuildRegistersItsClassesUnderItsOwnPrefixAndGuids) {
  for (const Build& b : builds) ASSERT_EQ(load(b.path)->register_server(), S_OK) << b.file;
  auto reg = comrt::open_process_registry();
  ASSERT_TRUE(reg);
  std::map<std::string, int> per_file;
  const std::vector<std::string> clsids = reg.value().subkeys("HKEY_CLASSES_ROOT\\CLSID").value();
  for (const std::string& clsid : clsids) {
    auto path = reg.value().get_value("HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32", "");
    if (path) ++per_file[fs::path(path.value().as_string().value()).filename().string()];
  }
  for (const Build& b : builds) {
    // A GUID shared with another build would have been taken over by the later registration.
    EXPECT_EQ(per_file[b.file], b.classes) << b.file;
    const std::string prefix = std::string(b.prefix) + ".";
    CLSID c;
    EXPECT_EQ(comrt::CLSIDFromProgID(prefix + "ucom_msg.1.0", &c), S_OK) << b.file;
    EXPECT_EQ(comrt::CLSIDFromProgID(prefix + "ucom_pesqa", &c) == S_OK, b.questionnaire) << b.file;
    EXPECT_EQ(comrt::CLSIDFromProgID(prefix + "ucom_user", &c) == S_OK, b.user) << b.file;
  }
}

TEST_F(ModuleTest, OlderBuildsShareOneSessionPerThread) {
  auto session_of = [](IDispatch* o) -> const platform::rt::Session* {
    ComPtr<comrt::IRuntimeObject> ro;
    if (!o || FAILED(o->QueryInterface(comrt::IID_IRuntimeObject, ro.out_void())) || !ro) return nullptr;
    return &ro->runtime_object()->session();
  };
  for (const Build& b : builds) {
    ASSERT_EQ(load(b.path)->register_server(), S_OK) << b.file;
    const std::string progid = std::string(b.prefix) + ".ucom_util";
    ComPtr<IDispatch> first, second;
    ASSERT_EQ(comrt::create_by_progid(progid, IID_IDispatch, first.out_void()), S_OK) << progid;
    ASSERT_EQ(comrt::create_by_progid(progid, IID_IDispatch, second.out_void()), S_OK) << progid;
    ASSERT_TRUE(session_of(first.get()) && session_of(second.get())) << progid;
    EXPECT_EQ(session_of(first.get()) == session_of(second.get()), b.session_per_thread) << progid;
  }
}

TEST_F(ModuleTest, RegistrationReportsAStoreThatCannotBeWritten) {
  const comrt::LoadedModule* m = load(QUORIN_PROBE_MODULE);
  const fs::path blocker = drive_ / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  ::setenv("QUORIN_DRIVE", blocker.c_str(), 1);
  EXPECT_NE(m->register_server(), S_OK);
}

TEST_F(ModuleTest, LoaderRefusesFilesThatAreNoComponentModules) {
  const comrt::LoadedModule* m = nullptr;
  std::string error;
  EXPECT_EQ(comrt::load_module("/nonexistent/libX.so", &m, &error), E_FAIL);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(comrt::load_module(QUORIN_NON_MODULE, &m, &error), E_FAIL);
  EXPECT_NE(error.find("pontos de entrada"), std::string::npos);
}

}  // namespace
