// Tests of the password digests, the keyed cipher and the legacy transform, as tables of known
// vectors (computed independently over the Windows-1252 bytes), on a session with its own
// drive and settings file.
#include "users/password_hash.h"

#include <gtest/gtest.h>

#include "base/session_drive.h"
#include "base/app_globals.h"
#include "platform/runtime/error.h"
#include "platform/win/temp_folder_test.h"
#include "users/vl_cst_encryptor.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

class Passwords : public ::testing::Test {
 protected:
  void SetUp() override {
    set_session_drive(*session, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    fs::create_directories(tmp.path() / "drive" / "quorin");
  }
  void write_settings(const std::string& text) {
    win::testing::write_bytes(tmp.path() / "drive" / "quorin" / "quorin.ini", text);
  }
  win::testing::TempFolder tmp;
  std::shared_ptr<rt::Session> session = std::make_shared<rt::Session>(
      std::make_shared<rt::ClassRegistry>(), rt::LibraryList{}, std::string(library_application_name));
};

struct DigestCase {
  const char* login;
  const char* password;
  const char* md5;
  const char* sha1;
  const char* sha256;
};
// "joão" is taken as the Windows-1252 bytes 6A 6F E3 6F, not its UTF-8 form.
const DigestCase kDigests[] = {
    {"admin", "Senha123", "59506db0d0a3c41c84942159c7a2c131", "3c52805022976fffa4d2c449e2154db21a7d6f85",
     "37860e9dbf84e0a8ddbc7944e1231edd3ce12f92903bae8786fa00a4b2b667eb"},
    {"ADMIN", "Senha123", "361d4d7fd8cc2b6d4a1d77d868f95f9a", "4a96550101eeaf85c3472378e4b70916b79fc256",
     "f157420308d91e6669c987471e6b306ff1848cd08bb5f86ef139347d819e1c24"},
    {"joão", "abc", "b095f7e085aab9e759fa1aac366631ee", "5c7e6d4fd472269838ac2216e5e913885bd33671",
     "b0f649b8f75f5d5f807a5ef04beea981663e9ee5cb280b518e365e01fd40c335"},
    {"", "", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};

TEST_F(Passwords, DigestsOfLoginPlusPasswordInWindows1252) {
  vl_cst_encryptor enc(*session, "RJW");
  for (const DigestCase& c : kDigests) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    EXPECT_EQ(senha_hash(DigestKind::md5, c.login, c.password), c.md5);
    EXPECT_EQ(senha_hash(DigestKind::sha1, c.login, c.password), c.sha1);
    EXPECT_EQ(senha_hash(DigestKind::sha256, c.login, c.password), c.sha256);
    const std::string text = std::string(c.login) + c.password;
    std::string out = "untouched", error;
    EXPECT_EQ(enc.of_md5(text, out, error), 1);
    EXPECT_EQ(out, c.md5);
    EXPECT_EQ(enc.of_sha1(text, out, error), 1);
    EXPECT_EQ(out, c.sha1);
    EXPECT_EQ(enc.of_sha2(text, out, error), 1);
    EXPECT_EQ(out, c.sha256);
    EXPECT_TRUE(error.empty());
  }
  // The blob form digests the bytes as they are: the UTF-8 bytes of "joãoabc" are another text.
  std::string out, error;
  const std::string utf8 = "joãoabc";
  enc.of_md5(rt::Blob(utf8.begin(), utf8.end()), out, error);
  EXPECT_NE(out, kDigests[2].md5);
  const std::string ansi = "jo\xE3oabc";
  enc.of_md5(rt::Blob(ansi.begin(), ansi.end()), out, error);
  EXPECT_EQ(out, kDigests[2].md5);
}

TEST_F(Passwords, APasswordOutsideWindows1252IsRefusedNotFolded) {
  for (const auto& [login, password] : {std::pair{"admin", "senha\u2603"}, std::pair{"adm\u4E2D", "x"},
                                        std::pair{"admin", "\xFF\xFE"}}) {
    SCOPED_TRACE(password);
    EXPECT_THROW(senha_hash(DigestKind::md5, login, password), rt::RuntimeError);
    EXPECT_THROW(f_gerar_senha_hash(*session, login, password), rt::RuntimeError);
  }
  EXPECT_EQ(senha_hash(DigestKind::md5, "admin", "\u20AC").size(), 32u) << "the euro sign is in the code page";
}

TEST_F(Passwords, TheSettingChoosesTheDigestExactly) {
  struct Case {
    const char* settings;  // the main settings file, or nullptr for none
    std::size_t digits;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, 32, kDigests[0].md5},  // default MD5
      {"[QUORIN]\r\nTIPO_HASH=MD5\r\n", 32, kDigests[0].md5},
      {"[QUORIN]\r\nTIPO_HASH=SHA2\r\n", 64, kDigests[0].sha256},
      {"[QUORIN]\r\nTIPO_HASH=sha2\r\n", 40, kDigests[0].sha1},  // case matters: anything else is SHA-1
      {"[QUORIN]\r\nTIPO_HASH=md5\r\n", 40, kDigests[0].sha1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "(no settings file)");
    if (c.settings) write_settings(c.settings);
    const std::string h = f_gerar_senha_hash(*session, "admin", "Senha123");
    EXPECT_EQ(h.size(), c.digits);
    EXPECT_EQ(h, c.expected);
  }
}

TEST_F(Passwords, KeyedCipherRoundTripsAndKeepsItsMembers) {
  write_settings("[QUORIN]\r\nCHAVE_CRIPTO=XYZ\r\n");
  EXPECT_EQ(vl_cst_encryptor(*session).is_key, "XYZ") << "the key is a setting";
  write_settings("");
  vl_cst_encryptor enc(*session);
  EXPECT_EQ(enc.is_key, "RJW") << "its default";

  // 'A' (65) + 'R' (82) = 147, the Windows-1252 left double quotation mark; 'b' + 'J' = 172 '¬';
  // '1' + 'W' = 136 'ˆ'; the key repeats.
  EXPECT_EQ(enc.of_set("Ab1A"), "\u201C\u00AC\u02C6\u201C");
  EXPECT_EQ(enc.of_getraw(), "Ab1A");
  EXPECT_EQ(enc.of_getencrypted(), "\u201C\u00AC\u02C6\u201C");

  struct Case {
    const char* key;
    const char* plain;
  };
  const Case cases[] = {
      {"RJW", "segredo do banco"},
      {"RJW", ""},
      {"joao", "S3nh@ com blanks ~ e !"},
      {"RJW", "ação ÿ €"},  // sums above 255 keep their own form and still come back
      {"K", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    vl_cst_encryptor e(*session, "old");
    const std::string cipher = e.of_set(c.plain, c.key);
    EXPECT_EQ(e.is_key, c.key);
    vl_cst_encryptor d(*session, c.key);
    d.is_raw = "before";
    EXPECT_EQ(d.of_decrypt(cipher), "before") << "of_decrypt returns the raw text held before";
    EXPECT_EQ(d.of_getraw(), c.plain);
    EXPECT_EQ(d.of_getencrypted(), cipher);
    if (std::string(c.plain).size() > 0) {
      vl_cst_encryptor other(*session, "QQQ");
      other.of_decrypt(cipher);
      EXPECT_NE(other.of_getraw(), c.plain) << "another key does not decipher it";
    }
  }
  EXPECT_EQ(enc.of_setkey("NEW"), "RJW") << "of_setkey answers the old key";
  EXPECT_EQ(enc.of_decrypt("RJW", "\u201C"), "Ab1A");
  EXPECT_EQ(enc.of_getraw(), "A");
}

TEST_F(Passwords, TheOracleVariantReflectsTheSumsOnlyOnOracleWithTheSetting) {
  write_settings("[QUORIN]\r\nNEW_CRIPTO=S\r\n");
  vl_cst_encryptor enc(*session, "RJW");
  // Not connected to Oracle: the plain cipher, whatever the setting says.
  EXPECT_EQ(enc.of_set_testing_db("Ab1A"), vl_cst_encryptor(*session, "RJW").of_set("Ab1A"));
  EXPECT_EQ(enc.of_getraw(), "Ab1A");
  // Reflected: 'A' + 'R' = 147 -> 1023 - 147 = 876 (U+036C), the character of that code.
  EXPECT_EQ(vl_cst_encryptor::encipher("A", "RJW", true), "\u036C");
  EXPECT_EQ(vl_cst_encryptor::encipher("Ab", "RJW", true), "\u036C\u0353");  // 1023 - 172 = 851
  EXPECT_EQ(enc.of_set_testing_db("x", "K"), vl_cst_encryptor::encipher("x", "K", false));
  EXPECT_EQ(enc.is_key, "K");
}

TEST_F(Passwords, TheLimitIsSharedByTheSessionsEncryptorsOnly) {
  vl_cst_encryptor a(*session, "RJW"), b(*session, "RJW");
  a.of_set_limite(42);
  EXPECT_EQ(b.of_get_limite(), 42);
  auto other = std::make_shared<rt::Session>(std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
                                             std::string(library_application_name));
  EXPECT_EQ(vl_cst_encryptor(*other, "RJW").of_get_limite(), 0);
}

TEST(LegacyTransform, UndoesItselfAndCopiesWhatLeavesItsRange) {
  struct Case {
    const char* login;
    const char* password;
    const char* expected;
  };
  // Position 1 with login "ab": shift (1 + 'b' 98) mod 10 = 9; 'A' 65 -> 159 - 65 - 9 = 85 'U'.
  // Position 2: login character 'a' (cyclic from the second), (2 + 97) mod 10 = 9; 'b' 98 -> 52 '4'.
  // '~' 126 at position 1 -> 159 - 126 - 9 = 24, outside the range: copied.
  const Case cases[] = {
      {"ab", "Ab", "U4"},
      {"ab", "~", "~"},
      {"ab", "é ç", "é ç"},  // blanks and letters outside printable ASCII are copied
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(f_crip_senha(c.login, c.password), c.expected);
  }
  for (const char* login : {"ab", "ADMIN", "joão", "x", ""}) {
    for (const char* password : {"Senha123", "~~!!  zZ", "ação", "0123456789abcdefghij"}) {
      SCOPED_TRACE(std::string(login) + "/" + password);
      const std::string once = f_crip_senha(login, password);
      EXPECT_EQ(f_crip_senha(login, once), password);
    }
  }
  EXPECT_NE(f_crip_senha("ab", "Senha123"), "Senha123");
  EXPECT_NE(f_crip_senha("ab", "Senha123"), f_crip_senha("ba", "Senha123")) << "the login matters";
}

}  // namespace
}  // namespace quorin
