// Escaping for generated HTML and JavaScript (see html_escape.h).
#include "platform/dw/html_escape.h"

#include <cstring>

namespace platform::dw {

namespace {
constexpr char hexdigits[] = "0123456789ABCDEF";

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
constexpr bool html_set_within_js_set() {
  for (int c = 0; c < 256; ++c)
    if (special_table.html[c] && !special_table.js[c]) return false;
  return true;
}
static_assert(html_set_within_js_set(), "needs_no_escaping tests the JavaScript set for both places");
}  // namespace

namespace {
// The first character from `from` on that the escaping changes (s.size() when none does).
template <bool js>
std::size_t next_special(std::string_view s, std::size_t from) {
  const bool* special = js ? special_table.js : special_table.html;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = from;
  while (i < s.size() && !special[p[i]]) ++i;
  return i;
}
[[gnu::always_inline]] inline char* put(char* dst, std::string_view s) { return put_bytes(dst, s.data(), s.size()); }
char* put_hex_escape(char* dst, unsigned char c) {
  dst[0] = '\\';
  dst[1] = 'x';
  dst[2] = hexdigits[c >> 4];
  dst[3] = hexdigits[c & 15];
  return dst + 4;
}
}  // namespace

char* write_html_text(char* dst, std::string_view s) {
  std::size_t run = 0;  // start of the plain characters not yet written
  for (std::size_t i = next_special<false>(s, 0); i < s.size();
       i = next_special<false>(s, i + 1)) {
    dst = put(dst, s.substr(run, i - run));
    run = i + 1;
    switch (static_cast<unsigned char>(s[i])) {
      case '&': dst = put(dst, "&amp;"); break;
      case '<': dst = put(dst, "&lt;"); break;
      case '>': dst = put(dst, "&gt;"); break;
      case '"': dst = put(dst, "&quot;"); break;
      case '\'': dst = put(dst, "&#39;"); break;
      case '\r': dst = put(dst, "&#13;"); break;
      case '\n': dst = put(dst, "&#10;"); break;
      // Other control characters are not allowed in HTML text: shown as U+FFFD.
      default: dst = put(dst, "\xEF\xBF\xBD");
    }
  }
  return put(dst, s.substr(run));
}

bool needs_no_escaping(std::string_view s) { return next_special<true>(s, 0) == s.size(); }

char* write_js_string(char* dst, std::string_view s) {
  std::size_t run = 0;
  for (std::size_t i = next_special<true>(s, 0); i < s.size();
       i = next_special<true>(s, i + 1)) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xE2) {
      // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end a line in older JavaScript.
      if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
          (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
        dst = put(dst, s.substr(run, i - run));
        dst = put(dst, static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
        i += 2;
        run = i + 1;
      }
      continue;
    }
    dst = put(dst, s.substr(run, i - run));
    run = i + 1;
    dst = put_hex_escape(dst, c);
  }
  return put(dst, s.substr(run));
}

namespace {
// Appends through one of the writers above: the plain text at once, else into room made for the
// longest escaping, cut back after.
template <char* (*write)(char*, std::string_view), bool js>
void append_escaped(std::string& out, std::string_view s) {
  if (next_special<js>(s, 0) == s.size()) {
    out.append(s);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + s.size() * max_escaped_growth);
  char* end = write(out.data() + at, s);
  out.resize(static_cast<std::size_t>(end - out.data()));
}
}  // namespace

void append_html_text(std::string& out, std::string_view s) {
  append_escaped<write_html_text, false>(out, s);
}

void append_js_string(std::string& out, std::string_view s) {
  append_escaped<write_js_string, true>(out, s);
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
