// Tests of checking stored password forms: each digest kind read by its length whatever
// TIPO_HASH says, letter case of the hex digits, damaged or unknown forms, the salted form (its
// fresh salt, its fields), and the setting that chooses the form a change stores.
#include "users/password_verify.h"

#include <gtest/gtest.h>

#include "platform/runtime/error.h"
#include "users/password_hash.h"
#include "users/users_test_support.h"

namespace quorin {
namespace {

namespace rt = platform::rt;

TEST(PasswordVerify, StoredFormsTable) {
  const std::string md5 = senha_hash(DigestKind::md5, "ana", "Senha1");
  const std::string sha1 = senha_hash(DigestKind::sha1, "ana", "Senha1");
  const std::string sha2 = senha_hash(DigestKind::sha256, "ana", "Senha1");
  const std::string salted = pbkdf2_senha_hash("ana", "Senha1", 1000);
  std::string upper = md5;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string login, senha, stored;
    bool matches;
    const char* why;
  };
  const Case cases[] = {
      {"ana", "Senha1", md5, true, "MD5 by its 32 digits"},
      {"ana", "Senha1", sha1, true, "SHA-1 by its 40 digits"},
      {"ana", "Senha1", sha2, true, "SHA-256 by its 64 digits"},
      {"ana", "Senha1", upper, true, "upper-case hex digits"},
      {"ana", "senha1", md5, false, "the password's letter case counts"},
      {"Ana", "Senha1", md5, false, "the login is part of the digest"},
      {"ana", "Senha1", salted, true, "the salted form"},
      {"ana", "Senha2", salted, false, "the salted form, another password"},
      {"ana", "Senha1", "", false, "nothing stored"},
      {"ana", "Senha1", md5.substr(0, 31), false, "31 digits are no digest"},
      {"ana", "Senha1", "z" + md5.substr(1), false, "a character that is no hex digit"},
      {"ana", "Senha1", "Senha1", false, "a plain password is no digest"},
      {"ana", "Senha1", "pbkdf2_sha256$1000$zz$00", false, "a damaged salt"},
      {"ana", "Senha1", "pbkdf2_sha256$0$00$00", false, "no iterations"},
      {"ana", "Senha1", "pbkdf2_sha256$99999999999$00$00", false, "an absurd count"},
      {"ana", "Senha1", "pbkdf2_sha256$1000$00", false, "a missing field"},
  };
  for (const Case& c : cases) EXPECT_EQ(senha_confere(c.login, c.senha, c.stored), c.matches) << c.why;
}

TEST(PasswordVerify, TheSaltedFormTakesAFreshSaltEachTime) {
  const std::string a = pbkdf2_senha_hash("ana", "Senha1", 1000);
  const std::string b = pbkdf2_senha_hash("ana", "Senha1", 1000);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("pbkdf2_sha256$1000$", 0), 0u);
  // prefix, iterations, 32 hex digits of salt, 64 of key
  EXPECT_EQ(a.size(), std::string("pbkdf2_sha256$1000$").size() + 32 + 1 + 64);
  EXPECT_TRUE(senha_confere("ana", "Senha1", b));
}

TEST(PasswordVerify, ACharacterOutsideWindows1252CannotBeChecked) {
  const std::string md5 = senha_hash(DigestKind::md5, "ana", "Senha1");
  EXPECT_THROW(senha_confere("ana", "\xE2\x82\xAC\xE4\xB8\x80", md5), rt::RuntimeError);
}

class NewPasswordForm : public testing::UsersDb {};

TEST_F(NewPasswordForm, TheDigestOfTipoHashUnlessTheSaltedFormIsSwitchedOn) {
  EXPECT_EQ(f_gerar_senha_hash_nova(*session, "ana", "pw"), senha_hash(DigestKind::md5, "ana", "pw"));
  sql("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('QUORIN', 'TIPO_HASH', 'SHA2')");
  EXPECT_EQ(f_gerar_senha_hash_nova(*session, "ana", "pw"), senha_hash(DigestKind::sha256, "ana", "pw"));
  sql("INSERT INTO ini (ini_ing_cod, ini_cod, ini_valor) VALUES ('QUORIN', 'SENHA_PBKDF2', 's')");
  EXPECT_EQ(f_gerar_senha_hash_nova(*session, "ana", "pw"), senha_hash(DigestKind::sha256, "ana", "pw"));
  sql("UPDATE ini SET ini_valor = 'S' WHERE ini_cod = 'SENHA_PBKDF2'");
  const std::string salted = f_gerar_senha_hash_nova(*session, "ana", "pw");
  EXPECT_EQ(salted.rfind("pbkdf2_sha256$600000$", 0), 0u) << salted;
  EXPECT_TRUE(senha_confere("ana", "pw", salted));
}

}  // namespace
}  // namespace quorin
