// u_nv_numeric: hexadecimal and octal conversions of unsigned 32-bit numbers.
#include "util/u_nv_numeric.h"

#include <algorithm>

namespace quorin {

std::optional<std::string> u_nv_numeric::decimaltohex(std::optional<std::uint32_t> aul_decimal) const {
  if (!aul_decimal) return std::nullopt;
  static constexpr char digits[] = "0123456789abcdef";
  std::uint32_t v = *aul_decimal;
  std::string out;
  do {
    out += digits[v % 16];
    v /= 16;
  } while (v != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

std::optional<std::uint32_t> u_nv_numeric::hextodecimal(const std::optional<std::string>& as_data) const {
  if (!as_data || as_data->empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : *as_data) {
    std::uint32_t d;
    if (c >= '0' && c <= '9')
      d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<std::uint32_t>(c - 'A' + 10);
    else
      break;
    v = v * 16 + d;  // unsigned: modulo 2^32
  }
  return v;
}

std::optional<std::uint32_t> u_nv_numeric::decimaltooctal(
    std::optional<std::uint32_t> aul_decimal) const {
  if (!aul_decimal) return std::nullopt;
  std::uint32_t v = *aul_decimal;
  std::uint64_t out = 0, weight = 1;
  do {
    out += (v % 8) * weight;
    weight *= 10;
    v /= 8;
  } while (v != 0);
  if (out > 2147483647u) return std::nullopt;
  return static_cast<std::uint32_t>(out);
}

std::optional<std::uint32_t> u_nv_numeric::octaltodecimal(const std::optional<std::string>& as_data) const {
  if (!as_data || as_data->empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : *as_data) {
    if (c < '0' || c > '7') break;
    v = v * 8 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

}  // namespace quorin
