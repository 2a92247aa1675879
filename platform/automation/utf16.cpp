// UTF-8 <-> UTF-16 with U+FFFD for ill-formed input (the "maximal subpart" rule of Unicode).
// One decoder per direction serves the counting, writing and string forms; ASCII takes a short
// path, and an all-ASCII text is recognised eight bytes (four units) at a time.
#include "platform/automation/utf16.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::automation {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the ASCII run at the start of s.
std::size_t ascii_prefix(const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

std::size_t ascii_prefix(const char16_t* s, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (w & 0xFF80FF80FF80FF80ull) break;
  }
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

// Copies the ASCII run at the start of s to out, widened or narrowed; answers its length. Sixteen
// bytes (eight units) at a time where SSE2 is there, one at a time for the rest.
std::size_t copy_ascii(const char* s, std::size_t n, char16_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(bytes) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
  }
  if (i + 8 <= n) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
    if (_mm_movemask_epi8(bytes) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
      i += 8;
    }
  }
#endif
  for (; i < n && static_cast<unsigned char>(s[i]) < 0x80; ++i) out[i] = static_cast<unsigned char>(s[i]);
  return i;
}

std::size_t copy_ascii(const char16_t* s, std::size_t n, char* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // A unit is ASCII when its bits above the low seven are all zero.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  auto all_ascii = [&](__m128i units) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) == 0xFFFF;
  };
  for (; i + 8 <= n; i += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if (!all_ascii(units)) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(units, units));
  }
  if (i + 4 <= n) {
    const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
    if (all_ascii(units)) {  // the upper four lanes are zero
      const int four = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
      std::memcpy(out + i, &four, 4);
      i += 4;
    }
  }
#endif
  for (; i < n && s[i] < 0x80; ++i) out[i] = static_cast<char>(s[i]);
  return i;
}

// One code point of UTF-8 at s[i], which is not ASCII; i moves past it. An ill-formed sequence
// gives U+FFFD for its maximal ill-formed subpart (the bytes read so far), and the offending
// byte starts over.
inline char32_t next_utf8(std::string_view s, std::size_t& i) {
  const std::size_t n = s.size();
  const auto b0 = static_cast<unsigned char>(s[i]);
  int need = 0;
  char32_t cp = 0;
  // Allowed range of the second byte, which rules out overlong forms, surrogates and values
  // above U+10FFFF (Unicode table 3-7).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= n) {
      i = j;
      return kReplacement;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) {
      i = j;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  return cp;
}

// One code point of UTF-16 at s[i] (a surrogate pair taken whole, a lone surrogate as U+FFFD);
// i moves past it.
inline char32_t next_utf16(std::u16string_view s, std::size_t& i) {
  char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

std::size_t utf8_length(std::u16string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] < 0x80) {
      ++n, ++i;
      continue;
    }
    const char32_t cp = next_utf16(s, i);
    n += cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  return n;
}

char* write_utf8(std::u16string_view s, char* out) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    // A run of ASCII, then one other character.
    const std::size_t run = copy_ascii(s.data() + i, n - i, out);
    out += run, i += run;
    if (i == n) break;
    const char32_t cp = next_utf16(s, i);
    if (cp < 0x800) {
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::size_t utf16_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      const std::size_t run = ascii_prefix(s.data() + i, s.size() - i);
      n += run, i += run;
      continue;
    }
    n += next_utf8(s, i) >= 0x10000 ? 2 : 1;
  }
  return n;
}

char16_t* utf8_to_utf16(std::string_view s, char16_t* out) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    // A run of ASCII, then one other character.
    const std::size_t run = copy_ascii(s.data() + i, n - i, out);
    out += run, i += run;
    if (i == n) break;
    char32_t cp = next_utf8(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out(utf16_length(s), u'\0');
  utf8_to_utf16(s, out.data());
  return out;
}

void utf16_to_utf8(std::u16string_view s, std::string& out) {
  // A short text is written in one pass into room for its longest form (three bytes a unit); a
  // long one is measured first (an ASCII text is its own length).
  constexpr std::size_t kShort = 256;
  if (s.size() <= kShort) {
    char room[3 * kShort];
    out.assign(room, write_utf8(s, room));
    return;
  }
  const std::size_t ascii = ascii_prefix(s.data(), s.size());
  out.resize(ascii == s.size() ? ascii : utf8_length(s));
  write_utf8(s, out.data());
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  utf16_to_utf8(s, out);
  return out;
}

}  // namespace platform::automation
