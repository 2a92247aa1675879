// Checking a password against what the user table stores, and the form a password change
// stores. The kind of a stored digest is read from the digest itself (32, 40 or 64 hexadecimal
// digits are MD5, SHA-1 or SHA-256 of login + password; "pbkdf2_sha256$..." is the salted slow
// form), never from the TIPO_HASH setting, so a setting changed after passwords were stored does
// not lock their users out. The salted form is written only when the setting QUORIN /
// SENHA_PBKDF2 is "S"; by default new passwords keep the plain digest that other programs sharing
// the user table read. Not the login rules (ucom_user) nor the digests themselves
// (password_hash.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/session.h"

namespace quorin {

// The prefix of the salted form: "pbkdf2_sha256$" + iterations + "$" + salt (hex) + "$" + the
// derived key (hex) of the login followed by the password, in UTF-8.
inline constexpr const char* pbkdf2_prefix = "pbkdf2_sha256$";
inline constexpr std::int32_t pbkdf2_iterations = 600000;

// The salted slow form of login + password with a fresh random salt. Throws
// platform::rt::RuntimeError when the random source or the key derivation fails.
std::string pbkdf2_senha_hash(const std::string& p_slogin, const std::string& p_ssenha,
                              std::int32_t iterations = pbkdf2_iterations);

// Whether `p_ssenha` given with `p_slogin` is the password `stored` was made from. A stored text
// of no known form (empty included) matches nothing; a salted form with a damaged field matches
// nothing. Hexadecimal digits compare without regard to letter case. Throws
// platform::rt::RuntimeError when a digest cannot be computed (a character outside
// Windows-1252 for the plain digests).
bool senha_confere(const std::string& p_slogin, const std::string& p_ssenha, const std::string& stored);

// The form a password change stores: the salted form when QUORIN / SENHA_PBKDF2 (settings file,
// then the settings table) is "S", else f_gerar_senha_hash (the TIPO_HASH digest).
std::string f_gerar_senha_hash_nova(platform::rt::Session& session, const std::string& p_slogin,
                                    const std::string& p_ssenha);

}  // namespace quorin
