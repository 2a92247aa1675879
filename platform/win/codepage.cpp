// Windows-1252 and ISO-8859-1 conversions. The two code pages agree with each other (and with
// Unicode) outside 0x80-0x9F, so those runs go through the runtime's Latin-1 helpers and only the
// 32 bytes in between are handled here.
#include "platform/win/codepage.h"

#include <array>
#include <cstdint>

#include "platform/runtime/strings.h"

namespace platform::win {
namespace {

// Unicode of the Windows-1252 bytes 0x80-0x9F.
constexpr std::array<std::uint16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool in_c1(unsigned char b) { return b >= 0x80 && b <= 0x9F; }

// Decodes bytes; 0x80-0x9F go through `high`, the rest through the runtime.
template <class High>
std::string decode(std::string_view bytes, High high) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t run = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && !in_c1(static_cast<unsigned char>(bytes[i]))) continue;
    if (i > run) out += rt::latin1_to_utf8(bytes.substr(run, i - run));
    if (i < bytes.size()) out += rt::char_of(high(static_cast<unsigned char>(bytes[i])));
    run = i + 1;
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at `i` and its code point; 0 when malformed.
std::size_t next_char(std::string_view s, std::size_t i, std::uint32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  if (!rt::utf8_valid(s.substr(i, n))) return 0;
  cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return n;
}

// Encodes text; characters U+0080-U+009F and above U+00FF ask `high` for a byte (0 = none).
// Runs of other characters go through the runtime.
template <class High>
std::string encode(std::string_view text, High high) {
  std::string out;
  out.reserve(text.size());
  std::size_t run = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) {
    if (end > run) out += rt::utf8_to_latin1(text.substr(run, end - run));
  };
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t n = next_char(text, i, cp);
    if (n == 0) {
      flush(i);
      out += '?';
      run = i = i + 1;
      continue;
    }
    if ((cp >= 0x80 && cp <= 0x9F) || cp > 0xFF) {
      flush(i);
      unsigned char b = high(cp);
      out += b != 0 ? static_cast<char>(b) : '?';
      run = i + n;
    }
    i += n;
  }
  flush(i);
  return out;
}

unsigned char cp1252_byte(std::uint32_t cp) {
  for (std::size_t k = 0; k < cp1252_high.size(); ++k)
    if (cp1252_high[k] == cp) return static_cast<unsigned char>(0x80 + k);
  return 0;
}

}  // namespace

std::string cp1252_to_utf8(std::string_view bytes) {
  return decode(bytes, [](unsigned char b) -> std::uint32_t { return cp1252_high[b - 0x80]; });
}

std::string utf8_to_cp1252(std::string_view text) { return encode(text, cp1252_byte); }

bool fits_cp1252(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint32_t cp = 0;
    std::size_t n = next_char(text, i, cp);
    if (n == 0) return false;
    if (((cp >= 0x80 && cp <= 0x9F) || cp > 0xFF) && cp1252_byte(cp) == 0) return false;
    i += n;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view bytes) {
  return decode(bytes, [](unsigned char b) -> std::uint32_t { return b; });
}

std::string utf8_to_latin1(std::string_view text) {
  return encode(text, [](std::uint32_t cp) -> unsigned char {
    return cp >= 0x80 && cp <= 0x9F ? static_cast<unsigned char>(cp) : 0;
  });
}

}  // namespace platform::win
