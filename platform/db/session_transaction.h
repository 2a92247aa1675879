// The session's default transaction object, the one the system calls sqlca: one per runtime
// session, shared by the global functions and every object of that session, and gone with the
// session (what it has not committed is lost then, as at DISCONNECT). Global functions take the
// session explicitly (`f_is_mssql(rt::Session&)`); there is no current session.
//
// Its statements reach the session's trace (platform/runtime/trace.h) while that records SQL,
// through the transaction's trace sink, with the masking of the transaction layer: statement
// texts with markers, never host-variable values or passwords. This is not where a transaction
// is configured or connected; the component base does that.
#pragma once

#include <memory>

#include "platform/db/transaction.h"
#include "platform/runtime/session.h"

namespace platform::db {

// The session's sqlca, made at the first call for that session.
Transaction& sqlca(rt::Session& session);

// A trace sink that writes a transaction's statements into the session's trace, for the other
// transactions the session's objects make. Once the session has gone it writes nothing.
std::shared_ptr<TraceSink> session_trace_sink(rt::Session& session);

}  // namespace platform::db
