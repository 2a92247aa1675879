// Walking UTF-8 text character by character, for the helpers that look at every character
// (accent removal, character sets, edit distance). Not a conversion library: code pages live in
// platform/win, the runtime's positional functions in platform/runtime/strings.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::utf8 {

// The character that starts at byte `i` of `s`, moving `i` past it. A byte that starts no
// well-formed sequence counts as one character of its own and answers 0xDC00 + the byte (a value
// no well-formed character has), so that such bytes compare equal only to themselves.
inline std::uint32_t next(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 1) {
    ++i;
    return b;
  }
  if (n != 0 && i + n <= s.size()) {
    std::uint32_t cp = n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    bool ok = true;
    for (int k = 1; k < n && ok; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    static constexpr std::uint32_t min_of[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && cp >= min_of[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      i += static_cast<std::size_t>(n);
      return cp;
    }
  }
  ++i;
  return 0xDC00u + b;
}

// The characters of `s` (see next()).
inline std::vector<std::uint32_t> code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(next(s, i));
  return out;
}

// Byte offset of the character with 0-based index `index` (s.size() when past the end).
inline std::size_t offset_of(std::string_view s, std::int64_t index) {
  std::size_t i = 0;
  for (std::int64_t k = 0; k < index && i < s.size(); ++k) next(s, i);
  return i;
}

// Number of characters in the first `bytes` bytes of `s`.
inline std::int64_t count(std::string_view s, std::size_t bytes) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < bytes && i < s.size(); ++n) next(s, i);
  return n;
}

}  // namespace quorin::utf8
