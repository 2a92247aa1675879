// f_extenso: a money amount in Portuguese words, upper case, for the amount-in-words fields of
// receipts ("CENTO E VINTE E UM REAIS E DEZ CENTAVOS"). Not a general number speller: the group
// words, the joining and the currency words follow the receipts' fixed form.
#pragma once

#include <string>

#include "platform/runtime/decimal.h"

namespace quorin {

// The amount rounded to cents (halves away from zero) in words. Groups up to the thousand
// millions (" BILHÃO", " BILHÕES") and the millions of millions (" TRILHÃO", " TRILHÕES") are
// spelled, so no digit is ever dropped; an amount of a thousand million millions or more comes
// back in digits, as does an amount that rounds to zero ("0.00"). A negative amount is spelled
// with "MENOS " in front.
std::string f_extenso(const platform::rt::Decimal& p_nvalor);

}  // namespace quorin
