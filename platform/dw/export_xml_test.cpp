// Tests of DataWindow.Data.XML and DataWindow.Data: the message list and parameter bag objects
// through their export templates with accented and non-Latin-1 characters under ISO-8859-1,
// escaping, nulls, control characters, the default form, templates with header references,
// attributes and whitespace, and the round trip through ImportString.
#include <gtest/gtest.h>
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

constexpr std::string_view latin1_declaration =
    R"(<?xml version="1.0" encoding="ISO-8859-1" standalone="no"?>)";

// A message as the message list stores it.
void add_message(DataStore& ds, const char* id, std::optional<int> type, const char* text) {
  const long r = ds.insert_row(0);
  ASSERT_GT(r, 0);
  ASSERT_EQ(ds.set_item(r, "smsgid", text_or_null(id)), 1) << ds.last_error();
  ASSERT_EQ(ds.set_item(r, "nmsgtype", type ? Value::long_(*type) : Value::null(rt::Kind::Long)), 1);
  ASSERT_EQ(ds.set_item(r, "smsgtexto", text_or_null(text)), 1);
}

TEST(DwExportXml, MessageListThroughItsTemplate) {
  struct Case {
    const char* id;
    std::optional<int> type;
    const char* text;
    const char* element;  // the `it` element written
    const char* what;
  };
  const Case cases[] = {
      {"a", 2, "plain", "<it><id>a</id><tp>2</tp><tx>plain</tx></it>", "a plain message"},
      {"q", 1, "x & <y> \"z\" 'w'",
       "<it><id>q</id><tp>1</tp><tx>x &amp; &lt;y&gt; &quot;z&quot; &apos;w&apos;</tx></it>",
       "markup characters as the predefined entities"},
      {nullptr, std::nullopt, nullptr, "<it><id></id><tp></tp><tx></tx></it>", "nulls as empty elements"},
      {"", 5, "Atenção: não há saída", "<it><id></id><tp>5</tp><tx>Atenção: não há saída</tx></it>",
       "Latin-1 letters stay characters"},
      {"k", 4, "日本 € Ω", "<it><id>k</id><tp>4</tp><tx>&#26085;&#26412; &#8364; &#937;</tx></it>",
       "characters outside ISO-8859-1 as character references"},
      {"e", 4, "😀", "<it><id>e</id><tp>4</tp><tx>&#128512;</tx></it>", "a character beyond the BMP"},
      {"c", 3, "l1\r\nl2\tx\x01y", "<it><id>c</id><tp>3</tp><tx>l1&#13;\nl2\tx&#65533;y</tx></it>",
       "CR kept as a reference; a control character XML forbids becomes U+FFFD"},
      {"b", 7, "\xff\xfe", "<it><id>b</id><tp>7</tp><tx>&#65533;&#65533;</tx></it>", "bytes that are no UTF-8"},
  };
  for (const Case& c : cases) {
    DataStore ds(system_object("d_msg01ext"));
    add_message(ds, c.id, c.type, c.text);
    const std::string xml = ds.describe("DataWindow.Data.XML");
    EXPECT_EQ(xml, std::string(latin1_declaration) + "<msg>" + c.element + "</msg>") << c.what;
    // What XML escapes comes back as written (bytes that are no UTF-8 cannot).
    if (std::string(c.id ? c.id : "") == "b") continue;
    DataStore back(system_object("d_msg01ext"));
    ASSERT_EQ(back.import_string(xml), 1) << c.what << ": " << back.last_error();
    EXPECT_EQ(back.get_item_string(1, "smsgid").value_or(""), std::string(c.id ? c.id : "")) << c.what;
    std::string expected = c.text ? c.text : "";
    if (std::string(c.id ? c.id : "") == "c") expected = "l1\r\nl2\tx\xEF\xBF\xBDy";
    EXPECT_EQ(back.get_item_string(1, "smsgtexto").value_or(""), expected) << c.what;
    EXPECT_EQ(back.get_item(1, "nmsgtype").is_null(), !c.type.has_value()) << c.what;
  }
}

TEST(DwExportXml, ManyRowsEmptyListAndTheDeclarationLength) {
  DataStore ds(system_object("d_msg01ext"));
  EXPECT_EQ(ds.describe("DataWindow.Data.XML"), std::string(latin1_declaration) + "<msg></msg>");
  add_message(ds, "1", 1, "um");
  add_message(ds, "2", 2, "dois");
  const std::string xml = ds.describe("DataWindow.Data.XML");
  EXPECT_EQ(xml, std::string(latin1_declaration) +
                     "<msg><it><id>1</id><tp>1</tp><tx>um</tx></it><it><id>2</id><tp>2</tp><tx>dois</tx></it></msg>");
  // The DataStore layer drops the engine's 59-character declaration and writes its own.
  EXPECT_EQ(latin1_declaration.size(), 59u);
  EXPECT_EQ(xml.substr(59, 5), "<msg>");
  // Rows of the filter buffer are not exported.
  ASSERT_EQ(ds.set_filter("nmsgtype = 2"), 1);
  ASSERT_EQ(ds.filter(), 1);
  EXPECT_EQ(ds.describe("DataWindow.Data.XML"),
            std::string(latin1_declaration) + "<msg><it><id>2</id><tp>2</tp><tx>dois</tx></it></msg>");
}

TEST(DwExportXml, ParameterBagThroughItsTemplate) {
  DataStore bag(system_object("d_context01ext"));
  // A keyed entry (a, 1) and an erro entry x, as the bag stores them.
  long r = bag.insert_row(0);
  bag.set_item(r, "key", Value::string("a"));
  bag.set_item(r, "value", Value::string("1"));
  bag.set_item(r, "id", Value::long_(1));
  r = bag.insert_row(0);
  bag.set_item(r, "tipo", Value::long_(2));
  bag.set_item(r, "key", Value::string(""));
  bag.set_item(r, "value", Value::string("ação ☃"));
  bag.set_item(r, "id", Value::long_(2));
  const std::string xml = bag.describe("DataWindow.Data.XML");
  EXPECT_EQ(xml, std::string(latin1_declaration) +
                     "<msg><it><id>a</id><tp></tp><tx>1</tx></it><it><id></id><tp>2</tp><tx>ação &#9731;</tx></it></msg>");
  // The message list reads it back as two messages.
  DataStore msg(system_object("d_msg01ext"));
  ASSERT_EQ(msg.import_string(xml), 2) << msg.last_error();
  EXPECT_EQ(msg.describe("DataWindow.Data"), "a\t\t1\r\n\t2\tação ☃");
}

constexpr const char* plain_source = R"src($PBExportHeader$d_plain.srd
release 19;
datawindow(units=0 processing=1)
table(column=(type=long name=id dbname="id")
 column=(type=char(10) name=name dbname="name")
 column=(type=decimal(2) name=amount dbname="amount")
 column=(type=date name=born dbname="born")
 column=(type=datetime name=at dbname="at"))
compute(band=detail name=twice expression="amount * 2")
)src";

TEST(DwExportXml, DefaultFormWithoutTemplate) {
  DataStore ds(model_of(plain_source));
  EXPECT_EQ(ds.describe("DataWindow.Data.XML"),
            "<?xml version=\"1.0\" encoding=\"UTF-16LE\" standalone=\"no\"?>\r\n<d_plain></d_plain>");
  add_row(ds, 1, "Zoë & co", "10.50", rt::Date{2024, 3, 5}, rt::DateTime{{2024, 3, 5}, {10, 11, 12, 500000}});
  add_row(ds, 2, nullptr, nullptr, std::nullopt, std::nullopt);
  const std::string xml = ds.describe("DataWindow.Data.XML");
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-16LE\" standalone=\"no\"?>\r\n"
            "<d_plain><d_plain_row><id>1</id><name>Zoë &amp; co</name><amount>10.50</amount>"
            "<born>2024-03-05</born><at>2024-03-05 10:11:12.500000</at></d_plain_row>"
            "<d_plain_row><id>2</id><name></name><amount></amount><born></born><at></at></d_plain_row></d_plain>");
  EXPECT_EQ(xml.substr(59, 9), "<d_plain>") << "the engine's declaration line is 59 characters";
  DataStore back(model_of(plain_source));
  ASSERT_EQ(back.import_string(xml), 2) << back.last_error();
  EXPECT_EQ(back.describe("DataWindow.Data"), ds.describe("DataWindow.Data"));
}

TEST(DwExportXml, DefaultFormIsNamedAfterTheDataObject) {
  const fs::path dir = fs::temp_directory_path() / ("dw2io_export_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "d_from_file.srd";
  {
    std::ofstream f(file, std::ios::binary);
    f << "release 19;\ntable(column=(type=long name=id dbname=\"id\"))\n";
  }
  DataStore ds;
  ASSERT_EQ(ds.set_dataobject(file.string()), 1) << ds.last_error();
  ds.insert_row(0);
  EXPECT_EQ(ds.data_xml().substr(59), "<d_from_file><d_from_file_row><id></id></d_from_file_row></d_from_file>");
  fs::remove_all(dir);
}

TEST(DwExportXml, TemplateWithHeaderReferencesAttributesComputedFieldsAndWhitespace) {
  const std::string source =
      std::string(plain_source) +
      R"(export.xml(headgroups="1" includewhitespace="1" usetemplate="t" template=(comment="" encoding="UTF-8" name="t" xml="<?xml version=~"1.0~"?><list kind=~"static~" first=~"id~"><first>name</first><!-- a note --><p __pbband=~"detail~" key=~"id~"><n>name</n><c>twice</c><s>fixed text</s></p><end/></list>" ) ))"
      "\n";
  DataStore ds(model_of(source));
  add_row(ds, 1, "Ana", "1.25", std::nullopt, std::nullopt);
  add_row(ds, 2, "日", "2", std::nullopt, std::nullopt);
  EXPECT_EQ(ds.describe("DataWindow.Data.XML"),
            "<?xml version=\"1.0\" encoding=\"UTF-16LE\" standalone=\"no\"?>\r\n"
            "<list kind=\"static\" first=\"1\">\r\n"
            "\t<first>Ana</first>\r\n"
            "\t<p key=\"1\">\r\n\t\t<n>Ana</n>\r\n\t\t<c>2.50</c>\r\n\t\t<s>fixed text</s>\r\n\t</p>\r\n"
            "\t<p key=\"2\">\r\n\t\t<n>日</n>\r\n\t\t<c>4</c>\r\n\t\t<s>fixed text</s>\r\n\t</p>\r\n"
            "\t<end></end>\r\n"
            "</list>")
      << "a UTF-8 template needs no references; header references take the first row";
}

TEST(DwExportXml, TemplateChosenThroughModify) {
  DataStore ds(model_of(std::string(plain_source) +
                        "export.xml(template=(name=\"t\" encoding=\"ISO-8859-1\" xml=\"<r><x __pbband=~\"detail~\">name</x></r>\"))\n"));
  add_row(ds, 1, "Ana", nullptr, std::nullopt, std::nullopt);
  EXPECT_EQ(ds.data_xml().substr(59, 9), "<d_plain>") << "no template in use: the default form";
  ASSERT_EQ(ds.modify("DataWindow.Export.XML.UseTemplate='t'"), "");
  EXPECT_EQ(ds.describe("DataWindow.Data.XML"), std::string(latin1_declaration) + "<r><x>Ana</x></r>");
}

TEST(DwExportXml, TemplateErrors) {
  DataStore missing(model_of(std::string(plain_source) + "export.xml(usetemplate=\"nope\")\n"));
  EXPECT_EQ(missing.data_xml(), "");
  EXPECT_NE(missing.last_error().find("nope"), std::string::npos);
  DataStore broken(model_of(std::string(plain_source) +
                            "export.xml(usetemplate=\"t\" template=(name=\"t\" xml=\"<a><b></a>\"))\n"));
  EXPECT_EQ(broken.data_xml(), "");
  EXPECT_NE(broken.last_error(), "");
  DataStore entity(model_of(std::string(plain_source) +
                            "export.xml(usetemplate=\"t\" template=(name=\"t\" xml=\"<!DOCTYPE a [<!ENTITY x ~\"y~\">]><a>&x;</a>\"))\n"));
  EXPECT_EQ(entity.data_xml(), "") << "templates are read as safely as documents";
}

TEST(DwExportXml, DataWindowDataIsTabSeparatedRows) {
  DataStore ds(model_of(plain_source));
  EXPECT_EQ(ds.describe("DataWindow.Data"), "");
  add_row(ds, 1, "Ana", "10.50", rt::Date{2024, 3, 5}, rt::DateTime{{2024, 3, 5}, {10, 0, 0, 0}});
  add_row(ds, 2, nullptr, "-3", std::nullopt, std::nullopt);
  EXPECT_EQ(ds.describe("DataWindow.Data"), "1\tAna\t10.50\t2024-03-05\t2024-03-05 10:00:00\r\n2\t\t-3\t\t");
  // The text imports back into the same rows.
  DataStore back(model_of(plain_source));
  ASSERT_EQ(back.import_string(ds.describe("DataWindow.Data")), 2) << back.last_error();
  EXPECT_EQ(back.describe("DataWindow.Data"), ds.describe("DataWindow.Data"));
}

}  // namespace
}  // namespace platform::dw
