// Escaping for generated HTML and JavaScript (see html_escape.h).
#include "platform/dw/html_escape.h"

namespace platform::dw {

namespace {
constexpr char hexdigits[] = "0123456789ABCDEF";
void append_hex_escape(std::string& out, unsigned char c) {
  out += "\\x";
  out += hexdigits[c >> 4];
  out += hexdigits[c & 15];
}
}  // namespace

namespace {
// Characters the HTML escaping changes.
constexpr bool html_special_test(unsigned char c) {
  return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || (c < 0x20 && c != '\t') || c == 0x7F;
}
// Characters the JavaScript escaping changes (0xE2 may start U+2028 / U+2029).
constexpr bool js_special_test(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '\\' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == ',' ||
         c == 0xE2;
}
// The tests as tables: every character of every value of a page passes through them.
struct SpecialTable {
  bool html[256];
  bool js[256];
};
constexpr SpecialTable make_special_table() {
  SpecialTable t{};
  for (int c = 0; c < 256; ++c) {
    t.html[c] = html_special_test(static_cast<unsigned char>(c));
    t.js[c] = js_special_test(static_cast<unsigned char>(c));
  }
  return t;
}
constexpr SpecialTable special_table = make_special_table();
inline bool html_special(unsigned char c) { return special_table.html[c]; }
inline bool js_special(unsigned char c) { return special_table.js[c]; }
}  // namespace

void append_html_text(std::string& out, std::string_view s) {
  std::size_t run = 0;  // start of the plain characters not yet written
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!html_special(c)) continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += "&#10;"; break;
      // Other control characters are not allowed in HTML text: shown as U+FFFD.
      default: out += "\xEF\xBF\xBD";
    }
  }
  out.append(s.data() + run, s.size() - run);
}

void append_js_string(std::string& out, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!js_special(c)) continue;
    if (c == 0xE2) {
      // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older JavaScript.
      if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
        out.append(s.data() + run, i - run);
        out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        run = i + 1;
      }
      continue;
    }
    out.append(s.data() + run, i - run);
    run = i + 1;
    append_hex_escape(out, c);
  }
  out.append(s.data() + run, s.size() - run);
}

void append_url_component(std::string& out, std::string_view s) {
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += hexdigits[c >> 4];
      out += hexdigits[c & 15];
    }
  }
}

std::string html_text(std::string_view s) {
  std::string out;
  append_html_text(out, s);
  return out;
}

std::string js_string(std::string_view s) {
  std::string out = "\"";
  append_js_string(out, s);
  out += '"';
  return out;
}

}  // namespace platform::dw
