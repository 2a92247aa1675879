// The tolerant reader and the printer of DataWindow object sources (see syntax.h). The reader is
// a single forward pass over the bytes with an explicit depth bound, so hostile input costs
// linear time and bounded stack; it reports the first problem with its line and column.
#include "platform/dw/syntax.h"

#include <cstring>

#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Bytes that end a word: blanks, the list punctuation, quotes and "=".
bool is_word_char(char c) {
  return !is_space(c) && c != '(' && c != ')' && c != ',' && c != '"' && c != '\'' && c != '=' &&
         c != ';' && c != '\0';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_plain_word(std::string_view w);

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  SyntaxResult read_source() {
    SyntaxSource src;
    skip_bom();
    read_header_lines(src);
    while (true) {
      skip_blanks();
      if (at_end() || only_nul_after()) break;
      const int line = line_;
      const std::size_t start = i_;
      std::string keyword = read_word();
      if (keyword.empty()) return failed("a section name such as datawindow( or table(");
      if (iequals(keyword, "release")) {
        skip_blanks();
        std::string number = read_word();
        skip_blanks();
        if (!is_release_number(number)) return failed("the release number after \"release\"");
        if (!eat(';')) return failed("\";\" after the release number");
        src.release = std::move(number);
        continue;
      }
      skip_blanks();
      if (!eat('(')) {
        i_ = start + keyword.size();
        return failed("\"(\" after \"" + clip(keyword) + "\"");
      }
      SyntaxSection section;
      section.keyword = std::move(keyword);
      section.line = line;
      if (!read_list_body(section.items, 1, line, section.keyword)) return std::move(result_);
      src.sections.push_back(std::move(section));
    }
    SyntaxResult r;
    r.source = std::move(src);
    return r;
  }

  // Items up to the closing parenthesis of an already-opened list (for `create kind(...)`).
  SyntaxResult read_items(std::vector<SyntaxItem>& items, std::size_t& consumed) {
    if (!read_list_body(items, 1, 1, "create")) return std::move(result_);
    consumed = i_;
    SyntaxResult r;
    r.source = SyntaxSource{};
    return r;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }

  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      line_start_ = i_ + 1;
    }
    ++i_;
  }

  bool eat(char c) {
    if (peek() != c || at_end()) return false;
    advance();
    return true;
  }

  void skip_blanks() {
    while (!at_end() && is_space(s_[i_])) advance();
  }

  void skip_bom() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
  }

  // "$PBExportHeader$name" and "$PBExportComments$text" lines, each up to its line end.
  void read_header_lines(SyntaxSource& src) {
    while (true) {
      std::size_t j = i_;
      while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r' || s_[j] == '\n')) ++j;
      std::string* target = nullptr;
      std::string_view rest = s_.substr(j);
      // Older exports put "HA" (ANSI text) before the tag; it says how the file was encoded,
      // which the decoding has already taken care of, so it is not kept.
      std::size_t skip = 0;
      if (rest.size() > 2 && (rest[0] == 'H' || rest[0] == 'h') && (rest[1] == 'A' || rest[1] == 'a') &&
          rest[2] == '$')
        skip = 2;
      rest.remove_prefix(skip);
      j += skip;
      std::size_t tag = 0;
      if (rest.substr(0, 16) == "$PBExportHeader$") {
        target = &src.export_header;
        tag = 16;
      } else if (rest.substr(0, 18) == "$PBExportComments$") {
        target = &src.export_comments;
        tag = 18;
      }
      if (target == nullptr) return;
      while (i_ < j) advance();
      for (std::size_t k = 0; k < tag; ++k) advance();
      const std::size_t from = i_;
      while (!at_end() && s_[i_] != '\r' && s_[i_] != '\n') advance();
      *target = std::string(s_.substr(from, i_ - from));
    }
  }

  // "19", "11.5": digits with at most one decimal part, as releases are numbered.
  static bool is_release_number(std::string_view w) {
    if (w.empty() || w.size() > 12) return false;
    std::size_t digits = 0, dots = 0;
    for (char c : w) {
      if (c == '.') {
        if (++dots > 1 || digits == 0) return false;
      } else if (c >= '0' && c <= '9') {
        ++digits;
      } else {
        return false;
      }
    }
    return w.back() != '.';
  }

  // Some writers end the text with NUL bytes (a C string's terminator, a padded buffer): NUL and
  // blanks up to the end close the source; a NUL with anything else after it is bad syntax.
  bool only_nul_after() const {
    if (s_[i_] != '\0') return false;
    for (std::size_t j = i_; j < s_.size(); ++j)
      if (s_[j] != '\0' && !is_space(s_[j])) return false;
    return true;
  }

  static std::string clip(std::string_view w) {
    return w.size() > 40 ? std::string(w.substr(0, 40)) + "..." : std::string(w);
  }

  // A run of word bytes, without parentheses (names, keywords).
  std::string read_word() {
    const std::size_t from = i_;
    while (!at_end() && is_word_char(s_[i_])) ++i_;  // word bytes hold no line feed
    return std::string(s_.substr(from, i_ - from));
  }

  // A value word: word bytes, and parenthesized groups directly after word bytes, as in char(40)
  // or decimal(2). Empty when the next byte cannot start a word.
  bool read_value_word(std::string& out) {
    const std::size_t from = i_;
    while (true) {
      while (!at_end() && is_word_char(s_[i_])) ++i_;
      if (i_ == from || peek() != '(') break;
      // A group inside a word: plain bytes up to the matching ")", no quotes, no line breaks.
      std::size_t j = i_ + 1;
      int depth = 1;
      while (j < s_.size() && depth > 0 && depth <= 4) {
        const char c = s_[j];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '=') break;
        ++j;
      }
      if (depth != 0) break;  // not a word group: the "(" starts something else
      i_ = j;
    }
    out.assign(s_.substr(from, i_ - from));
    if (out.find("$$HEX") != std::string::npos) {
      // Decoded only when the result is still a word that prints bare and reads back the same
      // (a blank or a parenthesis from an escape would not), else kept as written.
      std::string decoded = hex_unescape(out);
      if (is_plain_word(decoded) && decoded.find("$$HEX") == std::string::npos) out = std::move(decoded);
    }
    return i_ > from;
  }

  bool read_text(std::string& out) {
    const char quote = s_[i_];
    const int line = line_;
    const std::size_t col = i_ - line_start_ + 1;
    advance();
    const std::size_t from = i_;
    bool has_tilde = false;
    while (true) {
      if (at_end()) {
        line_ = line;
        return fail_at(line, col, std::string("the closing ") + (quote == '"' ? "double quote" : "apostrophe") +
                                      " of the text that starts here");
      }
      const char c = s_[i_];
      if (c == '~') {
        has_tilde = true;
        advance();
        if (!at_end()) advance();
        continue;
      }
      if (c == quote) break;
      advance();
    }
    std::string_view raw = s_.substr(from, i_ - from);
    if (raw.find("$$HEX") != std::string_view::npos) {
      // The escapes of the raw text first, their tildes doubled, then the tilde escapes: so a
      // "$$HEX" that tilde escapes write (~h24$HEX, as the printer does) stays as written.
      const std::string decoded = hex_unescape_raw(raw, true);
      out = tilde_unescape(decoded);
    } else {
      out = has_tilde ? tilde_unescape(raw) : std::string(raw);
    }
    advance();  // the closing quote
    return true;
  }

  bool read_value(SyntaxValue& v, int depth, std::string_view owner) {
    const char c = peek();
    if (c == '"' || c == '\'') {
      v.kind = SyntaxValue::Kind::Text;
      return read_text(v.text);
    }
    if (c == '(') {
      if (depth >= max_syntax_depth) return fail("lists nested at most " + std::to_string(max_syntax_depth) + " deep");
      const int line = line_;
      advance();
      v.kind = SyntaxValue::Kind::List;
      return read_list_body(v.items, depth + 1, line, owner);
    }
    v.kind = SyntaxValue::Kind::Word;
    if (!read_value_word(v.text)) return fail("a value for \"" + clip(owner) + "\"");
    return true;
  }

  // Items up to and including the ")" that closes a list opened on `open_line`.
  bool read_list_body(std::vector<SyntaxItem>& items, int depth, int open_line, std::string_view owner) {
    while (true) {
      skip_blanks();
      while (peek() == ',' && !at_end()) {
        advance();
        skip_blanks();
      }
      if (at_end())
        return fail("\")\" to close \"" + clip(owner) + "(\" opened on line " + std::to_string(open_line));
      const char c = s_[i_];
      if (c == ')') {
        advance();
        return true;
      }
      SyntaxItem item;
      if (c == '"' || c == '\'' || c == '(') {
        if (!read_value(item.value, depth, owner)) return false;
        items.push_back(std::move(item));
        continue;
      }
      const std::size_t start = i_;
      std::string word = read_word();
      if (word.empty()) return fail("an attribute name or a value");
      // "name = value", with blanks allowed around the equals sign.
      std::size_t j = i_;
      while (j < s_.size() && is_space(s_[j])) ++j;
      if (j < s_.size() && s_[j] == '=') {
        while (i_ <= j) advance();
        skip_blanks();
        if (at_end()) return fail("a value after \"" + clip(word) + "=\"");
        if (peek() == ')' || peek() == ',') return fail("a value after \"" + clip(word) + "=\"");
        item.name = std::move(word);
        if (!read_value(item.value, depth, item.name)) return false;
        items.push_back(std::move(item));
        continue;
      }
      // A bare word (a positional value such as `number` or `null`, or a type like char(10)).
      i_ = start;
      item.value.kind = SyntaxValue::Kind::Word;
      read_value_word(item.value.text);
      items.push_back(std::move(item));
    }
  }

  SyntaxResult failed(const std::string& expected) {
    fail(expected);
    return std::move(result_);
  }

  bool fail(const std::string& expected) { return fail_at(line_, i_ - line_start_ + 1, expected); }

  bool fail_at(int line, std::size_t col, const std::string& expected) {
    result_.source.reset();
    result_.error_line = line;
    std::string found;
    if (i_ >= s_.size()) {
      found = "end of text";
    } else {
      std::size_t n = 0;
      while (i_ + n < s_.size() && n < 20 && s_[i_ + n] != '\r' && s_[i_ + n] != '\n') ++n;
      found = "\"" + std::string(s_.substr(i_, n)) + "\"";
    }
    result_.error = "Line " + std::to_string(line) + " column " + std::to_string(col) + ": expected " +
                    expected + ", found " + found;
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t line_start_ = 0;
  SyntaxResult result_;
};

// Whether the printer can write the word bare and read it back as the same word.
bool is_plain_word(std::string_view w) {
  if (w.empty()) return false;
  std::size_t i = 0;
  while (true) {
    while (i < w.size() && is_word_char(w[i])) ++i;
    if (i == w.size()) return true;
    if (i == 0 || w[i] != '(') return false;
    std::size_t j = i + 1;
    int depth = 1;
    while (j < w.size() && depth > 0 && depth <= 4) {
      const char c = w[j];
      if (c == '(') ++depth;
      else if (c == ')') --depth;
      else if (c == '"' || c == '\'' || c == '\n' || c == '\r' || c == '=') return false;
      ++j;
    }
    if (depth != 0) return false;
    i = j;
  }
}

void print_value_to(std::string& out, const SyntaxValue& v);

void print_item_to(std::string& out, const SyntaxItem& it) {
  if (!it.name.empty()) {
    out += it.name;
    out += '=';
  }
  print_value_to(out, it.value);
}

void print_items_to(std::string& out, const std::vector<SyntaxItem>& items) {
  bool first = true;
  bool prev_positional = false;
  for (const SyntaxItem& it : items) {
    const bool positional = it.name.empty();
    if (!first) out += (positional && prev_positional) ? ", " : " ";
    print_item_to(out, it);
    first = false;
    prev_positional = positional;
  }
}

void print_value_to(std::string& out, const SyntaxValue& v) {
  switch (v.kind) {
    case SyntaxValue::Kind::Word:
      if (is_plain_word(v.text)) {
        out += v.text;
        return;
      }
      [[fallthrough]];  // a word that would not read back bare is written as a text
    case SyntaxValue::Kind::Text:
      out += '"';
      out += tilde_escape(v.text);
      out += '"';
      return;
    case SyntaxValue::Kind::List:
      out += '(';
      print_items_to(out, v.items);
      out += ')';
      return;
  }
}

}  // namespace

namespace {

bool utf16le_bom(std::string_view b) { return b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE'; }

// UTF-16LE code units to UTF-8; a lone surrogate becomes U+FFFD.
void append_utf16(std::string& out, const std::vector<std::uint32_t>& units) {
  for (std::size_t k = 0; k < units.size(); ++k) {
    std::uint32_t u = units[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 && units[k + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    rt::utf8_append(out, u);
  }
}

}  // namespace

SyntaxValue SyntaxValue::word(std::string w) {
  SyntaxValue v;
  v.text = std::move(w);
  return v;
}

SyntaxValue SyntaxValue::quoted(std::string t) {
  SyntaxValue v;
  v.kind = Kind::Text;
  v.text = std::move(t);
  return v;
}

SyntaxValue SyntaxValue::list(std::vector<SyntaxItem> items) {
  SyntaxValue v;
  v.kind = Kind::List;
  v.items = std::move(items);
  return v;
}

SyntaxResult parse_syntax(std::string_view text) {
  if (utf16le_bom(text) || !rt::utf8_valid(text)) {
    const std::string decoded = decode_source_bytes(text);
    return Reader(decoded).read_source();
  }
  return Reader(text).read_source();
}

SyntaxResult parse_items(std::string_view text, std::vector<SyntaxItem>& items, std::size_t& consumed) {
  consumed = 0;
  return Reader(text).read_items(items, consumed);
}

std::string print_value(const SyntaxValue& value) {
  std::string out;
  print_value_to(out, value);
  return out;
}

std::string print_items(const std::vector<SyntaxItem>& items) {
  std::string out;
  print_items_to(out, items);
  return out;
}

std::string print_syntax(const SyntaxSource& source) {
  std::string out;
  if (!source.export_header.empty()) out += "$PBExportHeader$" + source.export_header + "\r\n";
  if (!source.export_comments.empty()) out += "$PBExportComments$" + source.export_comments + "\r\n";
  if (source.release) out += "release " + *source.release + ";\r\n";
  for (const SyntaxSection& s : source.sections) {
    out += s.keyword;
    out += '(';
    if (iequals(s.keyword, "table")) {
      // One column definition per line, as the engine writes the table section.
      for (std::size_t i = 0; i < s.items.size(); ++i) {
        if (i > 0) out += iequals(s.items[i].name, "column") ? "\r\n " : " ";
        print_item_to(out, s.items[i]);
      }
    } else {
      print_items_to(out, s.items);
    }
    out += " )\r\n";
  }
  return out;
}


std::string decode_source_bytes(std::string_view bytes) {
  if (utf16le_bom(bytes)) {
    std::vector<std::uint32_t> units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<unsigned char>(bytes[i]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8));
    std::string out;
    out.reserve(units.size());
    append_utf16(out, units);
    return out;
  }
  if (rt::utf8_valid(bytes)) return std::string(bytes);
  return rt::latin1_to_utf8(bytes);  // 8-bit exports are Windows-1252 text
}

std::string hex_unescape(std::string_view s) { return hex_unescape_raw(s, false); }

std::string hex_unescape_raw(std::string_view s, bool double_tildes) {
  static constexpr std::string_view open = "$$HEX", close = "$$ENDHEX$$";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t at = s.find(open, i);
    if (at == std::string_view::npos) break;
    out.append(s.substr(i, at - i));
    // $$HEXn$$ then n code units of four hex digits (the two bytes, low byte first), $$ENDHEX$$.
    std::size_t j = at + open.size();
    std::size_t count = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && count < 100000) count = count * 10 + (s[j++] - '0');
    bool ok = j > at + open.size() && s.substr(j, 2) == "$$";
    j += 2;
    std::vector<std::uint32_t> units;
    for (std::size_t k = 0; ok && k < count; ++k, j += 4) {
      if (j + 4 > s.size()) {
        ok = false;
        break;
      }
      const int h[4] = {hex_digit(s[j]), hex_digit(s[j + 1]), hex_digit(s[j + 2]), hex_digit(s[j + 3])};
      if (h[0] < 0 || h[1] < 0 || h[2] < 0 || h[3] < 0) {
        ok = false;
        break;
      }
      units.push_back(static_cast<std::uint32_t>((h[0] << 4 | h[1]) | (h[2] << 4 | h[3]) << 8));
    }
    if (ok && s.substr(j, close.size()) == close) {
      if (double_tildes) {
        std::string text;
        append_utf16(text, units);
        for (char c : text) {
          if (c == '~') out += '~';
          out += c;
        }
      } else {
        append_utf16(out, units);
      }
      i = j + close.size();
    } else {
      out.append(open);  // not a well-formed escape: kept as written
      i = at + open.size();
    }
  }
  out.append(s.substr(i));
  return out;
}

std::string tilde_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '~' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const char e = s[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'b': out += '\b'; break;
      case 'h':
      case 'H': {
        const int a = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
        const int b = i + 2 < s.size() ? hex_digit(s[i + 2]) : -1;
        if (a >= 0 && b >= 0) {
          rt::utf8_append(out, static_cast<std::uint32_t>(a * 16 + b));
          i += 2;
        } else {
          out += e;
        }
        break;
      }
      case 'o':
      case 'O': {
        int v = 0;
        bool ok = i + 3 < s.size();
        for (std::size_t k = 1; ok && k <= 3; ++k) {
          if (i + k >= s.size() || s[i + k] < '0' || s[i + k] > '7') ok = false;
          else v = v * 8 + (s[i + k] - '0');
        }
        if (ok && v <= 255) {
          rt::utf8_append(out, static_cast<std::uint32_t>(v));
          i += 3;
        } else {
          out += e;
        }
        break;
      }
      default:
        if (e >= '0' && e <= '9' && i + 2 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] >= '0' &&
            s[i + 2] <= '9') {
          const int v = (e - '0') * 100 + (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
          if (v <= 255) {
            rt::utf8_append(out, static_cast<std::uint32_t>(v));
            i += 2;
            break;
          }
        }
        out += e;  // ~" ~' ~~ and a tilde before any other character
        break;
    }
  }
  return out;
}

std::string tilde_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '$':
        // A "$$HEX" that is text, not an escape: its first "$" as ~h24 so the reader does not
        // decode it.
        out += s.substr(i, 5) == "$$HEX" ? "~h24" : "$";
        break;
      case '~': out += "~~"; break;
      case '"': out += "~\""; break;
      case '\r': out += "~r"; break;
      case '\n': out += "~n"; break;
      case '\t': out += "~t"; break;
      default: out += c; break;
    }
  }
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) { return rt::ascii_lower(s); }

}  // namespace platform::dw
