// VariantChangeType: conversion of a VARIANT to another type by the automation rules, for the
// types this layer supports (VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI4, VT_R4, VT_R8,
// VT_BOOL, VT_DATE, VT_BSTR, VT_ERROR, VT_DISPATCH, VT_UNKNOWN and arrays of one type).
//
// The rules, locale-independent (the decimal point is "."):
// - numbers to integers round half to even; a value outside the target's range is
//   DISP_E_OVERFLOW; VT_BOOL reads as -1 / 0 (so VARIANT_TRUE to VT_UI1 is 255, as in OLE);
// - texts to numbers accept surrounding blanks, a sign, decimals and an exponent; anything else,
//   the empty text included, is DISP_E_TYPEMISMATCH; to VT_BOOL also "True" / "False" (and the
//   Portuguese "Verdadeiro" / "Falso"), any case; to VT_DATE the forms of parse_automation_date;
// - VT_BOOL to text is "-1" / "0", or "True" / "False" with VARIANT_ALPHABOOL; doubles print with
//   15 significant digits (7 for VT_R4); dates as format_automation_date;
// - VT_EMPTY becomes 0, "", False or day 0; VT_NULL converts only to VT_NULL / VT_EMPTY-free
//   targets VT_NULL and VT_VARIANT, otherwise DISP_E_TYPEMISMATCH; VT_ERROR only to itself;
// - an object converts to a plain type through its default property (DISPID_VALUE), unless
//   VARIANT_NOVALUEPROP; VT_UNKNOWN to VT_DISPATCH through QueryInterface;
// - a VT_BYREF source converts the value it refers to; the result never is VT_BYREF.
// dest may equal src. On failure dest is left unchanged.
#pragma once

#include <cstdint>

#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

namespace platform::automation {

enum : std::uint16_t {
  VARIANT_NOVALUEPROP = 0x1,
  VARIANT_ALPHABOOL = 0x2,
};

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t flags, VARTYPE vt);

}  // namespace platform::automation
