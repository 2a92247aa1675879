// The base64 codec of u_nv_crypto. See u_nv_crypto.h.
#include "users/u_nv_crypto.h"

#include <algorithm>

namespace quorin {

namespace rt = platform::rt;

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kLine = 64;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k)
      v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    plain += kAlphabet[(v >> 18) & 63];
    plain += kAlphabet[(v >> 12) & 63];
    plain += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    plain += n > 2 ? kAlphabet[v & 63] : '=';
  }
  std::string out;
  out.reserve(plain.size() + plain.size() / kLine * 2);
  for (std::size_t i = 0; i < plain.size(); i += kLine) {
    if (i > 0) out += "\r\n";
    out.append(plain, i, kLine);
  }
  return out;
}

bool base64_decode(std::string_view text, std::string& bytes, std::string& error) {
  std::string out;
  std::uint32_t v = 0;
  int have = 0;   // sextets in v
  int pad = 0;    // '=' seen
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      if (have < 2) {
        error = "texto base64 inválido: '=' fora do lugar na posição " + std::to_string(i + 1);
        return false;
      }
      ++pad;
      ++have;
      v <<= 6;
    } else {
      const int s = sextet(c);
      if (s < 0 || pad > 0) {
        error = "texto base64 inválido: caractere inesperado na posição " + std::to_string(i + 1);
        return false;
      }
      v = (v << 6) | static_cast<std::uint32_t>(s);
      ++have;
    }
    if (have == 4) {
      out += static_cast<char>((v >> 16) & 0xFF);
      if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
      if (pad < 1) out += static_cast<char>(v & 0xFF);
      v = 0;
      have = 0;
      if (pad > 0) pad = 3;  // nothing may follow a padded group
    }
  }
  if (have != 0) {
    error = "texto base64 inválido: o tamanho não é múltiplo de 4";
    return false;
  }
  bytes = std::move(out);
  return true;
}

std::string u_nv_crypto::base64encode(const rt::Blob& ab_string) const {
  return base64_encode({reinterpret_cast<const char*>(ab_string.data()), ab_string.size()});
}

std::string u_nv_crypto::base64encode(const rt::Blob& ab_string, const std::string& as_charset) {
  is_charset = as_charset;
  return base64encode(ab_string);
}

bool u_nv_crypto::base64decode(const std::string& as_encoded, rt::Blob& ab_decoded, std::string& as_error) const {
  std::string bytes;
  if (!base64_decode(as_encoded, bytes, as_error)) return false;
  ab_decoded.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace quorin
