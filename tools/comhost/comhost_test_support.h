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

  // The application's run-time library folders on the drive ("\quorin\pbd11\tellavo\"), with the
  // test library `name` holding the built `classes` as its classes.so (readable and runnable by
  // all, as an installation leaves it).
  void install_test_library(const std::string& name, const std::filesystem::path& classes) {
    namespace fs = std::filesystem;
    const fs::path libs = drive_ / "quorin" / "pbd11" / "tellavo";
    for (const char* lib : {"pbdwrmt.pbd", "kelvamo_gen.pbd", "kelvamo_win32.pbd"}) fs::create_directories(libs / lib);
    fs::create_directories(libs / name);
    const fs::path so = libs / name / "classes.so";
    fs::copy_file(classes, so);
    fs::permissions(so, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  }

  std::string prefix_;
  std::filesystem::path drive_;
};

}  // namespace quorin::comhost::testing
