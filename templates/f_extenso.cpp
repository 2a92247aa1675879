// The amount in words: three-digit groups spelled with the receipts' word tables and joined with
// ",", then the currency word once and the cents after " E".
#include "templates/f_extenso.h"

#include <array>
#include <string_view>
#include <vector>

namespace quorin {

namespace {

// W[1] .. W[37]; W[0] is unused. Every word keeps its leading blank.
constexpr std::array<std::string_view, 38> W = {
    "",           " UM",        " DOIS",         " TRES",       " QUATRO",     " CINCO",
    " SEIS",      " SETE",      " OITO",         " NOVE",       " CENTO",      " ONZE",
    " DOZE",      " TREZE",     " QUATORZE",     " QUINZE",     " DEZESSEIS",  " DEZESETE",
    " DEZOITO",   " DEZENOVE",  " DEZ",          " VINTE",      " TRINTA",     " QUARENTA",
    " CINQUENTA", " SESSENTA",  " SETENTA",      " OITENTA",    " NOVENTA",    " CEM",
    " DUZENTOS",  " TREZENTOS", " QUATROCENTOS", " QUINHENTOS", " SEISCENTOS", " SETECENTOS",
    " OITOCENTOS", " NOVECENTOS"};

std::string tens_units(int t, int u) {
  std::string out;
  if (t == 0) {
    if (u > 0) out = W[u];
  } else if (t == 1) {
    out = u > 0 ? W[10 + u] : W[20];
  } else {
    out = W[t + 19];
    if (u > 0) {
      out += " E";
      out += W[u];
    }
  }
  return out;
}

std::string group_text(int value) {
  const int h = value / 100, t = value / 10 % 10, u = value % 10;
  if (h == 0) return tens_units(t, u);
  if (t == 0 && u == 0) return std::string(W[h + 28]);
  std::string out(h == 1 ? W[10] : W[h + 28]);
  out += " E";
  out += tens_units(t, u);
  return out;
}

std::string digits_text(__int128 cents) {
  std::string frac = {static_cast<char>('0' + cents / 10 % 10), static_cast<char>('0' + cents % 10)};
  __int128 whole = cents / 100;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
    whole /= 10;
  } while (whole > 0);
  return digits + "." + frac;
}

// Trimmed, every run of blanks as one blank.
std::string squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

std::string f_extenso(const platform::rt::Decimal& p_nvalor) {
  const platform::rt::Decimal rounded = p_nvalor.round(2);
  __int128 cents = rounded.abs().mantissa();
  for (int s = rounded.scale(); s < 2; ++s) cents *= 10;
  for (int s = rounded.scale(); s > 2; --s) cents /= 10;  // round(2) leaves at most 2 places

  constexpr __int128 limit = static_cast<__int128>(1000000000000000LL) * 100;  // 10^15 reais
  if (cents == 0 || cents >= limit) return digits_text(cents);

  const int c1 = static_cast<int>(cents / 10 % 10), c2 = static_cast<int>(cents % 10);
  const long long whole = static_cast<long long>(cents / 100);

  struct Group {
    long long divisor;
    std::string_view one, many;
  };
  // Highest group first. The units group's word is handled apart (REAL / REAIS).
  constexpr std::array<Group, 4> higher = {{{1000000000000LL, " TRILHÃO", " TRILHÕES"},
                                            {1000000000LL, " BILHÃO", " BILHÕES"},
                                            {1000000LL, " MILHÃO", " MILHÕES"},
                                            {1000LL, " MIL", " MIL"}}};
  std::vector<std::string> parts;
  for (const Group& g : higher) {
    const int value = static_cast<int>(whole / g.divisor % 1000);
    if (value == 0) continue;
    parts.push_back(group_text(value) + std::string(value == 1 ? g.one : g.many));
  }
  const int units = static_cast<int>(whole % 1000);
  if (units > 0) {
    parts.push_back(group_text(units) + (whole < 2 ? " REAL" : " REAIS"));
  } else if (!parts.empty()) {
    parts.back() += " REAIS";
  }

  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ",";
    out += parts[i];
  }
  if (c1 != 0 || c2 != 0) {
    const std::string cents_text = tens_units(c1, c2) + (c1 == 0 && c2 == 1 ? " CENTAVO" : " CENTAVOS");
    if (!parts.empty()) out += " E";
    out += cents_text;
  }
  out = squeeze(out);
  if (p_nvalor.is_negative()) out = "MENOS " + out;
  return out;
}

}  // namespace quorin
