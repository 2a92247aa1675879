// The COM object of a class: one object type for every class of a module, differing only in its
// class entry. It hosts exactly one business object in a runtime session of its own, answers
// IUnknown and IDispatch, hands its member slots to the member wrappers, and gives COM+ an
// object-control adapter. Created by the class creator, destroyed by its last Release.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "frame/host.h"
#include "frame/thread_sessions.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/comrt/conversion.h"
#include "platform/comrt/module.h"
#include "platform/comrt/typelib.h"

namespace quorin::frame {

namespace au = platform::automation;

class ComObject final : public au::IDispatch, public comrt::MemberSlots, public comrt::IRuntimeObject {
 public:
  // The class creator: builds one object of `entry`'s class into *out, unreferenced. 0 or the
  // status of the step that failed; a failed creation leaves nothing behind.
  // With `thread_sessions` the object shares the calling thread's session (made and registered
  // by the first object of the thread): -8205 when registering it fails, -8206 when the thread
  // then has none.
  static HRESULT create(const comrt::ModuleDescriptor& module, const comrt::ClassEntry& entry,
                        comrt::ModuleLockFn lock, Host& host, void** out,
                        ThreadSessions* thread_sessions = nullptr);

  // IUnknown
  HRESULT QueryInterface(const au::IID& riid, void** out) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;
  // IDispatch
  HRESULT GetTypeInfoCount(std::uint32_t* count) override;
  HRESULT GetTypeInfo(std::uint32_t index, au::LCID lcid, au::ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const au::IID& riid, const au::OLECHAR* const* names, std::uint32_t count,
                        au::LCID lcid, au::DISPID* ids) override;
  HRESULT Invoke(au::DISPID member, const au::IID& riid, au::LCID lcid, std::uint16_t flags,
                 au::DISPPARAMS* params, au::VARIANT* result, au::EXCEPINFO* excep,
                 std::uint32_t* arg_err) override;
  // The member slots, in type-library order.
  HRESULT call_slot(std::size_t slot, std::span<au::VARIANT* const> args, au::VARIANT* result) override;
  std::size_t slot_count() const { return slots_.size(); }
  const au::FuncDesc& slot(std::size_t i) const { return slots_[i]; }
  // The hosted business object (private interface of our automation objects). The reference
  // keeps the session alive, so a component that keeps it outlives this COM object safely.
  rt::ObjectRef runtime_object() override { return rt::keep_session(business_); }

  std::uint32_t ref_count() const { return refs_.load(); }
  rt::Session* session() const { return session_.get(); }
  // Drops the business object (and so its session's work): for tests of the wrappers' first step.
  void drop_business_object_for_test() { business_.reset(); }

 private:
  ComObject(const comrt::ClassEntry& entry, comrt::ModuleLockFn lock, Host& host);
  ~ComObject();

  const comrt::ClassEntry& entry_;
  comrt::ModuleLockFn lock_;
  Host& host_;
  std::atomic<std::uint32_t> refs_{0};
  au::ComPtr<au::ITypeInfo> type_info_;
  std::shared_ptr<rt::Session> session_;
  rt::ObjectRef business_;
  au::IObjectControl* adapter_ = nullptr;
  std::vector<au::FuncDesc> slots_;
  // The business class's member descriptions, in slot order (class descriptions live as long as
  // the process).
  const std::vector<rt::InterfaceMember>* members_ = nullptr;
  bool holds_lock_ = false;  // the first reference took a module lock
};

}  // namespace quorin::frame
