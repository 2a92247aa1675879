// HRESULT: the 32-bit status every automation call returns, with the standard codes under their
// usual names and values. Not an error-text facility: callers that need a message keep their own.
#pragma once

#include <cstdint>

namespace platform::automation {

using HRESULT = std::int32_t;
using SCODE = std::int32_t;

// The codes are written as their unsigned hexadecimal form, as they are usually quoted.
constexpr HRESULT hresult_of(std::uint32_t code) { return static_cast<HRESULT>(code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = hresult_of(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hresult_of(0x80004002u);
inline constexpr HRESULT E_POINTER = hresult_of(0x80004003u);
inline constexpr HRESULT E_ABORT = hresult_of(0x80004004u);
inline constexpr HRESULT E_FAIL = hresult_of(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = hresult_of(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = hresult_of(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult_of(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresult_of(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_of(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult_of(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_of(0x80040154u);
inline constexpr HRESULT CO_E_CLASSSTRING = hresult_of(0x800401F3u);

inline constexpr HRESULT TYPE_E_INVALIDSTATE = hresult_of(0x80028029u);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult_of(0x8002802Bu);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hresult_of(0x80029C4Au);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult_of(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult_of(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult_of(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult_of(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult_of(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresult_of(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresult_of(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = hresult_of(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = hresult_of(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = hresult_of(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult_of(0x8002000Du);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult_of(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult_of(0x8002000Fu);

inline constexpr HRESULT SELFREG_E_TYPELIB = hresult_of(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = hresult_of(0x80040201u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

}  // namespace platform::automation
