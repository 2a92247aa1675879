// The type library of a module, built from its class table and the business classes' member
// declarations: per class an interface (dual, dispatchable) and a coclass, in class-table order.
// The interface's type information resolves names to DISPIDs and invokes members: it checks and
// converts the caller's arguments to the declared automation types and calls the member's slot on
// the object, so late-bound callers reach the same wrapper as early-bound ones.
#pragma once

#include <span>

#include "platform/automation/interfaces.h"
#include "platform/comrt/module.h"

namespace platform::comrt {

// What an object implementing a described interface offers the type information's Invoke: one
// slot per member entry, in type-library order (a property's put before its get). Each argument
// has exactly its declared type: VT_BSTR, VT_I4 ..., VT_BYREF | the type for an [in, out] one
// (VT_BYREF | VT_BSTR, VT_BYREF | VT_I4 ..., bound by the rules of call_args.h; the slot may
// replace the value it points at). *result is VT_EMPTY on entry; a slot with a result stores it
// there with the declared type.
class MemberSlots {
 public:
  virtual HRESULT call_slot(std::size_t slot, std::span<automation::VARIANT* const> args,
                            automation::VARIANT* result) = 0;

 protected:
  ~MemberSlots() = default;
};

// The automation type of a runtime kind in an interface (VT_BSTR for string ...).
automation::VARTYPE vartype_of(rt::Kind kind);

// The member entries of a business class's interface, as the type library describes them.
std::vector<automation::FuncDesc> describe_interface(const rt::ClassDef* business_class);
// The same for a list of interface members (a module's shaped interface).
std::vector<automation::FuncDesc> describe_members(const std::vector<rt::InterfaceMember>& members);

// The module's type library, a new reference. Built once per module and kept.
HRESULT module_type_library(const ModuleDescriptor& module, automation::ITypeLib** out);

// Type flag of a creatable coclass.
inline constexpr std::uint16_t TYPEFLAG_FCANCREATE = 0x2;
inline constexpr automation::LCID type_library_lcid = 0x409;

}  // namespace platform::comrt
