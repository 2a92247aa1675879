// Decimal: the runtime's exact decimal number. 28 significant digits, a scale of 0 to 28 places,
// rounding half away from zero. Used for money and every decimal column; no binary floating point
// is involved in parsing, printing or arithmetic.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::rt {

class Decimal {
  // The mantissa kept as two 64-bit halves, so that a Decimal needs 8-byte alignment and takes
  // 24 bytes instead of 32; the runtime Value, which holds one inline, is then 48 bytes and not
  // 64, which is what a DataStore keeps per cell. Reads and writes convert to __int128.
  class Int128 {
   public:
    Int128() = default;
    Int128(__int128 v)  // NOLINT(google-explicit-constructor): used as the integer it holds
        : lo_(static_cast<std::uint64_t>(v)),
          hi_(static_cast<std::int64_t>(static_cast<unsigned __int128>(v) >> 64)) {}
    operator __int128() const {  // NOLINT(google-explicit-constructor)
      return static_cast<__int128>((static_cast<unsigned __int128>(static_cast<std::uint64_t>(hi_)) << 64) | lo_);
    }

   private:
    std::uint64_t lo_ = 0;
    std::int64_t hi_ = 0;
  };

 public:
  static constexpr int max_digits = 28;
  static constexpr int max_scale = 28;

  Decimal() = default;  // 0
  explicit Decimal(std::int64_t value) : mantissa_(static_cast<__int128>(value)), scale_(0) {}

  // Plain decimal text: optional sign, digits, optional point and digits, optional exponent
  // ("1.5e3"); leading and trailing blanks allowed. nullopt for anything else, and for a value
  // that needs more than 28 integer digits. Extra fraction digits are rounded half away from zero.
  static std::optional<Decimal> parse(std::string_view text);
  // The nearest decimal of at most 15 significant digits (what a double can hold exactly in text).
  static Decimal from_double(double value);
  // The value mantissa * 10^-scale; the mantissa must have at most 28 digits.
  static Decimal from_parts(__int128 mantissa, int scale);

  // Plain text without exponent, keeping the scale: Decimal::parse("1.50").to_string() == "1.50".
  std::string to_string() const;
  double to_double() const;
  // Truncated towards zero; throws RuntimeError when out of range.
  std::int64_t to_int64() const;

  __int128 mantissa() const { return mantissa_; }
  int scale() const { return scale_; }
  bool is_zero() const { return mantissa_ == 0; }
  bool is_negative() const { return mantissa_ < 0; }

  // Arithmetic is exact while the result fits in 28 significant digits; beyond that the
  // fraction is rounded half away from zero. Integer overflow and division by zero throw
  // RuntimeError.
  Decimal operator+(const Decimal& other) const;
  Decimal operator-(const Decimal& other) const;
  Decimal operator*(const Decimal& other) const;
  Decimal operator/(const Decimal& other) const;
  Decimal operator-() const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
  Decimal& operator/=(const Decimal& o) { return *this = *this / o; }

  // Rounded half away from zero to that many places (negative places round to tens, hundreds...).
  Decimal round(int places) const;
  Decimal truncate(int places) const;
  Decimal abs() const;
  // Trailing fraction zeros removed: 1.500 -> 1.5.
  Decimal normalized() const;

  // Numeric comparison: 1.5 == 1.50.
  std::strong_ordering operator<=>(const Decimal& other) const;
  bool operator==(const Decimal& other) const;

 private:
  Int128 mantissa_;
  int scale_ = 0;
};

}  // namespace platform::rt
