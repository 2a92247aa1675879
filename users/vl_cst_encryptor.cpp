// vl_cst_encryptor: the keyed character cipher and the digest members. See vl_cst_encryptor.h.
#include "users/vl_cst_encryptor.h"

#include "base/db_product.h"
#include "base/settings_lookup.h"
#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "users/password_hash.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

namespace {

// The character's value on the Windows-1252 side of the cipher: its byte when the code page has
// it, else its code point.
std::uint32_t ansi_code(std::uint32_t cp) {
  std::string one;
  rt::utf8_append(one, cp);
  if (cp >= 0x80 && !win::fits_cp1252(one)) return cp;
  const std::string b = win::utf8_to_cp1252(one);
  return b.size() == 1 ? static_cast<unsigned char>(b[0]) : cp;
}



// Sums above 255 have no Windows-1252 character. They are written as a character of the
// supplementary private use planes, U+F0000 + sum, which no Windows-1252 text holds, so the
// decipher can tell them apart and the round trip holds for every character of the Basic
// Multilingual Plane. A sum beyond those planes (a character outside the BMP plus the key) is
// written as '?' and does not come back.
constexpr std::uint32_t kWideBase = 0xF0000;
constexpr std::uint32_t kWideLast = 0x10FFFD;

void append_enciphered(std::string& out, std::uint32_t n) {
  if (n <= 255) {
    out += win::cp1252_to_utf8(std::string(1, static_cast<char>(n)));
  } else if (kWideBase + n <= kWideLast) {
    rt::utf8_append(out, kWideBase + n);
  } else {
    out += '?';
  }
}

std::uint32_t enciphered_value(std::uint32_t cp) {
  if (cp >= kWideBase + 256 && cp <= kWideLast) return cp - kWideBase;
  return ansi_code(cp);
}

}  // namespace

vl_cst_encryptor::vl_cst_encryptor(rt::Session& session)
    : is_key(f_busca_dupla_ini(session, "QUORIN", "CHAVE_CRIPTO", "QUORIN", "CHAVE_CRIPTO", default_key)),
      session_(session) {}

vl_cst_encryptor::vl_cst_encryptor(rt::Session& session, std::string key) : is_key(std::move(key)), session_(session) {}

std::string vl_cst_encryptor::of_set(const std::string& thestr) {
  is_raw = thestr;
  is_encrypted = encipher(thestr, is_key, false);
  return is_encrypted;
}

std::string vl_cst_encryptor::of_set(const std::string& thetext, const std::string& thekey) {
  of_setkey(thekey);
  return of_set(thetext);
}

// The inverse of of_set: each character's Windows-1252 value minus the key character's code. A
// difference below 1 (a text that of_set with this key did not make) keeps the character.
std::string vl_cst_encryptor::of_decrypt(const std::string& thestr) {
  std::string previous = is_raw;
  is_encrypted = thestr;
  const std::u32string key = rt::code_points(is_key);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < thestr.size(); ++pos) {
    const rt::Utf8Char c = rt::utf8_decode(thestr, i);
    const std::uint32_t k = key.empty() ? 0 : static_cast<std::uint32_t>(key[pos % key.size()]);
    const std::uint32_t e = enciphered_value(c.cp);
    if (e > k)
      rt::utf8_append(out, e - k);
    else
      out.append(thestr, i, c.size);
    i += c.size;
  }
  is_raw = std::move(out);
  return previous;
}

std::string vl_cst_encryptor::of_decrypt(const std::string& thekey, const std::string& thetext) {
  of_setkey(thekey);
  return of_decrypt(thetext);
}

// Each character's code plus the code of the key character at the same position (the key
// repeats), written as the Windows-1252 character of that sum. An empty key leaves the text as
// it is.
std::string vl_cst_encryptor::encipher(const std::string& text, const std::string& key_text, bool reflected) {
  if (!reflected) {
    std::string out;
    const std::u32string key = rt::code_points(key_text);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < text.size(); ++pos) {
      const rt::Utf8Char c = rt::utf8_decode(text, i);
      append_enciphered(out, c.cp + (key.empty() ? 0 : static_cast<std::uint32_t>(key[pos % key.size()])));
      i += c.size;
    }
    return out;
  }
  // The fixed value of the reflection is 1023: every sum of two Windows-1252 characters (at most
  // 510) maps to a code point of 513 to 1023, none of them a surrogate or a control character.
  constexpr std::uint32_t kFixed = 1023;
  const std::u32string key = rt::code_points(key_text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < text.size(); ++pos) {
    const rt::Utf8Char c = rt::utf8_decode(text, i);
    std::uint32_t n = c.cp + (key.empty() ? 0 : static_cast<std::uint32_t>(key[pos % key.size()]));
    if (n < kFixed) n = kFixed - n;
    if ((n >= 0xD800 && n <= 0xDFFF) || n > 0x10FFFF) n = '?';
    rt::utf8_append(out, n);
    i += c.size;
  }
  return out;
}

std::string vl_cst_encryptor::of_set_testing_db(const std::string& thestr) {
  const bool reflected =
      f_is_oracle(session_) &&
      f_busca_dupla_ini(session_, "QUORIN", "NEW_CRIPTO", "QUORIN", "NEW_CRIPTO", "N") == "S";
  is_raw = thestr;
  is_encrypted = encipher(thestr, is_key, reflected);
  return is_encrypted;
}

std::string vl_cst_encryptor::of_set_testing_db(const std::string& thetext, const std::string& thekey) {
  of_setkey(thekey);
  return of_set_testing_db(thetext);
}

std::string vl_cst_encryptor::of_setkey(const std::string& thekey) {
  std::string previous = std::move(is_key);
  is_key = thekey;
  return previous;
}

namespace {
std::string_view blob_bytes(const rt::Blob& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
}  // namespace

std::int32_t vl_cst_encryptor::of_md5(const std::string& t, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::md5, win::utf8_to_cp1252(t), out, err);
}
std::int32_t vl_cst_encryptor::of_sha1(const std::string& t, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::sha1, win::utf8_to_cp1252(t), out, err);
}
std::int32_t vl_cst_encryptor::of_sha2(const std::string& t, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::sha256, win::utf8_to_cp1252(t), out, err);
}
std::int32_t vl_cst_encryptor::of_md5(const rt::Blob& b, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::md5, blob_bytes(b), out, err);
}
std::int32_t vl_cst_encryptor::of_sha1(const rt::Blob& b, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::sha1, blob_bytes(b), out, err);
}
std::int32_t vl_cst_encryptor::of_sha2(const rt::Blob& b, std::string& out, std::string& err) const {
  return hex_digest(DigestKind::sha256, blob_bytes(b), out, err);
}

// Session state is found by its type's name, so the type has external linkage: a library
// folder's classes.so carries its own copy of this code and must reach the same state.
struct EncryptorLimit {
  std::int32_t value = 0;
};

std::int32_t vl_cst_encryptor::of_get_limite() const { return session_.state<EncryptorLimit>().value; }
void vl_cst_encryptor::of_set_limite(std::int32_t p_nlimite) { session_.state<EncryptorLimit>().value = p_nlimite; }

}  // namespace quorin
