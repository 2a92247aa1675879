// Tests of the Win32 object base, the heap block and the environment class: error texts,
// file-time conversion, block sizes and bounds, the computer name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "winsvc/u_nv_environment.h"
#include "winsvc/u_nv_heap.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {
namespace {

struct Probe : u_nv_winapi_gen {
  using u_nv_winapi_gen::closehandle;
  using u_nv_winapi_gen::duplicatehandle;
  using u_nv_winapi_gen::filetimetosystemtime;
  using u_nv_winapi_gen::infinite;
  using u_nv_winapi_gen::sendmessage;
  using u_nv_winapi_gen::waitforsingleobject;
};

TEST(UNvWinapiGen, WaitDuplicateClose) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  EXPECT_EQ(Probe::waitforsingleobject(p[0], 10), 258) << "time-out";
  ASSERT_EQ(::write(p[1], "x", 1), 1);
  EXPECT_EQ(Probe::waitforsingleobject(p[0], Probe::infinite), 0) << "signalled";
  std::int32_t dup = -1;
  platform::win::ErrorCode err = 0;
  ASSERT_NE(Probe::duplicatehandle(p[0], dup, true, err), 0);
  EXPECT_EQ(::fcntl(dup, F_GETFD) & FD_CLOEXEC, 0) << "inheritable";
  EXPECT_TRUE(Probe::closehandle(dup));
  EXPECT_EQ(Probe::duplicatehandle(dup, dup, false, err), 0);
  EXPECT_EQ(err, 6u) << "a closed handle";
  EXPECT_EQ(Probe::waitforsingleobject(-1, 0), -1);
  EXPECT_TRUE(Probe::closehandle(p[0]));
  EXPECT_TRUE(Probe::closehandle(p[1]));
  EXPECT_FALSE(Probe::closehandle(-1));
}

TEST(UNvWinapiGen, FormatMessageString) {
  Probe p;
  EXPECT_EQ(p.formatmessagestring(2), "O sistema não pode encontrar o arquivo especificado.\r\n");
  EXPECT_EQ(p.formatmessagestring(99999), std::string(255, ' ')) << "a code without a text";
}

TEST(UNvWinapiGen, FileTimeToSystemTime) {
  struct Case {
    std::uint64_t ticks;
    stc_systemtime expected;
    const char* what;
  };
  const Case cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}, "the epoch, a Monday"},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}, "1970-01-01, a Thursday"},
      {116444736000000000ULL + 951782400ULL * 10000000ULL + 12345678ULL,
       {2000, 2, 2, 29, 0, 0, 1, 234}, "leap day 2000 with milliseconds"},
  };
  for (const Case& c : cases) {
    stc_filetime ft{static_cast<std::int32_t>(static_cast<std::uint32_t>(c.ticks)),
                    static_cast<std::int32_t>(static_cast<std::uint32_t>(c.ticks >> 32))};
    stc_systemtime st;
    ASSERT_TRUE(Probe::filetimetosystemtime(ft, st)) << c.what;
    EXPECT_EQ(std::tie(st.year, st.month, st.dayofweek, st.day, st.hour, st.minute, st.second,
                       st.milliseconds),
              std::tie(c.expected.year, c.expected.month, c.expected.dayofweek, c.expected.day,
                       c.expected.hour, c.expected.minute, c.expected.second,
                       c.expected.milliseconds))
        << c.what;
  }
  stc_filetime top{0, static_cast<std::int32_t>(0x80000000u)};
  stc_systemtime st;
  EXPECT_FALSE(Probe::filetimetosystemtime(top, st));
  EXPECT_EQ(Probe::sendmessage(65535, 26, 0, "x"), 0) << "no windows";
}

TEST(UNvHeap, BlockSizesAndBounds) {
  u_nv_heap h;
  EXPECT_EQ(h.address(), nullptr);
  ASSERT_TRUE(h.alloc(10240));
  EXPECT_NE(h.address(), nullptr);
  EXPECT_EQ(h.size(), 10240);
  EXPECT_EQ(h.read(), platform::rt::Blob(10240, 0)) << "zero-filled";
  EXPECT_TRUE(h.write({1, 2, 3}));
  EXPECT_EQ(h.read(3), (platform::rt::Blob{1, 2, 3}));
  EXPECT_EQ(h.read(20000).size(), 10240u) << "never beyond the block";
  EXPECT_FALSE(h.write(platform::rt::Blob(10241, 1))) << "too big: nothing written";
  EXPECT_EQ(h.read(1), platform::rt::Blob{1});
  ASSERT_TRUE(h.alloc(4)) << "a second block replaces the first";
  EXPECT_EQ(h.size(), 4);
  EXPECT_EQ(h.read(), platform::rt::Blob(4, 0));
  h.free();
  EXPECT_EQ(h.address(), nullptr);
  EXPECT_EQ(h.size(), 0);
  EXPECT_FALSE(h.write({1}));
  EXPECT_FALSE(h.alloc(-1));
}

TEST(UNvEnvironment, ComputerName) {
  u_nv_environment e;
  std::optional<std::string> name = e.get_computer_name();
  ASSERT_TRUE(name);
  EXPECT_FALSE(name->empty());
  EXPECT_EQ(name->find('.'), std::string::npos);
  EXPECT_EQ(name->find(' '), std::string::npos) << "never the blank buffer";
  std::string buf;
  std::uint32_t size = 1;
  EXPECT_FALSE(e.getcomputernamea(buf, size)) << "no room";
  EXPECT_EQ(size, name->size() + 1);
  EXPECT_FALSE(e.flashwindow(0, true));
}

}  // namespace
}  // namespace quorin
