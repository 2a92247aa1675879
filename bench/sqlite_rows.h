// The benchmarks' shared SQLite file: a fresh temp folder for it, the connection to it and the
// rows every database benchmark reads (id, name, amount, stamp, qty, with known values), so that
// their reference loops and measured paths work on the same data. Only for benchmarks.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/db/transaction.h"

namespace quorin::bench {

// A fresh folder under the system temp folder, removed with the object; empty path when it
// could not be made.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Connects to the SQLite file at `path`, creating it when missing.
inline void connect_sqlite(platform::db::Transaction& tr, const std::string& path) {
  tr.dbms = "SQLITE";
  tr.database = path;
  tr.dbparm = "Create='Yes'";
  tr.connect();
}

// Creates `table` with `rows` rows of five columns (integer, text, decimal, date-time, integer);
// commits nothing.
inline void create_rows(platform::db::Transaction& tr, const std::string& table, int rows) {
  using platform::rt::Value;
  tr.execute("CREATE TABLE " + table +
             " (id INTEGER PRIMARY KEY, name VARCHAR(40) NOT NULL, amount DECIMAL(18,4), "
             "stamp TIMESTAMP, qty INTEGER)");
  for (int i = 1; i <= rows; ++i) {
    auto amount = platform::rt::Decimal::from_parts(static_cast<__int128>(i) * 7919 % 100000000, 4);
    auto stamp = platform::rt::DateTime::from_microseconds(63840000000000000LL + i * 1234567LL);
    tr.execute("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)",
               {Value::long_(i), Value::string("customer name " + std::to_string(i)),
                Value::decimal(amount), Value::datetime(stamp), Value::long_(i % 97)});
  }
}

}  // namespace quorin::bench
