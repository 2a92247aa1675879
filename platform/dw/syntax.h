// The source syntax of DataWindow objects: the generic tree that a source text reads into, the
// tolerant parser that builds it, the printer that writes it back, and the tilde escapes of quoted
// texts. The tree knows nothing of what the attributes mean; model.h interprets it.
//
// A source is a sequence of statements: `release N;` and sections `keyword(item item ...)`. An
// item is `name=value` or a bare value; a value is a word (yes, 0, char(40), d_dddw_x), a quoted
// text or a parenthesized list of items, separated by blanks and/or commas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dw {

struct SyntaxItem;

// One value of the source.
struct SyntaxValue {
  enum class Kind { Word, Text, List };
  Kind kind = Kind::Word;
  std::string text;               // Word: as written; Text: the escapes resolved
  std::vector<SyntaxItem> items;  // List only

  static SyntaxValue word(std::string w);
  static SyntaxValue quoted(std::string t);
  static SyntaxValue list(std::vector<SyntaxItem> items);

  bool is_list() const { return kind == Kind::List; }
  bool operator==(const SyntaxValue& o) const;
};

// `name=value`, or a bare value when `name` is empty (list elements, data rows).
struct SyntaxItem {
  std::string name;
  SyntaxValue value;
  bool operator==(const SyntaxItem&) const = default;
};

inline bool SyntaxValue::operator==(const SyntaxValue& o) const {
  return kind == o.kind && text == o.text && items == o.items;
}

// `keyword(items)`. The keyword keeps its dots ("export.xml") and its spelling.
struct SyntaxSection {
  std::string keyword;
  std::vector<SyntaxItem> items;
  int line = 0;  // line of the keyword in the text it was read from; not compared
  bool operator==(const SyntaxSection& o) const { return keyword == o.keyword && items == o.items; }
};

struct SyntaxSource {
  std::string export_header;    // text after "$PBExportHeader$" (the file name), when present
  std::string export_comments;  // text after "$PBExportComments$", when present
  std::optional<std::string> release;  // as written: "19", "11.5"
  std::vector<SyntaxSection> sections;
  bool operator==(const SyntaxSource&) const = default;
};

// Outcome of a parse: the source, or an error text naming the line and what was expected.
struct SyntaxResult {
  std::optional<SyntaxSource> source;
  std::string error;
  int error_line = 0;
  explicit operator bool() const { return source.has_value(); }
};

// Nesting of lists deeper than this is refused as bad syntax (real sources nest four deep).
inline constexpr int max_syntax_depth = 64;

// Reads a source. Accepts the encodings of decode_source_bytes, a UTF-8 byte order mark, the
// export header lines (also written "HA$PBExportHeader$"), decimal release numbers, CR LF or LF
// line ends, blanks around "=", attributes written without a blank between them, line breaks
// inside quoted texts, NUL bytes after the last statement, and $$HEX escapes in words and texts
// (see hex_unescape). Never throws for bad input.
SyntaxResult parse_syntax(std::string_view text);

// The text of a source file's bytes: UTF-16LE after its byte order mark, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252 (8-bit exports).
std::string decode_source_bytes(std::string_view bytes);
// Resolves "$$HEXn$$" + n UTF-16LE code units as four hex digits each (low byte first) +
// "$$ENDHEX$$", the way exports write characters outside their code page; a malformed escape is
// kept as written.
std::string hex_unescape(std::string_view s);
// The same for the raw text of a quoted text, before its tilde escapes are read: with
// `double_tildes`, a "~" that an escape gives is written "~~" so that it stays a tilde.
std::string hex_unescape_raw(std::string_view s, bool double_tildes);

// Reads the items of one section body as written after `create kind(` in a Modify statement, up
// to (not including) its closing parenthesis; `consumed` receives the bytes read including it.
SyntaxResult parse_items(std::string_view text, std::vector<SyntaxItem>& items, std::size_t& consumed);

// Writes a source the parser reads back to an equal tree: the header lines when present (CR LF
// line ends), then one statement per line.
std::string print_syntax(const SyntaxSource& source);
// One value / item list as the printer writes it (quoted texts escaped).
std::string print_value(const SyntaxValue& value);
std::string print_items(const std::vector<SyntaxItem>& items);

// Tilde escapes of quoted texts: ~" ~' ~~ ~r ~n ~t ~f ~b ~v, ~hNN (hexadecimal), ~NNN (decimal,
// three digits) and ~oNNN (octal); a tilde before any other character stands for that character.
std::string tilde_unescape(std::string_view s);
// The inverse for a text to be put between double quotes: ~ " become ~~ ~"; CR, LF and TAB are
// written as ~r ~n ~t so that a printed text stays on one line; a "$$HEX" of the text is written
// "~h24$HEX" so that reading it back does not take it for an escape.
std::string tilde_escape(std::string_view s);

// Case-insensitive comparison of ASCII names (attribute and object names).
bool iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);

}  // namespace platform::dw
