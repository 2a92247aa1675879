// The COM interfaces of the automation layer as C++ abstract classes: IUnknown, IDispatch,
// ITypeInfo, ITypeLib, IClassFactory, IObjectControl, with DISPPARAMS and EXCEPINFO. The methods
// mirror COM's (names, argument order, reference counting, HRESULT results); ITypeInfo and ITypeLib
// are the subset a dispatch host needs, with descriptions copied out as values (typedesc.h)
// instead of the Get/Release pairs of raw COM. Implementations live elsewhere (comrt, asp, ...).
#pragma once

#include <cstdint>

#include "platform/automation/bstr.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/automation/typedesc.h"
#include "platform/automation/variant.h"

namespace platform::automation {

// Arguments of IDispatch::Invoke. rgvarg holds the arguments in reverse order: the named ones
// first (rgvarg[i] belongs to rgdispidNamedArgs[i]), then the positional ones, the last positional
// argument at index cNamedArgs and the first at cArgs - 1.
struct DISPPARAMS {
  VARIANTARG* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

// What a member tells its caller when Invoke answers DISP_E_EXCEPTION. The BSTRs are owned by
// the receiver of the structure; ExcepInfoOwner (below) frees them.
struct EXCEPINFO {
  std::uint16_t wCode = 0;
  std::uint16_t wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  std::uint32_t dwHelpContext = 0;
  SCODE scode = 0;
};

// Frees the strings of an EXCEPINFO and resets it.
void clear_excepinfo(EXCEPINFO* info);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const IID& riid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  // Objects are destroyed by their last Release, never through an interface pointer.
  ~IUnknown() = default;
};

class ITypeInfo;

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** out) = 0;
  // names[0] is the member, names[1..] its parameters; unknown names get DISPID_UNKNOWN and the
  // call answers DISP_E_UNKNOWNNAME.
  virtual HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, std::uint32_t count,
                                LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, std::uint16_t flags,
                         DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                         std::uint32_t* arg_err) = 0;

 protected:
  ~IDispatch() = default;
};

class ITypeLib;

class ITypeInfo : public IUnknown {
 public:
  virtual HRESULT GetTypeAttr(TypeAttr* out) = 0;
  // Member entry `index` (0 .. func_count - 1), in type-library order. DISP_E_BADINDEX /
  // TYPE_E_ELEMENTNOTFOUND past the end.
  virtual HRESULT GetFuncDesc(std::uint32_t index, FuncDesc* out) = 0;
  // As IDispatch::GetIDsOfNames; parameter names map to their 0-based positions.
  virtual HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* ids) = 0;
  // Calls member `memid` on `instance`, an object implementing this type's interface.
  virtual HRESULT Invoke(void* instance, DISPID memid, std::uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excep, std::uint32_t* arg_err) = 0;
  // MEMBERID_NIL documents the type itself. Either out pointer may be null; the receiver frees
  // the BSTRs.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc) = 0;
  // The member's name followed by its parameter names, at most `max` of them.
  virtual HRESULT GetNames(MEMBERID memid, BSTR* names, std::uint32_t max,
                           std::uint32_t* count) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, std::uint32_t* index) = 0;

 protected:
  ~ITypeInfo() = default;
};

class ITypeLib : public IUnknown {
 public:
  // As in COM, a count rather than a status.
  virtual std::uint32_t GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, ITypeInfo** out) = 0;
  // TYPE_E_ELEMENTNOTFOUND when the library holds no type of that GUID.
  virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) = 0;
  virtual HRESULT GetLibAttr(LibAttr* out) = 0;
  // index -1 documents the library itself.
  virtual HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc) = 0;

 protected:
  ~ITypeLib() = default;
};

class IClassFactory : public IUnknown {
 public:
  // `outer` must be null (no aggregation): CLASS_E_NOAGGREGATION otherwise.
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** out) = 0;
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// COM+'s activation interface; signatures as COM declares them (Deactivate returns nothing,
// CanBePooled a truth value).
class IObjectControl : public IUnknown {
 public:
  virtual HRESULT Activate() = 0;
  virtual void Deactivate() = 0;
  virtual bool CanBePooled() = 0;

 protected:
  ~IObjectControl() = default;
};

}  // namespace platform::automation
