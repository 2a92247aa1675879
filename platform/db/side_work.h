// Side units of work: log rows and counters that must not commit or roll back the work of the
// transaction that asks for them (the caller), and must not wait for it either.
//
// Two ways, chosen by the product the caller is connected to:
// - Servers with real concurrency (PostgreSQL, SQL Server ... through ODBC): a second connection
//   of the same settings, opened on first use and closed with the caller's DISCONNECT. Each row
//   and each counter draw is committed on it at once.
// - SQLite (by its own API or through ODBC), where a second writer would wait for the caller's
//   write lock: everything stays on the caller's connection. A row is written in a unit of its own
//   at once when no unit of work is open, otherwise right after the caller's unit ends (COMMIT,
//   ROLLBACK, DISCONNECT, or the object context's end of the work for an enlisted transaction).
//   A counter is drawn inside the caller's unit (its write lock serialises the draws of every
//   connection); when that unit rolls back, the draw is made again at once, on SQLite's own API
//   before the write lock is given up, so a number handed out is never handed out again.
//
// Not here: which tables hold log rows or counters (the callers' statements name them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/driver.h"

namespace platform::db {

class Transaction;
using Params = std::vector<Value>;

// One statement of side work, kept until the caller's unit of work ends.
struct SideStep {
  std::string sql;
  std::vector<Value> params;
};

// The side work that waits on one connection for the end of its unit of work.
struct PendingSideWork {
  std::vector<SideStep> rows;      // to write after the unit ends, whatever its end
  std::vector<SideStep> counters;  // advances made inside the unit, made again if it rolls back
  std::vector<std::string> errors; // failures of rows written after the unit ended
  bool empty() const { return rows.empty() && counters.empty(); }
};

// Ends the unit of work open on `connection` (commit or rollback) and then does what `pending`
// holds: after a rollback the counter advances again and the rows, in one unit that keeps the
// write lock where the product allows; after a commit the rows in a unit of their own. Only the
// caller's own COMMIT or ROLLBACK throws (DbError); failures of the side work go to
// pending.errors. After a failed commit nothing is done and `pending` is kept.
void finish_unit(Connection& connection, bool commit, PendingSideWork& pending);

// A transaction's side-work state: the second connection and what is pending on the caller's.
struct SideState {
  std::unique_ptr<Transaction> second;
  PendingSideWork pending;
  std::vector<std::string> errors;  // failures found after the call that asked for the work
  SideState();
  ~SideState();
};

class SideWork {
 public:
  enum class Mode { SameConnection, SecondConnection };
  struct Result {
    long sqlcode = 0;        // 0 done (or kept for later), -1 failed
    std::string sqlerrtext;  // the database's text when it failed
    bool deferred = false;   // kept until the caller's unit of work ends
  };

  explicit SideWork(Transaction& caller) : caller_(caller) {}

  // The way side work goes for the caller's current connection (SameConnection when it is not
  // connected, which makes every call fail).
  Mode mode() const;

  // A row (INSERT, UPDATE or DELETE) that must survive whatever the caller's unit of work does.
  Result write(std::string_view sql, const Params& params = {});

  // The next value of a counter: `advance` (an UPDATE that changes the counter's one row, with
  // `params`) moves it on and `read` (a SELECT of one integer column of one row, with the same
  // `params`) reads the value it now has. Null when it failed (`result` says why).
  std::optional<std::int64_t> draw(std::string_view advance, std::string_view read, const Params& params,
                                   Result* result = nullptr);

  // Failures of side work done after the call that asked for it (rows written after the unit
  // of work ended), oldest first; reading them clears them.
  std::vector<std::string> take_errors();

 private:
  SideState& state();
  Transaction& second_connection();
  Transaction& caller_;
};

}  // namespace platform::db
