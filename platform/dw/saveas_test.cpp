// Tests of SaveAs: each supported type written and read back (the SQL statements run in SQLite,
// the XML file in ISO-8859-1 bytes), headings, refused types, and failures that must leave the
// file as it was and no stray file behind.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"
#include "platform/dw/test_support.h"

namespace platform::dw {
namespace {

namespace fs = std::filesystem;
using rt::Value;

constexpr const char* emp_source = R"src(release 19;
datawindow(units=0 processing=1)
table(column=(type=long name=id dbname="emp.id" key=yes update=yes)
 column=(type=char(40) name=name dbname="emp.name" update=yes)
 column=(type=decimal(2) name=amount dbname="emp.amount" update=yes)
 column=(type=date name=born dbname="emp.born" update=yes)
 column=(type=datetime name=at dbname="emp.at" update=yes)
 column=(type=char(10) name=shown dbname="other.shown")
 update="emp" updatewhere=0)
text(band=header name=id_t text="Código")
text(band=header name=name_t text="Nome <completo>")
)src";

class DwSaveAs : public ::testing::Test {
 protected:
  DwSaveAs() : ds(model_of(emp_source)) {
    dir = fs::temp_directory_path() / ("dw2io_saveas_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    add(1, "O'Brien, \"Jr\"", "10.50", rt::Date{2024, 3, 5}, rt::DateTime{{2024, 3, 5}, {10, 11, 12, 500000}});
    add(2, nullptr, nullptr, std::nullopt, std::nullopt);
    add(3, "<b>&amp; ação'); DROP TABLE emp; --", "-1", rt::Date{1999, 12, 31}, std::nullopt);
  }
  ~DwSaveAs() override { fs::remove_all(dir); }
  void add(long id, const char* name, const char* amount, std::optional<rt::Date> born,
           std::optional<rt::DateTime> at) {
    const long r = add_row(ds, id, name, amount, born, at);
    ds.set_item(r, "shown", Value::string("s"));
  }
  // Files of the folder other than `keep`.
  int files_in_dir() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }
  DataStore ds;
  fs::path dir;
};

TEST_F(DwSaveAs, EachTextTypeWrittenAsTheEngineDoes) {
  struct Case {
    SaveAsType type;
    bool headings;
    const char* content;
    const char* what;
  };
  const Case cases[] = {
      {SaveAsType::Text, false,
       "1\tO'Brien, \"Jr\"\t10.50\t2024-03-05\t2024-03-05 10:11:12.500000\ts\r\n"
       "2\t\t\t\t\ts\r\n"
       "3\t<b>&amp; ação'); DROP TABLE emp; --\t-1\t1999-12-31\t\ts\r\n",
       "tab-separated rows, nulls empty"},
      {SaveAsType::Text, true,
       "id\tname\tamount\tborn\tat\tshown\r\n1\tO'Brien, \"Jr\"\t10.50\t2024-03-05\t2024-03-05 10:11:12.500000\ts\r\n"
       "2\t\t\t\t\ts\r\n3\t<b>&amp; ação'); DROP TABLE emp; --\t-1\t1999-12-31\t\ts\r\n",
       "headings are the column names"},
      {SaveAsType::CSV, true,
       "id,name,amount,born,at,shown\r\n1,\"O'Brien, \"\"Jr\"\"\",10.50,2024-03-05,2024-03-05 10:11:12.500000,s\r\n"
       "2,,,,,s\r\n3,<b>&amp; ação'); DROP TABLE emp; --,-1,1999-12-31,,s\r\n",
       "CSV quotes only where needed"},
      {SaveAsType::HTMLTable, true,
       "<table border=\"1\">\r\n"
       "<tr><th>Código</th><th>Nome &lt;completo&gt;</th><th>amount</th><th>born</th><th>at</th><th>shown</th></tr>\r\n"
       "<tr><td>1</td><td>O&#39;Brien, &quot;Jr&quot;</td><td>10.50</td><td>2024-03-05</td><td>2024-03-05 10:11:12.500000</td><td>s</td></tr>\r\n"
       "<tr><td>2</td><td></td><td></td><td></td><td></td><td>s</td></tr>\r\n"
       "<tr><td>3</td><td>&lt;b&gt;&amp;amp; ação&#39;); DROP TABLE emp; --</td><td>-1</td><td>1999-12-31</td><td></td><td>s</td></tr>\r\n"
       "</table>\r\n",
       "every value HTML-escaped, headings from the header labels"},
      {SaveAsType::SQLInsert, false,
       "INSERT INTO emp ( id, name, amount, born, at ) VALUES ( 1, 'O''Brien, \"Jr\"', 10.50, '2024-03-05', "
       "'2024-03-05 10:11:12.500000' );\r\n"
       "INSERT INTO emp ( id, name, amount, born, at ) VALUES ( 2, NULL, NULL, NULL, NULL );\r\n"
       "INSERT INTO emp ( id, name, amount, born, at ) VALUES ( 3, '<b>&amp; ação''); DROP TABLE emp; --', -1, "
       "'1999-12-31', NULL );\r\n",
       "the update table's columns, values as literals"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "out.txt";
    ASSERT_EQ(ds.save_as(file.string(), c.type, c.headings), 1) << c.what << ": " << ds.last_error();
    EXPECT_EQ(read_file(file), c.content) << c.what;
    EXPECT_EQ(files_in_dir(), 1) << c.what << ": no temporary file left";
  }
}

TEST_F(DwSaveAs, SqlInsertStatementsRunAndGiveTheRowsBack) {
  const fs::path file = dir / "rows.sql";
  ASSERT_EQ(ds.save_as(file.string(), SaveAsType::SQLInsert, false), 1) << ds.last_error();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  const std::string script = "CREATE TABLE emp (id INTEGER, name TEXT, amount TEXT, born TEXT, at TEXT);" + read_file(file);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, name, amount, born, at FROM emp ORDER BY id", -1, &st, nullptr), SQLITE_OK);
  std::string rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < 5; ++c) {
      const auto* t = sqlite3_column_text(st, c);
      rows += t ? reinterpret_cast<const char*>(t) : "NULL";
      rows += c < 4 ? "|" : "\n";
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows,
            "1|O'Brien, \"Jr\"|10.5|2024-03-05|2024-03-05 10:11:12.500000\n"
            "2|NULL|NULL|NULL|NULL\n"
            "3|<b>&amp; ação'); DROP TABLE emp; --|-1|1999-12-31|NULL\n")
      << "a quote in a text stays inside its literal";
}

TEST_F(DwSaveAs, XmlFileInTheTemplatesEncoding) {
  DataStore msg(system_object("d_msg01ext"));
  const long r = msg.insert_row(0);
  msg.set_item(r, "smsgid", Value::string("id"));
  msg.set_item(r, "nmsgtype", Value::long_(2));
  msg.set_item(r, "smsgtexto", Value::string("ção € 日"));
  const fs::path file = dir / "msg.xml";
  ASSERT_EQ(msg.save_as(file.string(), SaveAsType::XML, false), 1) << msg.last_error();
  EXPECT_EQ(read_file(file),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>"
            "<msg><it><id>id</id><tp>2</tp><tx>\xE7\xE3o &#8364; &#26085;</tx></it></msg>")
      << "ISO-8859-1 bytes, the rest as references";
  // Read back from the file's bytes (a single-byte text) into a new list.
  DataStore back(system_object("d_msg01ext"));
  ASSERT_EQ(back.import_string(read_file(file)), 1) << back.last_error();
  EXPECT_EQ(back.get_item_string(1, "smsgtexto"), "ção € 日");

  // Without a template the engine writes UTF-16LE with its byte-order mark.
  DataStore plain(model_of(emp_source));
  plain.insert_row(0);
  plain.set_item(1, "name", Value::string("é"));
  ASSERT_EQ(plain.save_as(file.string(), SaveAsType::XML, false), 1) << plain.last_error();
  const std::string bytes = read_file(file);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  EXPECT_NE(bytes.find(std::string("\xE9\0", 2)), std::string::npos);
  DataStore back_plain(model_of(emp_source));
  ASSERT_EQ(back_plain.import_string(bytes), 1) << back_plain.last_error();
  EXPECT_EQ(back_plain.get_item_string(1, "name"), "é") << "the UTF-16 file reads back";
}

TEST_F(DwSaveAs, RefusedTypesAndFailuresLeaveTheOldFile) {
  const fs::path file = dir / "keep.txt";
  {
    std::ofstream f(file, std::ios::binary);
    f << "old content";
  }
  for (SaveAsType t : {SaveAsType::PDF, SaveAsType::Excel, SaveAsType::Excel8, SaveAsType::WMF, SaveAsType::PSReport,
                       SaveAsType::Clipboard, SaveAsType::DBase3, SaveAsType::XSLFO}) {
    EXPECT_EQ(ds.save_as(file.string(), t, true), -1) << saveas_type_name(t);
    EXPECT_NE(ds.last_error(), "") << saveas_type_name(t);
    EXPECT_EQ(read_file(file), "old content") << saveas_type_name(t);
  }
  DataStore no_table(system_object("d_msg01ext"));
  EXPECT_EQ(no_table.save_as(file.string(), SaveAsType::SQLInsert, false), -1) << "no update table";
  EXPECT_EQ(read_file(file), "old content");
  EXPECT_EQ(ds.save_as((dir / "no" / "such" / "folder.txt").string(), SaveAsType::Text, false), -1);
  EXPECT_NE(ds.last_error().find("folder.txt"), std::string::npos) << ds.last_error();
  // A folder where the file should be: the rename fails and the written copy is removed.
  fs::create_directory(dir / "a_folder");
  EXPECT_EQ(ds.save_as((dir / "a_folder").string(), SaveAsType::CSV, false), -1);
  EXPECT_TRUE(fs::is_directory(dir / "a_folder"));
  EXPECT_EQ(files_in_dir(), 2) << "keep.txt and a_folder, no temporary file";
  // A success replaces the old file whole.
  EXPECT_EQ(ds.save_as(file.string(), SaveAsType::Text, false), 1);
  EXPECT_EQ(read_file(file).substr(0, 2), "1\t");
}

TEST(DwSaveAsTypes, NamesInAnyCaseWithOrWithoutTheBang) {
  struct Case {
    const char* text;
    std::optional<SaveAsType> type;
  };
  const Case cases[] = {
      {"CSV!", SaveAsType::CSV},         {"csv", SaveAsType::CSV},           {"Text!", SaveAsType::Text},
      {"HTMLTABLE", SaveAsType::HTMLTable}, {"sqlinsert!", SaveAsType::SQLInsert}, {"XML", SaveAsType::XML},
      {"pdf!", SaveAsType::PDF},         {"Excel8!", SaveAsType::Excel8},    {"XSLFO", SaveAsType::XSLFO},
      {"", std::nullopt},                {"!", std::nullopt},                {"TXT", std::nullopt},
      {"CSV!!", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(saveas_type_from_name(c.text), c.type) << c.text;
  EXPECT_EQ(saveas_type_name(SaveAsType::HTMLTable), "HTMLTable!");
}

// File names up to the 255 bytes a file system takes are saved (the temporary file beside the
// target must not make the name longer than that), and nothing else is left in the folder.
TEST_F(DwSaveAs, NamesOfEveryValidLengthAreSaved) {
  for (std::size_t length : {249u, 250u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".txt";
    const fs::path file = dir / name;
    ASSERT_EQ(ds.save_as(file.string(), SaveAsType::Text, false), 1) << ds.last_error();
    EXPECT_EQ(read_file(file).substr(0, 2), "1\t");
    fs::remove(file);
    EXPECT_EQ(files_in_dir(), 0);
  }
  // A name over the limit is the file system's refusal, reported as such.
  const fs::path too_long = dir / std::string(256, 'n');
  EXPECT_EQ(ds.save_as(too_long.string(), SaveAsType::Text, false), -1);
  EXPECT_FALSE(ds.last_error().empty());
  EXPECT_EQ(files_in_dir(), 0);
}

// Control characters in the data do not make the HTML table invalid: libxml2's HTML parser reads
// it without one error, and the other texts stay as they were.
TEST_F(DwSaveAs, HtmlTableOfControlCharactersIsValidHtml) {
  const std::string nasty = std::string("a\x01" "b\x1B" "[0m\x7F") + std::string("\0", 1) + "c\xC2\x85" "d\xFF" "\te";
  ds.set_item(1, "name", Value::string(nasty));
  const fs::path file = dir / "t.html";
  ASSERT_EQ(ds.save_as(file.string(), SaveAsType::HTMLTable, true), 1) << ds.last_error();
  const std::string html = read_file(file);
  for (char c : html) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7F) << "raw control " << int(b);
  }
  int errors = 0;
  xmlSetStructuredErrorFunc(&errors, [](void* count, xmlErrorPtr) { ++*static_cast<int*>(count); });
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), "t.html", "UTF-8",
                                  HTML_PARSE_NONET);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
  const std::string content = reinterpret_cast<const char*>(text);
  xmlFree(text);
  xmlFreeDoc(doc);
  EXPECT_EQ(errors, 0) << html;
  EXPECT_NE(content.find("a\xEF\xBF\xBD" "b\xEF\xBF\xBD[0m\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD" "d\xEF\xBF\xBD\te"),
            std::string::npos)
      << content;
  EXPECT_NE(content.find("<b>&amp; ação'); DROP TABLE emp; --"), std::string::npos) << "escaped, read back as written";
}

}  // namespace
}  // namespace platform::dw
