// Test support for the JSON tests: an independent parser (Python's json module, run as Debian's
// /usr/bin/python3) that reads a batch of texts and writes each back in its own compact form,
// and a comparison of two parsed trees with numbers compared by value. Only for tests.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "messages/json_text.h"

namespace quorin::json::testing {

inline constexpr const char* python = "/usr/bin/python3";

inline bool python_present() { return std::filesystem::exists(python); }

// Each text read by Python's json.loads (strict: no control characters in strings) and written
// back by json.dumps (ASCII only, compact); nullopt for a text Python refuses.
inline std::vector<std::optional<std::string>> python_round_trip(const std::vector<std::string>& texts) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("quorin_json_py_" + std::to_string(::getpid()) + "_" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::ofstream f(dir / ("in." + std::to_string(i)), std::ios::binary);
    f << texts[i];
  }
  const fs::path script = dir / "check.py";
  {
    std::ofstream f(script);
    f << "import json, sys\n"
         "d, n = sys.argv[1], int(sys.argv[2])\n"
         "for i in range(n):\n"
         "    raw = open(f'{d}/in.{i}', 'rb').read()\n"
         "    try:\n"
         "        v = json.loads(raw.decode('utf-8'), strict=True,\n"
         "                       parse_constant=lambda c: (_ for _ in ()).throw(ValueError(c)))\n"
         "        out = json.dumps(v, ensure_ascii=True, separators=(',', ':'), allow_nan=False)\n"
         "    except Exception:\n"
         "        out = None\n"
         "    if out is not None:\n"
         "        open(f'{d}/out.{i}', 'w').write(out)\n";
  }
  const std::string cmd = std::string(python) + " " + script.string() + " " + dir.string() + " " +
                          std::to_string(texts.size());
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::optional<std::string>> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const fs::path p = dir / ("out." + std::to_string(i));
    if (!fs::exists(p)) {
      out.emplace_back();
      continue;
    }
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    out.emplace_back(ss.str());
  }
  fs::remove_all(dir);
  return out;
}

inline double number_of(std::string_view t) {
  double d = 0;
  std::from_chars(t.data(), t.data() + t.size(), d);
  return d;
}

// Same values: strings equal, numbers equal by value, arrays element by element, objects with
// the same names each reading the same value (a repeated name reads as its last value).
inline bool same_tree(const Document& da, const Node& a, const Document& db, const Node& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case Type::Number: return a.text == b.text || number_of(a.text) == number_of(b.text);
    case Type::String: return a.text == b.text;
    case Type::Array: {
      if (a.count != b.count) return false;
      for (std::uint32_t i = 0; i < a.count; ++i)
        if (!same_tree(da, da.children(a)[i], db, db.children(b)[i])) return false;
      return true;
    }
    case Type::Object: {
      for (const Node& m : da.children(a)) {
        const Node* other = db.member(b, m.key);
        if (!other || !same_tree(da, *da.member(a, m.key), db, *other)) return false;
      }
      for (const Node& m : db.children(b))
        if (!da.member(a, m.key)) return false;
      return true;
    }
    default: return true;
  }
}

// Every text parses with our parser and with Python's, and both read the same tree.
inline void expect_both_parsers_agree(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) EXPECT_NO_THROW(Document::parse(t, true)) << t;
  if (!python_present()) {
    GTEST_SKIP() << "no " << python << ": the independent parser is not run";
  }
  const auto back = python_round_trip(texts);
  ASSERT_EQ(back.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(back[i]) << "Python refuses: " << texts[i];
    const auto ours = Document::parse(texts[i], true);
    const auto theirs = Document::parse(*back[i], true);
    EXPECT_TRUE(same_tree(*ours, ours->root(), *theirs, theirs->root()))
        << texts[i] << "\nPython: " << *back[i];
  }
}

}  // namespace quorin::json::testing
