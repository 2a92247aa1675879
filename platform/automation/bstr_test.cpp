// BSTR allocation semantics, UTF-16 conversion and GUID text forms.
#include "platform/automation/bstr.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/automation/guid.h"
#include "platform/automation/utf16.h"

namespace platform::automation {
namespace {

TEST(Bstr, LengthPrefixAndTerminator) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u) << "the byte count sits just before the text";
  EXPECT_EQ(b[3], u'\0');
  SysFreeString(b);
}

TEST(Bstr, EmbeddedNulKeepsLength) {
  const char16_t text[] = {u'a', 0, u'b'};
  Bstr b = Bstr::attach(SysAllocStringLen(text, 3));
  EXPECT_EQ(b.length(), 3u);
  EXPECT_EQ(b.view(), std::u16string_view(text, 3));
  EXPECT_EQ(b.utf8(), std::string("a\0b", 3));
  // SysAllocString stops at the first NUL; the copy keeps the length.
  Bstr cut = Bstr::attach(SysAllocString(b.get()));
  EXPECT_EQ(cut.length(), 1u);
  EXPECT_EQ(b.copy().length(), 3u);
}

TEST(Bstr, NullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_TRUE(bstr_view(nullptr).empty());
  EXPECT_EQ(bstr_to_utf8(nullptr), "");
  SysFreeString(nullptr);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  // An empty text is an empty string, not a null one.
  Bstr empty("");
  EXPECT_FALSE(empty.is_null());
  EXPECT_EQ(empty.length(), 0u);
}

TEST(Bstr, AllocLenWithoutTextIsZeroFilled) {
  Bstr b = Bstr::attach(SysAllocStringLen(nullptr, 4));
  ASSERT_FALSE(b.is_null());
  EXPECT_EQ(b.length(), 4u);
  for (char16_t c : b.view()) EXPECT_EQ(c, 0);
  Bstr bytes = Bstr::attach(SysAllocStringByteLen("abc", 3));
  EXPECT_EQ(SysStringByteLen(bytes.get()), 3u);
  EXPECT_EQ(SysStringLen(bytes.get()), 1u);
}

TEST(Bstr, ImpossibleLengthFailsCleanly) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, ReAllocReplacesAndMayAliasItself) {
  BSTR b = SysAllocString(u"hello world");
  ASSERT_EQ(SysReAllocString(&b, b + 6), 1);  // the source lies inside the old string
  EXPECT_EQ(bstr_view(b), u"world");
  ASSERT_EQ(SysReAllocStringLen(&b, u"xyz", 2), 1);
  EXPECT_EQ(bstr_view(b), u"xy");
  ASSERT_EQ(SysReAllocString(&b, nullptr), 1);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), 0);
}

TEST(Bstr, OwnerMovesAndOutSlot) {
  Bstr a("um");
  Bstr b = std::move(a);
  EXPECT_TRUE(a.is_null());
  EXPECT_EQ(b.utf8(), "um");
  *b.out() = SysAllocString(u"dois");  // the old string is freed by out()
  EXPECT_EQ(b.utf8(), "dois");
  BSTR raw = b.release();
  EXPECT_TRUE(b.is_null());
  SysFreeString(raw);
}

struct Utf8Case {
  std::string utf8;
  std::u16string utf16;
  const char* what;
};

TEST(Utf16, RoundTripsWellFormedText) {
  const Utf8Case cases[] = {
      {"", u"", "empty"},
      {"Ação é pão", u"Ação é pão", "Latin-1 letters (two bytes)"},
      {"€ ≠ ∞", u"€ ≠ ∞", "three-byte characters"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", "non-BMP: surrogate pair"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF", "highest code point"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3), "embedded NUL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.what;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.what;
    Bstr b(c.utf8);
    EXPECT_EQ(b.utf8(), c.utf8) << c.what;
  }
}

TEST(Utf16, IllFormedUtf8BecomesReplacement) {
  const Utf8Case cases[] = {
      {"a\xFF" "b", u"a\uFFFDb", "byte that never starts a character"},
      {"\xC3", u"\uFFFD", "truncated two-byte sequence at the end"},
      {"\xE2\x82" "x", u"\uFFFDx", "truncated three-byte sequence: one replacement"},
      {"\xC0\xAF", u"\uFFFD\uFFFD", "overlong form"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "UTF-8 encoded surrogate"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "above U+10FFFF"},
      {"\x80\x80", u"\uFFFD\uFFFD", "lone continuation bytes"},
      {"\xF0\x9F\x98", u"\uFFFD", "truncated four-byte sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.what;
}

TEST(Utf16, LoneSurrogatesBecomeReplacement) {
  const std::u16string high_alone{char16_t(0xD83D), u'x'};
  const std::u16string low_alone{char16_t(0xDE00)};
  const std::u16string high_at_end{u'a', char16_t(0xD800)};
  const std::u16string reversed{char16_t(0xDE00), char16_t(0xD83D)};
  EXPECT_EQ(utf16_to_utf8(high_alone), "\xEF\xBF\xBDx");
  EXPECT_EQ(utf16_to_utf8(low_alone), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(high_at_end), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, EveryByteSequenceOfLengthTwoConvertsWithoutCrash) {
  // Exhaustive over two bytes: the result is always valid UTF-16 and converts back.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string s{static_cast<char>(a), static_cast<char>(b)};
      const std::u16string w = utf8_to_utf16(s);
      ASSERT_LE(w.size(), 2u);
      EXPECT_EQ(utf8_to_utf16(utf16_to_utf8(w)), w);
    }
  }
}

// The block-wise ASCII paths: one character of each form at every position of runs longer than
// a block, in both directions, through the string, buffer and BSTR forms, and past the length
// where a text is measured before it is written.
TEST(Utf16, EveryCharacterAtEveryPositionOfLongRuns) {
  struct Form {
    std::string utf8;
    std::u16string utf16;
    const char* what;
  };
  const Form forms[] = {
      {"\xC3\xA9", u"\u00E9", "two bytes, below U+0100"},
      {"\xC4\x80", u"\u0100", "two bytes, a unit whose low byte is zero"},
      {"\xE2\x89\xA0", u"\u2260", "three bytes, a unit whose high byte has no top bit"},
      {"\xEF\xBF\xBF", u"\uFFFF", "three bytes, the last BMP unit"},
      {"\xF0\x9F\x98\x80", u"\U0001F600", "a surrogate pair"},
  };
  for (const Form& f : forms) {
    for (std::size_t before : {0u, 1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 40u}) {
      for (std::size_t after : {0u, 1u, 4u, 8u, 20u}) {
        const std::string u8 = std::string(before, 'a') + f.utf8 + std::string(after, 'z');
        const std::u16string u16 = std::u16string(before, u'a') + f.utf16 + std::u16string(after, u'z');
        const std::string where = std::string(f.what) + " after " + std::to_string(before) + ", before " + std::to_string(after);
        EXPECT_EQ(utf8_to_utf16(u8), u16) << where;
        EXPECT_EQ(utf16_length(u8), u16.size()) << where;
        EXPECT_EQ(utf16_to_utf8(u16), u8) << where;
        std::string reused = "an earlier, longer text that the conversion replaces";
        utf16_to_utf8(u16, reused);
        EXPECT_EQ(reused, u8) << where;
        Bstr b(u8);
        EXPECT_EQ(b.view(), u16) << where;
        EXPECT_EQ(b.get()[b.length()], u'\0') << where;
      }
    }
    // Long texts (measured first on the way to UTF-8).
    std::string long8;
    std::u16string long16;
    for (int i = 0; i < 200; ++i) long8 += "ab" + f.utf8, long16 += u"ab" + f.utf16;
    EXPECT_EQ(utf16_to_utf8(long16), long8) << f.what;
    EXPECT_EQ(utf8_to_utf16(long8), long16) << f.what;
  }
  const std::u16string ascii(1000, u'q');
  EXPECT_EQ(utf16_to_utf8(ascii), std::string(1000, 'q'));
}

// A BSTR written straight from UTF-8 is sized by what it holds, not by the bytes it came from.
TEST(Bstr, FromUtf8KeepsItsRealLength) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"ação", u"ação"},
      {"\xF0\x9F\x98\x80!", u"\U0001F600!"},
      {"\xE2\x82x\xFF", u"\uFFFDx\uFFFD"},  // ill-formed: fewer units than bytes
  };
  for (const auto& c : cases) {
    BSTR b = bstr_from_utf8(c.utf8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), c.utf16.size()) << c.utf8;
    EXPECT_EQ(SysStringByteLen(b), c.utf16.size() * 2) << c.utf8;
    EXPECT_EQ(bstr_view(b), c.utf16) << c.utf8;
    EXPECT_EQ(b[c.utf16.size()], u'\0') << c.utf8;
    std::string back = "x";
    bstr_to_utf8(b, back);
    EXPECT_EQ(back, utf16_to_utf8(c.utf16));
    SysFreeString(b);
  }
}

TEST(Guid, ParseAndFormat) {
  auto g = GUID::parse("{51372aec-cae7-11cf-be81-00aa00a2fa25}");
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, IID_IObjectControl);
  EXPECT_EQ(g->to_string(), "{51372AEC-CAE7-11CF-BE81-00AA00A2FA25}");
  EXPECT_EQ(IID_IDispatch.to_string(), "{00020400-0000-0000-C000-000000000046}");
  EXPECT_EQ(IID_IUnknown.to_string(), "{00000000-0000-0000-C000-000000000046}");
  EXPECT_EQ(IID_ITypeInfo.to_string(), "{00020401-0000-0000-C000-000000000046}");
  EXPECT_EQ(IID_ITypeLib.to_string(), "{00020402-0000-0000-C000-000000000046}");
  EXPECT_EQ(IID_IClassFactory.to_string(), "{00000001-0000-0000-C000-000000000046}");
  EXPECT_EQ(IID_NULL.to_string(), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_FALSE(IID_IUnknown == IID_IDispatch);
  EXPECT_TRUE(IID_IUnknown < IID_IClassFactory);
}

TEST(Guid, RejectsMalformedText) {
  for (const char* bad : {"", "51372AEC-CAE7-11CF-BE81-00AA00A2FA25",
                          "{51372AEC-CAE7-11CF-BE81-00AA00A2FA2}",
                          "{51372AEC-CAE7-11CF-BE81-00AA00A2FA25",
                          "{51372AEC_CAE7-11CF-BE81-00AA00A2FA25}",
                          "{5137zAEC-CAE7-11CF-BE81-00AA00A2FA25}",
                          "{51372AEC-CAE7-11CF-BE8100-AA00A2FA25}"})
    EXPECT_FALSE(GUID::parse(bad)) << bad;
}

}  // namespace
}  // namespace platform::automation
