// Bookkeeping shared by all drivers: a connection knows its live statements so that closing it
// frees their handles first, and a statement outliving its connection fails cleanly.
#include "platform/db/driver.h"

#include <algorithm>

namespace platform::db {

Statement::Statement(Connection& owner) : owner_(&owner) { owner.statements_.push_back(this); }

Statement::~Statement() {
  if (owner_ != nullptr) {
    auto& list = owner_->statements_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void Statement::check_alive() const {
  if (owner_ == nullptr) throw DbError(-1, "the connection of this statement is closed");
}

Connection::~Connection() { release_statements(); }

void Connection::release_statements() noexcept {
  auto list = std::move(statements_);
  statements_.clear();
  for (Statement* s : list) {
    s->release();
    s->owner_ = nullptr;
  }
}

void Connection::rollback_then(const std::function<void(Connection&)>& redo) {
  rollback();
  redo(*this);
  commit();
}

void Connection::run(const std::string& sql) {
  std::unique_ptr<Statement> stmt = prepare(sql);
  stmt->execute({});
  stmt->close_result();
}

void Connection::savepoint(const std::string& name) { run("SAVEPOINT " + name); }
void Connection::release_savepoint(const std::string& name) { run("RELEASE SAVEPOINT " + name); }
void Connection::rollback_to_savepoint(const std::string& name) {
  run("ROLLBACK TO SAVEPOINT " + name);
}

}  // namespace platform::db
