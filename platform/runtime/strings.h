// The runtime's built-in string functions. Text is UTF-8; every position, length and count is in
// characters (code points), not bytes, and positions start at 1 as in the runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::rt {

std::int64_t len(std::string_view s);
std::string left(std::string_view s, std::int64_t n);
std::string right(std::string_view s, std::int64_t n);
// From character `start` (1-based), `length` characters (all when negative / omitted).
std::string mid(std::string_view s, std::int64_t start, std::int64_t length = -1);
// Position of `find` at or after `start`, 0 when absent; letter case as written.
std::int64_t pos(std::string_view s, std::string_view find, std::int64_t start = 1);
// Position of the last `find` that starts at or before `start` (0 = from the end).
std::int64_t lastpos(std::string_view s, std::string_view find, std::int64_t start = 0);
// Letter case of ASCII and Latin-1 letters (the accented letters of Portuguese included).
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Letter case of the ASCII letters only (keywords, names, schemes); other bytes as they are.
std::string ascii_upper(std::string_view s);
std::string ascii_lower(std::string_view s);
// Blanks only, or every white-space character when `all_whitespace` (tab, CR, LF, ...).
std::string trim(std::string_view s, bool all_whitespace = false);
std::string lefttrim(std::string_view s, bool all_whitespace = false);
std::string righttrim(std::string_view s, bool all_whitespace = false);
// Every occurrence of `what` in `text` replaced by `with`, left to right, never rescanning what
// was put in; an empty `what` changes nothing.
void replace_all(std::string& text, std::string_view what, std::string_view with);
// `n` characters from `start` replaced by `with` (the runtime's Replace).
std::string replace(std::string_view s, std::int64_t start, std::int64_t n, std::string_view with);
// `chars` repeated to exactly `n` characters.
std::string fill(std::string_view chars, std::int64_t n);
std::string space(std::int64_t n);
// The runtime's Match: a pattern of ^ $ . * + ? [...] [^...] and \ escapes. An invalid pattern
// gives nullopt (the runtime answered null / raised).
std::optional<bool> match(std::string_view s, std::string_view pattern);
// Character of a code point and code point of the first character (the runtime's Char and Asc).
std::string char_of(std::uint32_t code_point);
std::uint32_t asc(std::string_view s);
// Whether the whole text (blanks around allowed) is a number, a date (Date::parse) or a time
// (Time::parse), as the runtime's IsNumber, IsDate and IsTime.
bool isnumber(std::string_view s);
bool isdate(std::string_view s);
bool istime(std::string_view s);

// UTF-8 helpers shared by the functions above and by callers that walk text by characters.
// Byte offset of character index `i` (0-based); s.size() when past the end.
std::size_t utf8_offset(std::string_view s, std::int64_t i);
// Whether the text is well-formed UTF-8.
bool utf8_valid(std::string_view s);
// The character at byte offset `i` (i < s.size()): its code point and its length in bytes. A byte
// that starts no well-formed sequence is a character of its own: valid false, size 1, the byte
// itself as code point.
// Inline: callers walk whole texts a character at a time.
struct Utf8Char {
  std::uint32_t cp;
  std::size_t size;
  bool valid;
};
inline Utf8Char utf8_decode(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1, true};
  std::size_t need;
  std::uint32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
    cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    cp = c & 0x0Fu;
    if (c == 0xE0) lo = 0xA0;   // no overlong forms
    if (c == 0xED) hi = 0x9F;   // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    cp = c & 0x07u;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    return {c, 1, false};
  }
  if (i + need >= s.size()) return {c, 1, false};  // sequence cut short
  for (std::size_t k = 1; k <= need; ++k) {
    unsigned char cc = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) return {c, 1, false};
    cp = (cp << 6) | (cc & 0x3Fu);
  }
  return {cp, need + 1, true};
}
// The code points of a UTF-8 text (a malformed byte counts as the character of its own value).
inline std::u32string code_points(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = utf8_decode(s, i);
    out += static_cast<char32_t>(c.cp);
    i += c.size;
  }
  return out;
}
// The UTF-8 bytes of a code point (at most U+10FFFF) appended to `out`.
inline void utf8_append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
// Latin-1 / Windows-1252 bytes to UTF-8 and back; characters outside the code page become '?'.
std::string latin1_to_utf8(std::string_view s);
std::string utf8_to_latin1(std::string_view s);

}  // namespace platform::rt
