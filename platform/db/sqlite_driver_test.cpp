// CONNECT on SQLite files that cannot be used: each failure is reported by CONNECT itself, with
// the product's text, instead of a connection on which every later statement fails. The locked
// file is held by a child process; the read-only folder is read by a child process without
// root's powers (root reads and writes whatever the permissions say).
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/db/test_backends.h"
#include "platform/db/transaction.h"

namespace platform::db {
namespace {

namespace fs = std::filesystem;

class SqliteConnect : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return (folder_.path() / name).string(); }
  void connect(Transaction& t, const std::string& path, const std::string& dbparm) {
    t.dbms = "SQLITE";
    t.database = path;
    t.dbparm = dbparm;
    t.connect();
  }
  // A database made by the transaction object (WAL mode), with one table and one row.
  void make_database(const std::string& path) {
    Transaction t;
    connect(t, path, "Create='Yes'");
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.execute("CREATE TABLE t (x INTEGER)");
    t.execute("INSERT INTO t VALUES (1)");
    t.commit();
    ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    t.disconnect();
  }
  testing::TempFolder folder_;
};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST_F(SqliteConnect, FilesThatAreNoDatabaseAreRefusedAtConnect) {
  write_file(file("text.db"), std::string(4096, 'x'));
  write_file(file("empty.db"), "");
  struct Case {
    std::string path;
    const char* dbparm;
    const char* text;  // part of SQLErrText
    const char* what;
  };
  const Case cases[] = {
      {file("text.db"), "", "not a database", "a file of other content"},
      {file("text.db"), "Create='Yes'", "not a database", "Create does not overwrite one"},
      {file("empty.db"), "", "vazio", "an empty file is not made a database without Create"},
      {file("missing.db"), "", "unable to open", "a missing file without Create"},
      {file("text.db"), "Timeout='abc'", "Timeout", "a Timeout that is not a number"},
      {file("text.db"), "Timeout='-5'", "Timeout", "a negative Timeout"},
      {file("text.db"), "Timeout='1.5'", "Timeout", "a Timeout with a fraction"},
      {file("text.db"), "Timeout=''", "Timeout", "an empty Timeout"},
      {file("text.db"), "Timeout='99999999999'", "Timeout", "a Timeout out of range"},
  };
  for (const auto& c : cases) {
    Transaction t;
    connect(t, c.path, c.dbparm);
    EXPECT_EQ(t.sqlcode, -1) << c.what;
    EXPECT_FALSE(t.is_connected()) << c.what;
    EXPECT_EQ(t.dbhandle(), 0) << c.what;
    EXPECT_NE(t.sqlerrtext.find(c.text), std::string::npos) << c.what << ": " << t.sqlerrtext;
  }
  EXPECT_EQ(fs::file_size(file("empty.db")), 0u) << "the refused empty file stays as it was";
  EXPECT_FALSE(fs::exists(file("missing.db")));

  Transaction t;
  connect(t, file("empty.db"), "Create='Yes',Timeout=' 250 '");
  EXPECT_EQ(t.sqlcode, 0) << "Create='Yes' makes the empty file a database: " << t.sqlerrtext;
  t.execute("CREATE TABLE t (x INTEGER)");
  EXPECT_EQ(t.sqlcode, 0) << t.sqlerrtext;
}

// A child process that opens `path` and holds it locked until the parent writes to its pipe.
class LockHolder {
 public:
  LockHolder(const std::string& path, const char* sql) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      sqlite3* db = nullptr;
      char ok = 0;
      if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
          sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        ok = 1;
      if (write(ready_[1], &ok, 1) != 1) _exit(2);
      char c;
      if (read(done_[0], &c, 1) < 0) _exit(3);
      _exit(0);  // the lock goes with the process
    }
    char ok = 0;
    locked_ = pid_ > 0 && read(ready_[0], &ok, 1) == 1 && ok == 1;
  }
  ~LockHolder() {
    if (pid_ > 0) {
      char c = 0;
      if (write(done_[1], &c, 1) != 1) kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]})
      if (fd >= 0) close(fd);
  }
  bool locked() const { return locked_; }

 private:
  int ready_[2] = {-1, -1};
  int done_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool locked_ = false;
};

TEST_F(SqliteConnect, ADatabaseAnotherProcessHoldsFailsAtConnectWithoutTheWholeTimeout) {
  struct Case {
    bool wal;
    const char* lock_sql;
    const char* what;
  };
  const Case cases[] = {
      {false, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);", "an exclusive unit of work (rollback journal)"},
      {true, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);",
       "exclusive locking mode (WAL)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = file(("locked" + std::to_string(++n) + ".db").c_str());
    ASSERT_NO_FATAL_FAILURE(make_database(path));
    if (!c.wal) {
      Transaction t;
      connect(t, path, "WAL='No'");
      t.execute("PRAGMA journal_mode = DELETE");
      ASSERT_EQ(t.sqlcode, 0) << t.sqlerrtext;
    }
    LockHolder holder(path, c.lock_sql);
    ASSERT_TRUE(holder.locked()) << c.what;
    Transaction t;
    const auto start = std::chrono::steady_clock::now();
    connect(t, path, "Timeout=600000");
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(t.sqlcode, -1) << c.what;
    EXPECT_FALSE(t.is_connected()) << c.what;
    EXPECT_NE(t.sqlerrtext.find("locked"), std::string::npos) << c.what << ": " << t.sqlerrtext;
    EXPECT_LT(spent, std::chrono::seconds(60)) << c.what << ": not the ten-minute busy timeout";
  }
}

// Connects to `path` in a child process as an unprivileged user (when this one is root) and gives
// back the SQLCode and SQLErrText of that CONNECT (and of a read after it).
std::pair<long, std::string> connect_as_nobody(const std::string& path) {
  int out[2];
  if (pipe(out) != 0) return {99, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
    Transaction t;
    t.dbms = "SQLITE";
    t.database = path;
    t.connect();
    std::string report = std::to_string(t.sqlcode) + "\n" + t.sqlerrtext;
    if (t.sqlcode == 0) {
      Row row;
      t.select_into("SELECT COUNT(*) FROM t", {}, row);
      report += "\nread: " + std::to_string(t.sqlcode) + " " + t.sqlerrtext;
    }
    if (write(out[1], report.data(), report.size()) < 0) _exit(5);
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buf[512];
  ssize_t got = 0;
  while ((got = read(out[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(got));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto nl = report.find('\n');
  if (nl == std::string::npos) return {99, "child reported nothing (status " + std::to_string(status) + ")"};
  return {std::stol(report.substr(0, nl)), report.substr(nl + 1)};
}

TEST_F(SqliteConnect, AWalDatabaseInAReadOnlyFolderFailsAtConnect) {
  // The folder and file are read-only for the connecting user: SQLite opens the file read-only
  // but cannot make the WAL database's shared-memory file, so no statement could run. (What a
  // read-only file system does the same way; one cannot be mounted here.)
  const fs::path ro = folder_.path() / "ro";
  fs::create_directory(ro);
  const std::string path = (ro / "wal.db").string();
  ASSERT_NO_FATAL_FAILURE(make_database(path));
  ASSERT_FALSE(fs::exists(path + "-shm")) << "the last connection removed the shared-memory file";
  fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto [code, text] = connect_as_nobody(path);
  fs::permissions(ro, fs::perms::owner_all);
  EXPECT_EQ(code, -1) << text;
  EXPECT_NE(text.find(path), std::string::npos) << "the text names the file: " << text;
}

}  // namespace
}  // namespace platform::db
