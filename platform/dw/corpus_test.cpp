// Real DataWindow sources written by others (the shared corpus, beside the project; skipped when
// absent) and the system's own objects: each reads, prints and reads back to an equal model, and
// Describe answers what the source text says. The expected answers are taken from the raw text
// with plain scans of its own, not through the reader under test.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "platform/dw/describe.h"
#include "platform/dw/expression.h"
#include "platform/dw/model.h"
#include "platform/dw/sort_keys.h"
#include "platform/runtime/strings.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> sources_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".srd") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The quoted text that starts right after `from` (an opening double quote), with the two escapes
// that real exports use in such texts resolved.
std::string quoted_after(const std::string& s, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '~' && i + 1 < s.size()) {
      const char e = s[++i];
      out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
      continue;
    }
    if (s[i] == '"') break;
    out += s[i];
  }
  return out;
}

struct ExpectedColumn {
  std::string name, type, dbname;
  bool key = false;
};

// Column definitions of the table section as the export writes them: one per line, starting
// with "column=(type=" and ending with " )".
std::vector<ExpectedColumn> expected_columns(const std::string& text) {
  std::vector<ExpectedColumn> cols;
  const std::size_t table = text.find("\ntable(");
  if (table == std::string::npos) return cols;
  const std::regex def(R"(column=\(type=(\S+) ([^\r\n]*))");
  const std::regex name(R"((?:^| )name=(\S+))");
  const std::regex dbname("dbname=\"([^\"]*)\"");
  const std::size_t end = text.find("retrieve=", table);
  const std::string part = text.substr(table, end == std::string::npos ? std::string::npos : end - table);
  for (std::sregex_iterator it(part.begin(), part.end(), def), e; it != e; ++it) {
    ExpectedColumn c;
    c.type = (*it)[1];
    const std::string rest = (*it)[2];
    std::smatch m;
    if (std::regex_search(rest, m, name)) c.name = m[1];
    if (std::regex_search(rest, m, dbname)) c.dbname = m[1];
    c.key = rest.find("key=yes") != std::string::npos;
    cols.push_back(c);
  }
  return cols;
}

std::string expected_arguments(const std::string& text) {
  const std::size_t at = text.find(" arguments=(");
  if (at == std::string::npos) return "?";
  const std::size_t end = text.find("))", at);
  const std::string part = text.substr(at, end - at + 2);
  const std::regex pair("\\(\"([^\"]+)\", *(\\w+)\\)");
  std::string out;
  for (std::sregex_iterator it(part.begin(), part.end(), pair), e; it != e; ++it)
    out += (out.empty() ? "" : "\n") + std::string((*it)[1]) + "\t" + std::string((*it)[2]);
  return out;
}

void check_source(const fs::path& path) {
  SCOPED_TRACE(path.filename().string());
  const std::string text = read_file(path);
  ModelResult r = parse_model(text);
  ASSERT_TRUE(r) << r.error;
  const Model& m = *r.model;

  // Round trip: print, read back, equal; printing is a fixed point.
  const std::string printed = m.print();
  ModelResult again = parse_model(printed);
  ASSERT_TRUE(again) << again.error;
  EXPECT_TRUE(*again.model == m);
  EXPECT_EQ(again.model->print(), printed);
  ModelResult from_syntax = parse_model(describe(m, "DataWindow.Syntax"));
  ASSERT_TRUE(from_syntax) << from_syntax.error;
  EXPECT_EQ(from_syntax.model->table, m.table);
  EXPECT_EQ(from_syntax.model->controls, m.controls);

  // Columns: dbName, ColType and Key as the table section declares them.
  const std::vector<ExpectedColumn> cols = expected_columns(text);
  ASSERT_FALSE(cols.empty());
  EXPECT_EQ(describe(m, "DataWindow.Column.Count"), std::to_string(cols.size()));
  // By number: a name may repeat (a second column of the same name), and names read in lower
  // case.
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const ExpectedColumn& c = cols[i];
    const std::string n = "#" + std::to_string(i + 1);
    EXPECT_EQ(describe(m, n + ".dbName " + n + ".ColType " + n + ".Key"),
              c.dbname + "\n" + c.type + "\n" + (c.key ? "yes" : "no"))
        << c.name;
    EXPECT_EQ(describe(m, n + ".Name"), ascii_lower(c.name));
  }

  // The SELECT: as written, or made from the painter text with every table and column in it.
  const std::size_t retrieve = text.find(" retrieve=\"");
  const std::string select = describe(m, "DataWindow.Table.Select");
  if (retrieve != std::string::npos) {
    const std::string written = quoted_after(text, retrieve + 11);
    if (written.starts_with("PBSELECT")) {
      EXPECT_TRUE(select.starts_with("SELECT ")) << select;
      const std::regex named("(TABLE|COLUMN)\\(NAME=\"([^\"]+)\"");
      for (std::sregex_iterator it(written.begin(), written.end(), named), e; it != e; ++it)
        EXPECT_NE(select.find(std::string((*it)[2])), std::string::npos) << (*it)[2] << " in " << select;
    } else {
      EXPECT_EQ(select, written);
    }
  }
  EXPECT_EQ(describe(m, "DataWindow.Table.Arguments"), expected_arguments(text));
}

TEST(DwCorpus, EverySalesExampleSourceRoundTripsAndDescribesAsWritten) {
  const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / "sales-example";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  const auto files = sources_in(dir);
  EXPECT_EQ(files.size(), 65u);
  for (const fs::path& p : files) check_source(p);
}

TEST(DwCorpus, EveryClassLibrarySourceRoundTripsAndDescribesAsWritten) {
  const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / "class-library";
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  const auto files = sources_in(dir);
  EXPECT_EQ(files.size(), 165u);
  for (const fs::path& p : files) check_source(p);
}

TEST(DwCorpus, SystemObjectsRoundTripAndDescribeAsWritten) {
  const fs::path dir = source_dir() / "objects" / "quorin.pbd";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  for (const char* name : {"d_msg01ext.srd", "d_context01ext.srd"}) check_source(dir / name);
}

// The message list reaches its columns by the names "sMsgID", "nMsgType" and "sMsgTexto" and
// writes its XML through the object's template; the parameter bag likewise.
TEST(DwCorpus, SystemObjectsServeTheirUsers) {
  const fs::path dir = source_dir() / "objects" / "quorin.pbd";
  struct Case {
    const char* file;
    const char* describe;
    const char* answer;
    const char* template_name;
    const char* template_xml;
  };
  const Case cases[] = {
      {"d_msg01ext.srd",
       "DataWindow.Column.Count sMsgID.ColType nMsgType.ColType sMsgTexto.ColType #1.Name #2.Name #3.Name "
       "sMsgID.ID DataWindow.Table.UpdateTable DataWindow.Table.Arguments DataWindow.Table.Select",
       "3\nchar(40)\nlong\nchar(204800)\nsmsgid\nnmsgtype\nsmsgtexto\n1\n?\n?\n", "template-xml",
       "<msg><it __pbband=\"detail\"><id>smsgid</id><tp>nmsgtype</tp><tx>smsgtexto</tx></it></msg>"},
      {"d_context01ext.srd",
       "DataWindow.Column.Count #1.Name #1.ColType #2.Name #2.ColType #3.Name #3.ColType #4.Name #4.ColType "
       "key.ID value.ID",
       "4\ntipo\nnumber\nkey\nchar(500)\nvalue\nchar(204800)\nid\nnumber\n2\n3", "context_template",
       "<msg><it __pbband=\"detail\"><id>key</id><tp>tipo</tp><tx>value</tx></it></msg>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ModelResult r = parse_model(read_file(dir / c.file));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(describe(*r.model, c.describe), c.answer);
    EXPECT_EQ(describe(*r.model, "DataWindow.Export.XML.UseTemplate DataWindow.Import.XML.UseTemplate"),
              std::string(c.template_name) + "\n" + c.template_name);
    const auto templates = r.model->xml_templates();
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].name, c.template_name);
    EXPECT_EQ(templates[0].xml, c.template_xml);
    EXPECT_FALSE(describe(*r.model, "datawindow.units").empty());
    EXPECT_FALSE(r.model->table.retrieve.has_value()) << "no database source";
  }
}

// ---- every expression of the corpora compiles -------------------------------------------------

// What an expression of an object sees at compile time: its columns and computed fields.
class ObjectNames : public ExpressionContext {
 public:
  explicit ObjectNames(const Model& m) : m_(m) {
    for (const Control* c : m.controls_of("compute")) computed_.push_back(c->name);
  }
  int find_column(std::string_view name) const override { return m_.column_number(name); }
  int column_count() const override { return static_cast<int>(m_.column_count()); }
  int find_computed(std::string_view name) const override {
    for (std::size_t i = 0; i < computed_.size(); ++i)
      if (iequals(computed_[i], name)) return static_cast<int>(i);
    return -1;
  }
  int find_argument(std::string_view name) const override {
    for (std::size_t i = 0; i < m_.table.arguments.size(); ++i)
      if (iequals(m_.table.arguments[i].name, name)) return static_cast<int>(i);
    return -1;
  }
  const rt::Value& column_value(long, int) const override { return null_; }
  long row_count() const override { return 0; }

 private:
  const Model& m_;
  std::vector<std::string> computed_;
  rt::Value null_;
};

struct FoundExpression {
  std::string where;
  std::string text;
};

// The expressions an object holds: computed fields, property expressions ("default<TAB>expr"),
// validation rules, the filter, the sort keys, group keys, and the arguments and criteria of
// nested reports.
std::vector<FoundExpression> expressions_in(const Model& m) {
  std::vector<FoundExpression> out;
  auto property = [&](const std::string& owner, const SyntaxItem& a) {
    if (a.value.is_list()) return;
    const std::string& t = a.value.text;
    if (const auto tab = t.find('\t'); tab != std::string::npos && !rt::trim(t.substr(tab + 1), true).empty())
      out.push_back({owner + "." + a.name, t.substr(tab + 1)});
  };
  for (const Control& c : m.controls) {
    for (const SyntaxItem& a : c.attrs) {
      if (c.kind == "compute" && iequals(a.name, "expression")) out.push_back({c.name + ".expression", a.value.text});
      else if (c.kind == "report" && iequals(a.name, "nest_arguments") && a.value.is_list()) {
        for (const SyntaxItem& arg : a.value.items)
          for (const SyntaxItem& v : arg.value.items)
            if (!v.value.is_list()) out.push_back({c.name + ".nest_arguments", v.value.text});
      } else {
        property(c.name, a);
      }
    }
  }
  for (const Section& b : m.bands)
    for (const SyntaxItem& a : b.items) property(b.keyword, a);
  for (const Section& g : m.groups)
    if (const SyntaxValue* by = g.find("by"); by && by->is_list())
      for (const SyntaxItem& k : by->items)
        if (!k.value.is_list() && !k.value.text.empty()) out.push_back({"group.by", k.value.text});
  for (const Column& c : m.table.columns)
    if (c.validation && !rt::trim(*c.validation, true).empty())
      out.push_back({c.name + ".validation", *c.validation});
  if (m.table.filter && !rt::trim(*m.table.filter, true).empty()) out.push_back({"table.filter", *m.table.filter});
  if (m.table.sort)
    for (const SortKey& k : parse_sort_keys(*m.table.sort)) out.push_back({"table.sort", k.expression});
  return out;
}

// Functions the corpora call that belong to other applications (the class library's own global
// functions and its services), not to the engine.
bool calls_foreign_function(const std::string& error) {
  static constexpr const char* foreign[] = {"of_", "f_", "gf_", "uf_", "wf_"};
  const std::size_t at = error.find("Unknown function '");
  if (at == std::string::npos) return false;
  const std::string name = ascii_lower(error.substr(at + 18));
  for (const char* prefix : foreign)
    if (name.starts_with(prefix)) return true;
  return false;
}

void check_expressions(const fs::path& dir, int& compiled, std::vector<std::string>& foreign) {
  for (const fs::path& p : sources_in(dir)) {
    ModelResult r = parse_model(read_file(p));
    ASSERT_TRUE(r) << p << ": " << r.error;
    const ObjectNames names(*r.model);
    for (const FoundExpression& e : expressions_in(*r.model)) {
      std::string error;
      if (Expression::compile(e.text, names, error)) {
        ++compiled;
        continue;
      }
      const std::string line = p.filename().string() + " " + e.where + ": " + e.text + " -> " + error;
      if (calls_foreign_function(error)) foreign.push_back(line);
      else ADD_FAILURE() << line;
    }
  }
}

TEST(DwCorpus, EveryExpressionOfBothCorporaCompiles) {
  int compiled = 0;
  std::vector<std::string> foreign;
  int folders = 0;
  for (const char* name : {"sales-example", "class-library"}) {
    const fs::path dir = source_dir() / ".." / "shared" / "corpus" / "srd" / name;
    if (!fs::is_directory(dir)) continue;
    ++folders;
    check_expressions(dir, compiled, foreign);
  }
  if (folders == 0) GTEST_SKIP() << "no corpus";
  EXPECT_GT(compiled, 200);
  for (const std::string& line : foreign) std::cout << "[foreign] " << line << "\n";
  std::cout << compiled << " expressions compiled, " << foreign.size() << " call other applications' functions\n";
}

}  // namespace
}  // namespace platform::dw
