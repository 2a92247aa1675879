// u_nv_crypto: base64 of bytes, in process. The text carries CR LF after every 64 characters
// (none after the last line), as the Windows encoder writes it. There is no outside base64
// program: `is_exe` is always "!" (not available). Not the digests (password_hash.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/value.h"

namespace quorin {

class u_nv_crypto {
 public:
  static constexpr std::uint32_t crypt_string_base64header = 0;
  static constexpr std::uint32_t crypt_string_base64 = 1;
  static constexpr std::uint32_t crypt_string_binary = 2;
  static constexpr std::uint32_t crypt_string_base64requestheader = 3;
  static constexpr std::uint32_t crypt_string_hex = 4;
  static constexpr std::uint32_t crypt_string_hexascii = 5;
  static constexpr std::uint32_t crypt_string_base64x509crlheader = 9;
  static constexpr std::uint32_t crypt_string_hexaddr = 10;
  static constexpr std::uint32_t crypt_string_hexasciiaddr = 11;
  static constexpr std::uint32_t crypt_string_hexraw = 12;

  std::string is_exe = "!";
  std::string is_charset;  // kept as given; the bytes are encoded as they are

  std::string base64encode(const platform::rt::Blob& ab_string) const;
  std::string base64encode(const platform::rt::Blob& ab_string, const std::string& as_charset);
  // The bytes of a base64 text (line breaks and blanks between groups are skipped). False, with
  // the reason in `as_error` and `ab_decoded` untouched, for a text that is no base64.
  bool base64decode(const std::string& as_encoded, platform::rt::Blob& ab_decoded, std::string& as_error) const;
};

// The codec itself, for callers that hold bytes in a string.
std::string base64_encode(std::string_view bytes);
bool base64_decode(std::string_view text, std::string& bytes, std::string& error);

}  // namespace quorin
