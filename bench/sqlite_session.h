// The billing and cash-desk benchmarks' shared set-up: a runtime session with the system library,
// the classes a benchmark creates by name, a clock fixed at the given time (2024-06-12 10:00 unless told), a drive in a fresh
// temporary folder and a SQLite file there with the schema applied. The folder goes with the
// object. Each benchmark fills the tables it measures; not a test fixture.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "schema/schema.h"

namespace quorin::bench {

class BenchClock : public platform::rt::Clock {
 public:
  explicit BenchClock(const char* at) : at_(*platform::rt::DateTime::parse(at)) {}
  platform::rt::DateTime now() const override { return at_; }

 private:
  platform::rt::DateTime at_;
};

template <class... Classes>
struct SqliteSession {
  std::filesystem::path folder;
  std::shared_ptr<platform::rt::Session> session;

  explicit SqliteSession(const char* now = "2024-06-12 10:00:00") {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorin-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    folder = tmpl;
    std::filesystem::create_directories(folder / "quorin");
    auto registry = std::make_shared<platform::rt::ClassRegistry>();
    platform::rt::add_classes<Classes...>(*registry);
    session = std::make_shared<platform::rt::Session>(registry, system_library_list(), "tellavo");
    set_session_drive(*session, platform::win::DriveMap::at(folder));
    session->set_clock(std::make_shared<BenchClock>(now));
    platform::db::Transaction& t = platform::db::sqlca(*session);
    t.dbms = "SQLITE";
    t.database = (folder / "quorin" / "quorin.db").string();
    t.dbparm = "Create='Yes'";
    t.connect();
    apply_schema(t);
  }
  ~SqliteSession() {
    platform::db::sqlca(*session).disconnect();
    session.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;
};

}  // namespace quorin::bench
