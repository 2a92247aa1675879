// Tests of the JSON encoder and decoder classes: the three shapes, the choice of encoder by column
// type, the value encoders, regional settings, every output read back by our decoder and by
// Python's, the views with their path lookups and value kinds, calls by name, and the buffer.
#include "messages/nv_json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "messages/json_test_support.h"
#include "messages/nv_buffered_string.h"
#include "objects/system_library.h"
#include "platform/runtime/error.h"
#include "platform/runtime/session.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace dw = platform::dw;
using rt::Value;

// A DataStore of the given columns ("type name" pairs) without a database source.
std::unique_ptr<dw::DataStore> store_of(const std::vector<std::pair<std::string, std::string>>& columns) {
  std::string src = "release 19;\ndatawindow(units=0 processing=0 )\n"
                    "header(height=80 ) summary(height=0 ) footer(height=0 ) detail(height=88 )\ntable(";
  for (const auto& [type, name] : columns)
    src += "column=(type=" + type + " name=" + name + " dbname=\"" + name + "\" ) ";
  src += ")\n";
  auto ds = std::make_unique<dw::DataStore>();
  std::string error;
  EXPECT_EQ(ds->create(src, error), 1) << error;
  return ds;
}

void add_row(dw::DataStore& ds, const std::vector<Value>& values) {
  const long r = ds.insert_row(0);
  for (std::size_t c = 0; c < values.size(); ++c)
    EXPECT_EQ(ds.set_item(r, static_cast<int>(c) + 1, values[c]), 1) << ds.last_error();
}

// The example of two columns, number a and text b, and the rows (1, "x") and (2, "y").
std::unique_ptr<dw::DataStore> example() {
  auto ds = store_of({{"number", "a"}, {"char(10)", "b"}});
  add_row(*ds, {Value::long_(1), Value::string("x")});
  add_row(*ds, {Value::long_(2), Value::string("y")});
  return ds;
}

// One encoder output with what it must be.
struct Sample {
  std::string what;
  std::string output;
  std::string expected;
};

// The encoder outputs the tables below check; every one of them is also read back by both
// parsers (EveryOutputReadsBack).
std::vector<Sample> samples() {
  std::vector<Sample> out;
  nv_json json;
  auto ds = example();
  out.push_back({"row array", json.encoderowarray(*ds), R"({"cols":["a","b"],"rows":[[1,"x"],[2,"y"]]})"});
  out.push_back({"column array", json.encodecolumnarray(*ds), R"({"rowCount":2,"data":{"a":[1,2],"b":["x","y"]}})"});
  out.push_back({"key/value", json.encodekeyvaluecolumns(*ds, "b", "a"), R"({"x":1,"y":2})"});
  // A key from a number column is a JSON string of its text; names match in any letter case.
  out.push_back({"number keys quoted", json.encodekeyvaluecolumns(*ds, "A", "B"), R"({"1":"x","2":"y"})"});

  auto empty = store_of({{"number", "a"}, {"char(10)", "b"}});
  out.push_back({"empty row array", json.encoderowarray(*empty), R"({"cols":["a","b"],"rows":[]})"});
  out.push_back({"empty column array", json.encodecolumnarray(*empty), R"({"rowCount":0,"data":{"a":[],"b":[]}})"});
  out.push_back({"empty key/value", json.encodekeyvaluecolumns(*empty, "b", "a"), "{}"});
  // Null text, number and date-time are null without quotes; a null key is the empty name.
  auto nulls = store_of({{"char(10)", "s"}, {"decimal(2)", "n"}, {"datetime", "d"}});
  add_row(*nulls, {Value::null(rt::Kind::String), Value::null(rt::Kind::Decimal), Value::null(rt::Kind::DateTime)});
  out.push_back({"nulls", json.encoderowarray(*nulls), R"({"cols":["s","n","d"],"rows":[[null,null,null]]})"});
  out.push_back({"null key", json.encodekeyvaluecolumns(*nulls, "s", "n"), R"({"":null})"});
  // A store without columns still gives valid JSON.
  dw::DataStore none;
  out.push_back({"no columns, rows", json.encoderowarray(none), R"({"cols":[],"rows":[]})"});
  out.push_back({"no columns, columns", json.encodecolumnarray(none), R"({"rowCount":0,"data":{}})"});

  // The encoder by column type.
  const rt::DateTime at{{2024, 11, 18}, {11, 54, 0, 0}};
  struct TypeCase {
    const char* type;
    Value value;
    const char* json;
  };
  const TypeCase types[] = {
      {"char(10)", Value::string("a\"b"), R"("a\"b")"},
      {"long", Value::long_(-7), "-7"},
      {"longlong", Value::longlong(9007199254740993), "9007199254740993"},
      {"decimal(2)", Value::decimal(*rt::Decimal::parse("1.50")), "1.5"},
      {"decimal(4)", Value::decimal(*rt::Decimal::parse("-0.0625")), "-0.0625"},
      {"number", Value::decimal(*rt::Decimal::parse("12345678901234567890.125")), "12345678901234567890.125"},
      {"real", Value::real(0.5f), "0.5"},
      {"datetime", Value::datetime(at), R"("2024-11-18T11:54:00.000000")"},
      {"date", Value::date({2024, 11, 18}), R"("2024-11-18T00:00:00.000000")"},
      // Types outside the list go through the string encoder.
      {"int", Value::integer(5), R"("5")"},
      {"ulong", Value::ulong(4000000000u), R"("4000000000")"},
      {"double", Value::double_(2.5), R"("2.5")"},
      {"time", Value::time({8, 5, 3, 250000}), R"("08:05:03.250000")"},
      {"timestamp", Value::datetime(at), R"("2024-11-18 11:54:00")"},
  };
  for (const TypeCase& c : types) {
    auto one = store_of({{c.type, "v"}});
    add_row(*one, {c.value});
    out.push_back({std::string("type ") + c.type, json.encoderowarray(*one),
                   std::string(R"({"cols":["v"],"rows":[[)") + c.json + "]]}"});
  }

  // Escapes: the two-character ones, \u00xx for the other control characters, the rest as is.
  auto text = store_of({{"char(100)", "t"}});
  add_row(*text, {Value::string("q\" b\\ cr\r lf\n tab\t vt\v nul" + std::string(1, '\0') + " /ç")});
  add_row(*text, {Value::string("plain text")});
  out.push_back({"escapes", json.encoderowarray(*text),
                 "{\"cols\":[\"t\"],\"rows\":[[\"q\\\" b\\\\ cr\\r lf\\n tab\\t vt\\u000b nul\\u0000 /ç\"],"
                 "[\"plain text\"]]}"});

  // The message list's store: one erro message with an empty identifier and the text x.
  auto libraries = system_library_list();
  dw::DataStore msg;
  msg.set_library_list(&libraries);
  EXPECT_EQ(msg.set_dataobject("d_msg01ext"), 1) << msg.last_error();
  add_row(msg, {Value::string(""), Value::long_(2), Value::string("x")});
  out.push_back({"message list", json.encoderowarray(msg),
                 R"({"cols":["smsgid","nmsgtype","smsgtexto"],"rows":[["",2,"x"]]})"});
  return out;
}

TEST(NvJsonEncode, ShapesTypesAndEscapes) {
  for (const Sample& s : samples()) EXPECT_EQ(s.output, s.expected) << s.what;
}

TEST(NvJsonEncode, EveryOutputReadsBack) {
  std::vector<std::string> texts;
  nv_json json;
  for (const Sample& s : samples()) {
    EXPECT_NO_THROW(json.decode(s.output)) << s.what;
    texts.push_back(s.output);
  }
  // The number encoder's extremes, as array elements.
  nv_json_number n;
  for (double d : {1e300, -1e-300, 123456789012345678.0, 5e-324, 0.1, -2.0}) texts.push_back("[" + n.escape(d) + "]");
  json::testing::expect_both_parsers_agree(texts);
}

TEST(NvJsonEncode, UnknownKeyValueColumnFails) {
  nv_json json;
  auto ds = example();
  EXPECT_THROW(json.encodekeyvaluecolumns(*ds, "zz", "a"), rt::RuntimeError);
  EXPECT_THROW(json.encodekeyvaluecolumns(*ds, "a", "zz"), rt::RuntimeError);
}

// A C++ locale that writes numbers with a decimal comma.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(NvJsonEncode, NumbersHaveAPointWhateverTheLocale) {
  // Under regional settings with a comma as decimal separator: the C++ global locale always,
  // the C locale too when the machine has such a locale installed.
  const std::string c_before = std::setlocale(LC_ALL, nullptr);
  for (const char* name : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  const std::locale cpp_before = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  nv_json json;
  auto ds = store_of({{"decimal(2)", "d"}, {"real", "r"}, {"number", "n"}});
  add_row(*ds, {Value::decimal(*rt::Decimal::parse("1.5")), Value::real(1.5f), Value::double_(0.25)});
  const std::string out = json.encoderowarray(*ds);
  const std::string escaped = nv_json_number().escape(1.5);
  std::locale::global(cpp_before);
  std::setlocale(LC_ALL, c_before.c_str());
  EXPECT_EQ(out, R"({"cols":["d","r","n"],"rows":[[1.5,1.5,0.25]]})");
  EXPECT_EQ(escaped, "1.5");
}

TEST(NvJsonEncode, ValueEscapers) {
  nv_json_string s;
  nv_json_number n;
  EXPECT_EQ(s.escape(std::nullopt), "null");
  EXPECT_EQ(s.escape("a\tb"), R"("a\tb")");
  EXPECT_EQ(s.escape("plain"), R"("plain")");
  struct Case {
    std::optional<double> value;
    const char* json;
  };
  const Case cases[] = {
      {std::nullopt, "null"},
      {2.0, "2"},
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(n.escape(c.value), c.json) << (c.value ? *c.value : -1);
  // Very large and very small numbers are valid JSON numbers, whatever their form.
  for (double d : {1e300, -1e-300, 123456789012345678.0, 5e-324}) {
    const std::string t = n.escape(d);
    EXPECT_TRUE(json::is_number(t)) << t;
  }
}

TEST(NvJsonEncode, BaseEncoderGivesThePlainText) {
  auto ds = store_of({{"char(10)", "t"}, {"long", "n"}});
  add_row(*ds, {Value::string("a\"b"), Value::null(rt::Kind::Long)});
  nv_json_datatype base;
  EXPECT_EQ(base.tostring(*ds, 1, 1), "a\"b");
  EXPECT_EQ(base.tostring(*ds, 1, 2), std::nullopt);
  EXPECT_EQ(nv_json_string().tostring(*ds, 1, 1), R"("a\"b")");
  EXPECT_EQ(nv_json_number().tostring(*ds, 1, 2), "null");
  EXPECT_THROW(base.tostring(*ds, 2, 1), rt::RuntimeError);
}

// ---- the decoder and its views

TEST(NvJsonDecode, PathsOfTheExample) {
  nv_json json;
  auto obj = json.decode(R"({"a":{"b":[10,20]}})");
  EXPECT_EQ(obj->getvalue("a.b[1]"), Value::long_(20));
  EXPECT_EQ(obj->getvalue("a.b.length"), Value::long_(2));
  EXPECT_TRUE(obj->getvalue("a.c").is_null());
  EXPECT_THROW(obj->getvalue("a.c.d"), rt::RuntimeError);
  auto arr = obj->getnestedarray("a.b");
  EXPECT_EQ(arr->length(), 2);
  EXPECT_EQ(arr->getvalue(0), Value::long_(10));
  EXPECT_TRUE(arr->getvalue(2).is_null());
  EXPECT_TRUE(arr->getvalue(-1).is_null());
  // A nested view keeps the tree after its parent is gone.
  obj.reset();
  EXPECT_EQ(arr->getvalue(1), Value::long_(20));
}

TEST(NvJsonDecode, ValueKinds) {
  nv_json json;
  auto obj = json.decode(
      R"({"i":-12,"big":2147483648,"f":1.50,"e":1e3,"tiny":1e-40,"huge":1e400,"s":"l\nf\u00e7",)"
      R"("t":true,"n":null,"o":{"x":1},"a":[1],"twice":1,"twice":2,"neg0":-0})");
  struct Case {
    const char* path;
    Value expected;
  };
  const Case cases[] = {
      {"i", Value::long_(-12)},
      {"big", Value::decimal(rt::Decimal(2147483648))},
      {"f", Value::decimal(*rt::Decimal::parse("1.5"))},
      {"e", Value::decimal(rt::Decimal(1000))},
      {"tiny", Value::double_(1e-40)},
      {"huge", Value::double_(HUGE_VAL)},
      {"s", Value::string("l\nfç")},
      {"t", Value::boolean(true)},
      {"n", Value()},
      {"twice", Value::long_(2)},
      {"neg0", Value::long_(0)},
      {"s.length", Value::long_(4)},
  };
  for (const Case& c : cases) {
    const Value v = obj->getvalue(c.path);
    if (c.expected.kind() == rt::Kind::Decimal) {
      ASSERT_EQ(v.kind(), rt::Kind::Decimal) << c.path;
      EXPECT_EQ(v.as_decimal(), c.expected.as_decimal()) << c.path;
    } else {
      EXPECT_EQ(v, c.expected) << c.path;
    }
  }
  // Objects and arrays come back as nodes that setobject and setarray take.
  const Value o = obj->getvalue("o");
  ASSERT_EQ(o.kind(), rt::Kind::Object);
  auto node = std::dynamic_pointer_cast<nv_json_node>(o.as_object());
  ASSERT_TRUE(node);
  EXPECT_EQ(node->tojson(), R"({"x":1})");
  nv_json_obj view;
  view.setobject(node);
  EXPECT_EQ(view.getvalue("x"), Value::long_(1));
  nv_json_array arr;
  arr.setarray(std::dynamic_pointer_cast<nv_json_node>(obj->getvalue("a").as_object()));
  EXPECT_EQ(arr.length(), 1);
}

TEST(NvJsonDecode, TopLevelArrayAndRefusedTexts) {
  nv_json json;
  auto top = json.decode("[1,2,3]");
  EXPECT_EQ(top->getvalue("length"), Value::long_(3));
  const char* refused[] = {"1", "\"a\"", "{'a':1}", "[1,]", "[1] // c", "{\"a\":1,}", "", "[1"};
  for (const char* t : refused) EXPECT_THROW(json.decode(t), rt::RuntimeError) << t;
  // A failed decode leaves the view as it was.
  auto view = json.decode(R"({"k":"v"})");
  EXPECT_THROW(view->decode("{"), rt::RuntimeError);
  EXPECT_EQ(view->getvalue("k"), Value::string("v"));
}

TEST(NvJsonDecode, NestedViewsOfTheWrongKind) {
  nv_json json;
  auto obj = json.decode(R"({"o":{"a":[{"x":1},2]},"n":null,"s":"t"})");
  for (const char* p : {"n", "s", "zz", "o.a"}) EXPECT_THROW(obj->getnestedobject(p), rt::RuntimeError) << p;
  for (const char* p : {"n", "s", "zz", "o"}) EXPECT_THROW(obj->getnestedarray(p), rt::RuntimeError) << p;
  EXPECT_THROW(obj->getvalue(""), rt::RuntimeError);
  EXPECT_THROW(obj->getvalue("o..a"), rt::RuntimeError);
  auto arr = obj->getnestedarray("o.a");
  EXPECT_EQ(arr->getnestedobject(0)->getvalue("x"), Value::long_(1));
  EXPECT_THROW(arr->getnestedobject(1), rt::RuntimeError);
  EXPECT_THROW(arr->getnestedarray(0), rt::RuntimeError);
  EXPECT_THROW(arr->getnestedobject(5), rt::RuntimeError);
  // Views without a root say so instead of answering.
  nv_json_obj empty;
  EXPECT_THROW(empty.getvalue("a"), rt::RuntimeError);
  nv_json_array no_array;
  EXPECT_THROW(no_array.length(), rt::RuntimeError);
  nv_json_array of_object;
  of_object.setarray(obj->getnestedobject("o")->jsonobj);
  EXPECT_THROW(of_object.length(), rt::RuntimeError);
}

TEST(NvJsonDecode, CalledByName) {
  auto registry = std::make_shared<rt::ClassRegistry>();
  rt::add_classes<nv_json, nv_json_obj, nv_json_array, nv_json_string, nv_json_number, nv_buffered_string>(*registry);
  auto session = std::make_shared<rt::Session>(registry, system_library_list());
  rt::ObjectRef json = session->create("nv_json");
  const Value view = json->invoke("decode", {Value::string(R"({"a":{"b":[10,20]},"c":"d"})")});
  ASSERT_EQ(view.kind(), rt::Kind::Object);
  rt::Object& obj = *view.as_object();
  EXPECT_TRUE(obj.is_a("nv_json_obj"));
  EXPECT_EQ(obj.invoke("getvalue", {Value::string("a.b[1]")}), Value::long_(20));
  const Value arr = obj.invoke("getnestedarray", {Value::string("a.b")});
  EXPECT_EQ(arr.as_object()->invoke("length", {}), Value::long_(2));
  EXPECT_EQ(arr.as_object()->invoke("getvalue", {Value::long_(0)}), Value::long_(10));
  EXPECT_THROW(obj.invoke("getvalue", {Value::string("a.c.d")}), rt::RuntimeError);
  // The views are the session's own objects.
  EXPECT_TRUE(arr.as_object()->has_session());
  rt::ObjectRef s = session->create("nv_json_string");
  EXPECT_EQ(s->invoke("escape", {Value::string("a\"")}), Value::string(R"("a\"")"));
  EXPECT_EQ(s->invoke("escape", {Value::null(rt::Kind::String)}), Value::string("null"));
  rt::ObjectRef n = session->create("nv_json_number");
  EXPECT_EQ(n->invoke("escape", {Value::double_(1.5)}), Value::string("1.5"));
}

TEST(NvBufferedString, ConcatAndHints) {
  nv_buffered_string b;
  EXPECT_EQ(b.il_bufferinitialsize, 102400u);
  EXPECT_EQ(b.il_bufferusedsize, 1u);
  EXPECT_EQ(b.il_buffersize, 0u);
  b.concat("ab");
  b.concat(std::nullopt);
  b.concat("");
  b.concat("c");
  EXPECT_EQ(b.tostring(), "abc");
  EXPECT_EQ(b.to_string_2(), "abc");
  b.setbuffersize(2);  // a hint, never a limit
  EXPECT_EQ(b.il_bufferinitialsize, 2u);
  b.concat(std::string(1000, 'x'));
  EXPECT_EQ(b.tostring().size(), 1003u);
  b.setbuffersize(0xFFFFFFFFu);  // a huge hint reserves no gigabytes
  EXPECT_EQ(b.il_bufferinitialsize, 0xFFFFFFFFu);
  b.clear();
  EXPECT_EQ(b.tostring(), "");
  EXPECT_EQ(b.il_bufferusedsize, 1u);
}

}  // namespace
}  // namespace quorin
