// The amount in words over a table of amounts: the receipts' examples and edges, the groups
// beyond the millions and negative amounts.
#include "templates/f_extenso.h"

#include <gtest/gtest.h>

namespace quorin {
namespace {

using platform::rt::Decimal;

TEST(FExtenso, SpellsTheTable) {
  struct Case {
    const char* amount;
    const char* expected;
  };
  const Case cases[] = {
      {"1.01", "UM REAL E UM CENTAVO"},
      {"0.21", "VINTE E UM CENTAVOS"},
      {"100", "CEM REAIS"},
      {"121", "CENTO E VINTE E UM REAIS"},
      {"2000.50", "DOIS MIL REAIS E CINQUENTA CENTAVOS"},
      {"121345.67", "CENTO E VINTE E UM MIL, TREZENTOS E QUARENTA E CINCO REAIS E SESSENTA E SETE CENTAVOS"},
      {"1500000", "UM MILHÃO, QUINHENTOS MIL REAIS"},
      {"21000000", "VINTE E UM MILHÕES REAIS"},
      {"0.01", "UM CENTAVO"},
      {"0.11", "ONZE CENTAVOS"},
      {"0.10", "DEZ CENTAVOS"},
      {"17", "DEZESETE REAIS"},     // the table's own spelling stays
      {"16", "DEZESSEIS REAIS"},
      {"1", "UM REAL"},
      {"1.99", "UM REAL E NOVENTA E NOVE CENTAVOS"},
      {"2", "DOIS REAIS"},
      {"1000", "UM MIL REAIS"},
      {"1001", "UM MIL, UM REAIS"},
      {"1000000.50", "UM MILHÃO REAIS E CINQUENTA CENTAVOS"},
      {"20000000", "VINTE MILHÕES REAIS"},
      {"0.005", "UM CENTAVO"},       // rounds half away from zero
      {"0.004", "0.00"},             // rounds to zero: digits
      {"0", "0.00"},
      {"10", "DEZ REAIS"},
      {"110", "CENTO E DEZ REAIS"},
      {"999.99", "NOVECENTOS E NOVENTA E NOVE REAIS E NOVENTA E NOVE CENTAVOS"},
      {"300", "TREZENTOS REAIS"},
      {"1000000", "UM MILHÃO REAIS"},
      {"0.20", "VINTE CENTAVOS"},
      {"0.02", "DOIS CENTAVOS"},
      {"12.345", "DOZE REAIS E TRINTA E CINCO CENTAVOS"},
      // The thousand millions and above are spelled, never dropped.
      {"1000000001", "UM BILHÃO, UM REAIS"},
      {"2000000000", "DOIS BILHÕES REAIS"},
      {"3500000000.10", "TRES BILHÕES, QUINHENTOS MILHÕES REAIS E DEZ CENTAVOS"},
      {"999999999999.99",
       "NOVECENTOS E NOVENTA E NOVE BILHÕES, NOVECENTOS E NOVENTA E NOVE MILHÕES, NOVECENTOS E "
       "NOVENTA E NOVE MIL, NOVECENTOS E NOVENTA E NOVE REAIS E NOVENTA E NOVE CENTAVOS"},
      {"1000000000000", "UM TRILHÃO REAIS"},
      {"1000000000000000", "1000000000000000.00"},  // beyond the word groups: digits
      // A negative amount says so.
      {"-1.01", "MENOS UM REAL E UM CENTAVO"},
      {"-17", "MENOS DEZESETE REAIS"},
      {"-0.001", "0.00"},
  };
  for (const Case& c : cases) {
    const auto amount = Decimal::parse(c.amount);
    ASSERT_TRUE(amount) << c.amount;
    EXPECT_EQ(f_extenso(*amount), c.expected) << c.amount;
  }
}

TEST(FExtenso, SingleBlanksAndOneCurrencyWord) {
  for (const char* amount : {"1000", "1000000", "2000.50", "1001001.01", "1000000000"}) {
    const std::string text = f_extenso(*Decimal::parse(amount));
    EXPECT_EQ(text.find("  "), std::string::npos) << amount;
    EXPECT_NE(text.front(), ' ');
    EXPECT_NE(text.back(), ' ');
    const auto first = text.find("REA");
    ASSERT_NE(first, std::string::npos) << amount;
    EXPECT_EQ(text.find("REA", first + 1), std::string::npos) << amount;
  }
}

}  // namespace
}  // namespace quorin
