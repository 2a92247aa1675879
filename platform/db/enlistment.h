// A transaction's enlistment in a unit of work that another owner ends (the object context of
// the COM runtime, through rt::Enlistment). While a transaction is enlisted its open unit of work
// belongs to the owner: DISCONNECT, and the destruction of the transaction object, hand the
// connection over to the enlistment instead of rolling it back; the enlistment keeps it open
// until the owner commits or rolls it back, and then closes it. A CONNECT of the same transaction
// with the same settings before that takes the connection back (on SQLite a new one would wait
// for the held one's write lock). The owner's commit or rollback also ends the unit open on the
// transaction's current connection, which stays connected.
//
// Not here: the vote (the owner's), and a distributed commit: each connection commits on its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/driver.h"
#include "platform/db/side_work.h"
#include "platform/runtime/enlistment.h"

namespace platform::db {

class Transaction;

class EnlistedWork final : public rt::Enlistment, public std::enable_shared_from_this<EnlistedWork> {
 public:
  explicit EnlistedWork(Transaction* owner) : owner_(owner) {}
  ~EnlistedWork() override;  // a connection still held closes, which rolls it back
  EnlistedWork(const EnlistedWork&) = delete;
  EnlistedWork& operator=(const EnlistedWork&) = delete;

  void commit() override { end(true); }
  void rollback() override { end(false); }

  // Connections handed over and not ended yet.
  std::size_t held() const { return held_.size(); }
  // Whether the owner has not ended the work yet.
  bool open() const { return !ended_; }

 private:
  friend class Transaction;
  struct Held {
    std::unique_ptr<Driver> driver;  // outlives its connection
    std::unique_ptr<Connection> connection;
    std::string settings;  // the connection settings it was opened with
    bool applied_autocommit = false;
    PendingSideWork pending;
  };

  void end(bool commit);
  void take(Held held) { held_.push_back(std::move(held)); }
  // The held connection opened with `settings`, if any, removed from the list.
  std::optional<Held> give_back(const std::string& settings);

  Transaction* owner_;  // null once the transaction object is gone
  std::vector<Held> held_;
  bool ended_ = false;
};

}  // namespace platform::db
