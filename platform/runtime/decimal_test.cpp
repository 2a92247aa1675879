// Tests of Decimal: parsing and printing, exact arithmetic at 28 digits, rounding half away from
// zero, comparisons, and the errors for overflow and division by zero.
#include "platform/runtime/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/error.h"

namespace platform::rt {
namespace {

Decimal dec(const char* text) {
  auto d = Decimal::parse(text);
  if (!d) throw std::invalid_argument(std::string("bad test decimal ") + text);
  return *d;
}

TEST(Decimal, ParsesAndPrintsKeepingTheScale) {
  struct Case {
    const char* text;
    const char* printed;
    const char* what;
  } cases[] = {
      {"0", "0", "zero"},
      {"1.50", "1.50", "trailing zeros are kept"},
      {"-0.001", "-0.001", "negative fraction below one"},
      {"  42  ", "42", "surrounding blanks"},
      {"+7.25", "7.25", "explicit plus"},
      {".5", "0.5", "no integer digits"},
      {"5.", "5", "point without fraction digits"},
      {"-0", "0", "negative zero is zero"},
      {"0.000", "0.000", "zero keeps its scale"},
      {"1.5e3", "1500", "positive exponent moves the point"},
      {"1.5E-3", "0.0015", "negative exponent"},
      {"12e-28", "0.0000000000000000000000000012", "exponent at the last place"},
      {"12e-30", "0.0000000000000000000000000000", "exponent below the last place"},
      {"000123.4500", "123.4500", "leading zeros dropped"},
      {"9999999999999999999999999999", "9999999999999999999999999999", "largest 28-digit integer"},
      {"-9999999999999999999999999999", "-9999999999999999999999999999", "smallest"},
      {"0.1234567890123456789012345678", "0.1234567890123456789012345678", "28 places"},
      {"0.12345678901234567890123456785", "0.1234567890123456789012345679", "29th place rounds up"},
      {"0.12345678901234567890123456784", "0.1234567890123456789012345678", "29th place rounds down"},
      {"-0.00000000000000000000000000005", "-0.0000000000000000000000000001", "negative half rounds away"},
      {"0.00000000000000000000000000004", "0.0000000000000000000000000000", "below the last place"},
      {"1e-100", "0.0000000000000000000000000000", "far below the last place"},
      {"123456789012345678901234567.89", "123456789012345678901234567.9", "29 digits keep 28"},
      {"999999999999999999999999999.95", "1000000000000000000000000000", "carry into a new digit"},
  };
  for (const auto& c : cases) {
    auto d = Decimal::parse(c.text);
    ASSERT_TRUE(d.has_value()) << c.what;
    EXPECT_EQ(d->to_string(), c.printed) << c.what;
  }
}

TEST(Decimal, RejectsWhatIsNoNumber) {
  struct Case {
    const char* text;
    const char* what;
  } cases[] = {
      {"", "empty"},
      {"   ", "blanks only"},
      {"abc", "letters"},
      {"1.2.3", "two points"},
      {"1,5", "comma"},
      {"--1", "two signs"},
      {"1e", "exponent without digits"},
      {"e5", "exponent without mantissa"},
      {".", "point alone"},
      {"1 2", "inner blank"},
      {"0x10", "hexadecimal"},
      {"inf", "infinity"},
      {"nan", "not a number"},
      {"10000000000000000000000000000", "29 integer digits"},
      {"1e28", "29 integer digits by exponent"},
      {"1e999999999999", "huge exponent"},
      {"9999999999999999999999999999.5", "rounding pushes it to 29 digits"},
  };
  for (const auto& c : cases) EXPECT_FALSE(Decimal::parse(c.text).has_value()) << c.what;
}

TEST(Decimal, RoundsHalfAwayFromZero) {
  struct Case {
    const char* value;
    int places;
    const char* rounded;
    const char* truncated;
    const char* what;
  } cases[] = {
      {"2.5", 0, "3", "2", "half up"},
      {"-2.5", 0, "-3", "-2", "negative half away from zero"},
      {"0.125", 2, "0.13", "0.12", "half at the third place"},
      {"-0.125", 2, "-0.13", "-0.12", "negative half at the third place"},
      {"0.124999", 2, "0.12", "0.12", "just below half"},
      {"1.005", 2, "1.01", "1.00", "the case binary floating point gets wrong"},
      {"9.995", 2, "10.00", "9.99", "carry through the integer part"},
      {"1234.5", -2, "1200", "1200", "hundreds"},
      {"1250", -2, "1300", "1200", "hundreds, half"},
      {"-1250", -2, "-1300", "-1200", "negative hundreds, half"},
      {"1.5", 4, "1.5", "1.5", "more places than the value has"},
      {"-0.001", 2, "0.00", "0.00", "negative to zero prints no sign"},
      {"0.5", 0, "1", "0", "half of one"},
      {"123.456", -10, "0", "0", "places beyond the integer digits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dec(c.value).round(c.places).to_string(), c.rounded) << c.what;
    EXPECT_EQ(dec(c.value).truncate(c.places).to_string(), c.truncated) << c.what;
  }
}

TEST(Decimal, ArithmeticIsExactAt28Digits) {
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
    const char* what;
  } cases[] = {
      {"0.1", '+', "0.2", "0.3", "no binary error"},
      {"1.50", '+', "2.5", "4.00", "sum keeps the larger scale"},
      {"1", '-', "1.000", "0.000", "difference to zero"},
      {"-5", '+', "3.25", "-1.75", "mixed signs"},
      {"3.25", '-', "5", "-1.75", "result changes sign"},
      {"9999999999999999999999999998", '+', "1", "9999999999999999999999999999", "largest sum"},
      {"1", '+', "0.0000000000000000000000000001", "1.000000000000000000000000000",
       "29 digits round to 28"},
      {"0.0000000000000000000000000001", '+', "0.0000000000000000000000000001",
       "0.0000000000000000000000000002", "smallest units add up"},
      {"1.1", '*', "1.1", "1.21", "product scale is the sum of scales"},
      {"1.50", '*', "2", "3.00", "product keeps places"},
      {"-2", '*', "3.5", "-7.0", "negative product"},
      {"99999999999999", '*', "99999999999999", "9999999999999800000000000001",
       "28-digit product exact"},
      {"1234567890.123456789", '*', "9876543210.987654321",
       "12193263113702179522.37463801", "product of 19 and 19 digits rounded to 28"},
      {"0.5", '*', "9999999999999999999999999999", "5000000000000000000000000000",
       "half of the largest rounds away"},
      {"0.0000000000000001", '*', "0.0000000000000001", "0.0000000000000000000000000000",
       "product below the last place"},
      {"0.00000000000000015", '*', "0.000000000000001", "0.0000000000000000000000000000",
       "product far below the last place"},
      {"1", '/', "3", "0.3333333333333333333333333333", "one third, 28 digits"},
      {"2", '/', "3", "0.6666666666666666666666666667", "two thirds, last digit rounded"},
      {"-2", '/', "3", "-0.6666666666666666666666666667", "negative rounds away"},
      {"10", '/', "3", "3.333333333333333333333333333", "28 significant digits"},
      {"1", '/', "4", "0.25", "exact quotient without trailing zeros"},
      {"10.00", '/', "2", "5.00", "exact quotient keeps the dividend's places"},
      {"6", '/', "0.5", "12", "dividing by a fraction"},
      {"1", '/', "7", "0.1428571428571428571428571429", "one seventh"},
      {"9999999999999999999999999999", '/', "9999999999999999999999999999", "1", "same big values"},
      {"1", '/', "9999999999999999999999999999", "0.0000000000000000000000000001",
       "tiny quotient"},
      {"9999999999999999999999999999", '/', "0.5", "", "quotient overflows"},
      {"9999999999999999999999999999", '*', "1.1", "", "product overflows"},
      {"9999999999999999999999999999", '+', "1", "", "sum overflows"},
      {"-9999999999999999999999999999", '-', "1", "", "difference overflows"},
  };
  for (const auto& c : cases) {
    auto a = dec(c.a), b = dec(c.b);
    auto compute = [&] {
      switch (c.op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        default: return a / b;
      }
    };
    if (*c.result == '\0') {
      EXPECT_THROW(compute(), RuntimeError) << c.what;
    } else {
      EXPECT_EQ(compute().to_string(), c.result) << c.what;
    }
  }
}

TEST(Decimal, MixedOperandsRoundOnceTo28Digits) {
  // Operands of up to 28 digits and different scales; the expected results were worked out with
  // an independent arbitrary-precision decimal library (exact result, rounded half away from
  // zero once to 28 significant digits).
  struct Case {
    const char* a;
    char op;
    const char* b;
    const char* result;
  } cases[] = {
      {"988.943983285329178319211441", '-', "-494581.285792564", "495570.2297758493291783192114"},
      {"-34851.657222441", '*', "-83837335444394782.712", "2921870077350850273254.773645"},
      {"-757859323489254.41", '+', "41135693263869.3", "-716723630225385.11"},
      {"-6511282563.228961366282718177", '-', "2.22", "-6511282565.448961366282718177"},
      {"8889299152814288.5165", '+', "9.368846", "8889299152814297.885346"},
      {"-744.746433861253288547798", '/', "8.62151565137841543128296244", "-86.38230955854990300486563133"},
      {"0.1891345699937427738841799", '/', "-864224.47259", "-0.0000002188488939996389345758"},
      {"171919792823.2987754883", '*', "-89624715311434.1566482829549", "-15408262488188893802059455.91"},
      {"9.39494949346366444234325727", '-', "3.47124662969428211", "5.92370286376938233234325727"},
      {"432.4335213822678", '-', "461143.78667432", "-460711.3531529377322"},
      {"27496552373696737432.65821614", '+', "5647392798427122.458791", "27502199766495164555.11700714"},
      {"-5556999792.82917", '*', "8917.87", "-49556601742477.4702679"},
      {"95859551141377167.16", '+', "785419.28", "95859551142162586.44"},
      {"2178241693268378.5769353", '/', "-5965.5454449411155", "-365137054670.4266184382475585"},
      {"0.495223946886466", '*', "2.28487573636593762862927885", "1.131525180308259986953041309"},
      {"-4258.65346662685895", '*', "94266167746.79", "-401446942060496.2348084166453"},
      {"-28514919351729.59", '/', "26.2132744", "-1087804557210.509725561031017"},
      {"8766638892176172891.9612773", '+', "-73647795518.5253318181", "8766638818528377373.435945482"},
      {"44894835735998587.69", '/', "71437995", "628444789.5828905569088270185"},
      {"1868473736359359913314332.659", '/', "-829951.47428419798356572", "-2251304798236364876.030966183"},
      {"-0.262327828178452814357956", '-', "254472655868722323334.7", "-254472655868722323334.9623278"},
      {"41327.7267934378", '*', "1.7649156465829749652", "72939.95165544481343701830904"},
  };
  for (const auto& c : cases) {
    Decimal a = dec(c.a), b = dec(c.b);
    Decimal r = c.op == '+' ? a + b : c.op == '-' ? a - b : c.op == '*' ? a * b : a / b;
    EXPECT_EQ(r.to_string(), c.result) << c.a << ' ' << c.op << ' ' << c.b;
  }
}

TEST(Decimal, DivisionByZeroThrowsWithAClearText) {
  try {
    (void)(dec("1") / dec("0.00"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("division by zero"), std::string::npos);
  }
  try {
    (void)(dec("9999999999999999999999999999") * dec("10"));
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos);
  }
}

TEST(Decimal, ProductAndQuotientRoundTrip) {
  // 28-digit quotients multiplied back land within one unit of the last place.
  const char* divisors[] = {"3", "7", "11", "13", "0.3", "123.456", "99999.99999"};
  for (const char* d : divisors) {
    Decimal q = dec("1") / dec(d);
    Decimal back = q * dec(d);
    Decimal diff = (back - dec("1")).abs();
    EXPECT_LE(diff, dec("0.000000000000000000000001")) << d;
  }
}

TEST(Decimal, ComparesNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int order;
    const char* what;
  } cases[] = {
      {"1.5", "1.50", 0, "scale does not matter"},
      {"0", "-0.000", 0, "zeros"},
      {"-1", "1", -1, "signs"},
      {"-2", "-1", -1, "negative magnitudes reversed"},
      {"0.0000000000000000000000000001", "0", 1, "smallest unit above zero"},
      {"9999999999999999999999999999", "999999999999999999999999999.9", 1, "integer vs scaled"},
      {"1.000000000000000000000000001", "1", 1, "differs at the 28th digit"},
      {"1.0000000000000000000000000001", "1", 0, "a 29th digit is rounded away when read"},
  };
  for (const auto& c : cases) {
    auto r = dec(c.a) <=> dec(c.b);
    int got = r < 0 ? -1 : (r > 0 ? 1 : 0);
    EXPECT_EQ(got, c.order) << c.what;
    EXPECT_EQ(dec(c.a) == dec(c.b), c.order == 0) << c.what;
  }
}

TEST(Decimal, ConvertsFromAndToOtherNumbers) {
  struct Case {
    double value;
    const char* decimal;
    const char* what;
  } cases[] = {
      {0.1 + 0.2, "0.3", "binary noise removed at 15 digits"},
      {1.005, "1.005", "what the double was written as"},
      {-123.456, "-123.456", "negative"},
      {1e20, "100000000000000000000", "exponent form expanded"},
      {1.5e-10, "0.00000000015", "small value"},
      {123456789012345678.0, "123456789012346000", "beyond 15 digits rounded"},
      {0.0, "0", "zero"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal::from_double(c.value).to_string(), c.decimal) << c.what;
  EXPECT_THROW(Decimal::from_double(1e30), RuntimeError);
  EXPECT_THROW(Decimal::from_double(std::nan("")), RuntimeError);
  EXPECT_THROW(Decimal::from_double(HUGE_VAL), RuntimeError);

  EXPECT_DOUBLE_EQ(dec("0.1").to_double(), 0.1);
  EXPECT_DOUBLE_EQ(dec("-12345.678").to_double(), -12345.678);
  EXPECT_EQ(dec("-7.9").to_int64(), -7);
  EXPECT_EQ(dec("9223372036854775807").to_int64(), INT64_MAX);
  EXPECT_EQ(dec("-9223372036854775808.9").to_int64(), INT64_MIN);
  EXPECT_THROW((void)dec("9223372036854775808").to_int64(), RuntimeError);
}

TEST(Decimal, PartsAndNormalizedForm) {
  EXPECT_EQ(Decimal::from_parts(12345, 2).to_string(), "123.45");
  EXPECT_EQ(Decimal::from_parts(-5, 28).to_string(), "-0.0000000000000000000000000005");
  EXPECT_THROW(Decimal::from_parts(1, 29), RuntimeError);
  EXPECT_THROW(Decimal::from_parts(1, -1), RuntimeError);
  __int128 ten28 = 1;
  for (int i = 0; i < 28; ++i) ten28 *= 10;
  EXPECT_THROW(Decimal::from_parts(ten28, 0), RuntimeError);
  EXPECT_THROW(Decimal::from_parts(-ten28, 5), RuntimeError);
  EXPECT_EQ(dec("1.500").normalized().to_string(), "1.5");
  EXPECT_EQ(dec("100").normalized().to_string(), "100");
  EXPECT_EQ(dec("0.000").normalized().to_string(), "0");
  EXPECT_EQ((-dec("2.50")).to_string(), "-2.50");
  EXPECT_EQ(dec("-2.50").abs().to_string(), "2.50");
  Decimal total;
  for (int i = 0; i < 10; ++i) total += dec("0.10");
  EXPECT_EQ(total.to_string(), "1.00");
}

}  // namespace
}  // namespace platform::rt
