// What the comhost test programs share: comhost run in process with its outputs kept, the JSON
// line of one call as comhost writes it, and a fixture whose drive is a fresh folder per test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/comhost/comhost.h"

namespace quorin::comhost::testing {

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome comhost(std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = quorin::comhost::run(args, out, err);
  return {status, out.str(), err.str()};
}

// The line of a call without by-reference arguments; `result` is already JSON.
inline std::string line(const std::string& member, const std::string& result, int status = 0) {
  return "{\"member\": \"" + member + "\", \"status\": " + std::to_string(status) + ", \"result\": " + result +
         ", \"byref\": []}\n";
}

// QUORIN_DRIVE is a new empty folder named after the program's `prefix` and the test.
class DriveTest : public ::testing::Test {
 protected:
  explicit DriveTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    drive_ = std::filesystem::temp_directory_path() /
             (prefix_ + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(drive_);
    std::filesystem::create_directories(drive_);
    ::setenv("QUORIN_DRIVE", drive_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(drive_); }

  std::string prefix_;
  std::filesystem::path drive_;
};

}  // namespace quorin::comhost::testing
