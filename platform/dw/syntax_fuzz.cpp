// libFuzzer harness of the source reader, the printer and the property language. An input is a
// source text, optionally followed by a NUL byte and a property text; an input with a NUL byte or
// a UTF-16LE byte order mark is also read whole, as the bytes of a file. Invariants checked (abort
// on a break, so the fuzzer reports it): a source that reads prints to a text that reads back
// to an equal tree and model; Describe and Modify never throw; whatever Modify leaves behind
// prints and reads back to an equal model; escaping a text and reading it back gives the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dw/describe.h"
#include "platform/dw/model.h"
#include "platform/dw/pbselect.h"
#include "platform/dw/syntax.h"

namespace {

using namespace platform::dw;

const char* const fixture_source =
    "release 19;\n"
    "datawindow(units=0 processing=0 HTMLDW=no )\n"
    "header(height=80 ) summary(height=0 ) footer(height=0 ) detail(height=88 )\n"
    "table(column=(type=long key=yes name=id dbname=\"t.id\" ) column=(type=char(40) name=nome dbname=\"t.nome\" "
    "values=\"A~ta/B~tb/\") retrieve=\"select id, nome from t where id = :a\" update=\"t\" updatewhere=1 "
    "arguments=((\"a\", number)) )\n"
    "group(level=1 header.height=10 trailer.height=0 by=(\"id\") )\n"
    "text(band=header text=\"3\" name=pad x=\"0\" y=\"0\" )\n"
    "column(band=detail id=1 name=id x=\"0\" y=\"0\" edit.limit=0 )\n"
    "column(band=detail id=2 name=nome x=\"10\" y=\"0\" protect=\"0~tisrownew()\" dddw.name=d_x )\n"
    "compute(band=summary expression=\"count(id for all)\" name=c1 )\n"
    "htmlgen(pagesize=\"0\" ) export.pdf(method=0 )\n";

void check_round_trip(const Model& m) {
  const std::string printed = m.print();
  SyntaxResult back = parse_syntax(printed);
  if (!back || !(Model::from_syntax(*back.source) == m)) std::abort();
}

void exercise_properties(Model& m, std::string_view props) {
  (void)describe(m, props);
  (void)describe(m, "DataWindow.Syntax DataWindow.Table.Select DataWindow.Table.Arguments DataWindow.Objects");
  for (std::size_t i = 1; i <= m.column_count() && i <= 8; ++i) {
    const std::string n = "#" + std::to_string(i);
    (void)describe(m, n + ".Name " + n + ".ColType " + n + ".dbName " + n + ".Key " + n + ".Edit.Style");
  }
  // The property text as a path after each object's name, and as a Modify statement.
  for (std::size_t i = 0; i < m.controls.size() && i < 8; ++i) {
    if (m.controls[i].name.empty()) continue;
    (void)describe(m, m.controls[i].name + "." + std::string(props.substr(0, 64)));
  }
  (void)modify(m, props);
  check_round_trip(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view source = input.substr(0, nul);
  const std::string_view props = nul == std::string_view::npos ? input.substr(0, 512) : input.substr(nul + 1);

  if (tilde_unescape(tilde_escape(source)) != source) std::abort();
  (void)pbselect_to_sql(source);
  (void)parse_code_table(props);

  SyntaxResult tree = parse_syntax(source);
  if (tree) {
    const std::string printed = print_syntax(*tree.source);
    SyntaxResult again = parse_syntax(printed);
    if (!again || !(*again.source == *tree.source)) std::abort();
    Model m = Model::from_syntax(*tree.source);
    check_round_trip(m);
    (void)m.table.select();
    (void)m.xml_templates();
    exercise_properties(m, props);
  } else if (tree.error.empty() || tree.error_line < 1) {
    std::abort();  // a refusal always says where and what
  }

  // The whole input as file bytes too: NUL bytes after the last statement, UTF-16LE after its
  // byte order mark and 8-bit text are read there, and what reads prints back as UTF-8 text
  // that reads to the same tree.
  if (nul != std::string_view::npos || (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)) {
    SyntaxResult whole = parse_syntax(input);
    if (whole) {
      SyntaxResult again = parse_syntax(print_syntax(*whole.source));
      if (!again || !(*again.source == *whole.source)) std::abort();
    } else if (whole.error.empty() || whole.error_line < 1) {
      std::abort();
    }
  }

  static const Model fixture = *parse_model(fixture_source).model;
  Model m = fixture;
  exercise_properties(m, props);
  return 0;
}
