// Test helper: a driver that plays a database product that is not installed. It records what
// CONNECT passes and every statement, answers the Oracle session-language query, and fails a
// connect or a statement with the product's code and text when the test says so.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/driver.h"
#include "platform/db/transaction.h"

namespace quorin::testing {

struct FakeWorld {
  std::string product = "Microsoft SQL Server";  // what the connection reports
  std::optional<platform::db::DbError> connect_error;
  std::vector<platform::db::Family> families;
  std::vector<platform::db::ConnectParams> connects;
  std::vector<std::string> statements;  // every statement run, and "ROLLBACK" / "COMMIT"
  std::string nls_language = "BRAZILIAN PORTUGUESE";
  // Statements that fail: text prefix -> error.
  std::map<std::string, platform::db::DbError> failing;
};

class FakeStatement final : public platform::db::Statement {
 public:
  FakeStatement(platform::db::Connection& owner, FakeWorld& world, std::string sql)
      : Statement(owner), world_(world), sql_(std::move(sql)) {
    if (sql_.find("NLS_SESSION_PARAMETERS") != std::string::npos) {
      platform::db::ColumnInfo c;
      c.name = "value";
      c.kind = platform::rt::Kind::String;
      columns_.push_back(c);
    }
  }
  int parameter_count() const override { return 0; }
  void execute(std::span<const platform::db::Value>) override {
    world_.statements.push_back(sql_);
    for (const auto& [prefix, error] : world_.failing)
      if (sql_.rfind(prefix, 0) == 0) throw error;
    pending_ = !columns_.empty();
  }
  bool fetch(platform::db::Row& row) override {
    if (!pending_) return false;
    pending_ = false;
    row = {platform::db::Value::string(world_.nls_language)};
    return true;
  }
  void close_result() override { pending_ = false; }
  std::int64_t rows_affected() const override { return 0; }
  const std::vector<platform::db::ColumnInfo>& columns() const override { return columns_; }

 protected:
  void release() noexcept override {}

 private:
  FakeWorld& world_;
  std::string sql_;
  std::vector<platform::db::ColumnInfo> columns_;
  bool pending_ = false;
};

class FakeConnection final : public platform::db::Connection {
 public:
  explicit FakeConnection(FakeWorld& world) : world_(world) {}
  ~FakeConnection() override { release_statements(); }
  std::unique_ptr<platform::db::Statement> prepare(const std::string& sql) override {
    return std::make_unique<FakeStatement>(*this, world_, sql);
  }
  void commit() override { world_.statements.push_back("COMMIT"); }
  void rollback() override { world_.statements.push_back("ROLLBACK"); }
  void set_autocommit(bool) override {}
  std::string product_name() override { return world_.product; }
  std::int64_t handle() const override { return 7; }

 private:
  FakeWorld& world_;
};

class FakeDriver final : public platform::db::Driver {
 public:
  explicit FakeDriver(FakeWorld& world) : world_(world) {}
  std::unique_ptr<platform::db::Connection> connect(const platform::db::ConnectParams& p) override {
    world_.connects.push_back(p);
    if (world_.connect_error) throw *world_.connect_error;
    return std::make_unique<FakeConnection>(world_);
  }

 private:
  FakeWorld& world_;
};

// Makes `t` connect through the fake for every family; `world` must outlive the connection.
inline void use_fake(platform::db::Transaction& t, FakeWorld& world) {
  t.set_driver_factory([&world](platform::db::Family family) -> std::unique_ptr<platform::db::Driver> {
    world.families.push_back(family);
    return std::make_unique<FakeDriver>(world);
  });
}

}  // namespace quorin::testing
