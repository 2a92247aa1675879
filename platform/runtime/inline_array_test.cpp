// InlineArray: only the elements in use are made and destroyed, inline up to N and on the heap
// beyond, and a resize starts over with fresh elements.
#include "platform/runtime/inline_array.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::rt {
namespace {

// Counts the live instances, to show which elements exist.
struct Counted {
  static inline int live = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  std::string text = "fresh";
};

TEST(InlineArray, MakesOnlyTheElementsInUse) {
  struct Case {
    std::size_t n;
    const char* where;
  };
  const Case cases[] = {{0, "empty"}, {1, "one inline"}, {4, "the inline room"}, {5, "beyond it: on the heap"}, {40, "far beyond"}};
  for (const Case& c : cases) {
    {
      InlineArray<Counted, 4> a(c.n);
      EXPECT_EQ(Counted::live, static_cast<int>(c.n)) << c.where;
      EXPECT_EQ(a.size(), c.n) << c.where;
      for (Counted& e : a) {
        EXPECT_EQ(e.text, "fresh") << c.where;
        e.text = "used";
      }
      a.resize(2);  // earlier elements are not kept: two fresh ones
      EXPECT_EQ(Counted::live, 2) << c.where;
      EXPECT_EQ(a[0].text, "fresh") << c.where;
      EXPECT_EQ(a.span().size(), 2u) << c.where;
      a.resize(c.n);
      EXPECT_EQ(Counted::live, static_cast<int>(c.n)) << c.where;
    }
    EXPECT_EQ(Counted::live, 0) << c.where;
  }
}

TEST(InlineArray, ValuesStartValueInitialised) {
  InlineArray<int*, 2> inline_room(2), heap(9);
  for (int* p : inline_room) EXPECT_EQ(p, nullptr);
  for (int* p : heap) EXPECT_EQ(p, nullptr);
}

}  // namespace
}  // namespace platform::rt
