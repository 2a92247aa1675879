// What the portal tests share: a drive with the settings file and a fresh SQLite database with
// the system's tables, both component libraries registered, rows added by SQL, and one comhost
// call of a component as a page makes it (with the session's login).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/db/transaction.h"
#include "schema/schema.h"
#include "tools/comhost/comhost_test_support.h"

namespace quorin::portal_testing {

namespace fs = std::filesystem;
using quorin::comhost::testing::comhost;
using quorin::comhost::testing::DriveTest;
using quorin::comhost::testing::line;
using quorin::comhost::testing::Outcome;

class PortalTest : public DriveTest {
 protected:
  explicit PortalTest(std::string prefix) : DriveTest(std::move(prefix)) {}
  void SetUp() override {
    DriveTest::SetUp();
    fs::create_directories(drive_ / "quorin");
    std::ofstream(drive_ / "quorin" / "quorin.ini") << "[quorin]\ndbms=SQLITE\nDatabase=\\quorin\\app.db\n"
                                                     << ini_extra();
    db_.dbms = "SQLITE";
    db_.database = (drive_ / "quorin" / "app.db").string();
    db_.dbparm = "Create='Yes'";
    db_.connect();
    ASSERT_EQ(db_.sqlcode, 0) << db_.sqlerrtext;
    apply_schema(db_);
    ASSERT_EQ(comhost({"register", QUORIN_ORVEX_MODULE}).status, 0);
    ASSERT_EQ(comhost({"register", QUORIN_QUORIN_MODULE}).status, 0);
  }
  void TearDown() override {
    ::unsetenv("QUORIN_CLOCK");
    db_.disconnect();
    DriveTest::TearDown();
  }
  virtual std::string ini_extra() { return {}; }

  void sql(const std::string& statement, const platform::db::Params& params = {}) {
    db_.execute(statement, params);
    ASSERT_EQ(db_.sqlcode, 0) << statement << ": " << db_.sqlerrtext;
    db_.commit();
  }
  // Row 1 column 1 of a query as text ("" for none or null).
  std::string one(const std::string& query, const platform::db::Params& params = {}) {
    platform::db::Row row;
    db_.select_into(query, params, row);
    if (db_.sqlcode != 0 || row.empty() || row[0].is_null()) return {};
    return row[0].to_string();
  }

  // One comhost call of `progid` with `members` (each "--"-separated), as the user `login`.
  Outcome call(const std::string& progid, const std::string& login, std::vector<std::string> members) {
    std::vector<std::string> args = {"call", progid, "--session", "APP_NAME=tellavo"};
    if (!login.empty()) {
      args.push_back("--session");
      args.push_back("userLoged=" + login);
    }
    args.insert(args.end(), members.begin(), members.end());
    return comhost(args);
  }

  platform::db::Transaction db_;
};

// A JSON text as comhost writes it.
inline std::string js(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\t') {
      out += "\\t";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// The result of `member`'s line in comhost's output (the JSON text after "result": ), "" when
// the member has no line.
inline std::string result_of(const std::string& out, const std::string& member, std::size_t nth = 0) {
  const std::string key = "{\"member\": \"" + member + "\"";
  std::size_t at = 0;
  for (std::size_t i = 0;; ++i) {
    at = out.find(key, at);
    if (at == std::string::npos) return {};
    if (i == nth) break;
    at += key.size();
  }
  const std::size_t r = out.find("\"result\": ", at);
  const std::size_t end = out.find(", \"byref\": ", r);
  if (r == std::string::npos || end == std::string::npos) return {};
  return out.substr(r + 10, end - r - 10);
}

}  // namespace quorin::portal_testing
