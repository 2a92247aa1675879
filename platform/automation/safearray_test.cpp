// SAFEARRAY vectors: bounds, element ownership, locks and the vector helpers.
#include "platform/automation/safearray.h"

#include <gtest/gtest.h>

namespace platform::automation {
namespace {

TEST(SafeArray, BoundsAndBadIndex) {
  SafeArrayPtr sa(SafeArrayCreateVector(VT_I4, 1, 3));
  ASSERT_TRUE(sa);
  std::int32_t lb = 0, ub = 0;
  ASSERT_EQ(SafeArrayGetLBound(sa.get(), 1, &lb), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(sa.get(), 1, &ub), S_OK);
  EXPECT_EQ(lb, 1);
  EXPECT_EQ(ub, 3);
  EXPECT_EQ(SafeArrayGetLBound(sa.get(), 2, &lb), DISP_E_BADINDEX) << "one dimension only";
  EXPECT_EQ(SafeArrayGetUBound(sa.get(), 0, &ub), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayGetLBound(nullptr, 1, &lb), E_INVALIDARG);
  std::int32_t value = 9;
  for (std::int32_t i : {0, 4, -1}) {
    EXPECT_EQ(SafeArrayPutElement(sa.get(), &i, &value), DISP_E_BADINDEX) << i;
    EXPECT_EQ(SafeArrayGetElement(sa.get(), &i, &value), DISP_E_BADINDEX) << i;
  }
  std::int32_t i = 3;
  ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, &value), S_OK);
  std::int32_t read = 0;
  ASSERT_EQ(SafeArrayGetElement(sa.get(), &i, &read), S_OK);
  EXPECT_EQ(read, 9);
  i = 1;
  ASSERT_EQ(SafeArrayGetElement(sa.get(), &i, &read), S_OK);
  EXPECT_EQ(read, 0) << "elements start at zero";
}

TEST(SafeArray, EmptyVector) {
  SafeArrayPtr sa(SafeArrayCreateVector(VT_BSTR, 0, 0));
  ASSERT_TRUE(sa);
  std::int32_t ub = 0;
  ASSERT_EQ(SafeArrayGetUBound(sa.get(), 1, &ub), S_OK);
  EXPECT_EQ(ub, -1);
  std::vector<std::string> texts{"stale"};
  ASSERT_EQ(read_string_array(sa.get(), &texts), S_OK);
  EXPECT_TRUE(texts.empty());
}

TEST(SafeArray, UnsupportedElementType) {
  EXPECT_EQ(SafeArrayCreateVector(VT_DECIMAL, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0xFFFFFFFFu), nullptr) << "size overflow";
}

TEST(SafeArray, BstrElementsAreCopiedInAndOut) {
  SafeArrayPtr sa(SafeArrayCreateVector(VT_BSTR, 0, 2));
  Bstr mine("mine");
  std::int32_t i = 0;
  ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, mine.get()), S_OK);
  ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, mine.get()), S_OK) << "replacing frees the old";
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(sa.get(), &i, &got), S_OK);
  Bstr owned = Bstr::attach(got);
  EXPECT_NE(owned.get(), mine.get());
  EXPECT_EQ(owned.utf8(), "mine");
  // Putting an element's own string back is safe (copy before release).
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa.get(), &data), S_OK);
  BSTR inside = static_cast<BSTR*>(data)[0];
  ASSERT_EQ(SafeArrayUnaccessData(sa.get()), S_OK);
  ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, inside), S_OK);
  std::vector<std::string> texts;
  ASSERT_EQ(read_string_array(sa.get(), &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"mine", ""})) << "a null BSTR reads as empty";
}

TEST(SafeArray, LockedArrayIsNotDestroyed) {
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, 4);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(sa, &data), S_OK);
  EXPECT_EQ(SafeArrayDestroy(sa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(sa), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(sa), E_UNEXPECTED) << "unbalanced unaccess";
  EXPECT_EQ(SafeArrayDestroy(sa), S_OK);
  EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, VectorHelpers) {
  const std::vector<std::uint8_t> bytes{0, 1, 255, 0};
  SafeArrayPtr b = make_byte_array(bytes);
  std::vector<std::uint8_t> back;
  ASSERT_EQ(read_byte_array(b.get(), &back), S_OK);
  EXPECT_EQ(back, bytes);
  std::vector<std::string> texts_out;
  EXPECT_EQ(read_string_array(b.get(), &texts_out), DISP_E_TYPEMISMATCH);

  const std::vector<std::string> texts{"um", "", "ação", "\xF0\x9F\x98\x80"};
  SafeArrayPtr s = make_string_array(texts);
  ASSERT_EQ(read_string_array(s.get(), &texts_out), S_OK);
  EXPECT_EQ(texts_out, texts);
  EXPECT_EQ(read_byte_array(s.get(), &back), DISP_E_TYPEMISMATCH);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(s.get(), &copy), S_OK);
  SafeArrayPtr owned_copy(copy);
  EXPECT_NE(static_cast<BSTR*>(copy->pvData)[0], static_cast<BSTR*>(s->pvData)[0]);
}

TEST(SafeArray, VariantArraysReadAsTexts) {
  // Script languages pass arrays of variants.
  SafeArrayPtr sa(SafeArrayCreateVector(VT_VARIANT, 0, 3));
  Variant values[] = {Variant::string("a"), Variant::i4(2), Variant::boolean(false)};
  for (std::int32_t i = 0; i < 3; ++i) ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, values[i].get()), S_OK);
  std::vector<std::string> texts;
  ASSERT_EQ(read_string_array(sa.get(), &texts), S_OK);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "2", "0"}));
  Variant got;
  std::int32_t i = 0;
  ASSERT_EQ(SafeArrayGetElement(sa.get(), &i, got.get()), S_OK);
  EXPECT_EQ(*got.to_text(), "a");
  i = 1;
  Variant null_value = Variant::null();
  ASSERT_EQ(SafeArrayPutElement(sa.get(), &i, null_value.get()), S_OK);
  EXPECT_EQ(read_string_array(sa.get(), &texts), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "2", "0"})) << "untouched on failure";
}

}  // namespace
}  // namespace platform::automation
