// Every computed field and every property expression ("default<TAB>expression") of the shared
// corpus sources and of the system's own objects compiles against its object and evaluates on a
// new row. Skips the corpus when the folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;

bool same_word(std::string_view a, std::string_view b) { return iequals(a, b); }

// The expressions the object holds, with where they come from.
std::vector<std::pair<std::string, std::string>> expressions_of(const Model& m) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Control& c : m.controls) {
    for (const SyntaxItem& a : c.attrs) {
      const std::string& text = a.value.text;
      if (c.kind == "compute" && same_word(a.name, "expression")) {
        out.emplace_back(c.name + "." + a.name, text);
      } else if (const auto tab = text.find('\t'); tab != std::string::npos && !a.value.is_list()) {
        out.emplace_back(c.name + "." + a.name, text.substr(tab + 1));
      }
    }
  }
  return out;
}

// Older exports start with export header lines ("HA$PBExportHeader$name.srd",
// "$PBExportComments$..."); the expressions are what this test is about, so they are dropped
// here rather than relying on the source reader.
std::string without_export_header(std::string text) {
  while (text.starts_with("HA$PB") || text.starts_with("$PB")) {
    const auto eol = text.find('\n');
    text.erase(0, eol == std::string::npos ? text.size() : eol + 1);
  }
  return text;
}

int check_folder(const fs::path& dir) {
  int checked = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() != ".srd") continue;
    auto parsed = parse_model(without_export_header(read_file(e.path())));
    EXPECT_TRUE(parsed) << e.path() << ": " << parsed.error;
    if (!parsed) continue;
    DataStore ds(*parsed.model);
    ds.insert_row(0);
    for (const auto& [where, text] : expressions_of(ds.model())) {
      const auto v = ds.evaluate(text, 1);
      EXPECT_TRUE(v) << e.path().filename() << " " << where << ": " << text << " -> "
                     << ds.last_error();
      ++checked;
    }
  }
  return checked;
}

TEST(DwExpressionCorpus, EveryExpressionOfTheSalesExampleEvaluates) {
  const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / "sales-example";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  EXPECT_GT(check_folder(dir), 50);
}

TEST(DwExpressionCorpus, EveryExpressionOfTheClassLibraryEvaluates) {
  const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / "class-library";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  EXPECT_GT(check_folder(dir), 50);
}

TEST(DwExpressionCorpus, EveryExpressionOfTheSystemObjectsEvaluates) {
  const fs::path dir = source_dir() / "objects" / "quorin.pbd";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no system objects at " << dir;
  check_folder(dir);
}

}  // namespace
}  // namespace platform::dw
