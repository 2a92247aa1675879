// Tests of the drive-root mapping, the case-insensitive lookup and the confining join.
#include "platform/win/paths.h"

#include <gtest/gtest.h>

#include "platform/win/temp_folder_test.h"

namespace fs = std::filesystem;
using platform::win::confined_join;
using platform::win::DriveMap;
using platform::win::FixedEnvironment;
using platform::win::testing::TempFolder;
using platform::win::testing::write_bytes;

namespace {

class Paths : public ::testing::Test {
 protected:
  TempFolder tmp;
  fs::path root = tmp.path() / "drive";
  fs::path work = tmp.path() / "work";
  DriveMap drive = DriveMap::at(root, work);
  void SetUp() override {
    fs::create_directories(root);
    fs::create_directories(work);
  }
};

TEST_F(Paths, RootComesFromTheEnvironmentOrDefaultsToDriveUnderTheWorkingFolder) {
  EXPECT_EQ(DriveMap(FixedEnvironment(), work).root(), work / "drive");
  EXPECT_EQ(DriveMap(FixedEnvironment({{"QUORIN_DRIVE", ""}}), work).root(), work / "drive");
  EXPECT_EQ(DriveMap(FixedEnvironment({{"QUORIN_DRIVE", root.string()}}), work).root(), root);
  EXPECT_EQ(DriveMap(FixedEnvironment({{"QUORIN_DRIVE", "d2"}}), work).root(), work / "d2")
      << "a relative value is taken from the working folder";
}

TEST_F(Paths, DriveExistsOnlyAsAFolderAndIsNeverMadeByTheCheck) {
  write_bytes(tmp.path() / "plain", "x");
  struct Case {
    fs::path root;
    platform::win::ErrorCode expected;
    const char* what;
  };
  const Case cases[] = {
      {root, platform::win::error_success, "an existing folder"},
      {tmp.path() / "drvie", platform::win::error_path_not_found, "a mistyped folder"},
      {tmp.path() / "plain", platform::win::error_directory, "a file, not a folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::win::drive_exists(DriveMap::at(c.root, work)), c.expected) << c.what;
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "drvie")) << "checking creates nothing";
}

TEST_F(Paths, ShapesOfWindowsPaths) {
  struct Case {
    std::string in;
    fs::path expected;
    const char* what;
  } cases[] = {
      {"\\quorin\\quorin.ini", root / "quorin/quorin.ini", "rooted at the drive"},
      {"C:\\quorin\\quorin.ini", root / "quorin/quorin.ini", "drive letter dropped"},
      {"c:/quorin/quorin.ini", root / "quorin/quorin.ini", "forward slashes, lower-case letter"},
      {"/quorin//temp\\\\x", root / "quorin/temp/x", "repeated separators collapse"},
      {"quorin\\x.txt", work / "quorin/x.txt", "relative stays under the working folder"},
      {"C:x.txt", work / "x.txt", "drive-relative is relative"},
      {"\\a\\.\\b\\..\\c", root / "a/c", "dot components resolved"},
      {"\\..\\..\\etc\\passwd", root / "etc/passwd", "never above the drive root"},
      {"\\quorin\\temp\\", root / "quorin/temp/", "trailing separator kept"},
      {"\\", root, "the drive root"},
      {std::string("\\a.ini\0\\..\\..\\x", 12), root / "a.ini", "ends at NUL as a C string"},
  };
  for (const Case& c : cases) EXPECT_EQ(drive.map_path(c.in), c.expected) << c.what;
}

TEST_F(Paths, ExistingComponentsKeepTheirSpellingOnDisk) {
  fs::create_directories(root / "Quorin" / "Temp");
  write_bytes(root / "Quorin" / "Quorin.INI", "x");
  write_bytes(root / "Quorin" / "Ação.txt", "y");
  struct Case {
    const char* in;
    fs::path expected;
    const char* what;
  } cases[] = {
      {"\\QUORIN\\QUORIN.ini", root / "Quorin/Quorin.INI", "every component existing"},
      {"\\quorin\\temp\\new\\File.TXT", root / "Quorin/Temp/new/File.TXT",
       "new components keep the given spelling"},
      {"\\quorin\\AÇÃO.TXT", root / "Quorin/Ação.txt", "accented letters ignore case too"},
      {"\\Quorin\\Quorin.INI", root / "Quorin/Quorin.INI", "exact spelling"},
  };
  for (const Case& c : cases) EXPECT_EQ(drive.map_path(c.in), c.expected) << c.what;
}

TEST_F(Paths, CreatingInOneCaseAndReadingInAnotherReachesTheSameFile) {
  fs::path created = drive.map_path("\\QUORIN\\TEMP\\x");
  fs::create_directories(created.parent_path());
  write_bytes(created, "data");
  EXPECT_EQ(drive.map_path("\\quorin\\temp\\x"), created);
  EXPECT_EQ(platform::win::testing::read_bytes(drive.map_path("\\Quorin\\Temp\\X")), "data");
}

TEST_F(Paths, ExactEntryWinsWhenTwoDifferOnlyInCase) {
  write_bytes(root / "a.txt", "lower");
  write_bytes(root / "A.txt", "upper");
  EXPECT_EQ(drive.map_path("\\A.txt"), root / "A.txt");
  EXPECT_EQ(drive.map_path("\\a.txt"), root / "a.txt");
  EXPECT_EQ(drive.map_path("\\a.TXT"), root / "A.txt") << "first in name order otherwise";
}

TEST_F(Paths, FullPathNameGainsTheDriveAndMapsBackToTheSamePlace) {
  struct Case {
    DriveMap map;
    const char* in;
    const char* expected;
    const char* what;
  } cases[] = {
      {drive, "\\quorin\\quorin.ini", "C:\\quorin\\quorin.ini", "rooted gains the drive"},
      {drive, "/quorin/Temp/", "C:\\quorin\\Temp\\", "separators, case and trailing kept"},
      {drive, "C:\\a\\..\\b", "C:\\b", "dots resolved"},
      {DriveMap::at(root, root / "web" / "site"), "x\\y.ini", "C:\\web\\site\\x\\y.ini",
       "relative under a working folder inside the drive"},
      {DriveMap::at(root, root / "web"), "..\\..\\y.ini", "C:\\y.ini", "not above the root"},
      {drive, "x\\.\\y.ini", "x\\y.ini", "working folder outside the drive: stays relative"},
  };
  for (const Case& c : cases) {
    std::string full = c.map.full_path_name(c.in);
    EXPECT_EQ(full, c.expected) << c.what;
    EXPECT_EQ(c.map.map_path(full), c.map.map_path(c.in)) << c.what;
  }
}

TEST_F(Paths, ConfinedJoinRefusesNamesThatLeaveTheFolder) {
  fs::path base = root / "Quorin" / "Temp";
  fs::create_directories(base / "Sub");
  fs::create_directories(root / "secret");
  fs::create_directory_symlink(root / "secret", base / "link");
  struct Case {
    std::string name;
    platform::win::ErrorCode expected;
    const char* what;
  } cases[] = {
      {"", platform::win::error_invalid_name, "empty"},
      {"..", platform::win::error_invalid_name, "parent"},
      {"..\\..\\secret\\x", platform::win::error_invalid_name, "parent with backslashes"},
      {"sub/../../x", platform::win::error_invalid_name, "parent after a component"},
      {"...", platform::win::error_invalid_name, "dots only (Windows reads as parent)"},
      {". .", platform::win::error_invalid_name, "dots and blanks"},
      {"\\etc\\passwd", platform::win::error_invalid_name, "absolute, backslash"},
      {"/etc/passwd", platform::win::error_invalid_name, "absolute, slash"},
      {"C:\\x", platform::win::error_invalid_name, "drive letter"},
      {"x.txt:stream", platform::win::error_invalid_name, "stream / colon"},
      {std::string("a\0b", 3), platform::win::error_invalid_name, "NUL"},
      {"a\nb", platform::win::error_invalid_name, "control character"},
      {"link\\x", platform::win::error_access_denied, "symbolic link leading out"},
      {"LINK", platform::win::error_access_denied, "the link itself, other case"},
  };
  for (const Case& c : cases) {
    auto r = confined_join(base, c.name);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
}

TEST_F(Paths, ConfinedJoinAcceptsNamesInsideWithCaseMapping) {
  fs::path base = root / "Quorin" / "Temp";
  fs::create_directories(base / "Sub");
  struct Case {
    const char* name;
    fs::path expected;
    const char* what;
  } cases[] = {
      {"file.txt", base / "file.txt", "plain name"},
      {"SUB\\new.txt", base / "Sub/new.txt", "existing folder in another case"},
      {"sub/./x..y", base / "Sub/x..y", "dots inside a name are fine"},
      {"Sub\\", base / "Sub", "trailing separator"},
  };
  for (const Case& c : cases) {
    auto r = confined_join(base, c.name);
    ASSERT_TRUE(r.ok()) << c.what << " error " << r.error();
    EXPECT_EQ(*r, c.expected) << c.what;
  }
}

}  // namespace
