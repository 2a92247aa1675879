// Tests of ImportString: tab-separated and CSV text with row and column ranges, line ends, values
// that do not fit (nothing half-imported), too many columns and bad arguments; XML through the
// system's import templates and in the default form; and XML that tries to reach files or the
// network or to blow up through entities.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

constexpr const char* typed_source = R"src(release 19;
datawindow(units=0 processing=1)
table(column=(type=long name=id dbname="t.id" key=yes update=yes)
 column=(type=char(20) name=name dbname="t.name" update=yes)
 column=(type=decimal(2) name=amount dbname="t.amount" update=yes)
 column=(type=date name=born dbname="t.born" update=yes)
 column=(type=datetime name=at dbname="t.at" update=yes)
 column=(type=time name=hour dbname="t.hour" initial="08:00:00" update=yes)
 update="t")
)src";

class DwImportText : public ::testing::Test {
 protected:
  DwImportText() : ds(model_of(typed_source)) {}
  DataStore ds;
};

TEST_F(DwImportText, CasesOfRangesLineEndsAndValues) {
  struct Case {
    const char* text;
    long start_row, end_row, start_column, end_column, dw_start_column;
    long answer;
    const char* data;  // DataWindow.Data afterwards
    const char* what;
  };
  const Case cases[] = {
      {"1\tAna\t10.5\t2024-03-05\t2024-03-05 10:11:12\t09:30:00\r\n2\tBia\t3\t\t\t\r\n", 1, 0, 1, 0, 1, 2,
       "1\tAna\t10.5\t2024-03-05\t2024-03-05 10:11:12\t09:30:00\r\n2\tBia\t3\t\t\t",
       "CR LF lines, every type, empty values"},
      {"1\tAna\n2\tBia\n", 1, 0, 1, 0, 1, 2, "1\tAna\t\t\t\t08:00:00\r\n2\tBia\t\t\t\t08:00:00",
       "LF lines; columns not in the text keep the new row's initial values"},
      {"1\tAna\r\n2\tBia", 1, 0, 1, 0, 1, 2, "1\tAna\t\t\t\t08:00:00\r\n2\tBia\t\t\t\t08:00:00",
       "no line end after the last line"},
      {"id\tname\r\n1\tAna\r\n2\tBia\r\n3\tCid\r\n", 2, 3, 1, 0, 1, 2,
       "1\tAna\t\t\t\t08:00:00\r\n2\tBia\t\t\t\t08:00:00", "rows 2 to 3 skip a heading line"},
      {"x\tAna\t1\r\ny\tBia\t2\r\n", 1, 0, 2, 3, 2, 2, "\tAna\t1\t\t\t08:00:00\r\n\tBia\t2\t\t\t08:00:00",
       "text columns 2..3 into the object's columns 2..3"},
      {"Ana\t7\r\n", 1, 0, 1, 0, 2, 1, "\tAna\t7\t\t\t08:00:00", "the text fills from the object's column 2"},
      {"1\r\n\r\n2\r\n\r\n\r\n", 1, 0, 1, 0, 1, 3, "1\t\t\t\t\t08:00:00\r\n\t\t\t\t\t08:00:00\r\n2\t\t\t\t\t08:00:00",
       "an empty line inside is a row, empty lines at the end are none"},
      {"", 1, 0, 1, 0, 1, import_answer::no_rows, "", "an empty text"},
      {"\r\n\r\n", 1, 0, 1, 0, 1, import_answer::no_rows, "", "only line ends"},
      {"1\r\n2\r\n", 3, 0, 1, 0, 1, import_answer::no_rows, "", "the start row past the last row"},
      {"1\r\n2\r\n", 2, 1, 1, 0, 1, import_answer::invalid_argument, "", "the end row before the start row"},
      {"1\t2\r\n", 1, 0, 2, 1, 1, import_answer::invalid_argument, "", "the end column before the start column"},
      {"1\r\n", 1, 0, 1, 0, 7, import_answer::invalid_argument, "", "no object column 7"},
      {"1\ta\t1\t2024-01-01\t2024-01-01\t10:00\textra\r\n", 1, 0, 1, 0, 1, import_answer::too_many_columns, "",
       "seven values for six columns"},
      {"a\tb\tc\r\n", 1, 0, 1, 0, 5, import_answer::too_many_columns, "", "three values from column 5 of 6"},
      {"1\tAna\r\nx\tBia\r\n", 1, 0, 1, 0, 1, import_answer::invalid_input, "",
       "a text in the long column of the second row imports nothing"},
      {"1\tAna\t1.2.3\r\n", 1, 0, 1, 0, 1, import_answer::invalid_input, "", "not a decimal"},
      {"1\tAna\t1\t2024-02-30\r\n", 1, 0, 1, 0, 1, import_answer::invalid_input, "", "no such date"},
      {"1\tAna\t1\t2024-02-03\t2024-02-03 25:00\r\n", 1, 0, 1, 0, 1, import_answer::invalid_input, "",
       "no such hour"},
      {"99999999999\r\n", 1, 0, 1, 0, 1, import_answer::invalid_input, "", "too big for a long"},
  };
  for (const Case& c : cases) {
    DataStore fresh(model_of(typed_source));
    const long got = fresh.import_string(SaveAsType::Text, c.text, c.start_row, c.end_row, c.start_column,
                                         c.end_column, c.dw_start_column);
    EXPECT_EQ(got, c.answer) << c.what << ": " << fresh.last_error();
    EXPECT_EQ(fresh.describe("DataWindow.Data"), c.data) << c.what;
    if (c.answer < 0) {
      EXPECT_EQ(fresh.row_count(), 0) << c.what;
      EXPECT_NE(fresh.last_error(), "") << c.what;
    }
  }
}

TEST_F(DwImportText, ImportedRowsAreNewModifiedAndFailuresLeaveEarlierRows) {
  ASSERT_EQ(ds.import_string("1\tAna\r\n"), 1);
  EXPECT_EQ(ds.get_item_status(1, 0, Buffer::Primary), ItemStatus::NewModified);
  EXPECT_EQ(ds.get_item_status(1, "name", Buffer::Primary), ItemStatus::DataModified);
  EXPECT_EQ(ds.import_string("2\tBia\r\nbad\tCid\r\n"), import_answer::invalid_input);
  EXPECT_EQ(ds.row_count(), 1) << "the first row of the failed text is not kept";
  EXPECT_EQ(ds.import_string("3\tDan\r\n"), 1);
  EXPECT_EQ(ds.describe("DataWindow.Data"), "1\tAna\t\t\t\t08:00:00\r\n3\tDan\t\t\t\t08:00:00");
  EXPECT_EQ(ds.get_item_number(2, "id"), rt::Decimal(3));
  ASSERT_EQ(ds.import_string("<rows><row/></rows>"), 1) << "a row without values";
  EXPECT_EQ(ds.get_item_status(3, 0, Buffer::Primary), ItemStatus::NewModified);
}

TEST_F(DwImportText, CsvFieldsWithQuotesCommasAndLineBreaks) {
  const std::string csv = "1,\"Silva, Ana\"\r\n2,\"a \"\"b\"\"\"\r\n3,\"two\r\nlines\"\r\n4,\r\n";
  ASSERT_EQ(ds.import_string(SaveAsType::CSV, csv), 4) << ds.last_error();
  EXPECT_EQ(ds.get_item_string(1, "name"), "Silva, Ana");
  EXPECT_EQ(ds.get_item_string(2, "name"), "a \"b\"");
  EXPECT_EQ(ds.get_item_string(3, "name"), "two\r\nlines");
  EXPECT_EQ(ds.get_item_string(4, "name"), "") << "an empty text field is an empty text";
  EXPECT_EQ(ds.import_string(SaveAsType::CSV, "5,\"open\r\n"), import_answer::invalid_input);
  EXPECT_EQ(ds.row_count(), 4);
}

TEST_F(DwImportText, TypesThatCannotBeImported) {
  for (SaveAsType t : {SaveAsType::PDF, SaveAsType::HTMLTable, SaveAsType::SQLInsert, SaveAsType::Excel}) {
    EXPECT_EQ(ds.import_string(t, "1\r\n"), import_answer::invalid_argument) << saveas_type_name(t);
  }
  EXPECT_EQ(ds.row_count(), 0);
}

// ---- XML -------------------------------------------------------------------------------------

class DwImportXml : public ::testing::Test {
 protected:
  DwImportXml() : msg(system_object("d_msg01ext")), bag(system_object("d_context01ext")) {}
  DataStore msg;
  DataStore bag;
};

TEST_F(DwImportXml, MessageListDocumentsThroughTheTemplate) {
  struct Case {
    const char* xml;
    long answer;
    const char* data;
    const char* what;
  };
  const Case cases[] = {
      {R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?><msg><it><id>a</id><tp>2</tp><tx>x &amp; &lt;y&gt;</tx></it><it><id>b</id><tp>4</tp><tx>ção</tx></it></msg>)",
       2, "a\t2\tx & <y>\r\nb\t4\tção", "the list's own form; UTF-8 text whatever the declaration says"},
      {"<msg><it><id>k</id><tp>1</tp><tx>&#26085;&#26412; &#233; &#x20AC;</tx></it></msg>", 1,
       "k\t1\t日本 é €", "character references, no declaration"},
      {"<msg>\r\n  <it>\r\n    <tx>only text</tx>\r\n  </it>\r\n</msg>", 1, "\t\tonly text",
       "missing children leave the fields null; whitespace between elements"},
      {"<msg><it><tp></tp><id></id><tx></tx><extra>z</extra></it></msg>", 1, "\t\t",
       "empty elements, children in another order, unknown elements ignored"},
      {"<msg><it a=\"1\"><id> spaced </id><tp> 3 </tp><tx>l1\nl2&#13;</tx></it></msg>", 1, "\"",
       "text kept as written, numbers trimmed"},
      {"<msg/>", import_answer::no_rows, "", "an empty list"},
      {"<msg><other/></msg>", import_answer::no_rows, "", "no it element"},
      {"<msg><it><tp>abc</tp></it></msg>", import_answer::invalid_input, "", "the type must be a number"},
      {"<msg><it><tp>1</tp></it><it><tp>1.5x</tp></it></msg>", import_answer::invalid_input, "",
       "a bad second row imports nothing"},
      {"<msg><it><tp>1</tp></it>", import_answer::xml_parse_error, "", "not well formed"},
      {"<msg><it><tx>&nbsp;</tx></it></msg>", import_answer::xml_parse_error, "", "an undeclared entity"},
  };
  for (const Case& c : cases) {
    DataStore ds(system_object("d_msg01ext"));
    const long got = ds.import_string(c.xml);
    EXPECT_EQ(got, c.answer) << c.what << ": " << ds.last_error();
    if (std::string(c.data) == "\"") {
      EXPECT_EQ(ds.get_item_string(1, "smsgid"), " spaced ") << c.what;
      EXPECT_EQ(ds.get_item_number(1, "nmsgtype"), rt::Decimal(3)) << c.what;
      EXPECT_EQ(ds.get_item_string(1, "smsgtexto"), "l1\nl2\r") << c.what;
    } else {
      EXPECT_EQ(ds.describe("DataWindow.Data"), c.data) << c.what;
    }
    if (c.answer < 0) {
      EXPECT_EQ(ds.row_count(), 0) << c.what;
    }
  }
}

TEST_F(DwImportXml, NullAndEmptyElementsAndRowRanges) {
  const char* doc = "<msg><it><id>1</id></it><it><id>2</id></it><it><id>3</id></it><it><id>4</id></it></msg>";
  EXPECT_EQ(msg.import_string(SaveAsType::XML, doc, 2, 3), 2);
  EXPECT_EQ(msg.describe("DataWindow.Data"), "2\t\t\r\n3\t\t");
  EXPECT_TRUE(msg.get_item(1, "nmsgtype").is_null()) << "a missing tp is null";
  EXPECT_EQ(msg.import_string(SaveAsType::XML, doc, 5), import_answer::no_rows);
  EXPECT_EQ(msg.import_string(SaveAsType::XML, doc, 3, 2), import_answer::invalid_argument);
  EXPECT_EQ(msg.row_count(), 2);
}

TEST_F(DwImportXml, ParameterBagDocumentReadsAsMessages) {
  // A bag's XML: a keyed entry (empty tp) and an erro entry (empty id).
  const char* doc = R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?><msg><it><id>a</id><tp></tp><tx>1</tx></it><it><id></id><tp>2</tp><tx>x</tx></it></msg>)";
  ASSERT_EQ(msg.import_string(doc), 2);
  EXPECT_EQ(msg.get_item_string(1, "smsgid"), "a");
  EXPECT_TRUE(msg.get_item(1, "nmsgtype").is_null());
  EXPECT_EQ(msg.get_item_string(2, "smsgid"), "");
  EXPECT_EQ(msg.get_item_number(2, "nmsgtype"), rt::Decimal(2));
  ASSERT_EQ(bag.import_string(doc), 2) << bag.last_error();
  EXPECT_EQ(bag.get_item_string(1, "key"), "a");
  EXPECT_EQ(bag.get_item_string(2, "value"), "x");
  EXPECT_TRUE(bag.get_item(2, "id").is_null()) << "the id column is not in the template";
}

constexpr const char* plain_source = R"src(release 19;
datawindow(units=0 processing=1)
table(column=(type=long name=id dbname="id")
 column=(type=char(10) name=name dbname="name"))
)src";

TEST(DwImportXmlDefault, RowsUnderTheRootColumnsByName) {
  DataStore ds(model_of(plain_source));
  EXPECT_EQ(ds.import_string("<d_plain><d_plain_row><name>Ana</name><id>1</id></d_plain_row>"
                             "<d_plain_row><ID>2</ID><zzz>9</zzz></d_plain_row></d_plain>"),
            2)
      << ds.last_error();
  EXPECT_EQ(ds.describe("DataWindow.Data"), "1\tAna\r\n2\t");
  EXPECT_EQ(ds.import_string("<rows><row><id>x</id></row></rows>"), import_answer::invalid_input);
  EXPECT_EQ(ds.row_count(), 2);
}

TEST(DwImportXmlDefault, TemplateThatDoesNotExistOrDoesNotFit) {
  struct Case {
    const char* sections;
    const char* what;
  };
  const Case cases[] = {
      {R"(import.xml(usetemplate="nope"))", "no template of that name"},
      {R"(export.xml(template=(name="t" xml="<r><row><id>id</id></row></r>")) import.xml(usetemplate="t"))",
       "no detail element"},
      {R"(export.xml(template=(name="t" xml="<r><row __pbband=~"detail~"><a>b</a></row></r>")) import.xml(usetemplate="t"))",
       "no column referred to"},
      {R"(export.xml(template=(name="t" xml="<r><row __pbband=~"detail~">")) import.xml(usetemplate="t"))",
       "a template that is not well formed"},
  };
  for (const Case& c : cases) {
    DataStore ds(model_of(std::string(plain_source) + c.sections + "\n"));
    EXPECT_EQ(ds.import_string("<r><row><id>1</id></row></r>"), import_answer::xml_template) << c.what;
    EXPECT_EQ(ds.row_count(), 0) << c.what;
  }
}

TEST(DwImportXmlDefault, TemplateWithAttributesAndNestedElements) {
  DataStore ds(model_of(std::string(plain_source) +
                        R"(export.xml(template=(name="t" xml="<list><head>id</head><group><p __pbband=~"detail~" key=~"id~"><who><n>name</n></who></p></group></list>")) import.xml(usetemplate="t"))"
                        "\n"));
  EXPECT_EQ(ds.import_string("<list><head>99</head><group><p key=\"7\"><who><n>Ana</n></who></p>"
                             "<p key=\"8\"/></group><group><p><who><n>Bia</n></who></p></group></list>"),
            3)
      << ds.last_error();
  EXPECT_EQ(ds.describe("DataWindow.Data"), "7\tAna\r\n8\t\r\n\tBia") << "the header's reference is not read";
}

// ---- XML attacks -------------------------------------------------------------------------------

TEST_F(DwImportXml, EntityDeclarationsAreRefusedAndNothingIsFetched) {
  const fs::path secret = fs::temp_directory_path() / ("dw2io_secret_" + std::to_string(::getpid()));
  {
    std::ofstream f(secret);
    f << "TOP SECRET";
  }
  const std::string url = "file://" + secret.string();
  struct Case {
    std::string xml;
    const char* what;
  };
  const Case cases[] = {
      {"<!DOCTYPE msg [<!ENTITY xxe SYSTEM \"" + url + "\">]><msg><it><tx>&xxe;</tx></it></msg>",
       "an external entity naming a file (XXE)"},
      {"<!DOCTYPE msg [<!ENTITY xxe SYSTEM \"http://127.0.0.1:9/x\">]><msg><it><tx>&xxe;</tx></it></msg>",
       "an external entity naming a URL"},
      {"<!DOCTYPE msg [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><msg><it><tx>x</tx></it></msg>",
       "a parameter entity"},
      {"<!DOCTYPE msg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
       "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">"
       "<!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]><msg><it><tx>&i;</tx></it></msg>",
       "billion laughs"},
      {"<!DOCTYPE msg [<!ENTITY plain \"harmless\">]><msg><it><tx>x</tx></it></msg>",
       "an internal entity even when unused"},
  };
  for (const Case& c : cases) {
    DataStore ds(system_object("d_msg01ext"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ds.import_string(c.xml), import_answer::xml_parse_error) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_EQ(ds.row_count(), 0) << c.what;
    EXPECT_NE(ds.last_error().find("entities"), std::string::npos) << c.what << ": " << ds.last_error();
  }
  // A DOCTYPE without declarations is harmless: its external DTD is not read, so neither the
  // secret nor a DTD that would not parse gets in the way.
  DataStore ds(system_object("d_msg01ext"));
  EXPECT_EQ(ds.import_string("<!DOCTYPE msg SYSTEM \"" + url + "\"><msg><it><tx>ok</tx></it></msg>"), 1)
      << ds.last_error();
  EXPECT_EQ(ds.get_item_string(1, "smsgtexto"), "ok");
  fs::remove(secret);
}

// Every truncation and every single-byte change of a document imports completely or not at
// all: a negative answer leaves the rows as they were, a positive one adds that many rows.
TEST_F(DwImportXml, DamagedDocumentsImportWholeOrNothing) {
  const std::string doc =
      R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?><msg><it><id>a&amp;b</id><tp>2</tp>)"
      R"(<tx>ação &#26085;</tx></it><it><id>c</id><tp>12</tp><tx><![CDATA[<x>]]></tx></it></msg>)";
  const Model object = system_object("d_msg01ext");
  const auto check = [&](const std::string& text, const std::string& what) {
    DataStore ds(object);
    ASSERT_EQ(ds.import_string("<msg><it><id>kept</id></it></msg>"), 1);
    const long got = ds.import_string(text);
    if (got < 0) {
      EXPECT_EQ(ds.row_count(), 1) << what;
      EXPECT_NE(ds.last_error(), "") << what;
    } else {
      EXPECT_EQ(ds.row_count(), 1 + got) << what;
    }
    EXPECT_EQ(ds.get_item_string(1, "smsgid"), "kept") << what;
  };
  for (std::size_t n = 0; n < doc.size(); ++n) check(doc.substr(0, n), "truncated at " + std::to_string(n));
  const char replacements[] = {'<', '>', '&', '\0', '"', 'x', '\xC3', '\xFF', '\t'};
  for (std::size_t i = 0; i < doc.size(); ++i) {
    for (char r : replacements) {
      std::string bad = doc;
      bad[i] = r;
      check(bad, "byte " + std::to_string(i) + " changed");
    }
  }
}

}  // namespace
}  // namespace platform::dw
