// Side units of work: the two ways (a second connection, or the caller's own connection with the
// rows kept for the end of its unit) and the end of a unit with the side work waiting on it.
#include "platform/db/side_work.h"

#include <cctype>

#include "platform/db/transaction.h"
#include "platform/runtime/error.h"

namespace platform::db {

namespace {

const char* const kNotConnected = "Transaction not connected";

void run(Connection& c, const SideStep& step, std::vector<std::string>& errors) {
  try {
    auto stmt = c.prepare(step.sql);
    stmt->execute(step.params);
    stmt->close_result();
  } catch (const DbError& e) {
    errors.push_back(e.what());
  }
}

// The rows, in a unit of their own.
void write_rows(Connection& c, PendingSideWork& p) {
  if (p.rows.empty()) return;
  std::vector<SideStep> rows;
  rows.swap(p.rows);
  for (const SideStep& s : rows) run(c, s, p.errors);
  try {
    c.commit();
  } catch (const DbError& e) {
    p.errors.push_back(e.what());
    try {
      c.rollback();
    } catch (const DbError&) {
    }
  }
}

bool names_sqlite(std::string product) {
  for (char& ch : product) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return product.find("sqlite") != std::string::npos;
}

SideWork::Result failed(std::string text) {
  SideWork::Result r;
  r.sqlcode = -1;
  r.sqlerrtext = std::move(text);
  return r;
}

}  // namespace

void finish_unit(Connection& connection, bool commit, PendingSideWork& pending) {
  if (commit) {
    connection.commit();
    pending.counters.clear();  // committed with the unit
    write_rows(connection, pending);
    return;
  }
  if (pending.empty()) {
    connection.rollback();
    return;
  }
  std::vector<SideStep> counters, rows;
  counters.swap(pending.counters);
  rows.swap(pending.rows);
  connection.rollback_then([&](Connection& c) {
    for (const SideStep& s : counters) run(c, s, pending.errors);
    for (const SideStep& s : rows) run(c, s, pending.errors);
  });
}

SideState::SideState() = default;
SideState::~SideState() = default;

SideState& SideWork::state() {
  if (!caller_.side_) caller_.side_ = std::make_unique<SideState>();
  return *caller_.side_;
}

SideWork::Mode SideWork::mode() const {
  if (!caller_.connection_) return Mode::SameConnection;
  return names_sqlite(caller_.connection_->product_name()) ? Mode::SameConnection : Mode::SecondConnection;
}

// The second connection: the caller's settings, its own units of work, opened on first use.
Transaction& SideWork::second_connection() {
  SideState& s = state();
  if (!s.second) {
    s.second = std::make_unique<Transaction>(caller_.trace_);
    Transaction& t = *s.second;
    t.dbms = caller_.dbms;
    t.database = caller_.database;
    t.servername = caller_.servername;
    t.logid = caller_.logid;
    t.logpass = caller_.logpass;
    t.dbparm = caller_.dbparm;
    t.userid = caller_.userid;
    t.lock = caller_.lock;
    t.autocommit = false;
    t.driver_factory_ = caller_.driver_factory_;
  }
  if (!s.second->is_connected()) s.second->connect();
  return *s.second;
}

SideWork::Result SideWork::write(std::string_view sql, const Params& params) {
  if (!caller_.connection_) return failed(kNotConnected);
  if (mode() == Mode::SecondConnection) {
    Transaction& t = second_connection();
    if (!t.is_connected()) return failed(t.sqlerrtext);
    t.execute(sql, params);
    if (t.sqlcode != 0) {
      Result r = failed(t.sqlerrtext);
      t.rollback();
      return r;
    }
    t.commit();
    if (t.sqlcode != 0) return failed(t.sqlerrtext);
    return {};
  }
  Connection& c = *caller_.connection_;
  SideStep step{std::string(sql), params};
  if (c.in_unit()) {
    try {
      c.prepare(step.sql);  // a statement that cannot run is refused now, not after the unit
    } catch (const DbError& e) {
      return failed(e.what());
    }
    state().pending.rows.push_back(std::move(step));
    Result r;
    r.deferred = true;
    return r;
  }
  std::vector<std::string> errors;
  run(c, step, errors);
  try {
    if (errors.empty()) c.commit();
    else c.rollback();
  } catch (const DbError& e) {
    errors.push_back(e.what());
  }
  return errors.empty() ? Result{} : failed(errors.front());
}

std::optional<std::int64_t> SideWork::draw(std::string_view advance, std::string_view read, const Params& params,
                                           Result* result) {
  Result local;
  Result& r = result != nullptr ? *result : local;
  r = Result{};
  if (!caller_.connection_) {
    r = failed(kNotConnected);
    return std::nullopt;
  }
  if (mode() == Mode::SecondConnection) {
    Transaction& t = second_connection();
    if (!t.is_connected()) {
      r = failed(t.sqlerrtext);
      return std::nullopt;
    }
    t.execute(advance, params);
    if (t.sqlcode == 0 && t.sqlnrows == 0) {
      r = failed("the counter's advance changed no row");
    } else if (t.sqlcode != 0) {
      r = failed(t.sqlerrtext);
    } else {
      Row row;
      t.select_into(read, params, row);
      if (t.sqlcode == 100 || (t.sqlcode == 0 && (row.empty() || row[0].is_null())))
        r = failed("the counter's read found no value");
      else if (t.sqlcode != 0)
        r = failed(t.sqlerrtext);
      else {
        try {
          const std::int64_t value = row[0].to_int64();
          t.commit();
          if (t.sqlcode != 0) {
            r = failed(t.sqlerrtext);
            return std::nullopt;
          }
          return value;
        } catch (const rt::RuntimeError& e) {
          r = failed(e.what());
        }
      }
    }
    t.rollback();
    return std::nullopt;
  }

  Connection& c = *caller_.connection_;
  const bool in_unit = c.in_unit();
  std::optional<std::int64_t> value;
  try {
    auto up = c.prepare(std::string(advance));
    up->execute(params);
    const std::int64_t changed = up->rows_affected();
    up->close_result();
    if (changed == 0) throw DbError(0, "the counter's advance changed no row");
    auto rd = c.prepare(std::string(read));
    rd->execute(params);
    Row row;
    const bool got = rd->fetch(row);
    rd->close_result();
    if (!got || row.empty() || row[0].is_null()) throw DbError(0, "the counter's read found no value");
    value = row[0].to_int64();
    if (in_unit) state().pending.counters.push_back(SideStep{std::string(advance), params});
    else c.commit();
  } catch (const DbError& e) {
    r = failed(e.what());
    value.reset();
  } catch (const rt::RuntimeError& e) {
    r = failed(e.what());
    value.reset();
  }
  if (!value && !in_unit) {
    try {
      c.rollback();
    } catch (const DbError&) {
    }
  }
  return value;
}

std::vector<std::string> SideWork::take_errors() {
  std::vector<std::string> out;
  if (!caller_.side_) return out;
  out.swap(caller_.side_->errors);
  return out;
}

}  // namespace platform::db
