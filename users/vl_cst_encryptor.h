// vl_cst_encryptor: the keyed additive cipher over characters (the stored database password and a
// legacy password form) and the MD5, SHA-1 and SHA-256 hexadecimal digests of texts (in
// Windows-1252) and bytes. The cipher hides a text from a casual look; it is no protection
// against anyone who has the key, which is a setting. Not the password digest itself
// (password_hash.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/session.h"
#include "platform/runtime/value.h"

namespace quorin {

// The keyed additive cipher over characters, and the digests.
class vl_cst_encryptor {
 public:
  static constexpr std::uint32_t calg_sha2 = 32780;  // 0x800C, SHA-256
  static constexpr const char* default_key = "RJW";

  // The key starts as the setting QUORIN / CHAVE_CRIPTO (default "RJW").
  explicit vl_cst_encryptor(platform::rt::Session& session);
  // The key starts as `key` (no settings are read).
  vl_cst_encryptor(platform::rt::Session& session, std::string key);

  std::string is_raw;
  std::string is_encrypted;
  std::string is_key;

  // is_raw := thestr, enciphered with is_key into is_encrypted, which is returned.
  std::string of_set(const std::string& thestr);
  std::string of_set(const std::string& thetext, const std::string& thekey);
  const std::string& of_getraw() const { return is_raw; }
  const std::string& of_getencrypted() const { return is_encrypted; }
  // is_encrypted := thestr, deciphered into is_raw; returns the is_raw held before the call
  // (callers read the result with of_getraw).
  std::string of_decrypt(const std::string& thestr);
  std::string of_decrypt(const std::string& thekey, const std::string& thetext);
  // A variant of of_set kept for installations that stored texts with it: on an Oracle
  // connection with the setting QUORIN / NEW_CRIPTO "S" each sum n becomes 1023 - n (sums above
  // 1022 are kept) and the output character is the one of code n, with no Windows-1252 step;
  // otherwise it is of_set.
  std::string of_set_testing_db(const std::string& thestr);
  std::string of_set_testing_db(const std::string& thetext, const std::string& thekey);
  // The variant's cipher itself, `reflected` standing for the Oracle-and-setting test.
  static std::string encipher(const std::string& text, const std::string& key, bool reflected);

  // is_key := thekey; returns the previous key.
  std::string of_setkey(const std::string& thekey);

  // Digests of a text's Windows-1252 bytes, or of bytes: 1 done, -1 failed.
  std::int32_t of_md5(const std::string& as_text, std::string& as_encrypttext, std::string& as_error) const;
  std::int32_t of_sha1(const std::string& as_text, std::string& as_encrypttext, std::string& as_error) const;
  std::int32_t of_sha2(const std::string& as_text, std::string& as_encrypttext, std::string& as_error) const;
  std::int32_t of_md5(const platform::rt::Blob& ab_data, std::string& as_encrypttext, std::string& as_error) const;
  std::int32_t of_sha1(const platform::rt::Blob& ab_data, std::string& as_encrypttext, std::string& as_error) const;
  std::int32_t of_sha2(const platform::rt::Blob& ab_data, std::string& as_encrypttext, std::string& as_error) const;

  // A number kept for the runtime session (shared by every encryptor of it); no meaning here.
  std::int32_t of_get_limite() const;
  void of_set_limite(std::int32_t p_nlimite);

 private:
  platform::rt::Session& session_;
};

}  // namespace quorin
