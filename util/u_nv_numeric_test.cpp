// Tests of the number-base conversions, nulls and the stop at the first foreign character.
#include "util/u_nv_numeric.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

TEST(UNvNumeric, Hexadecimal) {
  u_nv_numeric n;
  struct Case {
    std::optional<std::uint32_t> number;
    std::optional<std::string> hex;
    const char* what;
  };
  const Case to_hex[] = {
      {255u, "ff", "lower case"},
      {0u, "0", "zero is one digit"},
      {4294967295u, "ffffffff", "largest value"},
      {4096u, "1000", "no leading zeros"},
      {std::nullopt, std::nullopt, "null"},
  };
  for (const Case& c : to_hex) EXPECT_EQ(n.decimaltohex(c.number), c.hex) << c.what;
  const Case from_hex[] = {
      {255u, "ff", "lower case"},
      {255u, "FF", "upper case"},
      {1u, "1G0", "stops at the first other character"},
      {0u, "xyz", "no digit at all"},
      {0x23456789u, "123456789", "modulo 2^32"},
      {std::nullopt, "", "empty text"},
      {std::nullopt, std::nullopt, "null"},
  };
  for (const Case& c : from_hex) EXPECT_EQ(n.hextodecimal(c.hex), c.number) << c.what;
}

TEST(UNvNumeric, Octal) {
  u_nv_numeric n;
  EXPECT_EQ(n.decimaltooctal(8u), 10u);
  EXPECT_EQ(n.decimaltooctal(64u), 100u);
  EXPECT_EQ(n.decimaltooctal(0u), 0u);
  EXPECT_EQ(n.decimaltooctal(7u), 7u);
  EXPECT_EQ(n.decimaltooctal(std::nullopt), std::nullopt);
  EXPECT_EQ(n.decimaltooctal(295600127u), 2147477777u) << "last value whose digits fit";
  EXPECT_EQ(n.decimaltooctal(295600128u), std::nullopt) << "digits beyond 2,147,483,647";
  EXPECT_EQ(n.decimaltooctal(4294967295u), std::nullopt);

  EXPECT_EQ(n.octaltodecimal("10"), 8u);
  EXPECT_EQ(n.octaltodecimal("777"), 511u);
  EXPECT_EQ(n.octaltodecimal("128"), 10u) << "stops at 8";
  EXPECT_EQ(n.octaltodecimal("9"), 0u);
  EXPECT_EQ(n.octaltodecimal(""), std::nullopt);
  EXPECT_EQ(n.octaltodecimal(std::nullopt), std::nullopt);
  EXPECT_EQ(n.octaltodecimal("40000000000"), 0u) << "modulo 2^32";
}

}  // namespace
}  // namespace quorin
