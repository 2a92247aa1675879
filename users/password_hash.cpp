// Password digests through OpenSSL's EVP interface and the legacy transform. See
// password_hash.h.
#include "users/password_hash.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "base/settings_lookup.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

namespace {

// The library's last error code, cleared, for the error texts.
std::string last_error_code() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  return std::to_string(code);
}


}  // namespace

std::int32_t hex_digest(DigestKind kind, std::string_view bytes, std::string& as_encrypttext, std::string& as_error) {
  const EVP_MD* md = kind == DigestKind::md5 ? EVP_md5() : kind == DigestKind::sha1 ? EVP_sha1() : EVP_sha256();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx) {
    as_error = "acquire context failed " + last_error_code();
    return -1;
  }
  if (EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) {
    as_error = "create hash failed " + last_error_code();
    return -1;
  }
  if (EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) {
    as_error = "hashData failed " + last_error_code();
    return -1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    as_error = "hashData failed " + last_error_code();
    return -1;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0x0F];
  }
  as_encrypttext = std::move(text);
  return 1;
}

DigestKind digest_kind_for(std::string_view tipo_hash) {
  if (tipo_hash == "MD5") return DigestKind::md5;
  if (tipo_hash == "SHA2") return DigestKind::sha256;
  return DigestKind::sha1;
}

std::string senha_hash(DigestKind kind, const std::string& p_slogin, const std::string& p_ssenha) {
  // Characters without a Windows-1252 byte would all become '?', so two different passwords
  // would share a digest: such a text is refused instead of digested.
  if (!win::fits_cp1252(p_slogin) || !win::fits_cp1252(p_ssenha))
    throw rt::RuntimeError("O login ou a senha contém caracteres que não existem no código de página Windows-1252.");
  std::string text, error;
  if (hex_digest(kind, win::utf8_to_cp1252(p_slogin + p_ssenha), text, error) != 1) throw rt::RuntimeError(error);
  return text;
}

std::string f_gerar_senha_hash(rt::Session& session, const std::string& p_slogin, const std::string& p_ssenha) {
  const std::string tipo = f_busca_dupla_ini(session, "QUORIN", "TIPO_HASH", "QUORIN", "TIPO_HASH", "MD5");
  return senha_hash(digest_kind_for(tipo), p_slogin, p_ssenha);
}

// The legacy transform's fixed values: the range is the printable ASCII codes 33 ('!') to 126
// ('~'); a character c of the range is reflected about the range's centre (c -> 159 - c) and
// moved back by the shift; the shift of the character at position i (from 1) is
// (i + code of the login character) mod 10, the login's characters taken cyclically from its
// second one (an empty login gives the shift i mod 10). Reflection minus a shift that does not
// depend on the character is its own inverse, so the transform undoes itself. Passwords stored by
// older installations with other values can only be checked with the values those used.
std::string f_crip_senha(const std::string& p_slogin, const std::string& p_ssenha) {
  constexpr std::uint32_t lo = 33, hi = 126;
  const std::u32string login = rt::code_points(p_slogin);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < p_ssenha.size();) {
    const rt::Utf8Char c = rt::utf8_decode(p_ssenha, i);
    ++pos;
    if (c.valid && c.cp >= lo && c.cp <= hi) {
      const std::uint32_t key = login.empty() ? 0 : static_cast<std::uint32_t>(login[pos % login.size()]);
      const std::int64_t shift = static_cast<std::int64_t>((pos + key) % 10);
      const std::int64_t r = static_cast<std::int64_t>(lo + hi) - c.cp - shift;
      if (r >= lo && r <= hi) {
        out += static_cast<char>(r);
        i += c.size;
        continue;
      }
    }
    out.append(p_ssenha, i, c.size);
    i += c.size;
  }
  return out;
}

}  // namespace quorin
