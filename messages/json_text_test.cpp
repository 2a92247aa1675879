// Tests of the JSON text layer: the escaping table, numbers, the parser's accepted and refused
// texts (with Python's json module as the independent reader), nesting, duplicate names, the
// path syntax and the lookup along paths.
#include "messages/json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/json_test_support.h"
#include "platform/runtime/strings.h"

namespace quorin::json {
namespace {

std::string escaped(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

TEST(JsonEscape, Table) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain text unchanged", "abc def", "\"abc def\""},
      {"empty", "", "\"\""},
      {"double quote", "a\"b", "\"a\\\"b\""},
      {"backslash", "a\\b", "\"a\\\\b\""},
      {"carriage return", "a\rb", "\"a\\rb\""},
      {"line feed", "a\nb", "\"a\\nb\""},
      {"tab", "a\tb", "\"a\\tb\""},
      {"vertical tab as \\u", "a\vb", "\"a\\u000bb\""},
      {"backspace as \\u", "\b", "\"\\u0008\""},
      {"form feed as \\u", "\f", "\"\\u000c\""},
      {"NUL as \\u", std::string("a\0b", 3), "\"a\\u0000b\""},
      {"unit separator", "\x1f", "\"\\u001f\""},
      {"DEL passes", "\x7f", "\"\x7f\""},
      {"solidus passes", "a/b", "\"a/b\""},
      {"accented letters pass", "ação é", "\"ação é\""},
      {"outside the BMP passes", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"line separator passes", "\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
      {"stray byte becomes U+FFFD", "a\xFFz", "\"a\xEF\xBF\xBDz\""},
      {"cut sequence becomes U+FFFD", "a\xC3", "\"a\xEF\xBF\xBD\""},
      {"overlong form refused", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"encoded surrogate refused", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"everything at once", "\"\\\r\n\t\v", "\"\\\"\\\\\\r\\n\\t\\u000b\""},
  };
  std::vector<std::string> outputs;
  for (const Case& c : cases) {
    const std::string out = escaped(c.input);
    EXPECT_EQ(out, c.expected) << c.what;
    // Every output is one JSON string that reads back as the input (invalid bytes aside).
    const auto doc = Document::parse(out, true);
    ASSERT_EQ(doc->root().type, Type::String) << c.what;
    if (platform::rt::utf8_valid(c.input)) {
      EXPECT_EQ(doc->root().text, c.input) << c.what;
    }
    outputs.push_back("[" + out + "]");
  }
  testing::expect_both_parsers_agree(outputs);
}

TEST(JsonNumber, WhatTheRfcWrites) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {
      {"0", true},     {"-0", true},     {"12", true},   {"1.5", true},   {"-1.25e-3", true},
      {"1E+2", true},  {"1e07", true},   {"", false},    {"-", false},    {"01", false},
      {"1.", false},   {".5", false},    {"+1", false},  {"1e", false},   {"1e+", false},
      {"NaN", false},  {"Infinity", false}, {"1,5", false}, {" 1", false}, {"0x10", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_number(c.text), c.number) << c.text;
}

TEST(JsonParse, AcceptedTextsAndTheirCompactForm) {
  struct Case {
    const char* what;
    std::string text;
    std::string compact;
  };
  const Case cases[] = {
      {"empty object", "{}", "{}"},
      {"empty array", "[]", "[]"},
      {"whitespace of the RFC", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", "{\"a\":[1,2]}"},
      {"literals", "[true,false,null]", "[true,false,null]"},
      {"numbers as written", "[0,-0,1.5,-2e10,3E-2,12345678901234567890]",
       "[0,-0,1.5,-2e10,3E-2,12345678901234567890]"},
      {"escapes decoded", R"(["\"\\\/\b\f\n\r\t"])", "[\"\\\"\\\\/\\u0008\\u000c\\n\\r\\t\"]"},
      {"unicode escape", R"(["\u00e7\u0041"])", "[\"çA\"]"},
      {"surrogate pair", R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
      {"raw UTF-8", "[\"ação\"]", "[\"ação\"]"},
      {"nested", R"({"a":{"b":[10,20]},"c":[[],{}]})", R"({"a":{"b":[10,20]},"c":[[],{}]})"},
      {"duplicate names kept in order", R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
      {"escaped name", R"({"a\nb":1})", R"({"a\nb":1})"},
      {"DEL raw in a string", "[\"\x7f\"]", "[\"\x7f\"]"},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    std::shared_ptr<const Document> doc;
    ASSERT_NO_THROW(doc = Document::parse(c.text)) << c.what;
    std::string out;
    write(*doc, doc->root(), out);
    EXPECT_EQ(out, c.compact) << c.what;
    texts.push_back(c.text);
  }
  testing::expect_both_parsers_agree(texts);
}

TEST(JsonParse, RefusedTexts) {
  // `rfc`: RFC 8259 refuses it, so Python's reader must refuse it too. The others are this
  // system's rules: a top-level value must be an object or an array, and a lone surrogate has
  // no UTF-8 form.
  struct Case {
    const char* what;
    std::string text;
    bool rfc = true;
  };
  const Case cases[] = {
      {"empty text", ""},
      {"only blanks", "   "},
      {"top-level number", "1", false},
      {"top-level string", "\"a\"", false},
      {"top-level null", "null", false},
      {"single quotes", "{'a':1}"},
      {"unquoted name", "{a:1}"},
      {"trailing comma in an array", "[1,2,]"},
      {"trailing comma in an object", "{\"a\":1,}"},
      {"line comment", "[1] // x"},
      {"block comment", "[/* x */1]"},
      {"missing colon", "{\"a\" 1}"},
      {"missing comma", "[1 2]"},
      {"two values", "[1][2]"},
      {"text after the value", "{} x"},
      {"unclosed array", "[1,2"},
      {"unclosed object", "{\"a\":1"},
      {"unclosed string", "[\"abc]"},
      {"leading zero", "[01]"},
      {"plus sign", "[+1]"},
      {"point without digits", "[1.]"},
      {"leading point", "[.5]"},
      {"bare exponent", "[1e]"},
      {"hexadecimal", "[0x10]"},
      {"NaN", "[NaN]"},
      {"Infinity", "[Infinity]"},
      {"capital literal", "[True]"},
      {"cut literal", "[tru]"},
      {"raw tab in a string", "[\"a\tb\"]"},
      {"raw line feed in a string", "[\"a\nb\"]"},
      {"raw NUL in a string", std::string("[\"a\0b\"]", 7)},
      {"unknown escape", R"(["\x41"])"},
      {"short unicode escape", R"(["\u00e"])"},
      {"bad hex digit", R"(["\u00eg"])"},
      {"lone high surrogate", R"(["\ud83d"])", false},
      {"lone low surrogate", R"(["\ude00"])", false},
      {"high surrogate without low", R"(["\ud83d\u0041"])", false},
      {"invalid UTF-8", "[\"\xFF\"]"},
      {"overlong UTF-8", "[\"\xC0\xAF\"]"},
      {"byte order mark", "\xEF\xBB\xBF[]"},
      {"vertical tab as whitespace", "[\v1]"},
      {"non-breaking space as whitespace", "[\xC2\xA0 1]"},
      {"NUL after the value", std::string("[]\0", 3)},
  };
  std::vector<std::string> rfc_refused;
  for (const Case& c : cases) {
    EXPECT_THROW(Document::parse(c.text), ParseError) << c.what;
    if (c.rfc) rfc_refused.push_back(c.text);
  }
  if (!testing::python_present()) GTEST_SKIP() << "no " << testing::python << ": not cross-checked";
  const auto back = testing::python_round_trip(rfc_refused);
  for (std::size_t k = 0; k < rfc_refused.size(); ++k)
    EXPECT_FALSE(back[k]) << "Python reads what we refuse: " << rfc_refused[k] << " as " << *back[k];
}

TEST(JsonParse, NestingIsLimited) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(Document::parse(nested(max_depth)));
  EXPECT_THROW(Document::parse(nested(max_depth + 1)), ParseError);
  // Far beyond the limit: refused at the limit, before the stack is at risk.
  EXPECT_THROW(Document::parse(std::string(1000000, '[')), ParseError);
  std::string objects;
  for (std::size_t i = 0; i <= max_depth; ++i) objects += "{\"a\":";
  objects += "1" + std::string(max_depth + 1, '}');
  EXPECT_THROW(Document::parse(objects), ParseError);
}

TEST(JsonParse, ErrorSaysWhere) {
  try {
    Document::parse("[1,,2]");
    FAIL();
  } catch (const ParseError& e) {
    EXPECT_EQ(e.offset(), 3u);
    EXPECT_NE(std::string(e.what()).find("posição 3"), std::string::npos) << e.what();
  }
}

TEST(JsonParse, LaterDuplicateMemberWins) {
  // Small objects are searched from the end; large ones through an index. Both give the last.
  std::string large = "{";
  for (int i = 0; i < 40; ++i) large += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  large += "\"k3\":\"last\"}";
  for (const std::string& text : {std::string(R"({"a":1,"b":2,"a":3})"), large}) {
    const auto doc = Document::parse(text);
    const std::string name = text == large ? "k3" : "a";
    const Node* m = doc->member(doc->root(), name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, text == large ? "last" : "3");
    EXPECT_EQ(doc->member(doc->root(), "zz"), nullptr);
  }
}

TEST(JsonPath, Syntax) {
  struct Case {
    const char* path;
    std::vector<PathStep> steps;
  };
  const Case cases[] = {
      {"a", {{false, "a", 0}}},
      {"a.b", {{false, "a", 0}, {false, "b", 0}}},
      {"a.b[0].c", {{false, "a", 0}, {false, "b", 0}, {true, "0", 0}, {false, "c", 0}}},
      {"a['x y'].c", {{false, "a", 0}, {false, "x y", 0}, {false, "c", 0}}},
      {"a[\"x.y\"]", {{false, "a", 0}, {false, "x.y", 0}}},
      {"a['it\\'s']", {{false, "a", 0}, {false, "it's", 0}}},
      {"$_a1.b2", {{false, "$_a1", 0}, {false, "b2", 0}}},
      {"ação.nome", {{false, "ação", 0}, {false, "nome", 0}}},
      {"a[12][3]", {{false, "a", 0}, {true, "12", 12}, {true, "3", 3}}},
      {"a[99999999999999999999999]", {{false, "a", 0}, {true, "99999999999999999999999", UINT64_MAX}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_path(c.path), c.steps) << c.path;

  const char* refused[] = {"",      "1a",    ".a",     "a.",   "a..b",  "a.1",   "a[",     "a[]",
                           "a[-1]", "a[1",   "a['x]",  "a['x'", "a[x]", "a b",   "a.b c",  "[0]",
                           "a]",    "a[0]b", "a[1.5]", "a.\xFF"};
  for (const char* p : refused) EXPECT_THROW(parse_path(p), PathError) << p;
}

TEST(JsonPath, Lookup) {
  const auto doc = Document::parse(
      R"({"a":{"b":[10,20]},"s":"ação","n":5,"t":true,"z":null,"o":{"length":7},"arr":[{"c":1}],)"
      R"("x y":{"c":"q"},"0":"zero"})");
  struct Case {
    const char* path;
    std::optional<std::string> node_text;  // the node's text (numbers, strings) or its JSON
    std::optional<std::int64_t> length;
    bool absent = false;
  };
  const Case cases[] = {
      {"a.b[1]", "20", {}},
      {"a.b[0]", "10", {}},
      {"a.b.length", {}, 2},
      {"a.b['length']", {}, 2},
      {"a.b[2]", {}, {}, true},              // index out of range
      {"a.c", {}, {}, true},                 // absent member
      {"a.b.x", {}, {}, true},               // a name on an array
      {"s.length", {}, 4},                   // characters, not bytes
      {"s.x", {}, {}, true},
      {"s[0]", {}, {}, true},
      {"n.x", {}, {}, true},                 // below a number
      {"n.x.y.z", {}, {}, true},             // and further below
      {"t.length", {}, {}, true},
      {"a.b.length.x", {}, {}, true},        // a length is a number
      {"o.length", "7", {}},                 // an object's own member wins
      {"arr[0].c", "1", {}},
      {"z", {}, {}, false},
      {"a", "{\"b\":[10,20]}", {}},
  };
  for (const Case& c : cases) {
    const auto steps = parse_path(c.path);
    const Found f = lookup(*doc, doc->root(), steps);
    if (c.length) {
      EXPECT_EQ(f.length, c.length) << c.path;
      continue;
    }
    EXPECT_FALSE(f.length) << c.path;
    if (c.absent) {
      EXPECT_EQ(f.node, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(f.node, nullptr) << c.path;
    if (!c.node_text) {
      EXPECT_EQ(f.node->type, Type::Null) << c.path;
    } else if (f.node->type == Type::Object || f.node->type == Type::Array) {
      std::string out;
      write(*doc, *f.node, out);
      EXPECT_EQ(out, *c.node_text) << c.path;
    } else {
      EXPECT_EQ(f.node->text, *c.node_text) << c.path;
    }
  }
  // An index on an object is the name of a member; a quoted name reaches names with blanks.
  EXPECT_EQ(lookup(*doc, *doc->member(doc->root(), "x y"), parse_path("c")).node->text, "q");
  auto zero = parse_path("a");
  zero[0] = PathStep{true, "0", 0};
  EXPECT_EQ(lookup(*doc, doc->root(), zero).node->text, "zero");

  // A step below null or below an absent value fails.
  for (const char* p : {"z.x", "a.c.d", "a.b[5].c", "q.r"})
    EXPECT_THROW(lookup(*doc, doc->root(), parse_path(p)), LookupError) << p;
}

}  // namespace
}  // namespace quorin::json
