// u_nv_numeric: number bases for the system's codes: decimal to and from hexadecimal and octal.
// Null in gives null out. No state. Not a general number formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorin {

class u_nv_numeric {
 public:
  // Lower-case hexadecimal digits without leading zeros ("ff"; 0 gives "0").
  std::optional<std::string> decimaltohex(std::optional<std::uint32_t> aul_decimal) const;
  // Hexadecimal digits read from the left (letter case ignored) up to the first other character
  // ("1G0" gives 1), modulo 2^32; null or empty text gives null.
  std::optional<std::uint32_t> hextodecimal(const std::optional<std::string>& as_data) const;
  // The octal digits read as a decimal number (8 gives 10, 64 gives 100). Null, also when those
  // digits read as a decimal would exceed 2,147,483,647 (octal 2147477777 is the last that fits).
  std::optional<std::uint32_t> decimaltooctal(std::optional<std::uint32_t> aul_decimal) const;
  // Octal digits read from the left up to the first other character, modulo 2^32; null or empty
  // text gives null.
  std::optional<std::uint32_t> octaltodecimal(const std::optional<std::string>& as_data) const;
};

}  // namespace quorin
