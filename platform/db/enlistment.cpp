// A transaction's enlistment: holding the connections handed over at DISCONNECT and ending their
// units of work, and the transaction's current one, when the owner commits or rolls back.
#include "platform/db/enlistment.h"

#include "platform/db/transaction.h"

namespace platform::db {

namespace {

// Ends one connection's unit of work as asked; once a commit has failed (`ok` false) the rest
// roll back. The first failure is kept for the owner.
void finish(Connection& connection, PendingSideWork& pending, bool& ok, long& code, std::string& failure) {
  if (ok) {
    try {
      finish_unit(connection, true, pending);
      return;
    } catch (const DbError& e) {
      ok = false;
      code = e.code();
      failure = e.what();
    }
  }
  try {
    finish_unit(connection, false, pending);
  } catch (const DbError& e) {
    if (failure.empty()) {
      code = e.code();
      failure = e.what();
    }
  }
}

}  // namespace

EnlistedWork::~EnlistedWork() {
  // Nobody ended the work: what was handed over rolls back, with the side work waiting on it.
  bool ok = false;
  long code = 0;
  std::string failure;
  for (Held& h : held_) finish(*h.connection, h.pending, ok, code, failure);
}

std::optional<EnlistedWork::Held> EnlistedWork::give_back(const std::string& settings) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->settings != settings) continue;
    Held h = std::move(*it);
    held_.erase(it);
    return h;
  }
  return std::nullopt;
}

void EnlistedWork::end(bool commit) {
  if (ended_) return;
  ended_ = true;
  const auto self = shared_from_this();  // the owner's reference goes below
  bool ok = commit;
  long code = 0;
  std::string failure;
  std::vector<std::string> side_errors;
  std::vector<Held> held;
  held.swap(held_);
  for (Held& h : held) {
    finish(*h.connection, h.pending, ok, code, failure);
    for (std::string& e : h.pending.errors) side_errors.push_back(std::move(e));
    h.connection.reset();  // closed once its unit has ended
    h.driver.reset();
  }
  if (owner_ != nullptr) {
    Transaction& t = *owner_;
    if (t.connection_) {
      PendingSideWork none;
      PendingSideWork& pending = t.side_ ? t.side_->pending : none;
      finish(*t.connection_, pending, ok, code, failure);
      for (std::string& e : pending.errors) side_errors.push_back(std::move(e));
      pending.errors.clear();
    }
    if (!side_errors.empty()) {
      if (!t.side_) t.side_ = std::make_unique<SideState>();
      for (std::string& e : side_errors) t.side_->errors.push_back(std::move(e));
    }
    t.enlistment_.reset();  // the transaction leaves the unit of work
    owner_ = nullptr;
  }
  if (!failure.empty()) throw DbError(code, failure);
}

}  // namespace platform::db
