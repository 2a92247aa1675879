// Tests of the temporary paths and names with a fixed session clock: the stamp's format, the
// prefixes, null and bad extensions, 10,000 distinct names from one millisecond, two sessions
// sharing the temporary folder, and the machine facts that need no request.
#include "winsvc/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "platform/runtime/error.h"
#include "platform/win/temp_folder_test.h"
#include "winsvc/machine_info.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;

class FixedClock : public rt::Clock {
 public:
  explicit FixedClock(const char* at) : at_(*rt::DateTime::parse(at)) {}
  rt::DateTime now() const override { return at_; }

 private:
  rt::DateTime at_;
};

class TempFilesTest : public ::testing::Test {
 protected:
  TempFilesTest()
      : drive_(win::DriveMap::at(tmp_.path() / "drive", tmp_.path() / "drive")),
        session_(std::make_shared<rt::ClassRegistry>()) {
    fs::create_directories(tmp_.path() / "drive");
    session_.set_clock(std::make_shared<FixedClock>("2024-03-05 14:07:09.045678"));
  }

  win::testing::TempFolder tmp_;
  win::DriveMap drive_;
  rt::Session session_;
};

TEST_F(TempFilesTest, StampIsDayMonthYearAndTimeToTheMillisecond) {
  struct Case {
    const char* at;
    const char* stamp;
    const char* catches;
  };
  const Case cases[] = {
      {"2024-03-05 14:07:09.045678", "05032024140709045", "microseconds cut to milliseconds"},
      {"0999-12-31 23:59:59.999999", "31120999235959999", "four-digit year padded"},
      {"2024-01-01 00:00:00", "01012024000000000", "every field zero-padded"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(temp_time_stamp(*rt::DateTime::parse(c.at)), c.stamp) << c.catches;
}

TEST_F(TempFilesTest, TempFileIsTheTemporaryFolderStampNumberAndExtension) {
  std::optional<std::string> path = f_get_temp_file(session_, "pdf", drive_);
  ASSERT_TRUE(path);
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(*path, m, std::regex(R"(\\QUORIN\\TEMP\\05032024140709045([0-9]+)\.pdf)")))
      << *path;
  const int n = std::stoi(m[1]);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 32767);
  EXPECT_NE(m[1].str()[0], '0') << "the number has no padding";

  const fs::path host = drive_.map_path(*path);
  ASSERT_TRUE(fs::is_regular_file(host)) << "the path is reserved before it is given";
  EXPECT_EQ(fs::file_size(host), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "temporary files are the server user's only";
  EXPECT_TRUE(fs::is_directory(tmp_.path() / "drive" / "QUORIN" / "TEMP")) << "folder created";
}

TEST_F(TempFilesTest, NullAndBadExtensions) {
  EXPECT_FALSE(f_get_temp_file(session_, std::nullopt, drive_)) << "null extension, null path";
  EXPECT_FALSE(temp_file_name(session_, "ana", std::nullopt)) << "null extension, null name";
  EXPECT_EQ(temp_file_name(session_, "a", "tar.gz")->substr(0, 2), "a_") << "points allowed";
  for (const char* bad : {"pdf/../../x", "..\\x", "c:x", "x\ny"}) {
    EXPECT_THROW(f_get_temp_file(session_, std::string(bad), drive_), rt::RuntimeError) << bad;
    EXPECT_THROW(temp_file_name(session_, "a", std::string(bad)), rt::RuntimeError) << bad;
  }
}

TEST_F(TempFilesTest, NamePrefixes) {
  struct Case {
    std::optional<std::string> prefix;
    const char* begins;
    const char* catches;
  };
  const Case cases[] = {
      {"anamaria12", "anamaria12_", "the prefix as given"},
      {"ana maria 12", "anamaria12_", "blanks removed"},
      {std::nullopt, "SEMLOGIN_", "null prefix"},
      {"", "_", "an empty login stays empty"},
      {"..\\..\\windows\\ana", "....windowsana_", "no folder from the login"},
      {"a/b:c*d?e\"f<g>h|i\tj", "abcdefghij_", "no character a file name cannot hold"},
      {"joão", "joão_", "letters beyond ASCII kept"},
  };
  for (const Case& c : cases) {
    std::optional<std::string> name = temp_file_name(session_, c.prefix, "xml");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->rfind(c.begins, 0), 0u) << c.catches << ": " << *name;
    EXPECT_TRUE(std::regex_match(name->substr(std::string(c.begins).size()),
                                 std::regex(R"(05032024140709045[1-9][0-9]*\.xml)")))
        << c.catches << ": " << *name;
  }
}

TEST_F(TempFilesTest, TenThousandNamesOfOneMillisecondAreDistinct) {
  std::set<std::string> names, paths;
  for (int i = 0; i < 10000; ++i) {
    names.insert(*temp_file_name(session_, "ana", "xml"));
    paths.insert(*f_get_temp_file(session_, "pdf", drive_));
  }
  EXPECT_EQ(names.size(), 10000u);
  EXPECT_EQ(paths.size(), 10000u);
}

TEST_F(TempFilesTest, AllNumbersOfOneMillisecondUsedIsAnError) {
  std::set<std::string> names;
  for (int i = 0; i < temp_name_numbers::highest; ++i) names.insert(temp_name_part(session_));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(temp_name_numbers::highest));
  EXPECT_THROW(temp_name_part(session_), rt::RuntimeError);
  session_.set_clock(std::make_shared<FixedClock>("2024-03-05 14:07:09.046"));
  EXPECT_EQ(temp_name_part(session_).substr(0, 17), "05032024140709046")
      << "the next millisecond starts afresh";
}

TEST_F(TempFilesTest, TwoSessionsOfOneMillisecondNeverShareAFile) {
  // Two sessions draw from separate generators: with 2,000 paths each out of 32,767 numbers many
  // draws coincide, and the exclusive creation must move each of those on.
  rt::Session other(std::make_shared<rt::ClassRegistry>());
  other.set_clock(std::make_shared<FixedClock>("2024-03-05 14:07:09.045"));
  std::set<std::string> paths;
  for (int i = 0; i < 2000; ++i) {
    paths.insert(*f_get_temp_file(session_, "tmp", drive_));
    paths.insert(*f_get_temp_file(other, "tmp", drive_));
  }
  EXPECT_EQ(paths.size(), 4000u);
}

TEST_F(TempFilesTest, MachineFactsWithoutARequest) {
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  std::string first_label(host);
  first_label = first_label.substr(0, first_label.find('.'));
  EXPECT_EQ(f_get_computer_name(session_), first_label);
  EXPECT_EQ(f_get_win_user(session_), "");
  EXPECT_EQ(f_get_w3wp_pid(session_), static_cast<std::int32_t>(::getpid()))
      << "the host process stands for the worker process";
}

}  // namespace
}  // namespace quorin
