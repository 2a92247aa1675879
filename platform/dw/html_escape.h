// Escaping of values written into generated HTML and JavaScript, one function per place: element
// text, a double-quoted attribute, a JavaScript string literal, and a URL query component. Every
// data value the Web DataWindow writes goes through one of these. Not a sanitiser: a value never
// becomes markup here (html.valueishtml is decided by the generator, not by these functions).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform::dw {

// Element text: & < > " ' CR LF as character references, other control characters (but TAB)
// as U+FFFD; everything else as it is.
void append_html_text(std::string& out, std::string_view s);
// A double-quoted attribute value: the same set (a quote or an apostrophe never ends it).
inline void append_html_attr(std::string& out, std::string_view s) { append_html_text(out, s); }
// The body of a double-quoted JavaScript string: backslash, both quotes, < > & , and every
// control character as \xNN, U+2028 and U+2029 as \u escapes. The result never holds a raw
// quote or comma, so "," and ", never occur inside an escaped value, and never "</script".
void append_js_string(std::string& out, std::string_view s);
// A URL query component (RFC 3986 unreserved characters kept, everything else %XX).
void append_url_component(std::string& out, std::string_view s);

// The same two escapings written to a buffer the caller has sized: `dst` needs room for
// max_escaped_growth * s.size() characters; the answer is the end of what was written. For
// writers that keep their own buffer (the Web DataWindow's generator).
constexpr std::size_t max_escaped_growth = 6;  // "&quot;" for one character, "\u2028" for three
char* write_html_text(char* dst, std::string_view s);
char* write_js_string(char* dst, std::string_view s);
// True when neither escaping changes `s` (every character the HTML escaping changes, the
// JavaScript escaping changes too): such a text is written as it is in both places.
bool needs_no_escaping(std::string_view s);

// Copies n bytes to dst and answers the end. The pieces of a page are mostly a few bytes long:
// those are copied with fixed-size moves (overlapping at the ends) instead of a call.
// (GCC cannot see that the last branch only runs for long sources and warns where a short
// buffer is copied: the warning is off for this function.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
[[gnu::always_inline]] inline char* put_bytes(char* dst, const char* src, std::size_t n) {
  if (n <= 16) {
    if (n >= 8) {
      std::uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
      std::uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else if (n > 0) {
      dst[0] = src[0];
      dst[n / 2] = src[n / 2];
      dst[n - 1] = src[n - 1];
    }
  } else if (n <= 32) {
    char a[16], b[16];
    std::memcpy(a, src, 16);
    std::memcpy(b, src + n - 16, 16);
    std::memcpy(dst, a, 16);
    std::memcpy(dst + n - 16, b, 16);
  } else if (n <= 64) {
    char a[32], b[32];
    std::memcpy(a, src, 32);
    std::memcpy(b, src + n - 32, 32);
    std::memcpy(dst, a, 32);
    std::memcpy(dst + n - 32, b, 32);
  } else {
    std::memcpy(dst, src, n);
  }
  return dst + n;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::string html_text(std::string_view s);
std::string js_string(std::string_view s);  // with the surrounding double quotes

}  // namespace platform::dw
