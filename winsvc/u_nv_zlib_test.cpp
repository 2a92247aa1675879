// Tests of the compression object: round trips at 0, 1 and 200,000 bytes, the 200,000-byte
// default bound, the caller's bound, and the error codes for foreign, cut and oversized data.
#include "winsvc/u_nv_zlib.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quorin {
namespace {

using Blob = platform::rt::Blob;

// Bytes that compress poorly (a simple generator), so the compressed form is near the input size.
Blob noise(std::size_t n) {
  Blob b(n);
  std::uint32_t x = 12345;
  for (auto& c : b) {
    x = x * 1103515245u + 12345u;
    c = static_cast<std::uint8_t>(x >> 24);
  }
  return b;
}

TEST(UNvZlib, RoundTrips) {
  u_nv_zlib z;
  struct Case {
    Blob data;
    const char* what;
  };
  const Case cases[] = {
      {Blob{}, "empty buffer"},
      {Blob{42}, "one byte"},
      {noise(200000), "200,000 bytes of noise: the default bound exactly"},
      {Blob(200000, 'a'), "200,000 equal bytes"},
  };
  for (const Case& c : cases) {
    Blob compressed{1, 2, 3};
    ASSERT_EQ(z.uof_compress(c.data, compressed), 0) << c.what;
    EXPECT_NE(compressed, (Blob{1, 2, 3})) << c.what;
    Blob restored{9};
    ASSERT_EQ(z.uof_uncompress(compressed, 0, restored), 0) << c.what;
    EXPECT_EQ(restored, c.data) << c.what;

    Blob in_place = c.data;
    z.uof_comprimir(in_place);
    z.uof_descomprimir(in_place);
    EXPECT_EQ(in_place, c.data) << c.what;
  }
}

TEST(UNvZlib, EmptyBufferGivesAShortStream) {
  u_nv_zlib z;
  Blob compressed;
  ASSERT_EQ(z.uof_compress(Blob{}, compressed), 0);
  EXPECT_GT(compressed.size(), 0u);
  EXPECT_LT(compressed.size(), 16u);
  EXPECT_EQ(compressed[0], 0x78) << "a zlib header";
}

TEST(UNvZlib, BoundsAndErrors) {
  u_nv_zlib z;
  const Blob big = noise(200001);
  Blob compressed;
  ASSERT_EQ(z.uof_compress(big, compressed), 0);

  Blob in_place = compressed;
  z.uof_descomprimir(in_place);
  EXPECT_EQ(in_place, compressed) << "longer than 200,000: left unchanged";

  Blob out{7};
  EXPECT_EQ(z.uof_uncompress(compressed, 0, out), -5);
  EXPECT_EQ(out, Blob{7}) << "output untouched on failure";
  EXPECT_EQ(z.uof_uncompress(compressed, 200000, out), -5);
  EXPECT_EQ(z.uof_uncompress(compressed, -1, out), -5) << "negative bound";
  ASSERT_EQ(z.uof_uncompress(compressed, 200001, out), 0) << "the exact length as bound";
  EXPECT_EQ(out, big);

  out = Blob{7};
  EXPECT_EQ(z.uof_uncompress(Blob{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}, 0, out), -3);
  EXPECT_EQ(out, Blob{7});
  EXPECT_EQ(z.uof_uncompress(Blob{}, 0, out), -3) << "nothing at all";
  Blob cut(compressed.begin(), compressed.begin() + static_cast<long>(compressed.size() / 2));
  EXPECT_EQ(z.uof_uncompress(cut, 300000, out), -3) << "a stream cut in half";
  Blob corrupt = compressed;
  corrupt.back() ^= 0xFF;
  EXPECT_EQ(z.uof_uncompress(corrupt, 300000, out), -3) << "wrong check value";
  EXPECT_EQ(out, Blob{7});

  Blob junk = {'x'};
  z.uof_descomprimir(junk);
  EXPECT_EQ(junk, Blob{'x'}) << "in place: a failure leaves the buffer";
}

// A result holds its own bytes only: a small value restored under a large bound, or compressed,
// must not keep the working room alive (64 MB here; a page may pass a far larger bound).
TEST(UNvZlib, ResultsAreBuffersOfTheirOwnSize) {
  u_nv_zlib z;
  const Blob cases[] = {Blob{'a', 'b', 'c'}, Blob(100000, 'x'), noise(5000)};
  for (const Blob& data : cases) {
    Blob compressed;
    ASSERT_EQ(z.uof_compress(data, compressed), 0);
    EXPECT_EQ(compressed.capacity(), compressed.size()) << "compressed " << data.size() << " bytes";
    Blob restored;
    ASSERT_EQ(z.uof_uncompress(compressed, 64 * 1024 * 1024, restored), 0);
    EXPECT_EQ(restored, data);
    EXPECT_EQ(restored.capacity(), restored.size()) << "restored " << data.size() << " bytes";
  }
}

}  // namespace
}  // namespace quorin
