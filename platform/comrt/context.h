// The COM+ object context: the ASP intrinsic objects of the request (Item("Session") ...), the
// transaction vote (the "TransactionServer" service: SetComplete, SetAbort, EnableCommit,
// DisableCommit) and the database transactions enlisted in the unit of work, which are committed
// or rolled back by the vote when the work ends. The host makes one context per request and makes
// it current on its thread while it creates, activates, calls and deactivates the object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/runtime/enlistment.h"

namespace platform::comrt {

// A resource manager's part in a unit of work: a database transaction that the context ends
// (platform::db::Transaction::enlist gives one).
using Enlistment = rt::Enlistment;

enum class WorkOutcome {
  Committed,        // every enlisted transaction committed (also when none was enlisted)
  RolledBack,       // every one rolled back: by the vote, or because the first commit failed
  PartlyCommitted,  // some committed, then a commit failed and the rest were rolled back
};

// What end_work did, for the host to report.
struct WorkResult {
  WorkOutcome outcome = WorkOutcome::Committed;
  bool voted_commit = true;       // the vote when the work ended (consistent, not doomed)
  std::size_t committed = 0;      // transactions committed
  std::size_t rolled_back = 0;    // transactions rolled back, a failed commit included
  std::vector<std::string> errors;  // the failed commit's text, then failed rollbacks' texts
};

const char* outcome_name(WorkOutcome outcome);  // "committed", "rolled back", "partly committed"

class ObjectContext {
 public:
  ObjectContext() = default;
  ~ObjectContext();  // rolls back what is still enlisted
  ObjectContext(const ObjectContext&) = delete;
  ObjectContext& operator=(const ObjectContext&) = delete;

  // The named intrinsic objects ("Session", "Request", "Response", "Server", "Application"),
  // looked up without regard to letter case; null when the context has none of that name.
  void set_item(std::string name, automation::ComPtr<automation::IDispatch> object);
  automation::ComPtr<automation::IDispatch> item(std::string_view name) const;

  // The same objects as C++ objects, for code of this process that knows their types.
  template <class T>
  void attach(std::shared_ptr<T> native) {
    natives_[std::type_index(typeid(T))] = std::move(native);
  }
  template <class T>
  T* native() const {
    auto it = natives_.find(std::type_index(typeid(T)));
    return it == natives_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The vote. COM+ starts a unit of work consistent and not done.
  void set_complete() { consistent_ = true, done_ = true; }
  void set_abort() { consistent_ = false, done_ = true; }
  void enable_commit() { consistent_ = true, done_ = false; }
  void disable_commit() { consistent_ = false, done_ = false; }
  bool consistent() const { return consistent_; }
  bool done() const { return done_; }
  // The host dooms the unit when an unhandled error escaped a member: it can no longer commit,
  // whatever the object votes afterwards.
  void doom() { doomed_ = true; }
  bool doomed() const { return doomed_; }

  // A transaction joins the unit of work; the context ends it once, at end_work.
  void enlist(std::shared_ptr<Enlistment> transaction);
  std::size_t enlisted() const { return enlisted_.size(); }
  // Ends the unit of work: the enlisted transactions are committed in the order they enlisted
  // when the vote is consistent and the unit not doomed, rolled back otherwise. When a commit
  // fails, that transaction and every one after it are rolled back; those before it stay
  // committed (PartlyCommitted says so). The list is emptied and the vote reset for a next unit.
  WorkResult end_work();

 private:
  std::map<std::string, automation::ComPtr<automation::IDispatch>> items_;  // lower-case names
  std::map<std::type_index, std::shared_ptr<void>> natives_;
  std::vector<std::shared_ptr<Enlistment>> enlisted_;
  bool consistent_ = true;
  bool done_ = false;
  bool doomed_ = false;
};

// The context current on this thread, or null outside any (no COM+ here: the component base
// then commits or rolls back itself). The call context of COM+ is per thread, so this is too.
ObjectContext* current_context();

// Makes a context current on this thread for the scope's life, restoring the previous one.
class ContextScope {
 public:
  explicit ContextScope(ObjectContext* context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ObjectContext* previous_;
};

// The "TransactionServer" context service of business code: the current context's vote, or
// null (invalid) outside a context.
ObjectContext* get_context_service(std::string_view service);

// An automation object for the context (GetObjectContext of "MTxAS.AppServer.1"): Item(name),
// SetComplete, SetAbort, EnableCommit, DisableCommit, IsInTransaction. Null outside a context.
automation::ComPtr<automation::IDispatch> context_dispatch(ObjectContext* context);

}  // namespace platform::comrt
