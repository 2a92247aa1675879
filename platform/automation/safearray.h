// SAFEARRAY: one-dimensional automation arrays (vectors) of bytes, integers, doubles, booleans,
// dates, BSTRs, VARIANTs and interfaces, with OLE ownership: the array owns its elements (BSTRs
// freed, variants cleared, interfaces released on destruction), GetElement hands out copies and
// PutElement stores copies. Multi-dimensional arrays are not supported.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

namespace platform::automation {

struct SAFEARRAYBOUND {
  std::uint32_t cElements = 0;
  std::int32_t lLbound = 0;
};

enum : std::uint16_t {
  FADF_BSTR = 0x100,
  FADF_UNKNOWN = 0x200,
  FADF_DISPATCH = 0x400,
  FADF_VARIANT = 0x800,
  FADF_HAVEVARTYPE = 0x80,
};

struct SAFEARRAY {
  std::uint16_t cDims = 1;
  std::uint16_t fFeatures = 0;
  std::uint32_t cbElements = 0;
  std::uint32_t cLocks = 0;
  void* pvData = nullptr;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt = VT_EMPTY;  // element type
};

// Element types an array may hold: VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_DATE, VT_ERROR,
// VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH.
bool is_array_element_type(VARTYPE vt);

// A zero-filled vector of `count` elements starting at index `lbound`; null for an unsupported
// element type or when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lbound, std::uint32_t count);
// Frees the array and its elements; null is fine. DISP_E_ARRAYISLOCKED while data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
// A deep copy into *out.
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out);
std::uint32_t SafeArrayGetDim(const SAFEARRAY* psa);
std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt);
// `dim` is 1 for a vector; DISP_E_BADINDEX otherwise.
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, std::uint32_t dim, std::int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, std::uint32_t dim, std::int32_t* bound);
// Locks the array and gives its element storage; every Access needs its Unaccess.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// `indices` points at one index. GetElement writes a copy the caller owns (a new BSTR, a copied
// VARIANT, an AddRef'ed interface); PutElement stores a copy of *value (for BSTR, VARIANT and
// interfaces `value` is the BSTR / VARIANT* / interface pointer itself, as in OLE).
// DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const std::int32_t* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const std::int32_t* indices, const void* value);

struct SafeArrayDeleter {
  void operator()(SAFEARRAY* psa) const { SafeArrayDestroy(psa); }
};
using SafeArrayPtr = std::unique_ptr<SAFEARRAY, SafeArrayDeleter>;

// A VT_UI1 vector holding the bytes (lower bound 0).
SafeArrayPtr make_byte_array(std::span<const std::uint8_t> bytes);
// A VT_BSTR vector holding the UTF-16 forms of the texts (lower bound 0).
SafeArrayPtr make_string_array(const std::vector<std::string>& texts);
// The bytes of a VT_UI1 vector. DISP_E_TYPEMISMATCH for another element type.
HRESULT read_byte_array(const SAFEARRAY* psa, std::vector<std::uint8_t>* out);
// The texts of a VT_BSTR vector, or of a VT_VARIANT vector (as script languages build arrays)
// whose elements convert to text; a null BSTR reads as "". DISP_E_TYPEMISMATCH otherwise.
HRESULT read_string_array(const SAFEARRAY* psa, std::vector<std::string>* out);

}  // namespace platform::automation
