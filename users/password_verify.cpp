// Checking stored password forms and making the form a change stores. See password_verify.h.
#include "users/password_verify.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <vector>

#include "base/settings_lookup.h"
#include "platform/runtime/error.h"
#include "users/password_hash.h"

namespace quorin {

namespace rt = platform::rt;

namespace {

constexpr std::size_t salt_bytes = 16;
constexpr std::size_t key_bytes = 32;

std::string to_hex(const unsigned char* data, std::size_t n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += hex[data[i] >> 4];
    out += hex[data[i] & 0x0F];
  }
  return out;
}

bool from_hex(std::string_view text, std::vector<unsigned char>& out) {
  if (text.empty() || text.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
    out.push_back(static_cast<unsigned char>(value));
  }
  return true;
}

bool all_hex(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<unsigned char> derive(const std::string& login, const std::string& senha,
                                  const std::vector<unsigned char>& salt, std::int32_t iterations,
                                  std::size_t length) {
  const std::string secret = login + senha;
  std::vector<unsigned char> key(length);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(key.size()), key.data()) != 1)
    throw rt::RuntimeError("Falha ao derivar a chave da senha.");
  return key;
}

bool pbkdf2_confere(const std::string& login, const std::string& senha, std::string_view stored) {
  // iterations $ salt $ key
  std::string_view rest = stored.substr(std::string_view(pbkdf2_prefix).size());
  const auto first = rest.find('$');
  if (first == std::string_view::npos) return false;
  const auto second = rest.find('$', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view iter_text = rest.substr(0, first);
  std::int32_t iterations = 0;
  const auto r = std::from_chars(iter_text.data(), iter_text.data() + iter_text.size(), iterations);
  // A damaged or absurd count matches nothing rather than running for ever.
  if (r.ec != std::errc() || r.ptr != iter_text.data() + iter_text.size() || iterations < 1 ||
      iterations > 10000000)
    return false;
  std::vector<unsigned char> salt, expected;
  if (!from_hex(rest.substr(first + 1, second - first - 1), salt)) return false;
  if (!from_hex(rest.substr(second + 1), expected) || expected.size() > 64) return false;
  const auto key = derive(login, senha, salt, iterations, expected.size());
  return CRYPTO_memcmp(key.data(), expected.data(), key.size()) == 0;
}

}  // namespace

std::string pbkdf2_senha_hash(const std::string& p_slogin, const std::string& p_ssenha, std::int32_t iterations) {
  std::vector<unsigned char> salt(salt_bytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
    throw rt::RuntimeError("Falha ao gerar o sal da senha.");
  const auto key = derive(p_slogin, p_ssenha, salt, iterations, key_bytes);
  return std::string(pbkdf2_prefix) + std::to_string(iterations) + "$" + to_hex(salt.data(), salt.size()) + "$" +
         to_hex(key.data(), key.size());
}

bool senha_confere(const std::string& p_slogin, const std::string& p_ssenha, const std::string& stored) {
  if (stored.rfind(pbkdf2_prefix, 0) == 0) return pbkdf2_confere(p_slogin, p_ssenha, stored);
  if (!all_hex(stored)) return false;
  DigestKind kind;
  switch (stored.size()) {
    case 32: kind = DigestKind::md5; break;
    case 40: kind = DigestKind::sha1; break;
    case 64: kind = DigestKind::sha256; break;
    default: return false;
  }
  const std::string digest = senha_hash(kind, p_slogin, p_ssenha);
  const std::string expected = lower_ascii(stored);
  return CRYPTO_memcmp(digest.data(), expected.data(), digest.size()) == 0;
}

std::string f_gerar_senha_hash_nova(rt::Session& session, const std::string& p_slogin, const std::string& p_ssenha) {
  if (f_busca_dupla_ini(session, "QUORIN", "SENHA_PBKDF2", "QUORIN", "SENHA_PBKDF2", "N") == "S")
    return pbkdf2_senha_hash(p_slogin, p_ssenha);
  return f_gerar_senha_hash(session, p_slogin, p_ssenha);
}

}  // namespace quorin
