// Descriptions of a dispatch interface as a type library holds them: the interface's attributes,
// one FuncDesc per member entry (a property with get and put has two entries, one DISPID), its
// parameters with their names, types and in/out/retval flags, and the library's attributes.
// Plain values, copied out by ITypeInfo / ITypeLib; not the machinery that invokes members.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/automation/guid.h"
#include "platform/automation/variant.h"

namespace platform::automation {

using DISPID = std::int32_t;
using MEMBERID = DISPID;
using LCID = std::uint32_t;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

// IDispatch::Invoke flags; the same values name a member's kind (INVOKEKIND).
enum : std::uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};

enum class InvokeKind : std::uint16_t {
  method = DISPATCH_METHOD,
  property_get = DISPATCH_PROPERTYGET,
  property_put = DISPATCH_PROPERTYPUT,
  property_putref = DISPATCH_PROPERTYPUTREF,
};

// Parameter flags (PARAMFLAG_*).
enum : std::uint16_t {
  PARAMFLAG_NONE = 0,
  PARAMFLAG_FIN = 0x1,
  PARAMFLAG_FOUT = 0x2,
  PARAMFLAG_FRETVAL = 0x8,
  PARAMFLAG_FOPT = 0x10,
};

enum class TypeKind : std::uint16_t {
  enum_ = 0,
  record = 1,
  module = 2,
  interface = 3,
  dispatch = 4,
  coclass = 5,
};

// Type flags (TYPEFLAG_*), the ones a dual automation interface carries.
enum : std::uint16_t {
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
};

struct ParamDesc {
  std::string name;  // UTF-8; empty for the unnamed value of a property put
  // The parameter's type; VT_BYREF | base for [in, out] and [out, retval] parameters, as a
  // type library records them (VT_BYREF | VT_BSTR for a BSTR*).
  VARTYPE vt = VT_EMPTY;
  std::uint16_t flags = PARAMFLAG_NONE;

  bool is_in() const { return flags & PARAMFLAG_FIN; }
  bool is_out() const { return flags & PARAMFLAG_FOUT; }
  bool is_retval() const { return flags & PARAMFLAG_FRETVAL; }
  bool is_optional() const { return flags & PARAMFLAG_FOPT; }
};

struct FuncDesc {
  DISPID memid = DISPID_UNKNOWN;
  std::string name;  // UTF-8, as the type library spells it
  InvokeKind kind = InvokeKind::method;
  // Every parameter in declaration order, the [out, retval] one (if any) last.
  std::vector<ParamDesc> params;
  std::string doc;  // help text, may be empty

  // The parameters a caller passes (all but the retval).
  std::size_t arg_count() const {
    return !params.empty() && params.back().is_retval() ? params.size() - 1 : params.size();
  }
  // The retval parameter's type without VT_BYREF; VT_EMPTY when the member returns nothing.
  VARTYPE result_vt() const {
    return !params.empty() && params.back().is_retval()
               ? static_cast<VARTYPE>(params.back().vt & ~VT_BYREF)
               : VARTYPE{VT_EMPTY};
  }
};

struct TypeAttr {
  GUID guid;
  TypeKind kind = TypeKind::dispatch;
  std::uint16_t flags = 0;  // TYPEFLAG_*
  std::uint16_t func_count = 0;  // member entries (FuncDescs)
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
  LCID lcid = 0;
};

struct LibAttr {
  GUID guid;
  LCID lcid = 0;
  std::uint16_t major_version = 1;
  std::uint16_t minor_version = 0;
  std::uint16_t flags = 0;
};

}  // namespace platform::automation
