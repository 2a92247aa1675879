// The catalog in process, over a store of the test's own drive holding one hand-made module
// registration: connection, properties pending until SaveChanges (one transaction, refused on a
// read-only store), removal, export and install round trip, refused files, start and shutdown.
#include "platform/comrt/catalog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/automation/bstr.h"
#include "platform/automation/coerce.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/utf16.h"
#include "platform/automation/variant.h"
#include "platform/comrt/activation.h"
#include "platform/comrt/registration.h"
#include "platform/win/temp_folder_test.h"

namespace platform::comrt {
namespace {

using namespace automation;
namespace fs = std::filesystem;

const GUID kLib{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
const GUID kApp{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};
const GUID kClass{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x03}};
const GUID kIface{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x04}};

// A late-bound call as a script makes it; a refusal's text goes to *text.
HRESULT call(IDispatch* target, const char* name, std::uint16_t flags, std::vector<Variant> args,
             Variant* result = nullptr, std::string* text = nullptr) {
  const std::u16string wide = utf8_to_utf16(name);
  const OLECHAR* names[] = {wide.c_str()};
  DISPID id = DISPID_UNKNOWN;
  if (HRESULT hr = target->GetIDsOfNames(IID_NULL, names, 1, 0, &id); FAILED(hr)) return hr;
  std::vector<VARIANT> raw;
  for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(*it->get());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS dp;
  dp.rgvarg = raw.empty() ? nullptr : raw.data();
  dp.cArgs = static_cast<std::uint32_t>(raw.size());
  if (flags & DISPATCH_PROPERTYPUT) {
    dp.rgdispidNamedArgs = &put;
    dp.cNamedArgs = 1;
  }
  Variant scratch;
  EXCEPINFO excep{};
  HRESULT hr = target->Invoke(id, IID_NULL, 0, flags, &dp, result ? result->out() : scratch.get(), &excep, nullptr);
  if (hr == DISP_E_EXCEPTION) {
    if (text && excep.bstrDescription) *text = bstr_to_utf8(excep.bstrDescription);
    hr = excep.scode;
  }
  clear_excepinfo(&excep);
  return hr;
}

ComPtr<IDispatch> object(const Variant& v) { return ComPtr<IDispatch>(v.raw().pdispVal); }

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUORIN_DRIVE", drive_.path().c_str(), 1);
    module_.class_count = 1;
    module_.library_name = "Amostra";
    module_.typelib_description = "Amostra";
    module_.libid = &kLib;
    module_.appid = &kApp;
    entry_.clsid = &kClass;
    entry_.interface.iid = &kIface;
    entry_.interface.name = "Iamostra";
    entry_.coclass_name = "CoClass_amostra";
    entry_.progid = "amostra.classe";
    entry_.versioned_progid = "amostra.classe.1.0";
    module_.classes = &entry_;
    auto reg = open_process_registry();
    ASSERT_TRUE(reg);
    ASSERT_EQ(register_module(module_, "/nao/existe/libAmostra.so", reg.value()), S_OK);
    ASSERT_EQ(register_type_library(module_, "/nao/existe/libAmostra.so", reg.value()), S_OK);
  }

  ComPtr<IDispatch> connected() {
    ComPtr<IDispatch> catalog;
    EXPECT_EQ(create_by_progid("COMAdmin.COMAdminCatalog", IID_IDispatch, catalog.out_void()), S_OK);
    EXPECT_EQ(call(catalog.get(), "Connect", DISPATCH_METHOD, {Variant::string("localhost")}), S_OK);
    return catalog;
  }
  ComPtr<IDispatch> applications(IDispatch* catalog) {
    Variant apps;
    EXPECT_EQ(call(catalog, "GetCollection", DISPATCH_METHOD, {Variant::string("Applications")}, &apps), S_OK);
    EXPECT_EQ(call(apps.raw().pdispVal, "Populate", DISPATCH_METHOD, {}), S_OK);
    return object(apps);
  }
  ComPtr<IDispatch> item(IDispatch* apps, std::int32_t i) {
    Variant app;
    EXPECT_EQ(call(apps, "Item", DISPATCH_PROPERTYGET, {Variant::i4(i)}, &app), S_OK);
    return object(app);
  }
  std::string value(IDispatch* app, const char* name) {
    Variant v;
    EXPECT_EQ(call(app, "Value", DISPATCH_PROPERTYGET, {Variant::string(name)}, &v), S_OK) << name;
    return v.to_text(VARIANT_ALPHABOOL).value_or("<none>");
  }
  std::string stored(const std::string& key, const std::string& name) {
    auto reg = open_process_registry();
    auto v = reg.value().get_value(key, name);
    if (!v) return "<none>";
    if (auto s = v.value().as_string()) return s.value();
    if (auto n = v.value().as_dword()) return std::to_string(n.value());
    return "<other>";
  }

  win::testing::TempFolder drive_;
  ModuleDescriptor module_;
  ClassEntry entry_;
  const std::string app_key_ = "HKEY_CLASSES_ROOT\\AppID\\" + kApp.to_string();
};

TEST_F(CatalogTest, ConnectsToTheLocalMachineOnlyAndKnowsOneCollection) {
  struct Case {
    const char* machine;
    HRESULT expected;
  };
  for (const Case& c : {Case{"localhost", S_OK}, Case{"127.0.0.1", S_OK}, Case{"::1", S_OK}, Case{"", S_OK},
                        Case{"LOCALHOST", S_OK}, Case{"servidor2", E_ACCESSDENIED}, Case{"10.0.0.1", E_ACCESSDENIED}}) {
    ComPtr<IDispatch> catalog;
    ASSERT_EQ(create_by_progid("COMAdmin.COMAdminCatalog", IID_IDispatch, catalog.out_void()), S_OK);
    std::string text;
    EXPECT_EQ(call(catalog.get(), "Connect", DISPATCH_METHOD, {Variant::string(c.machine)}, nullptr, &text), c.expected)
        << c.machine;
    if (c.expected != S_OK) {
      EXPECT_NE(text.find("máquina local"), std::string::npos) << text;
    }
  }
  ComPtr<IDispatch> loose;
  ASSERT_EQ(create_by_progid("COMAdmin.COMAdminCatalog", IID_IDispatch, loose.out_void()), S_OK);
  EXPECT_EQ(call(loose.get(), "GetCollection", DISPATCH_METHOD, {Variant::string("Applications")}), E_UNEXPECTED);
  std::string text;
  EXPECT_EQ(call(connected().get(), "GetCollection", DISPATCH_METHOD, {Variant::string("Roles")}, nullptr, &text),
            E_INVALIDARG);
  EXPECT_NE(text.find("Roles"), std::string::npos);
}

TEST_F(CatalogTest, PropertiesChangeOnlyAtSaveChangesWhichCountsTheApplicationsSaved) {
  ComPtr<IDispatch> apps = applications(connected().get());
  Variant count;
  ASSERT_EQ(call(apps.get(), "Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  ASSERT_EQ(count.raw().lVal, 1);
  ComPtr<IDispatch> app = item(apps.get(), 0);
  EXPECT_EQ(value(app.get(), "Name"), "Amostra");
  EXPECT_EQ(value(app.get(), "ID"), kApp.to_string());
  EXPECT_EQ(value(app.get(), "Activation"), "0");
  EXPECT_EQ(value(app.get(), "Deleteable"), "True");

  ASSERT_EQ(call(app.get(), "Value", DISPATCH_PROPERTYPUT, {Variant::string("Description"), Variant::string("d")}), S_OK);
  ASSERT_EQ(call(app.get(), "Value", DISPATCH_PROPERTYPUT, {Variant::string("activation"), Variant::string("1")}), S_OK);
  EXPECT_EQ(value(app.get(), "Description"), "d");
  EXPECT_EQ(stored(app_key_, "Description"), "<none>");

  struct Bad {
    const char* name;
    Variant v;
    const char* text;
  };
  for (const Bad& b : {Bad{"Cor", Variant::string("azul"), "propriedade desconhecida"},
                       Bad{"Activation", Variant::string("2"), "de 0 a 1"},
                       Bad{"RunForever", Variant::string("talvez"), "True ou False"},
                       Bad{"Name", Variant::string(""), "não pode ser vazio"},
                       Bad{"ID", Variant::string("x"), "só pode ser lida"}}) {
    std::string text;
    EXPECT_EQ(call(app.get(), "Value", DISPATCH_PROPERTYPUT, {Variant::string(b.name), b.v}, nullptr, &text),
              COMADMIN_E_REFUSED) << b.name;
    EXPECT_NE(text.find(b.text), std::string::npos) << b.name << ": " << text;
  }

  // A store the caller may not write: nothing saved, the changes wait.
  const fs::path store = process_registry_file();
  ::chmod(store.c_str(), 0444);
  std::string text;
  EXPECT_EQ(call(apps.get(), "SaveChanges", DISPATCH_METHOD, {}, nullptr, &text), E_ACCESSDENIED);
  EXPECT_NE(text.find("só de leitura"), std::string::npos) << text;
  ::chmod(store.c_str(), 0644);
  EXPECT_EQ(stored(app_key_, "Description"), "<none>");

  Variant saved;
  ASSERT_EQ(call(apps.get(), "SaveChanges", DISPATCH_METHOD, {}, &saved), S_OK);
  EXPECT_EQ(saved.raw().lVal, 1);
  EXPECT_EQ(stored(app_key_, "Description"), "d");
  EXPECT_EQ(stored(app_key_, "Activation"), "1");
  ASSERT_EQ(call(apps.get(), "SaveChanges", DISPATCH_METHOD, {}, &saved), S_OK);
  EXPECT_EQ(saved.raw().lVal, 0);  // nothing pending
}

TEST_F(CatalogTest, RemoveThenSaveChangesDeletesTheRegistration) {
  ComPtr<IDispatch> apps = applications(connected().get());
  EXPECT_EQ(call(apps.get(), "Remove", DISPATCH_METHOD, {Variant::i4(1)}), E_INVALIDARG);
  ASSERT_EQ(call(apps.get(), "Remove", DISPATCH_METHOD, {Variant::i4(0)}), S_OK);
  Variant count;
  ASSERT_EQ(call(apps.get(), "Count", DISPATCH_PROPERTYGET, {}, &count), S_OK);
  EXPECT_EQ(count.raw().lVal, 0);
  auto reg = open_process_registry();
  EXPECT_TRUE(reg.value().key_exists(app_key_));
  Variant saved;
  ASSERT_EQ(call(apps.get(), "SaveChanges", DISPATCH_METHOD, {}, &saved), S_OK);
  EXPECT_EQ(saved.raw().lVal, 1);
  for (const std::string& key : {app_key_, clsid_key(kClass), std::string("HKEY_CLASSES_ROOT\\amostra.classe"),
                                std::string("HKEY_CLASSES_ROOT\\amostra.classe.1.0")})
    EXPECT_FALSE(reg.value().key_exists(key)) << key;
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID("amostra.classe", &clsid), CO_E_CLASSSTRING);
}

TEST_F(CatalogTest, ExportAndInstallRoundTripAndRefuseAlteredFiles) {
  ComPtr<IDispatch> catalog = connected();
  const fs::path file = drive_.path() / "amostra.qapp";
  ASSERT_EQ(call(catalog.get(), "ExportApplication", DISPATCH_METHOD,
                 {Variant::string("Amostra"), Variant::string("\\amostra.qapp"), Variant::i2(16)}), S_OK);
  std::string text;
  EXPECT_EQ(call(catalog.get(), "ExportApplication", DISPATCH_METHOD,
                 {Variant::string("Amostra"), Variant::string("\\amostra.qapp"), Variant::i2(16)}, nullptr, &text),
            COMADMIN_E_REFUSED);
  EXPECT_NE(text.find("opção 4"), std::string::npos) << text;
  EXPECT_EQ(call(catalog.get(), "ExportApplication", DISPATCH_METHOD,
                 {Variant::string("Amostra"), Variant::string("\\outro.qapp"), Variant::i2(2)}), E_INVALIDARG);
  EXPECT_EQ(call(catalog.get(), "ExportApplication", DISPATCH_METHOD,
                 {Variant::string("Nenhuma"), Variant::string("\\outro.qapp"), Variant::i2(16)}), COMADMIN_E_REFUSED);
  EXPECT_FALSE(fs::exists(drive_.path() / "outro.qapp"));

  std::stringstream original;
  original << std::ifstream(file).rdbuf();
  // Unregistered, then installed back: the same keys.
  auto reg = open_process_registry();
  ASSERT_EQ(unregister_module(module_, reg.value()), S_OK);
  ASSERT_FALSE(reg.value().key_exists(clsid_key(kClass)));
  std::string error;
  ASSERT_EQ(install_application(file, reg.value(), &error), S_OK) << error;
  EXPECT_EQ(stored(clsid_key(kClass) + "\\InprocServer32", ""), "/nao/existe/libAmostra.so");
  EXPECT_EQ(stored("HKEY_CLASSES_ROOT\\amostra.classe\\CLSID", ""), kClass.to_string());
  EXPECT_EQ(stored(app_key_, ""), "Amostra");
  ASSERT_EQ(call(catalog.get(), "ExportApplication", DISPATCH_METHOD,
                 {Variant::string("Amostra"), Variant::string("\\amostra.qapp"), Variant::i2(20)}), S_OK);
  std::stringstream again;
  again << std::ifstream(file).rdbuf();
  EXPECT_EQ(again.str(), original.str());

  struct Altered {
    const char* from;
    const char* to;
    const char* text;
  };
  for (const Altered& a : {Altered{"\"name\": \"Amostra\"", "\"name\": \"Outra\"", "resumo não confere"},
                           Altered{"\"version\": 1", "\"version\": 2", "versão"},
                           Altered{"quorin-application", "outra-coisa", "não é um arquivo"}}) {
    std::string body = original.str();
    body.replace(body.find(a.from), std::string(a.from).size(), a.to);
    const fs::path bad = drive_.path() / "alterado.qapp";
    std::ofstream(bad) << body;
    error.clear();
    EXPECT_EQ(install_application(bad, reg.value(), &error), COMADMIN_E_REFUSED) << a.from;
    EXPECT_NE(error.find(a.text), std::string::npos) << error;
  }
  EXPECT_EQ(stored(clsid_key(kClass) + "\\InprocServer32", ""), "/nao/existe/libAmostra.so");
}

TEST_F(CatalogTest, AShutDownApplicationRefusesCreationUntilStarted) {
  ComPtr<IDispatch> catalog = connected();
  auto reg = open_process_registry();
  EXPECT_EQ(application_state(reg.value(), kApp.to_string()), "registrada");
  ASSERT_EQ(call(catalog.get(), "ShutdownApplication", DISPATCH_METHOD, {Variant::string("Amostra")}), S_OK);
  EXPECT_EQ(application_state(reg.value(), kApp.to_string()), "desligada");
  ComPtr<IDispatch> created;
  EXPECT_EQ(create_by_progid("amostra.classe", IID_IDispatch, created.out_void()), CO_E_APPDISABLED);
  ASSERT_EQ(call(catalog.get(), "StartApplication", DISPATCH_METHOD, {Variant::string(kApp.to_string())}), S_OK);
  EXPECT_EQ(application_state(reg.value(), kApp.to_string()), "ativa");
  // Started again: creation goes on to the module (which this registration lacks).
  EXPECT_NE(create_by_progid("amostra.classe", IID_IDispatch, created.out_void()), CO_E_APPDISABLED);
  EXPECT_EQ(call(catalog.get(), "StartApplication", DISPATCH_METHOD, {Variant::string("Nenhuma")}), COMADMIN_E_REFUSED);
}

}  // namespace
}  // namespace platform::comrt
