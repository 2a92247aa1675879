// The object context: intrinsic objects, the transaction vote, enlisted transactions, the
// per-thread current context and its automation form.
#include "platform/comrt/context.h"

#include <exception>

#include "platform/automation/coerce.h"
#include "platform/automation/dispatch_object.h"
#include "platform/runtime/strings.h"

namespace platform::comrt {

using namespace automation;

namespace {

thread_local ObjectContext* current = nullptr;

// GetObjectContext's answer as an automation object.
class ContextDispatch : public DispatchObject {
 public:
  explicit ContextDispatch(ObjectContext* ctx) {
    add_member("Item", [ctx](const DispatchCall& call, VARIANT* result) -> HRESULT {
      if (call.args.size() != 1) return DISP_E_BADPARAMCOUNT;
      Variant name;
      if (HRESULT hr = VariantChangeType(name.get(), call.args[0], 0, VT_BSTR); FAILED(hr)) return hr;
      ComPtr<IDispatch> item = ctx->item(bstr_to_utf8(name.get()->bstrVal));
      if (!item) return DISP_E_MEMBERNOTFOUND;
      result->vt = VT_DISPATCH;
      result->pdispVal = item.detach();
      return S_OK;
    }, DISPID_VALUE);
    add_vote("SetComplete", ctx, [](ObjectContext& c) { c.set_complete(); });
    add_vote("SetAbort", ctx, [](ObjectContext& c) { c.set_abort(); });
    add_vote("EnableCommit", ctx, [](ObjectContext& c) { c.enable_commit(); });
    add_vote("DisableCommit", ctx, [](ObjectContext& c) { c.disable_commit(); });
    add_member("IsInTransaction", [ctx](const DispatchCall&, VARIANT* result) -> HRESULT {
      result->vt = VT_BOOL;
      result->boolVal = ctx->enlisted() > 0 ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  }

 private:
  void add_vote(const char* name, ObjectContext* ctx, void (*vote)(ObjectContext&)) {
    add_member(name, [ctx, vote](const DispatchCall& call, VARIANT*) -> HRESULT {
      if (!call.args.empty()) return DISP_E_BADPARAMCOUNT;
      vote(*ctx);
      return S_OK;
    });
  }
};

}  // namespace

void ObjectContext::set_item(std::string name, ComPtr<IDispatch> object) {
  items_[rt::lower(name)] = std::move(object);
}

ComPtr<IDispatch> ObjectContext::item(std::string_view name) const {
  auto it = items_.find(rt::lower(name));
  return it == items_.end() ? ComPtr<IDispatch>() : it->second;
}

void ObjectContext::enlist(std::shared_ptr<Enlistment> transaction) {
  if (!transaction) return;
  for (const auto& t : enlisted_)
    if (t == transaction) return;
  enlisted_.push_back(std::move(transaction));
}

const char* outcome_name(WorkOutcome outcome) {
  switch (outcome) {
    case WorkOutcome::Committed: return "committed";
    case WorkOutcome::RolledBack: return "rolled back";
    case WorkOutcome::PartlyCommitted: return "partly committed";
  }
  return "rolled back";
}

namespace {
std::string error_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

ObjectContext::~ObjectContext() {
  for (auto& t : enlisted_) {
    try {
      t->rollback();
    } catch (...) {
      // Nobody is left to tell; closing the connection rolls back anyway.
    }
  }
}

WorkResult ObjectContext::end_work() {
  std::vector<std::shared_ptr<Enlistment>> work;
  work.swap(enlisted_);
  WorkResult result;
  result.voted_commit = consistent_ && !doomed_;
  bool commit = result.voted_commit;
  for (auto& t : work) {
    if (commit) {
      try {
        t->commit();
        ++result.committed;
        continue;
      } catch (...) {
        // A failed commit aborts what is left of the unit of work, this transaction included
        // (the rollback below); those already committed cannot be undone.
        result.errors.push_back(error_text(std::current_exception()));
        commit = false;
      }
    }
    try {
      t->rollback();
    } catch (...) {
      result.errors.push_back(error_text(std::current_exception()));
    }
    ++result.rolled_back;
  }
  // With nothing enlisted the outcome is the vote's.
  if (result.committed == 0 && result.rolled_back == 0)
    result.outcome = result.voted_commit ? WorkOutcome::Committed : WorkOutcome::RolledBack;
  else if (result.rolled_back == 0) result.outcome = WorkOutcome::Committed;
  else if (result.committed == 0) result.outcome = WorkOutcome::RolledBack;
  else result.outcome = WorkOutcome::PartlyCommitted;
  consistent_ = true;
  done_ = false;
  doomed_ = false;
  return result;
}

ObjectContext* current_context() { return current; }

ContextScope::ContextScope(ObjectContext* context) : previous_(current) { current = context; }
ContextScope::~ContextScope() { current = previous_; }

ObjectContext* get_context_service(std::string_view service) {
  if (rt::lower(service) != "transactionserver") return nullptr;
  return current;
}

ComPtr<IDispatch> context_dispatch(ObjectContext* context) {
  if (!context) return {};
  return ComPtr<IDispatch>(make_com<ContextDispatch>(context).get());
}

}  // namespace platform::comrt
