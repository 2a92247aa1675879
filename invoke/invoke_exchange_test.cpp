// Tests of what the component and its worker agree on, and of the component's in-process side on
// its C++ class: the exchange list's exact XML (the fixed items last, the settings file only when
// it is not the main one, an empty key its own item), reserved keys refused, the worker chosen by
// "pb_version" and the report-engine setting, the progress file's name, and the folders an
// exchange file and a settings file named from outside must lie in.
#include "invoke/invoke_exchange.h"

#include "base/u_nv_app.h"
#include "invoke/invoke_test_support.h"
#include "platform/runtime/error.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
using testing::Items;

class Exchange : public testing::InvokeSession {};

TEST_F(Exchange, TheListHoldsTheBagThenTheFixedItemsInOrder) {
  auto component = session->create_as<ucom_invoke_function>("ucom_invoke_function");
  component->add(std::string("valor"), std::string("1 < 2"));
  component->add(std::string(""), std::string("sem chave"));
  component->add(std::string("VALOR"), std::string("3"));  // the same key: replaced in place
  const std::string xml = component->exchange_list("n_cst_x", "a.pbd,b.pbd")->uof_tostring();
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg>"
            "<it><id>valor</id><tp>4</tp><tx>3</tx></it>"
            "<it><id></id><tp>4</tp><tx>sem chave</tx></it>"
            "<it><id>obj</id><tp>4</tp><tx>n_cst_x</tx></it>"
            "<it><id>lib</id><tp>4</tp><tx>a.pbd,b.pbd</tx></it>"
            "<it><id>www_host</id><tp>4</tp><tx></tx></it>"
            "<it><id>async_login</id><tp>4</tp><tx></tx></it>"
            "<it><id>async_usi_login</id><tp>4</tp><tx></tx></it>"
            "<it><id>async_sessao</id><tp>4</tp><tx></tx></it>"
            "<it><id>async_asp_session_id</id><tp>4</tp><tx></tx></it>"
            "</msg>");
}

TEST_F(Exchange, AReservedKeyFromTheFormIsRefusedNotMerged) {
  for (const char* key : {"obj", "LIB", "www_host", "ini", "async_login", "Async_Sessao"}) {
    SCOPED_TRACE(key);
    auto component = session->create_as<ucom_invoke_function>("ucom_invoke_function");
    component->add(std::string(key), std::string("x"));
    EXPECT_THROW(component->exchange_list("n_cst_x", ""), rt::RuntimeError);
    const Items answer = testing::items_of(*session, component->invoke_async("n_cst_x", ""));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].second, "O parâmetro '" + std::string(key) + "' é reservado e não pode ser enviado pela página.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(drive() / "quorin" / "temp")) << "no exchange file is written";
}

TEST_F(Exchange, WorkerChoice) {
  struct Case {
    const char* pb_version;  // nullptr: not in the bag
    const char* ldo_engine;  // nullptr: no setting
    bool portal;
    const char* program;
  };
  const Case cases[] = {
      {"11", "19", false, "\\quorin\\libs\\tellavo11_invoke_function"},
      {"19", nullptr, false, "\\quorin\\libs\\tellavo19_invoke_function"},
      {nullptr, "19", false, "\\quorin\\libs\\tellavo19_invoke_function"},
      {nullptr, nullptr, false, "\\quorin\\libs\\tellavo_invoke_function"},
      {"9", "9", false, "\\quorin\\libs\\tellavo_invoke_function"},
      {"12", nullptr, false, "\\quorin\\libs\\tellavo_invoke_function"},  // only 11 and 19 count
      {nullptr, nullptr, true, "\\quorin\\libs\\orvex_invoke_function"},
      {"11", nullptr, true, "\\quorin\\libs\\orvex11_invoke_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto bag = session->make<nv_array_assoc>();
    if (c.pb_version) bag->add(std::string("pb_version"), std::string(c.pb_version));
    platform::win::testing::write_bytes(drive() / "quorin" / "quorin.ini",
                                        c.ldo_engine ? "[WEB]\nLDO_ENGINE=" + std::string(c.ldo_engine) + "\n" : "");
    // The worker's own application word stands for the portal test here.
    auto worker = std::make_shared<rt::Session>(registry, system_library_list(), "invoke_function");
    set_session_drive(*worker, win::DriveMap::at(drive(), tmp.path()));
    u_nv_app(*worker).uof_set_app(c.portal ? "orvex" : "tellavo");
    EXPECT_EQ(worker_program(worker_application_word(*worker), worker_suffix(*worker, *bag)), c.program);
  }
}

TEST_F(Exchange, ProgressFileNameAndTheFoldersOfNamesFromOutside) {
  EXPECT_EQ(progress_file_name("ANA12_27122026120000001234.xml"), "ANA12_27122026120000001234.progress.xml");
  EXPECT_EQ(progress_file_name("X.XML"), "X.progress.xml");
  const win::DriveMap drive_map = win::DriveMap::at(drive(), tmp.path());
  struct Case {
    const char* path;
    bool exchange;  // an exchange file's path
    bool settings;  // a settings file's path
  };
  const Case cases[] = {
      {"C:\\quorin\\temp\\A_1.xml", true, false},
      {"\\QUORIN\\TEMP\\A_1.XML", true, false},
      {"C:\\quorin\\temp\\sub\\A_1.xml", false, false},
      {"C:\\quorin\\temp\\..\\A_1.xml", false, false},
      {"C:\\quorin\\temp\\.xml", false, false},
      {"C:\\quorin\\A_1.xml", false, false},
      {"C:\\quorin\\temp\\A_1.txt", false, false},
      {"C:\\quorin\\quorin.ini", false, true},
      {"\\quorin\\outro.INI", false, true},
      {"\\quorin\\webclientes\\hosp1\\quorin.ini", false, true},
      {"\\quorin\\webclientes\\hosp1\\..\\..\\quorin.ini", false, true},  // resolves to the main file
      {"\\quorin\\webclientes\\hosp1\\sub\\quorin.ini", false, false},
      {"\\quorin\\temp\\x.ini", false, false},
      {"\\quorin\\..\\etc\\x.ini", false, false},
      {"\\etc\\quorin.ini", false, false},
      {"\\quorin\\quorin.txt", false, false},
      {"quorin.ini", false, false},  // relative: the working folder, not the settings folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string name;
    EXPECT_EQ(exchange_path_name(drive_map, c.path, name), c.exchange);
    EXPECT_EQ(settings_file_allowed(drive_map, c.path), c.settings);
  }
  for (const char* name : {"n_cst_a", "_x1", "UOF"}) EXPECT_TRUE(is_class_name(name)) << name;
  for (const char* name : {"", "1a", "a-b", "a b", "a.b", "../x", "a;b"}) EXPECT_FALSE(is_class_name(name)) << name;
}

TEST_F(Exchange, InProcessErrorsBecomeMessagesOrTexts) {
  auto component = session->create_as<ucom_invoke_function>("ucom_invoke_function");
  struct Case {
    const char* obj;
    const char* lib;
    const char* text;
  };
  const Case cases[] = {
      {"n_cst_nao_existe", "", "A classe 'n_cst_nao_existe' não foi encontrada."},
      {"ucom_msg", "", "A classe 'ucom_msg' não é uma função invocável (uof_gen)."},
      {"../x", "", "Nome de classe inválido: '../x'."},
      {"uof_gen", "nao_existe.pbd", "Não foi possível adicionar as bibliotecas 'nao_existe.pbd' (-1)."},
      {"uof_gen", "..\\fora.pbd", "Não foi possível adicionar as bibliotecas '..\\fora.pbd' (-1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.obj);
    EXPECT_EQ(component->invoke_ex(c.obj, c.lib), c.text);
    const Items answer = testing::items_of(*session, component->invoke(c.obj, c.lib));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].second, c.text);
  }
  // The base function does nothing and succeeds.
  EXPECT_EQ(component->invoke_ex("uof_gen", ""), "");
  EXPECT_EQ(component->invoke("uof_gen", ""),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?><msg></msg>");
}

}  // namespace
}  // namespace quorin
