// One-dimensional SAFEARRAYs. The header and the element storage are separate blocks; the element
// storage is zero-filled so every element starts as 0, a null BSTR, VT_EMPTY or a null interface.
#include "platform/automation/safearray.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/automation/coerce.h"
#include "platform/automation/interfaces.h"

namespace platform::automation {

namespace {

std::uint32_t element_size(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_DATE: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_DISPATCH: return sizeof(IDispatch*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

// Address of element `index`, or null when the index is outside the bounds.
unsigned char* element_at(const SAFEARRAY* psa, std::int32_t index) {
  const std::int64_t offset = static_cast<std::int64_t>(index) - psa->rgsabound[0].lLbound;
  if (offset < 0 || offset >= static_cast<std::int64_t>(psa->rgsabound[0].cElements)) return nullptr;
  return static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
}

void release_element(VARTYPE vt, unsigned char* p) {
  switch (vt) {
    case VT_BSTR: {
      BSTR b;
      std::memcpy(&b, p, sizeof b);
      SysFreeString(b);
      break;
    }
    case VT_VARIANT: VariantClear(reinterpret_cast<VARIANT*>(p)); break;
    case VT_UNKNOWN: case VT_DISPATCH: {
      IUnknown* u = nullptr;
      if (vt == VT_UNKNOWN) {
        std::memcpy(&u, p, sizeof u);
      } else {
        IDispatch* d;
        std::memcpy(&d, p, sizeof d);
        u = d;
      }
      if (u) u->Release();
      break;
    }
    default: break;
  }
  std::memset(p, 0, element_size(vt));
}

// Copies one element into `dest` (storage of the element type, already released).
HRESULT copy_element(VARTYPE vt, const unsigned char* src, unsigned char* dest) {
  switch (vt) {
    case VT_BSTR: {
      BSTR b;
      std::memcpy(&b, src, sizeof b);
      BSTR c = nullptr;
      if (b) {
        c = SysAllocStringLen(b, SysStringLen(b));
        if (!c) return E_OUTOFMEMORY;
      }
      std::memcpy(dest, &c, sizeof c);
      return S_OK;
    }
    case VT_VARIANT: {
      auto* d = reinterpret_cast<VARIANT*>(dest);
      VariantInit(d);
      return VariantCopy(d, reinterpret_cast<const VARIANT*>(src));
    }
    case VT_UNKNOWN: {
      IUnknown* u;
      std::memcpy(&u, src, sizeof u);
      if (u) u->AddRef();
      std::memcpy(dest, &u, sizeof u);
      return S_OK;
    }
    case VT_DISPATCH: {
      IDispatch* d;
      std::memcpy(&d, src, sizeof d);
      if (d) d->AddRef();
      std::memcpy(dest, &d, sizeof d);
      return S_OK;
    }
    default: std::memcpy(dest, src, element_size(vt)); return S_OK;
  }
}

}  // namespace

bool is_array_element_type(VARTYPE vt) { return element_size(vt) != 0; }

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lbound, std::uint32_t count) {
  const std::uint32_t size = element_size(vt);
  if (size == 0) return nullptr;
  if (count > std::numeric_limits<std::uint32_t>::max() / size) return nullptr;
  auto sa = std::make_unique<SAFEARRAY>();
  sa->cbElements = size;
  sa->vt = vt;
  sa->rgsabound[0] = {count, lbound};
  sa->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR ? FADF_BSTR : 0) |
                  (vt == VT_VARIANT ? FADF_VARIANT : 0) | (vt == VT_UNKNOWN ? FADF_UNKNOWN : 0) |
                  (vt == VT_DISPATCH ? FADF_DISPATCH : 0);
  // calloc gives zeroed storage; at least one byte so the data pointer is never null.
  sa->pvData = std::calloc(count ? count : 1, size);
  if (!sa->pvData) return nullptr;
  return sa.release();  // the caller owns it until SafeArrayDestroy
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  std::unique_ptr<SAFEARRAY> owner(psa);
  auto* data = static_cast<unsigned char*>(psa->pvData);
  for (std::uint32_t i = 0; i < psa->rgsabound[0].cElements; ++i)
    release_element(psa->vt, data + static_cast<std::size_t>(i) * psa->cbElements);
  std::free(psa->pvData);
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!psa) return E_INVALIDARG;
  SafeArrayPtr copy(SafeArrayCreateVector(psa->vt, psa->rgsabound[0].lLbound,
                                          psa->rgsabound[0].cElements));
  if (!copy) return E_OUTOFMEMORY;
  const auto* src = static_cast<const unsigned char*>(psa->pvData);
  auto* dst = static_cast<unsigned char*>(copy->pvData);
  for (std::uint32_t i = 0; i < psa->rgsabound[0].cElements; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * psa->cbElements;
    const HRESULT hr = copy_element(psa->vt, src + at, dst + at);
    if (FAILED(hr)) return hr;  // the partial copy is freed by its owner
  }
  *out = copy.release();
  return S_OK;
}

std::uint32_t SafeArrayGetDim(const SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
std::uint32_t SafeArrayGetElemsize(const SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* vt) {
  if (!psa || !vt) return E_INVALIDARG;
  *vt = psa->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, std::uint32_t dim, std::int32_t* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = psa->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, std::uint32_t dim, std::int32_t* bound) {
  if (!psa || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  // An empty vector has its upper bound one below the lower bound.
  const std::int64_t ub =
      static_cast<std::int64_t>(psa->rgsabound[0].lLbound) + psa->rgsabound[0].cElements - 1;
  if (ub > std::numeric_limits<std::int32_t>::max()) return DISP_E_OVERFLOW;
  *bound = static_cast<std::int32_t>(ub);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
  if (!psa || !data) return E_INVALIDARG;
  ++psa->cLocks;
  *data = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetElement(const SAFEARRAY* psa, const std::int32_t* indices, void* value) {
  if (!psa || !indices || !value) return E_INVALIDARG;
  const unsigned char* p = element_at(psa, indices[0]);
  if (!p) return DISP_E_BADINDEX;
  auto* dest = static_cast<unsigned char*>(value);
  if (psa->vt == VT_VARIANT) VariantInit(reinterpret_cast<VARIANT*>(dest));
  return copy_element(psa->vt, p, dest);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const std::int32_t* indices, const void* value) {
  if (!psa || !indices) return E_INVALIDARG;
  unsigned char* p = element_at(psa, indices[0]);
  if (!p) return DISP_E_BADINDEX;
  // OLE passes BSTRs and interfaces by value and everything else by address.
  unsigned char staged[sizeof(VARIANT)] = {};
  const unsigned char* src = staged;
  switch (psa->vt) {
    case VT_BSTR: {
      auto b = static_cast<BSTR>(const_cast<void*>(value));
      std::memcpy(staged, &b, sizeof b);
      break;
    }
    case VT_UNKNOWN: {
      auto* u = static_cast<IUnknown*>(const_cast<void*>(value));
      std::memcpy(staged, &u, sizeof u);
      break;
    }
    case VT_DISPATCH: {
      auto* d = static_cast<IDispatch*>(const_cast<void*>(value));
      std::memcpy(staged, &d, sizeof d);
      break;
    }
    default:
      if (!value) return E_INVALIDARG;
      src = static_cast<const unsigned char*>(value);
  }
  // Copy before releasing the old element: the new value may alias it.
  unsigned char fresh[sizeof(VARIANT)] = {};
  const HRESULT hr = copy_element(psa->vt, src, fresh);
  if (FAILED(hr)) return hr;
  release_element(psa->vt, p);
  std::memcpy(p, fresh, psa->cbElements);
  return S_OK;
}

SafeArrayPtr make_byte_array(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  SafeArrayPtr sa(SafeArrayCreateVector(VT_UI1, 0, static_cast<std::uint32_t>(bytes.size())));
  if (sa && !bytes.empty()) std::memcpy(sa->pvData, bytes.data(), bytes.size());
  return sa;
}

SafeArrayPtr make_string_array(const std::vector<std::string>& texts) {
  if (texts.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  SafeArrayPtr sa(SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(texts.size())));
  if (!sa) return nullptr;
  auto* slots = static_cast<BSTR*>(sa->pvData);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    slots[i] = bstr_from_utf8(texts[i]);
    if (!slots[i]) return nullptr;
  }
  return sa;
}

HRESULT read_byte_array(const SAFEARRAY* psa, std::vector<std::uint8_t>* out) {
  if (!psa || !out) return E_INVALIDARG;
  if (psa->vt != VT_UI1 || psa->cDims != 1) return DISP_E_TYPEMISMATCH;
  const auto* p = static_cast<const std::uint8_t*>(psa->pvData);
  out->assign(p, p + psa->rgsabound[0].cElements);
  return S_OK;
}

HRESULT read_string_array(const SAFEARRAY* psa, std::vector<std::string>* out) {
  if (!psa || !out) return E_INVALIDARG;
  if (psa->cDims != 1) return DISP_E_TYPEMISMATCH;
  std::vector<std::string> texts;
  const std::uint32_t n = psa->rgsabound[0].cElements;
  texts.reserve(n);
  if (psa->vt == VT_BSTR) {
    const auto* slots = static_cast<const BSTR*>(psa->pvData);
    for (std::uint32_t i = 0; i < n; ++i) texts.push_back(bstr_to_utf8(slots[i]));
  } else if (psa->vt == VT_VARIANT) {
    const auto* slots = static_cast<const VARIANT*>(psa->pvData);
    for (std::uint32_t i = 0; i < n; ++i) {
      VARIANT text{};
      const HRESULT hr = VariantChangeType(&text, &slots[i], 0, VT_BSTR);
      if (FAILED(hr)) return hr;
      texts.push_back(bstr_to_utf8(text.bstrVal));
      VariantClear(&text);
    }
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  *out = std::move(texts);
  return S_OK;
}

}  // namespace platform::automation
