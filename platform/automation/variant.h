// VARIANT: the tagged value of late-bound calls (a VARTYPE tag and a union), with the OLE
// ownership rules: a VARIANT owns its BSTR, its SAFEARRAY and one reference on its interface;
// a VT_BYREF variant owns nothing. VariantInit / VariantClear / VariantCopy / VariantCopyInd
// keep those rules; `Variant` is the RAII owner. Conversion between types is in coerce.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/bstr.h"
#include "platform/automation/hresult.h"

namespace platform::automation {

class IUnknown;
class IDispatch;
struct SAFEARRAY;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;  // days since 1899-12-30, see date.h

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,  // not supported: tags only
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,  // not supported: tags only
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_HRESULT = 25,  // for type descriptions only
  VT_VOID = 24,     // for type descriptions only
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  std::uint16_t wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
  union {
    std::int64_t llVal = 0;
    std::uint64_t ullVal;
    std::int32_t lVal;
    std::uint8_t bVal;
    std::int16_t iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    std::int8_t cVal;
    std::uint16_t uiVal;
    std::uint32_t ulVal;
    std::int32_t intVal;
    std::uint32_t uintVal;
    // VT_BYREF forms: the variant points at storage it does not own.
    std::uint8_t* pbVal;
    std::int16_t* piVal;
    std::int32_t* plVal;
    std::int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    std::uint32_t* pulVal;
    void* byref;
  };
};

using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns and leaves it VT_EMPTY. DISP_E_BADVARTYPE (variant untouched) for a
// tag this layer does not know; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* v);
// Clears `dest`, then makes it an independent copy of `src`: BSTRs and arrays are duplicated,
// interfaces AddRef'ed, VT_BYREF copied as the same reference. `dest` may equal `src`.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a VT_BYREF source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

// Whether this layer knows how to own / copy / clear a variant of this tag.
bool is_supported_vartype(VARTYPE vt);

// Owner of one VARIANT: clears on destruction, copies with VariantCopy.
class Variant {
 public:
  Variant() = default;
  Variant(const Variant& o);
  Variant& operator=(const Variant& o);
  Variant(Variant&& o) noexcept : v_(o.v_) { o.v_ = VARIANT{}; }
  Variant& operator=(Variant&& o) noexcept;
  ~Variant() { VariantClear(&v_); }

  static Variant null();
  static Variant i2(std::int16_t v);
  static Variant i4(std::int32_t v);
  static Variant ui1(std::uint8_t v);
  static Variant ui4(std::uint32_t v);
  static Variant i8(std::int64_t v);
  static Variant r4(float v);
  static Variant r8(double v);
  static Variant boolean(bool v);
  static Variant date(DATE v);
  static Variant error(SCODE code);
  // VT_BSTR holding the UTF-16 form of the UTF-8 text.
  static Variant string(std::string_view utf8);
  // Takes ownership of the BSTR (null allowed: reads as "").
  static Variant bstr(Bstr text);
  // VT_DISPATCH / VT_UNKNOWN holding a new reference (null allowed).
  static Variant dispatch(IDispatch* p);
  static Variant unknown(IUnknown* p);
  // Takes ownership of the array; the tag is VT_ARRAY | the array's element type.
  static Variant array(SAFEARRAY* owned);
  // Takes ownership of whatever the raw variant owns; `raw` is left VT_EMPTY.
  static Variant attach(VARIANT& raw);

  VARTYPE vt() const { return v_.vt; }
  bool is_empty() const { return v_.vt == VT_EMPTY; }
  bool is_null() const { return v_.vt == VT_NULL; }
  const VARIANT& raw() const { return v_; }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  // Clears and returns the slot, for out parameters.
  VARIANT* out() {
    VariantClear(&v_);
    return &v_;
  }
  // Gives up ownership; this variant is left VT_EMPTY.
  VARIANT detach() {
    VARIANT r = v_;
    v_ = VARIANT{};
    return r;
  }

  // The value converted to text by the coercion rules (VT_EMPTY gives ""); nullopt for VT_NULL
  // and for values that do not convert (errors, arrays, objects without a default value).
  // `flags` as VariantChangeType's (VARIANT_ALPHABOOL for "True" / "False").
  std::optional<std::string> to_text(std::uint16_t flags = 0) const;

 private:
  VARIANT v_{};
};

}  // namespace platform::automation
