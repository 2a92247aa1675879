// The events a DataStore raises while it retrieves, reselects and updates through a transaction,
// as virtual calls with optional answers: a handler overrides the events it cares about and
// answers nullopt (no answer, the engine's default 0) for the rest. A DataStore holds a
// non-owning pointer to its handler (DataStore::set_events), so that an extended DataStore can
// combine the answers of its own service objects before it answers the engine.
//
// Also htmlcontextapplied, raised by SetHTMLAction. Not here: the retrieval and update themselves
// (retrieve.cpp, update.cpp), and insertion and deletion hooks, which belong to their layers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/item.h"
#include "platform/runtime/value.h"

namespace platform::dw {

class DataStore;

// What the engine is doing when it sends a statement (the engine's SQLPreviewFunction values).
enum class SqlRequest : int {
  Retrieve = 1,
  ReselectRow = 2,
  Update = 3,
};

// The kind of statement (the engine's SQLPreviewType values).
enum class SqlType : int {
  Select = 1,
  Insert = 2,
  Delete = 3,
  Update = 4,
};

// One statement about to be sent, as sqlpreview sees it. `statement` holds "?" markers where
// the values of `params` are bound (values are never spliced into the text). A handler may
// change `statement` directly or through DataStore::set_sql_preview while the event runs; the
// changed text is what is sent, with the same values bound to its markers in order. To change
// the number of markers (a condition added, a UNION split into its parts) the handler replaces
// the values too, in `new_params` or through set_sql_preview(statement, values). A changed
// statement whose markers and values disagree in number is not sent: the operation fails with
// an error text.
struct SqlPreview {
  SqlRequest request = SqlRequest::Retrieve;
  SqlType type = SqlType::Select;
  std::string statement;
  const std::vector<rt::Value>* params = nullptr;  // the bound values, never null while raised
  std::optional<std::vector<rt::Value>> new_params;  // values to bind instead, when set
  Buffer buffer = Buffer::Primary;
  long row = 0;  // the row of the buffer the statement is for; 0 for a retrieval
};

// A statement that failed (or changed no row where one was expected), as dberror sees it.
struct DbErrorInfo {
  long code = 0;       // the database's own code (SQLDBCode); -1 when the engine found it
  std::string text;    // the error text
  std::string syntax;  // the statement that failed, as sent
  Buffer buffer = Buffer::Primary;
  long row = 0;
};

class DataStoreEvents {
 public:
  virtual ~DataStoreEvents() = default;

  // Before a retrieval. 1: no retrieval (Retrieve answers -1 and changes nothing); 2: the rows
  // already there are kept and the new ones appended; else the buffers are reset.
  virtual std::optional<long> retrievestart(DataStore& /*ds*/) { return std::nullopt; }
  // Before each statement. 1: stop (the operation fails); 2: skip this statement and go on;
  // else the statement (as changed by the handler) is sent.
  virtual std::optional<long> sqlpreview(DataStore& /*ds*/, SqlPreview& /*preview*/) {
    return std::nullopt;
  }
  // After a successful retrieval, with the rows read (before the filter). A failed retrieval
  // raises dberror instead. The answer is ignored.
  virtual std::optional<long> retrieveend(DataStore& /*ds*/, long /*rowcount*/) {
    return std::nullopt;
  }
  // Before an update. 1: the update is not performed (Update answers -1, with last_error(), and
  // changes nothing: a vetoed save must not look like a saved one to the caller).
  virtual std::optional<long> updatestart(DataStore& /*ds*/) { return std::nullopt; }
  // A failed statement of a retrieval, a reselection or an update. The answer is ignored (the
  // engine's "do not show a message" is all a DataStore can do).
  virtual std::optional<long> dberror(DataStore& /*ds*/, const DbErrorInfo& /*error*/) {
    return std::nullopt;
  }
  // After every statement of an update succeeded, before its unit of work ends (the store's own
  // transaction commits after it) and before the row flags are reset: the point where work that
  // must share the update's fate (audit rows) is written. 1: the update fails as a failed
  // statement does (rows as before, the store's own transaction rolled back, Update answers -1
  // with last_error()); else it goes on.
  virtual std::optional<long> updatefinish(DataStore& /*ds*/) { return std::nullopt; }
  // After a successful update, with the rows inserted, updated and deleted. Ignored.
  virtual std::optional<long> updateend(DataStore& /*ds*/, long /*inserted*/, long /*updated*/,
                                        long /*deleted*/) {
    return std::nullopt;
  }
  // SetHTMLAction, once the browser's context is applied and before its action runs. 1: the
  // action is not performed (SetHTMLAction answers 1).
  virtual std::optional<long> htmlcontextapplied(DataStore& /*ds*/, std::string_view /*action*/) {
    return std::nullopt;
  }
};

}  // namespace platform::dw
