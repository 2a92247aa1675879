// Tests of the parameter bag and uof_gen: the key table (letter case, spelling, empty and null
// keys, plain-text matching), the type table of the typed adds and getters, calls by name, the
// XML form read back as a message list, the cleaning switch (and that the values it cleans are
// never written to the debug output), the request filter from the web application's settings
// file, an ASP request collection walked through its automation object, and no entry limit.
#include "messages/nv_array_assoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/build_profile.h"
#include "base/session_drive.h"
#include "messages/uof_gen.h"
#include "objects/system_library.h"
#include "platform/asp/dispatch_objects.h"
#include "platform/comrt/foreign_object.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;
using rt::Value;
using Text = nv_array_assoc::Text;

// A test business function invoked by name: doubles "n" and says so.
class uof_test_double : public uof_gen {
  QUORIN_DECLARE_CLASS(uof_test_double)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    const auto n = data_in->getlong("n");
    if (!n) throw rt::RuntimeError("n é obrigatório");
    data_out->addlong("dobro", *n * 2);
    data_out->add_sucesso("feito");
  }
};

}  // namespace

QUORIN_CLASS(uof_test_double, uof_gen) {}

namespace {

// A session on a fresh drive whose web application's settings file holds `filter` (none when
// empty), and a bag of that session.
class Bag : public ::testing::Test {
 protected:
  void SetUp() override {
    registry->add(nv_array_assoc::static_class());
    registry->add(uof_gen::static_class());
    registry->add(uof_test_double::static_class());
    session = std::make_shared<rt::Session>(registry, system_library_list());
    set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    fs::create_directories(tmp.path() / "drive" / "inetpub" / "wwwroot" / "tellavo");
    bag = session->create_as<nv_array_assoc>("nv_array_assoc");
  }
  void set_filter(const std::string& filter) {
    std::ofstream f(tmp.path() / "drive" / "inetpub" / "wwwroot" / "tellavo" / "Tellavo.ini");
    f << "[FiltroRequisicao]\r\nfiltro=" << filter << "\r\n";
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<rt::ClassRegistry> registry = std::make_shared<rt::ClassRegistry>();
  std::shared_ptr<rt::Session> session;
  std::shared_ptr<nv_array_assoc> bag;
};

TEST_F(Bag, KeyTable) {
  // Each step: an add (a null value adds an unkeyed erro entry instead), then what the bag holds.
  struct Step {
    const char* what;
    Text key;
    Text value;
    bool unkeyed = false;
  };
  const Step steps[] = {
      {"first spelling", "Nome", "a"},
      {"other case replaces in place", "NOME", "b"},
      {"Latin-1 letters fold too", "AÇÃO", "c"},
      {"same key lower case", "ação", "d"},
      {"blank is part of the key", " nome", "e"},
      {"quote and tilde only match themselves", "it's~", "f"},
      {"erro entry", std::nullopt, "x", true},
      {"erro entry again", std::nullopt, "x", true},
      {"empty key replaces the first unkeyed entry", "", "y"},
      {"null key appends an entry nobody finds", std::nullopt, "z"},
  };
  for (const Step& s : steps) {
    if (s.unkeyed)
      bag->add_erro(s.value);
    else
      bag->add(s.key, s.value);
  }
  struct Entry {
    Text key;
    Text value;
    std::optional<std::int32_t> tipo;
  };
  const Entry expected[] = {
      {"Nome", "b", std::nullopt}, {"AÇÃO", "d", std::nullopt}, {" nome", "e", std::nullopt},
      {"it's~", "f", std::nullopt}, {"", "y", 2}, {"", "x", 2}, {std::nullopt, "z", std::nullopt},
  };
  ASSERT_EQ(bag->count(), 7);
  for (std::int32_t i = 1; i <= 7; ++i) {
    const Entry& e = expected[i - 1];
    EXPECT_EQ(bag->key(i), e.key) << i;
    EXPECT_EQ(bag->get(i), e.value) << i;
    EXPECT_EQ(bag->tipo(i), e.tipo) << i;
  }
  struct Lookup {
    Text key;
    Text value;
  };
  const Lookup lookups[] = {
      {"nome", "b"},   {"NoMe", "b"},     {"Ação", "d"},    {" NOME", "e"},    {"nome ", std::nullopt},
      {"IT'S~", "f"},  {"its~", std::nullopt}, {"", "y"},  {std::nullopt, std::nullopt},
      {"missing", std::nullopt},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(bag->get(l.key), l.value) << l.key.value_or("<null>");
  EXPECT_EQ(bag->index("NOME"), 1);
  EXPECT_EQ(bag->index(std::nullopt), 0);
  // Positions outside 1 .. count give null.
  for (std::int32_t i : {0, -1, 8, 1000}) {
    EXPECT_EQ(bag->get(i), std::nullopt) << i;
    EXPECT_EQ(bag->key(i), std::nullopt) << i;
  }
  bag->reset();
  EXPECT_EQ(bag->count(), 0);
  EXPECT_EQ(bag->get("nome"), std::nullopt);
  bag->add("NOME", "again");
  EXPECT_EQ(bag->key(1), "NOME");
}

TEST_F(Bag, EmptyKeyBeforeAnyUnkeyedEntry) {
  bag->add("", "keyed");  // an entry with the empty key and no type
  bag->add_info("i");
  EXPECT_EQ(bag->count(), 2);
  EXPECT_EQ(bag->tipo(1), std::nullopt);
  EXPECT_EQ(bag->get(""), "keyed");
}

TEST_F(Bag, TypedAddsTable) {
  const rt::Date day{2024, 11, 18};
  std::optional<rt::Time> noon = rt::Time{11, 54, 0, 0};
  bag->addboolean("t", true);
  bag->addboolean("f", false);
  bag->addlong("l", -5);
  bag->adddouble("d", 1.5);
  bag->adddouble("w", 2.0);
  bag->adddate("dt", day);
  bag->addtime("tm", noon);
  bag->adddatetime("dh", rt::DateTime{day, *noon});
  bag->addlong("nl", std::nullopt);
  struct Case {
    const char* key;
    Text stored;
  };
  const Case cases[] = {
      {"t", "true"},
      {"f", "false"},
      {"l", "-5"},
      {"d", "1.5"},
      {"w", "2"},
      {"dt", "2024-11-18"},
      {"tm", "11:54:00.000000"},
      {"dh", "2024-11-18 11:54:00.000000"},
      {"nl", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bag->get(c.key), c.stored) << c.key;
  EXPECT_EQ(noon, (rt::Time{11, 54, 0, 0}));  // by reference, not changed
  // And back through the typed getters.
  EXPECT_EQ(bag->getlong("l"), -5);
  EXPECT_EQ(bag->getdouble("d"), 1.5);
  EXPECT_EQ(bag->getdate("dt"), day);
  EXPECT_EQ(bag->gettime("tm"), noon);
  EXPECT_EQ(bag->getdatetime("dh"), (rt::DateTime{day, *noon}));
  EXPECT_EQ(bag->getdatetime("dt"), (rt::DateTime{day, {}}));
  for (const char* k : {"missing", "nl"}) {
    EXPECT_EQ(bag->getlong(k), std::nullopt) << k;
    EXPECT_EQ(bag->getdouble(k), std::nullopt) << k;
    EXPECT_EQ(bag->getdate(k), std::nullopt) << k;
    EXPECT_EQ(bag->gettime(k), std::nullopt) << k;
    EXPECT_EQ(bag->getdatetime(k), std::nullopt) << k;
    EXPECT_EQ(bag->getboolean(k), std::nullopt) << k;
  }
  // Texts that do not convert fail with the key's name, not with a made-up value.
  bag->add("txt", "abc");
  for (auto get : {+[](nv_array_assoc& b) { (void)b.getlong("txt"); }, +[](nv_array_assoc& b) { (void)b.getdouble("txt"); },
                   +[](nv_array_assoc& b) { (void)b.getdate("txt"); }, +[](nv_array_assoc& b) { (void)b.gettime("txt"); },
                   +[](nv_array_assoc& b) { (void)b.getdatetime("txt"); }}) {
    try {
      get(*bag);
      ADD_FAILURE() << "no error";
    } catch (const rt::RuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find("'txt'"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Bag, GetBooleanTable) {
  struct Case {
    const char* stored;
    bool expected;
  };
  const Case cases[] = {{"true", true}, {"TRUE", true}, {"True", true}, {"false", false},
                        {"1", false},   {"", false},    {" true", false}, {"yes", false}};
  for (const Case& c : cases) {
    bag->add("b", c.stored);
    EXPECT_EQ(bag->getboolean("b"), c.expected) << c.stored;
  }
}

TEST_F(Bag, CalledByName) {
  rt::Object& o = *bag;
  // The add overloads are told apart by the kinds of their arguments.
  o.invoke("add", {Value::string("s"), Value::string("text")});
  o.invoke("add", {Value::string("b"), Value::boolean(true)});
  o.invoke("add", {Value::string("d"), Value::date({2024, 11, 18})});
  o.invoke("add", {Value::string("h"), Value::datetime({{2024, 11, 18}, {11, 54, 0, 0}})});
  o.invoke("add", {Value::string("x"), Value::double_(0.5)});
  o.invoke("add", {Value::string("t"), Value::time({1, 2, 3, 0})});
  o.invoke("add_erro", {Value::string("falhou")});
  o.invoke("add_by_tipo", {Value::string("dado"), Value::long_(4)});
  EXPECT_EQ(o.invoke("count", {}), Value::long_(8));
  EXPECT_EQ(o.invoke("get", {Value::string("S")}), Value::string("text"));
  EXPECT_EQ(o.invoke("get", {Value::long_(2)}), Value::string("true"));
  EXPECT_EQ(o.invoke("get", {Value::string("d")}), Value::string("2024-11-18"));
  EXPECT_EQ(o.invoke("get", {Value::string("h")}), Value::string("2024-11-18 11:54:00.000000"));
  EXPECT_EQ(o.invoke("get", {Value::string("x")}), Value::string("0.5"));
  EXPECT_EQ(o.invoke("get", {Value::string("t")}), Value::string("01:02:03.000000"));
  EXPECT_EQ(o.invoke("key", {Value::long_(7)}), Value::string(""));
  EXPECT_EQ(o.invoke("getboolean", {Value::string("b")}), Value::boolean(true));
  EXPECT_TRUE(o.invoke("get", {Value::string("nothing")}).is_null());
  o.set_property("bsanitpams", Value::boolean(true));
  EXPECT_TRUE(bag->bsanitpams);
}

TEST_F(Bag, XmlHasTheMessageListForm) {
  bag->add("a", "1");
  bag->add_erro("x");
  const std::string xml = bag->to_xml();
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>"
            "<msg><it><id>a</id><tp></tp><tx>1</tx></it><it><id></id><tp>2</tp><tx>x</tx></it></msg>")
      << xml;
  // The message list's store reads it back as two messages.
  platform::dw::DataStore list;
  list.set_library_list(&session->library_list());
  ASSERT_EQ(list.set_dataobject("d_msg01ext"), 1) << list.last_error();
  ASSERT_EQ(list.import_string(xml), 2) << list.last_error();
  EXPECT_EQ(list.get_item_string(1, "smsgid"), "a");
  EXPECT_EQ(list.get_item_number(1, "nmsgtype"), std::nullopt);
  EXPECT_EQ(list.get_item_string(1, "smsgtexto"), "1");
  EXPECT_EQ(list.get_item_number(2, "nmsgtype"), rt::Decimal(2));
  EXPECT_EQ(list.get_item_string(2, "smsgtexto"), "x");
  // An empty bag is the declaration and an empty list.
  bag->reset();
  EXPECT_NE(bag->to_xml().find("<msg"), std::string::npos);
}

TEST_F(Bag, SaveXmlWritesTheFileAndSaysWhenItCannot) {
  fs::create_directories(tmp.path() / "drive" / "quorin" / "temp");
  bag->add("k", "v");
  EXPECT_EQ(bag->save_xml("\\quorin\\temp\\bag.xml"), 1);
  std::ifstream f(tmp.path() / "drive" / "quorin" / "temp" / "bag.xml", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("<id>k</id>"), std::string::npos) << ss.str();
  EXPECT_EQ(bag->save_xml("\\no\\such\\folder\\bag.xml"), -1);
}

TEST_F(Bag, CleaningSwitch) {
  win::DebugCapture debug;
  struct Case {
    const char* value;
    const char* cleaned;
  };
  const Case cases[] = {
      {"SELECT * FROM t segredo1", "FROM t segredo1"},    // "SELECT * " goes before "SELECT * FROM"
      {"1 UNION SELECT 2 segredo2", "1 UNION 2 segredo2"}, // "SELECT " goes before "UNION SELECT"
      {"select * from t segredo3", "select * from t segredo3"},  // letter case as written
      {"a+CHAR(39) DROP TABLE_x segredo4", "a39) x segredo4"},  // three fragments, in order
  };
  bag->bsanitpams = true;
  for (const Case& c : cases) {
    bag->add("k", c.value);
    EXPECT_EQ(bag->get("k"), c.cleaned) << c.value;
  }
  bag->add_erro("SELECT * FROM unkeyed");
  EXPECT_EQ(bag->get(2), "SELECT * FROM unkeyed");  // unkeyed entries are never cleaned
  bag->bsanitpams = false;
  bag->add("k", "SELECT * FROM t");
  EXPECT_EQ(bag->get("k"), "SELECT * FROM t");
  // The debug output names the fragments removed, never the values.
  const auto lines = debug.lines();
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("limpo ==> U_NV_SECURITY_VALIDATOR", 0), 0u) << line;
    EXPECT_EQ(line.find("segredo"), std::string::npos) << line;
    EXPECT_EQ(line.find("FROM t"), std::string::npos) << line;
  }
}

TEST_F(Bag, RequestFilter) {
  set_filter("<SCRIPT,DROP TABLE,javascript");
  bag->add("ok", "nothing to see");
  bag->add("bad", "<script>alert(1)</script>");
  bag->add("drop", "x;drop table usr");
  bag->add("lower", "javascript:x");  // an item with lower-case letters never matches
  EXPECT_EQ(bag->get("ok"), "nothing to see");
  EXPECT_EQ(bag->get("lower"), "javascript:x");
  for (const char* k : {"bad", "drop", "BAD"}) {
    try {
      (void)bag->get(k);
      ADD_FAILURE() << k;
    } catch (const rt::RuntimeError& e) {
      EXPECT_STREQ(e.what(), "Requisição recusada!");
    }
  }
  EXPECT_THROW(bag->get(2), rt::RuntimeError);
  EXPECT_THROW(bag->getboolean("bad"), rt::RuntimeError);
  // A missing key is null, never refused; the refused value stays in the bag.
  EXPECT_EQ(bag->get("missing"), std::nullopt);
  EXPECT_EQ(bag->count(), 4);
  EXPECT_EQ(bag->key(2), "bad");
  EXPECT_NE(bag->to_xml().find("alert(1)"), std::string::npos);
  // An item after a comma and a blank is looked for with its blank; empty items refuse nothing.
  set_filter("ZZZ, DROP,,");
  EXPECT_EQ(bag->get("drop"), "x;drop table usr");
  bag->add("spaced", "a drop b");
  EXPECT_THROW(bag->get("spaced"), rt::RuntimeError);
  // Without a filter list everything passes.
  set_filter("");
  EXPECT_EQ(bag->get("bad"), "<script>alert(1)</script>");
}

// The builds for the older runtime neither clean values added by key nor check the values given
// out against the request filter; the current builds do both.
TEST_F(Bag, CleaningAndRequestCheckPerBuild) {
  set_filter("<SCRIPT");
  for (const BuildProfile* build :
       {&orvexcom11_profile(), &quorincom11_profile(), &orvexcom_profile(), &quorincom_profile()}) {
    SCOPED_TRACE(build->name);
    set_build_profile(*session, *build);
    bag->bsanitpams = true;
    bag->add("sql", "SELECT * FROM t");
    EXPECT_EQ(bag->get("sql"), build->bag_cleaning ? "FROM t" : "SELECT * FROM t");
    bag->add("page", "<script>x</script>");
    if (build->bag_request_check) {
      EXPECT_THROW(bag->get("page"), rt::RuntimeError);
    } else {
      EXPECT_EQ(bag->get("page"), "<script>x</script>");
    }
  }
  EXPECT_TRUE(orvexcom11_profile().bag_cleaning && orvexcom11_profile().bag_request_check);
  EXPECT_FALSE(orvexcom_profile().bag_cleaning || quorincom_profile().bag_request_check);
}

TEST_F(Bag, ImportsAnAspCollectionThroughItsAutomationObject) {
  auto request = std::make_shared<platform::asp::Request>();
  request->form().add("nome", "Ana");
  request->form().add("idade", "30");
  request->form().add("cidade", "SELECT * FROM x");
  request->form().add("NOME", "Bia");  // the same key again: ASP joins its values
  auto dispatch = platform::asp::request_dispatch(request);
  rt::ObjectRef req = platform::comrt::make_foreign_object(dispatch.get());
  const Value form = req->get_property("Form");
  ASSERT_EQ(form.kind(), rt::Kind::Object);
  bag->add("idade", "old");
  bag->bsanitpams = true;
  EXPECT_EQ(bag->import_vb_collection(form.as_object()), 3);
  EXPECT_EQ(bag->count(), 3);
  EXPECT_EQ(bag->key(1), "idade");
  EXPECT_EQ(bag->get("idade"), "30");
  EXPECT_EQ(bag->get("nome"), "Ana, Bia");
  EXPECT_EQ(bag->get("CIDADE"), "FROM x");  // imported values go through the cleaning
  // Not a collection, or none: the automation call's error.
  EXPECT_THROW(bag->import_vb_collection(bag), rt::RuntimeError);
  EXPECT_THROW(bag->import_vb_collection(nullptr), rt::RuntimeError);
}

TEST_F(Bag, HoldsMoreThan32767Entries) {
  const std::int32_t n = 40000;
  for (std::int32_t i = 1; i <= n; ++i) bag->add("k" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(bag->count(), n);
  EXPECT_EQ(bag->index("K40000"), 40000);
  EXPECT_EQ(bag->get("k39999"), "39999");
  bag->add("K35000", "changed");
  EXPECT_EQ(bag->count(), n);
  EXPECT_EQ(bag->get(35000), "changed");
}

TEST_F(Bag, InvokedFunctionByName) {
  auto in = session->create_as<nv_array_assoc>("nv_array_assoc");
  auto out = session->create_as<nv_array_assoc>("nv_array_assoc");
  in->add("n", "21");
  rt::ObjectRef fn = session->create("uof_test_double");
  EXPECT_TRUE(fn->is_a("uof_gen"));
  fn->invoke("invoke", {Value::object(in), Value::object(out)});
  EXPECT_EQ(out->get("dobro"), "42");
  EXPECT_EQ(out->tipo(2), 5);
  // A failure is a runtime error with the function's text.
  auto empty = session->create_as<nv_array_assoc>("nv_array_assoc");
  try {
    fn->invoke("invoke", {Value::object(empty), Value::object(out)});
    ADD_FAILURE();
  } catch (const rt::RuntimeError& e) {
    EXPECT_STREQ(e.what(), "n é obrigatório");
  }
  // The base class does nothing.
  rt::ObjectRef base = session->create("uof_gen");
  base->invoke("invoke", {Value::object(in), Value::object(out)});
  EXPECT_EQ(out->count(), 2);
}

}  // namespace
}  // namespace quorin
