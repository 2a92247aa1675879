// ucom_database: the query component. A page runs one SELECT over the component's own
// connection and gets every row and column as a result set (query) or the first column of the
// first row as text (queryone). Only a single statement that only reads is run; a refused or
// failed statement is reported in the outgoing message list instead of answering as an empty
// success. Not the extended DataStore: no SQL rewriting applies.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "component/uo_webgen.h"
#include "platform/dw/datastore.h"
#include "platform/dw/result_set.h"

namespace quorin {

class ucom_database : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_database)

 public:
  // Every row and column of the SELECT; null when it was refused or failed.
  std::shared_ptr<platform::dw::ResultSet> query(const std::string& as_select_stmt);
  // Row 1, column 1 as text; "" when the SELECT gives no row, was refused or failed; null when
  // that item is null.
  std::optional<std::string> queryone(const std::string& as_select_stmt);

 private:
  // Checks and runs the SELECT into `ds`; false (with the erro message added) when it was
  // refused or failed.
  bool run(const std::string& sql, platform::dw::DataStore& ds);
};

}  // namespace quorin
