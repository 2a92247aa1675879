// Data exchange of the DataStore: the save-as types of SaveAs and ImportString, the answers of
// ImportString, and the text forms shared by import and export (XML escaping in a declared
// encoding, CSV fields, SQL literals). The operations themselves are DataStore members
// (import_string, data_xml, save_as in datastore.h); they live in import.cpp, export_xml.cpp and
// saveas.cpp. Not here: HTML generation of the Web DataWindow, state blobs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace platform::dw {

class DataStore;

// The engine's save-as types, as SaveAs and ImportString name them.
enum class SaveAsType : int {
  Clipboard,
  CSV,
  DBase2,
  DBase3,
  DIF,
  Excel,
  Excel5,
  Excel8,
  HTMLTable,
  PDF,
  PSReport,
  SQLInsert,
  SYLK,
  Text,
  WKS,
  WK1,
  WMF,
  XML,
  XSLFO,
};

// "CSV!", "Text!", "HTMLTable!" ...
std::string_view saveas_type_name(SaveAsType type);
// Any letter case, with or without the trailing "!"; nullopt for any other text.
std::optional<SaveAsType> saveas_type_from_name(std::string_view name);

// The answers of ImportString besides the number of rows imported.
namespace import_answer {
constexpr long no_rows = -1;          // nothing to import, or the start row is past the last row
constexpr long too_many_columns = -2; // more columns of text than the object has from the start
constexpr long invalid_argument = -3; // a range or type that makes no sense
constexpr long invalid_input = -4;    // a value that does not fit its column
constexpr long xml_parse_error = -11; // XML that is not well formed, or refused (entities)
constexpr long xml_template = -12;    // the import template does not exist or does not fit
}  // namespace import_answer

// Text for XML character data or attribute values: & < > " ' as the predefined entities, CR (and
// TAB and LF inside attributes) as character references so that a parser gives them back, and
// characters XML 1.0 does not allow (most control characters, a byte that is no UTF-8) as
// U+FFFD. With `latin1`, every character above U+00FF becomes a character reference (&#NNNN;),
// so that the text can be written in ISO-8859-1.
void append_xml_escaped(std::string& out, std::string_view text, bool latin1, bool attribute);

// UTF-8 text to the bytes of an encoding: "ISO-8859-1" (characters above U+00FF as '?': escape
// them first), "UTF-8", "UTF-16LE" / "UTF-16BE" (with the byte-order mark). nullopt for any other
// encoding name.
std::optional<std::string> encode_text(std::string_view utf8, std::string_view encoding);

// Text as the process holds it (UTF-8) from text or file bytes: a UTF-8 byte-order mark
// dropped, UTF-16 with its byte-order mark decoded, bytes that are no UTF-8 read as Windows-1252
// (of which ISO-8859-1 is the printable part).
std::string decoded_text(std::string_view bytes);
// Whether decoded_text would change the bytes (a byte-order mark, or bytes that are no UTF-8).
bool needs_decoding(std::string_view bytes);

// The encoding names encode_text knows, from the spellings templates use ("iso-8859-1",
// "latin1", "UTF16LE", "utf8" ...); "" for an encoding it does not know.
std::string canonical_encoding(std::string_view name);

// A CSV field: as it is, or between double quotes (doubled inside) when it holds a comma, a
// quote, a line break or blanks at either end.
std::string csv_field(std::string_view text);

// A value as a SQL literal: texts quoted with doubled quotes, numbers plain, dates, times and
// date-times as quoted ISO texts, blobs as X'hex', NULL for null.
std::string sql_literal(const rt::Value& value);

// & < > " ' for HTML text and attribute values; control characters other than TAB, LF and CR,
// the C1 controls and bytes that are no UTF-8 as U+FFFD (HTML allows them in no form).
std::string html_escaped(std::string_view text);

// A value as the export forms write it: "" for null, numbers plain, dates "yyyy-mm-dd", times
// "hh:mm:ss[.ffffff]", date-times both.
std::string export_text(const rt::Value& value);

// The XML document of the primary buffer (export_xml.cpp), through the export template that
// export.xml's usetemplate names, or in the default form (root: the object's name; one element
// `<name>_row` a row; one element a column). For a file (`for_file`) the declaration names the
// encoding the bytes are to be written in (`encoding`: the template's, else UTF-16LE). For
// Describe the text keeps the process's UTF-8 and its declaration is 59 characters long, as the
// engine's is: the template's ISO-8859-1 declaration directly followed by the root, or else the
// engine's own UTF-16LE line with its line break. Under ISO-8859-1 every character above U+00FF
// is a character reference. `error` is set (and `text` empty) when the template is unusable.
struct XmlExport {
  std::string text;
  std::string encoding;
  std::string error;
};
XmlExport export_xml_document(DataStore& ds, bool for_file);

}  // namespace platform::dw
