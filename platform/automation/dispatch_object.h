// DispatchObject: an IDispatch written in C++ from a table of named members, without type
// information, for small automation objects of our own (the ASP objects, collections). Names are
// matched ignoring ASCII case; a member may answer DISPID_VALUE (the default member). Not the
// frame's business-object wrapper, which is driven by type information.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/automation/com_object.h"
#include "platform/automation/interfaces.h"

namespace platform::automation {

// One call as a member handler sees it: the kind of call, the positional arguments in
// declaration order (byref arguments still byref), and for a property put the value.
struct DispatchCall {
  std::uint16_t flags = 0;
  std::vector<const VARIANT*> args;
  const VARIANT* put_value = nullptr;  // set only for a property put / putref
  bool is_put() const { return put_value != nullptr; }
};

using DispatchHandler = std::function<HRESULT(const DispatchCall& call, VARIANT* result)>;

class DispatchObject : public ComObject<IDispatch> {
 public:
  HRESULT QueryInterface(const IID& riid, void** out) override;
  HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const IID& riid, const OLECHAR* const* names, std::uint32_t count,
                        LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID member, const IID& riid, LCID lcid, std::uint16_t flags,
                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 std::uint32_t* arg_err) override;

  // Late-bound call by name from C++ (what a script engine would do): the arguments in
  // declaration order. For a put, the last argument is the value.
  HRESULT call(std::string_view name, std::uint16_t flags, std::vector<Variant> args,
               Variant* result);

 protected:
  // Registers a member; DISPIDs are given in order from 1, unless `id` is given (DISPID_VALUE
  // for the default member). Returns the DISPID.
  DISPID add_member(std::string name, DispatchHandler handler, DISPID id = DISPID_UNKNOWN);

 private:
  struct Member {
    std::string name;
    DISPID id;
    DispatchHandler handler;
  };
  std::vector<Member> members_;
  DISPID next_id_ = 1;
};

// Late-bound call through any IDispatch, by name: GetIDsOfNames then Invoke with the arguments in
// declaration order (a put passes the last one as the named DISPID_PROPERTYPUT value).
HRESULT invoke_by_name(IDispatch* target, std::string_view name, std::uint16_t flags,
                       std::vector<Variant> args, Variant* result);

}  // namespace platform::automation
