// Test support for the suites that run against every database: the three databases the same
// cases run against (SQLite through its own API, the same kind of file through unixODBC and
// SQLite's ODBC driver, and a PostgreSQL server through its ODBC driver), each in a fresh temp
// folder, and the connection of a transaction object to each. The PostgreSQL server is started by
// the test process itself (once, by the first case that needs it), on a private socket folder
// and a free loopback port, as an unprivileged user, and stopped when the tests end. Only for
// tests.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/dbparm.h"
#include "platform/db/transaction.h"

namespace platform::db::testing {

namespace fs = std::filesystem;

inline const char* const kOdbcDir = "/usr/lib/x86_64-linux-gnu/odbc/";

// A fresh folder under the system temp folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorin-db-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a program (argv[0] is its path) as `uid`/`gid` (unchanged when the process is not root),
// output to `log`. Returns the exit status, -1 when it could not run.
inline int run_as(const std::vector<std::string>& argv, uid_t uid, gid_t gid, const fs::path& log) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    if (geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int free_loopback_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(s);
  return port;
}

// A private PostgreSQL cluster: initdb, pg_ctl start on loopback, pg_ctl stop on destruction.
class PgServer {
 public:
  PgServer() {
    fs::path bin;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
      if (fs::exists(entry.path() / "bin" / "initdb")) bin = entry.path() / "bin";
    }
    if (bin.empty()) {
      error_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); run ./dev setup";
      return;
    }
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (geteuid() == 0) {
      // The server refuses to run as root: use the unprivileged system user.
      const passwd* pw = getpwnam("nobody");
      if (pw == nullptr) {
        // A minimal system without "nobody": make an unprivileged system user for the server.
        run_as({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                "quorinpg"},
               0, 0, folder_.path() / "useradd.log");
        pw = getpwnam("quorinpg");
      }
      if (pw == nullptr) {
        error_ = "running as root with neither the user \"nobody\" nor a new system user "
                 "\"quorinpg\" (useradd failed) to run PostgreSQL as";
        return;
      }
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
    data_ = folder_.path() / "data";
    socket_dir_ = folder_.path() / "sock";
    log_ = folder_.path() / "server.log";
    fs::create_directory(socket_dir_);
    int fd = open(log_.c_str(), O_WRONLY | O_CREAT, 0666);
    bool owned = fd >= 0 && fchown(fd, uid, gid) == 0 &&
                 chown(folder_.path().c_str(), uid, gid) == 0 &&
                 chown(socket_dir_.c_str(), uid, gid) == 0;
    if (fd >= 0) close(fd);
    if (!owned) {
      error_ = "cannot hand the PostgreSQL folder " + folder_.path().string() + " to user " +
               std::to_string(uid);
      return;
    }
    uid_ = uid;
    gid_ = gid;
    pg_ctl_ = (bin / "pg_ctl").string();
    if (run_as({(bin / "initdb").string(), "-D", data_.string(), "-A", "trust", "-U", "quorin",
                "-E", "UTF8", "--locale=C", "--no-sync"},
               uid, gid, log_) != 0) {
      error_ = "initdb failed; see " + log_.string();
      return;
    }
    for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
      port_ = free_loopback_port();
      std::string options = "-k " + socket_dir_.string() + " -p " + std::to_string(port_) +
                            " -c listen_addresses=127.0.0.1 -c fsync=off";
      started_ = run_as({pg_ctl_, "start", "-D", data_.string(), "-w", "-t", "30", "-l",
                         log_.string(), "-o", options},
                        uid, gid, folder_.path() / "pg_ctl.log") == 0;
    }
    if (!started_) error_ = "PostgreSQL did not start; see " + log_.string();
  }
  ~PgServer() {
    if (started_)
      run_as({pg_ctl_, "stop", "-D", data_.string(), "-m", "immediate", "-w"}, uid_, gid_,
             folder_.path() / "pg_ctl.log");
  }
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  std::string connect_string() const {
    return odbc_connect_item("Driver", std::string(kOdbcDir) + "psqlodbcw.so") +
           ";Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=postgres;UID=quorin";
  }

 private:
  TempFolder folder_;
  fs::path data_, socket_dir_, log_;
  std::string pg_ctl_;
  std::string error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  bool started_ = false;
};

// One PostgreSQL server per test process, started by the first case that needs it.
class PgEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { server_.reset(); }
  PgServer& server() {
    if (!server_) server_ = std::make_unique<PgServer>();
    return *server_;
  }

 private:
  std::unique_ptr<PgServer> server_;
};

// GoogleTest owns the environment; one for the whole test program, whatever includes this.
inline PgEnvironment* const pg_environment =
    static_cast<PgEnvironment*>(::testing::AddGlobalTestEnvironment(new PgEnvironment));

enum class Backend { SqliteNative, SqliteOdbc, PostgresOdbc };

// For the PostgreSQL backend, starts the shared server when needed and sets `pg_connect` to its
// connect string; a fatal failure of the calling test when it does not start. Nothing for the
// other backends. Call through ASSERT_NO_FATAL_FAILURE.
inline void start_server(Backend b, std::string& pg_connect) {
  if (b != Backend::PostgresOdbc) return;
  PgServer& pg = pg_environment->server();
  ASSERT_TRUE(pg.started()) << "PostgreSQL could not be started: " << pg.error();
  pg_connect = pg.connect_string();
}

inline const char* backend_name(Backend b) {
  switch (b) {
    case Backend::SqliteNative: return "SqliteNative";
    case Backend::SqliteOdbc: return "SqliteOdbc";
    case Backend::PostgresOdbc: return "PostgresOdbc";
  }
  return "?";
}

inline void PrintTo(Backend b, std::ostream* os) { *os << backend_name(b); }

// Column types that differ between the products; everything else in the suite is the same SQL.
struct Dialect {
  std::string blob;       // binary column type
  std::string timestamp;  // date-time column type
};

inline Dialect dialect_of(Backend b) {
  if (b == Backend::PostgresOdbc) return {"BYTEA", "TIMESTAMP(6)"};
  return {"BLOB", "TIMESTAMP"};
}

// Connects `t` to the backend: the SQLite file `sqlite_file` (created when missing) through its
// own API or through SQLite's ODBC driver, or the PostgreSQL server at `pg_connect` (its
// PgServer::connect_string()). A disconnect through ODBC commits nothing.
inline void connect(Transaction& t, Backend b, const std::string& sqlite_file,
                    const std::string& pg_connect) {
  switch (b) {
    case Backend::SqliteNative:
      t.dbms = "SQLITE";
      t.database = sqlite_file;
      t.dbparm = "Create='Yes'";
      break;
    case Backend::SqliteOdbc:
      t.dbms = "ODBC";
      t.dbparm = "ConnectString=" +
                 quote_dbparm_value(odbc_connect_item("Driver", std::string(kOdbcDir) + "libsqlite3odbc.so") +
                                    ";" + odbc_connect_item("Database", sqlite_file) +
                                    ";FKSupport=1;JournalMode=WAL;Timeout=10000") +
                 ",CommitOnDisconnect='No'";
      break;
    case Backend::PostgresOdbc:
      t.dbms = "ODBC";
      t.dbparm = "ConnectString=" + quote_dbparm_value(pg_connect) + ",CommitOnDisconnect='No'";
      break;
  }
  t.connect();
}

// Runs a statement that must succeed (the test fails with the database's text otherwise).
inline void exec(Transaction& t, const std::string& sql, const Params& params = {}) {
  t.execute(sql, params);
  ASSERT_EQ(t.sqlcode, 0) << sql << ": " << t.sqlerrtext;
}

}  // namespace platform::db::testing
