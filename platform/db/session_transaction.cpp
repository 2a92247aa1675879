// The session's sqlca as session state, and the sink that hands its statements to the session's
// trace.
#include "platform/db/session_transaction.h"

namespace platform::db {

namespace {

class SessionTraceSink : public TraceSink {
 public:
  explicit SessionTraceSink(rt::Session& session) : link_(session.link()) {}
  void trace(const TraceEvent& event) override {
    // A statement of a connection with the "TRACE " prefix arrives even when the trace does not
    // record SQL; it is dropped then.
    if (wants_every_statement()) link_->session->trace().sql(format_trace_line(event));
  }
  bool wants_every_statement() const override {
    return link_->session && link_->session->trace().records(rt::TraceActivity::Esql);
  }

 private:
  std::shared_ptr<const rt::SessionLink> link_;  // a transaction kept past its session traces nothing
};

}  // namespace

// The state that holds sqlca. It holds no object of the session, so it keeps none alive.
// Session state is found by its type's name, so the type has external linkage: a library
// folder's classes.so carries its own copy of this code and must reach the same state.
struct SessionTransaction {
  explicit SessionTransaction(rt::Session& session) : transaction(session_trace_sink(session)) {}
  Transaction transaction;
};

std::shared_ptr<TraceSink> session_trace_sink(rt::Session& session) {
  return std::make_shared<SessionTraceSink>(session);
}

Transaction& sqlca(rt::Session& session) { return session.state<SessionTransaction>().transaction; }

}  // namespace platform::db
