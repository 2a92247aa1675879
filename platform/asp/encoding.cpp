// URL and HTML encoding of the Server object.
#include "platform/asp/encoding.h"

#include <cstdint>

#include "platform/automation/utf16.h"

namespace platform::asp {

namespace {

// Windows-1252 byte of a code point; '?' when the code page has none.
unsigned char windows1252_byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  // The five positions 0x81 0x8D 0x8F 0x90 0x9D are unassigned; Windows maps the C1 controls of
  // the same value to them.
  if (cp == 0x81 || cp == 0x8D || cp == 0x8F || cp == 0x90 || cp == 0x9D)
    return static_cast<unsigned char>(cp);
  static constexpr struct {
    char16_t cp;
    unsigned char byte;
  } kHigh[] = {
      {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85},
      {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A},
      {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92},
      {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97},
      {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C},
      {0x017E, 0x9E}, {0x0178, 0x9F},
  };
  for (const auto& h : kHigh)
    if (h.cp == cp) return h.byte;
  return '?';
}

// The code points of UTF-8 text (ill-formed bytes already replaced by U+FFFD).
std::u32string code_points(std::string_view text) {
  const std::u16string w = automation::utf8_to_utf16(text);
  std::u32string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

void append_encoded(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
    out.push_back(static_cast<char>(b));
  } else if (b == ' ') {
    out.push_back('+');
  } else {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

}  // namespace

std::string url_encode(std::string_view text, int code_page) {
  std::string out;
  if (code_page == kCodePageUtf8) {
    // Well-formed UTF-8 first, so that every byte encoded is part of a real character.
    for (char c : automation::utf16_to_utf8(automation::utf8_to_utf16(text)))
      append_encoded(out, static_cast<unsigned char>(c));
    return out;
  }
  for (char32_t cp : code_points(text)) append_encoded(out, windows1252_byte(cp));
  return out;
}

std::string html_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::string clean = automation::utf16_to_utf8(automation::utf8_to_utf16(text));
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const auto b = static_cast<unsigned char>(clean[i]);
    switch (b) {
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '&': out += "&amp;"; continue;
      case '"': out += "&quot;"; continue;
      default: break;
    }
    // U+00A0..U+00FF are the two-byte sequences C2 A0..C2 BF and C3 80..C3 BF.
    if ((b == 0xC2 || b == 0xC3) && i + 1 < clean.size()) {
      const auto b1 = static_cast<unsigned char>(clean[i + 1]);
      const unsigned cp = ((b & 0x1Fu) << 6) | (b1 & 0x3Fu);
      if (cp >= 0xA0) {
        out += "&#" + std::to_string(cp) + ";";
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(b));
  }
  return out;
}

}  // namespace platform::asp
