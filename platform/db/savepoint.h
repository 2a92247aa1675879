// A business step's own savepoint: what the step writes after it can be undone without touching
// the caller's work in the same unit of work. Made at construction; a step that ends without
// release() (a refusal, an early return, an exception) is rolled back to it. Not a unit of work
// of its own: COMMIT and ROLLBACK stay the caller's.
//
//   db::Savepoint step(trans, "sp_fature");
//   if (!step.ok()) return -1;          // trans.sqlerrtext tells why
//   ... writes ...
//   if (refused) return -1;             // undone here, the caller's rows stay
//   step.release();                     // the step's rows join the caller's unit
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/transaction.h"

namespace platform::db {

class Savepoint {
 public:
  // SAVEPOINT `name` on `trans` (see Transaction::savepoint); trans.sqlcode tells the outcome.
  Savepoint(Transaction& trans, std::string name);
  // Rolls back to the savepoint and releases it unless release() or rollback() came first. The
  // transaction's SQLCode, SQLDBCode, SQLErrText and SQLNRows are left as the step left them, so
  // the caller still sees the failure that ended the step.
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;

  // Whether the savepoint is set and neither released nor rolled back.
  bool ok() const { return active_; }
  const std::string& name() const { return name_; }

  // RELEASE: the step's work stays in the caller's unit of work. SQLCode 0 or -1.
  void release();
  // ROLLBACK TO, then RELEASE: the step's work is undone, the caller's kept. SQLCode 0 or -1.
  void rollback();

 private:
  // False (SQLCode -1) when the unit of work the savepoint belonged to has ended since: the
  // savepoint went with it, and a savepoint of the same name in a later unit is not this one.
  bool same_unit();

  Transaction& trans_;
  std::string name_;
  std::uint64_t unit_ = 0;
  bool active_ = false;
};

}  // namespace platform::db
