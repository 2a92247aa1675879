// A component-shaped probe class for the host's tests: it lives through the object context's
// life cycle as the system's components do. Activation connects its own transaction to the
// SQLite file that the session value (or, failing that, the request value) PROBE_DB names and
// enlists it in the object context when there is one; its members insert a row, vote through the
// "TransactionServer" service (or commit and roll back themselves without it) and fail with a
// runtime error; deactivation disconnects. Only for tests: the file name comes from the request.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/transaction.h"
#include "platform/runtime/classdef.h"

namespace quorin::probe {

namespace rt = platform::rt;

class probe_database : public rt::Object {
  QUORIN_DECLARE_CLASS(probe_database)

 public:
  void activate() override;
  void deactivate() override;

  // INSERT INTO probe_rows (name) VALUES (as_name); the SQLCode.
  std::int32_t of_insert(const std::string& as_name);
  // Rows of probe_rows as this object's connection sees them.
  std::int32_t of_count();
  void of_setcomplete();
  void of_setabort();
  void of_throw();
  bool of_isconnected() { return sqlca_.is_connected(); }
  std::string of_sqlerrtext() { return sqlca_.sqlerrtext; }

 private:
  platform::db::Transaction sqlca_;
};

}  // namespace quorin::probe
