// Decimal arithmetic, parsing and printing. Every intermediate result is held exactly in a wide
// unsigned integer (384 bits: enough for a 28-digit mantissa shifted by 56 places) and rounded
// once, half away from zero, to fit the 28-digit mantissa. Not for formatting with masks: that
// belongs to the DataWindow's display formats.
#include "platform/runtime/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/runtime/error.h"

namespace platform::rt {
namespace {

using u128 = unsigned __int128;

constexpr u128 pow10_u128(int n) {
  u128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}
constexpr u128 limit = pow10_u128(Decimal::max_digits);  // 10^28, one past the largest mantissa

// An exact unsigned magnitude of up to 384 bits, little-endian 32-bit limbs.
class Wide {
 public:
  Wide() = default;
  explicit Wide(u128 v) {
    for (auto& limb : w_) {
      limb = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }

  bool is_zero() const {
    for (auto limb : w_)
      if (limb != 0) return false;
    return true;
  }
  // Whether the value fits in 128 bits.
  bool fits_u128() const {
    for (std::size_t i = 4; i < w_.size(); ++i)
      if (w_[i] != 0) return false;
    return true;
  }
  u128 to_u128() const {
    u128 r = 0;
    for (int i = 3; i >= 0; --i) r = (r << 32) | w_[static_cast<std::size_t>(i)];
    return r;
  }

  void mul_small(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : w_) {
      std::uint64_t t = static_cast<std::uint64_t>(limb) * m + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    // Callers keep magnitudes far below 2^384 (at most 10^84), so no carry is lost.
  }
  void mul_pow10(int n) {
    while (n >= 9) {
      mul_small(1000000000u);
      n -= 9;
    }
    static constexpr std::uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                              100000000};
    if (n > 0) mul_small(small[n]);
  }
  // Divides in place and answers the remainder.
  std::uint32_t div_small(std::uint32_t d) {
    std::uint64_t rem = 0;
    for (std::size_t i = w_.size(); i-- > 0;) {
      std::uint64_t cur = (rem << 32) | w_[i];
      w_[i] = static_cast<std::uint32_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<std::uint32_t>(rem);
  }
  // Divides in place by a divisor below 2^100 and answers the remainder (bitwise long division;
  // the remainder stays below 2^101 so it never overflows 128 bits).
  u128 div_u128(u128 d) {
    if (d <= 0xFFFFFFFFu) return div_small(static_cast<std::uint32_t>(d));
    u128 rem = 0;
    std::size_t top = w_.size();
    while (top > 0 && w_[top - 1] == 0) --top;  // leading zero limbs give zero quotient limbs
    for (std::size_t i = top; i-- > 0;) {
      std::uint32_t q = 0;
      for (int b = 31; b >= 0; --b) {
        rem = (rem << 1) | ((w_[i] >> b) & 1u);
        q <<= 1;
        if (rem >= d) {
          rem -= d;
          q |= 1u;
        }
      }
      w_[i] = q;
    }
    return rem;
  }
  // The product with a factor below 2^96 (three 32-bit pieces, each shifted into place).
  Wide times(u128 b) const {
    Wide acc;
    for (std::size_t piece = 0; piece < 3; ++piece) {
      auto part = static_cast<std::uint32_t>(b >> (32 * piece));
      if (part == 0) continue;
      Wide t;
      for (std::size_t i = 0; i + piece < w_.size(); ++i) t.w_[i + piece] = w_[i];
      t.mul_small(part);
      acc.add(t);
    }
    return acc;
  }
  void add(const Wide& o) {
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < w_.size(); ++i) {
      std::uint64_t t = static_cast<std::uint64_t>(w_[i]) + o.w_[i] + carry;
      w_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  // *this -= o; requires *this >= o.
  void sub(const Wide& o) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < w_.size(); ++i) {
      std::int64_t t = static_cast<std::int64_t>(w_[i]) - o.w_[i] - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += (std::int64_t{1} << 32);
      w_[i] = static_cast<std::uint32_t>(t);
    }
  }
  std::strong_ordering compare(const Wide& o) const {
    for (std::size_t i = w_.size(); i-- > 0;)
      if (w_[i] != o.w_[i]) return w_[i] <=> o.w_[i];
    return std::strong_ordering::equal;
  }
  // Number of decimal digits; 0 has none.
  int digits() const {
    Wide t = *this;
    int n = 0;
    while (!t.fits_u128()) {
      t.div_small(1000000000u);
      n += 9;
    }
    u128 v = t.to_u128();
    while (v != 0) {
      v /= 10;
      ++n;
    }
    return n;
  }

 private:
  std::array<std::uint32_t, 12> w_{};
};

u128 magnitude(__int128 m) { return m < 0 ? static_cast<u128>(-(m + 1)) + 1 : static_cast<u128>(m); }

[[noreturn]] void overflow() { throw RuntimeError("Decimal overflow: the result needs more than 28 integer digits"); }

// Divides by 10^e (e >= 1) and rounds half away from zero: the first dropped digit decides.
void drop_digits_rounded(Wide& mag, int e) {
  int rest = e - 1;
  while (rest >= 9) {
    mag.div_small(1000000000u);
    rest -= 9;
  }
  static constexpr std::uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                            100000000};
  if (rest > 0) mag.div_small(small[rest]);
  if (mag.div_small(10) >= 5) mag.add(Wide(1));
}

// Builds the decimal sign * mag * 10^-scale, rounding away excess digits (more than 28
// significant digits or more than 28 places). Throws when the integer part does not fit.
Decimal make(Wide mag, bool negative, int scale) {
  int d = mag.digits();
  int e = std::max({0, d - Decimal::max_digits, scale - Decimal::max_scale});
  if (e > scale) overflow();
  if (e > 0) {
    drop_digits_rounded(mag, e);
    scale -= e;
    if (mag.compare(Wide(limit)) != std::strong_ordering::less) {  // rounded up to 10^28
      if (scale == 0) overflow();
      mag.div_small(10);
      --scale;
    }
  }
  u128 m = mag.to_u128();
  __int128 sm = static_cast<__int128>(m);
  return Decimal::from_parts(negative ? -sm : sm, scale);
}

Wide aligned(const Decimal& d, int scale) {
  Wide w(magnitude(d.mantissa()));
  w.mul_pow10(scale - d.scale());
  return w;
}

Decimal add_signed(const Decimal& a, const Decimal& b, bool negate_b) {
  if (a.scale() == b.scale()) {
    // The usual case (amounts of one scale): two mantissas below 10^28 cannot overflow 128 bits.
    __int128 sum = negate_b ? a.mantissa() - b.mantissa() : a.mantissa() + b.mantissa();
    if (magnitude(sum) < limit) return Decimal::from_parts(sum, a.scale());
  }
  int scale = std::max(a.scale(), b.scale());
  Wide x = aligned(a, scale);
  Wide y = aligned(b, scale);
  bool xn = a.is_negative();
  bool yn = b.is_negative() != negate_b && !b.is_zero();
  if (xn == yn) {
    x.add(y);
    return make(x, xn, scale);
  }
  if (x.compare(y) != std::strong_ordering::less) {
    x.sub(y);
    return make(x, xn, scale);
  }
  y.sub(x);
  return make(y, yn, scale);
}

Decimal strip_zeros(Decimal d, int min_scale) {
  __int128 m = d.mantissa();
  int s = d.scale();
  while (s > min_scale && m % 10 == 0) {
    m /= 10;
    --s;
  }
  return Decimal::from_parts(m, s);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

Decimal Decimal::from_parts(__int128 mantissa, int scale) {
  if (scale < 0 || scale > max_scale) throw RuntimeError("Decimal scale out of range: " + std::to_string(scale));
  if (magnitude(mantissa) >= limit) overflow();
  Decimal d;
  d.mantissa_ = mantissa;
  d.scale_ = scale;
  return d;
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t i = 0, n = text.size();
  while (i < n && is_blank(text[i])) ++i;
  while (n > i && is_blank(text[n - 1])) --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;  // significant digits, leading zeros removed
  long long frac = 0;  // digits after the point
  bool any_digit = false;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    any_digit = true;
    if (!(digits.empty() && text[i] == '0')) digits += text[i];
    ++i;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      any_digit = true;
      if (!(digits.empty() && text[i] == '0')) digits += text[i];
      ++frac;
      ++i;
    }
  }
  if (!any_digit) return std::nullopt;
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) eneg = text[i++] == '-';
    bool any_exp = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      any_exp = true;
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');  // saturates
      ++i;
    }
    if (!any_exp) return std::nullopt;
    if (eneg) exponent = -exponent;
  }
  if (i != n) return std::nullopt;

  long long scale = frac - exponent;
  if (digits.empty()) return from_parts(0, static_cast<int>(std::clamp<long long>(scale, 0, max_scale)));
  long long len = static_cast<long long>(digits.size());
  if (scale < 0) {
    if (len - scale > max_digits) return std::nullopt;
    digits.append(static_cast<std::size_t>(-scale), '0');
    len = static_cast<long long>(digits.size());
    scale = 0;
  }
  if (len - scale > max_digits) return std::nullopt;  // too many integer digits
  long long e = std::max({0LL, len - max_digits, scale - max_scale});
  bool round_up = false;
  if (e > len) {
    digits.clear();  // every significant digit falls below the last place: rounds to zero
  } else if (e > 0) {
    round_up = digits[static_cast<std::size_t>(len - e)] >= '5';
    digits.resize(static_cast<std::size_t>(len - e));
  }
  scale -= e;
  u128 m = 0;
  for (char c : digits) m = m * 10 + static_cast<unsigned>(c - '0');
  if (round_up) ++m;
  if (m >= limit) {
    if (scale == 0) return std::nullopt;
    m /= 10;
    --scale;
  }
  __int128 sm = static_cast<__int128>(m);
  return from_parts(negative ? -sm : sm, static_cast<int>(scale));
}

Decimal Decimal::from_double(double value) {
  if (!std::isfinite(value)) throw RuntimeError("Decimal: the number is not finite");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  auto d = parse(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  if (!d) overflow();
  return *d;
}

std::string Decimal::to_string() const {
  u128 m = magnitude(mantissa_);
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  while (static_cast<int>(digits.size()) <= scale_) digits += '0';
  std::string out;
  if (mantissa_ < 0) out += '-';
  for (std::size_t i = digits.size(); i-- > 0;) {
    out += digits[i];
    if (scale_ > 0 && i == static_cast<std::size_t>(scale_)) out += '.';
  }
  return out;
}

double Decimal::to_double() const {
  std::string s = to_string();
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

std::int64_t Decimal::to_int64() const {
  __int128 q = mantissa_ / static_cast<__int128>(pow10_u128(scale_));
  if (q > INT64_MAX || q < INT64_MIN) throw RuntimeError("Decimal " + to_string() + " does not fit a 64-bit integer");
  return static_cast<std::int64_t>(q);
}

Decimal Decimal::operator+(const Decimal& other) const { return add_signed(*this, other, false); }
Decimal Decimal::operator-(const Decimal& other) const { return add_signed(*this, other, true); }

Decimal Decimal::operator*(const Decimal& other) const {
  constexpr u128 small = u128{1} << 63;
  if (magnitude(mantissa_) < small && magnitude(other.mantissa_) < small && scale_ + other.scale_ <= max_scale) {
    // Both below 2^63: the product fits in 128 bits and needs no wide arithmetic.
    __int128 p = mantissa_ * other.mantissa_;
    if (magnitude(p) < limit) return from_parts(p, scale_ + other.scale_);
  }
  Wide acc = Wide(magnitude(mantissa_)).times(magnitude(other.mantissa_));
  bool negative = (mantissa_ < 0) != (other.mantissa_ < 0);
  return make(acc, negative, scale_ + other.scale_);
}

Decimal Decimal::operator/(const Decimal& other) const {
  if (other.mantissa_ == 0) throw RuntimeError("Decimal division by zero");
  // Compute the quotient at 28 places, then let make() round it to 28 significant digits.
  int k = max_scale - scale_ + other.scale_;
  Wide num(magnitude(mantissa_));
  num.mul_pow10(k);
  u128 d = magnitude(other.mantissa_);
  u128 rem = num.div_u128(d);
  int scale = max_scale;
  bool negative = (mantissa_ < 0) != (other.mantissa_ < 0) && mantissa_ != 0;
  int digits = num.digits();
  if (digits <= max_digits) {
    // Nothing more to drop: the remainder decides the last place.
    if (rem != 0 && rem >= d - rem) num.add(Wide(1));
  }
  Decimal q = make(num, negative, scale);
  return strip_zeros(q, std::max(0, scale_ - other.scale_));
}

Decimal Decimal::operator-() const {
  Decimal d = *this;
  d.mantissa_ = -mantissa_;
  return d;
}

Decimal Decimal::round(int places) const {
  if (places >= scale_) return *this;
  places = std::max(places, -100);
  int e = scale_ - places;  // digits to drop
  Wide mag(magnitude(mantissa_));
  if (e > 60) return Decimal();
  drop_digits_rounded(mag, e);
  int new_scale = places;
  if (places < 0) {
    mag.mul_pow10(-places);
    new_scale = 0;
  }
  return make(mag, mantissa_ < 0, new_scale);
}

Decimal Decimal::truncate(int places) const {
  if (places >= scale_) return *this;
  places = std::max(places, -100);
  int e = scale_ - places;
  if (e > 60) return Decimal();
  Wide mag(magnitude(mantissa_));
  for (int i = 0; i < e; ++i) mag.div_small(10);
  int new_scale = places;
  if (places < 0) {
    mag.mul_pow10(-places);
    new_scale = 0;
  }
  return make(mag, mantissa_ < 0, new_scale);
}

Decimal Decimal::abs() const { return mantissa_ < 0 ? -*this : *this; }

Decimal Decimal::normalized() const { return strip_zeros(*this, 0); }

std::strong_ordering Decimal::operator<=>(const Decimal& other) const {
  bool an = mantissa_ < 0, bn = other.mantissa_ < 0;
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  int scale = std::max(scale_, other.scale_);
  auto c = aligned(*this, scale).compare(aligned(other, scale));
  if (an) return 0 <=> c;
  return c;
}

bool Decimal::operator==(const Decimal& other) const { return (*this <=> other) == 0; }

}  // namespace platform::rt
