// Tests of the base64 codec: known texts at the lengths where the padding and the line breaks
// change, the round trip, and texts that are no base64.
#include "users/u_nv_crypto.h"

#include <string>

#include <gtest/gtest.h>

namespace quorin {
namespace {

namespace rt = platform::rt;

TEST(Base64, LinesOf64CharactersWithoutAFinalBreak) {
  auto bytes = [](std::size_t n) {
    rt::Blob b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
  };
  struct Case {
    std::size_t size;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {1, "AA=="},
      {2, "AAE="},
      {48, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v"},
      {49, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\nMA=="},
  };
  u_nv_crypto crypto;
  EXPECT_EQ(crypto.is_exe, "!") << "no outside program";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(crypto.base64encode(bytes(c.size)), c.text);
    rt::Blob back{9, 9};
    std::string error;
    ASSERT_TRUE(crypto.base64decode(c.text, back, error)) << error;
    EXPECT_EQ(back, bytes(c.size));
  }
  EXPECT_EQ(crypto.base64encode(bytes(2), "ISO-8859-1"), "AAE=");
  EXPECT_EQ(crypto.is_charset, "ISO-8859-1");
  // 96 bytes: two full lines, still no break after the last.
  const std::string two = crypto.base64encode(bytes(96));
  EXPECT_EQ(two.size(), 64u + 2u + 64u);
  EXPECT_EQ(two.substr(64, 2), "\r\n");
}

TEST(Base64, TextThatIsNoBase64FailsAndKeepsTheOutput) {
  u_nv_crypto crypto;
  for (const char* bad : {"A", "AB=C", "A===", "AA==AA==", "AA*A", "AAA"}) {
    SCOPED_TRACE(bad);
    rt::Blob out{7};
    std::string error;
    EXPECT_FALSE(crypto.base64decode(bad, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(out, rt::Blob{7});
  }
  rt::Blob out;
  std::string error;
  EXPECT_TRUE(crypto.base64decode("SGVs\r\nbG8=", out, error)) << "line breaks are skipped";
  EXPECT_EQ(std::string(out.begin(), out.end()), "Hello");
}

}  // namespace
}  // namespace quorin
