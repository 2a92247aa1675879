// Password digests and the keyless legacy transform: the digest of login + password with which
// user passwords are stored (`usr_senha_hash`), the hexadecimal MD5, SHA-1 and SHA-256 digests
// behind it, and `f_crip_senha`, with which older installations stored passwords. Texts are UTF-8
// in the process; digests are taken over their Windows-1252 bytes. Not the login rules, not the
// keyed cipher (vl_cst_encryptor.h) and not base64 (u_nv_crypto.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

enum class DigestKind { md5, sha1, sha256 };

// The digest of `bytes` as lower-case hexadecimal (32, 40 or 64 digits) in `as_encrypttext`;
// 1 when done, -1 with the reason in `as_error` (and `as_encrypttext` untouched) when the digest
// library fails.
std::int32_t hex_digest(DigestKind kind, std::string_view bytes, std::string& as_encrypttext, std::string& as_error);

// The password digest kind a TIPO_HASH value selects: "MD5", "SHA2" (SHA-256), anything else
// SHA-1; compared exactly (letter case matters).
DigestKind digest_kind_for(std::string_view tipo_hash);

// The stored digest of a user's password: the lower-case hexadecimal digest of the login followed
// directly by the password (case and blanks as given), in Windows-1252, with `kind`. Throws
// platform::rt::RuntimeError with the digest's error text when the digest fails, and for a login
// or password with a character that Windows-1252 lacks (it would become '?' and match every
// other such character); never returns the password itself.
std::string senha_hash(DigestKind kind, const std::string& p_slogin, const std::string& p_ssenha);

// The same with the kind of the setting QUORIN / TIPO_HASH (default "MD5").
std::string f_gerar_senha_hash(platform::rt::Session& session, const std::string& p_slogin,
                               const std::string& p_ssenha);

// The keyless legacy transform of a password with a login; applying it twice with the same
// login gives the password back. See password_hash.cpp for its fixed values.
std::string f_crip_senha(const std::string& p_slogin, const std::string& p_ssenha);

}  // namespace quorin
