// Tests of the profile (ini) functions: lookups, defaults, encodings and edits that keep the
// rest of the file.
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/temp_folder_test.h"

namespace fs = std::filesystem;
using namespace platform::win;
using platform::win::testing::read_bytes;
using platform::win::testing::TempFolder;
using platform::win::testing::write_bytes;

namespace {

class Profile : public ::testing::Test {
 protected:
  TempFolder tmp;
  DriveMap drive = DriveMap::at(tmp.path() / "drive", tmp.path());
  fs::path ini = tmp.path() / "drive" / "Quorin" / "Quorin.ini";
  const char* file = "\\quorin\\quorin.ini";
  std::string get(const char* section, const char* key, const char* def = "?!") {
    return get_private_profile_string(drive, file, section, key, def);
  }
};

TEST_F(Profile, Lookups) {
  write_bytes(ini,
              "; settings\r\n"
              "[Database]\r\n"
              "  DBMS = ODBC \r\n"
              "servername=\tlocalhost\t\r\n"
              ";logpass=secret\r\n"
              "quoted=\"  padded  \"\r\n"
              "single='x'\r\n"
              "half=\"x\r\n"
              "empty=\r\n"
              "semicolon=a;b\r\n"
              "eq=a=b\r\n"
              "dup=first\r\n"
              "dup=second\r\n"
              "[ Outro ]\r\n"
              "dbms=other\r\n"
              "[database]\r\n"
              "late=ignored\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
    const char* what;
  } cases[] = {
      {"Database", "DBMS", "ODBC", "blanks around key and value trimmed"},
      {"DATABASE", "dbms", "ODBC", "section and key ignore case"},
      {"database", "servername", "localhost", "tabs trimmed"},
      {"database", "logpass", "?!", "a commented key is missing"},
      {"database", "quoted", "  padded  ", "one pair of quotes removed, inner blanks kept"},
      {"database", "single", "x", "single quotes too"},
      {"database", "half", "\"x", "an unmatched quote stays"},
      {"database", "empty", "", "an empty value is not the default"},
      {"database", "semicolon", "a;b", "no inline comments"},
      {"database", "eq", "a=b", "first = splits"},
      {"database", "dup", "first", "first key wins"},
      {"database", "late", "?!", "first section of a name wins"},
      {"outro", "DBMS", "other", "blanks inside the brackets trimmed"},
      {"missing", "dbms", "?!", "missing section"},
      {"database", "missing", "?!", "missing key"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.section, c.key), c.expected) << c.what;
  EXPECT_EQ(get_private_profile_string(drive, "\\nowhere.ini", "a", "b", "dflt  "), "dflt")
      << "missing file; trailing blanks of the default dropped";
}

TEST_F(Profile, IntegersAsGetPrivateProfileIntReadsThem) {
  write_bytes(ini, "[n]\na=42\nb= -7x\nc=abc\nd=\n");
  struct Case {
    const char* key;
    long expected;
    const char* what;
  } cases[] = {
      {"a", 42, "digits"},         {"b", -7, "sign and leading digits"},
      {"c", 0, "no digits"},       {"d", 0, "empty"},
      {"z", -54321, "missing key gives the default"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_private_profile_int(drive, file, "N", c.key, -54321), c.expected) << c.what;
}

TEST_F(Profile, RuntimeFormsGiveTheDefaultForWhatIsNoInteger) {
  write_bytes(ini, "[n]\na=42\nb= -7x\nc=abc\nd=\ne= +15 \nf=2147483648\ng=-2147483648\n");
  struct Case {
    const char* key;
    std::int32_t expected;
    const char* what;
  } cases[] = {
      {"a", 42, "digits"},
      {"b", -54321, "trailing junk is no integer"},
      {"c", -54321, "letters"},
      {"d", -54321, "empty value"},
      {"e", 15, "blanks and a plus sign"},
      {"f", -54321, "beyond 32 bits"},
      {"g", -2147483647 - 1, "the lowest long"},
      {"z", -54321, "missing key"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(profile_int(drive, file, "N", c.key, -54321), c.expected) << c.what;
  EXPECT_EQ(profile_int(drive, "\\nowhere\\x.ini", "n", "a", 3), 3) << "missing file";
}

TEST_F(Profile, SetProfileStringAnswersOneOrMinusOne) {
  EXPECT_EQ(set_profile_string(drive, file, "Sec", "Key", "v"), -1) << "folder missing";
  fs::create_directories(ini.parent_path());
  ErrorCode e = error_success;
  EXPECT_EQ(set_profile_string(drive, file, "Sec", "Key", "v", &e), 1);
  EXPECT_EQ(e, error_success);
  EXPECT_EQ(profile_string(drive, file, "SEC", "key", "d"), "v");
  EXPECT_EQ(set_profile_string(drive, file, "Sec", "K=ey", "v", &e), -1);
  EXPECT_EQ(e, error_invalid_parameter);
}

TEST_F(Profile, EncodingIsDetected) {
  write_bytes(ini, "[s]\nlatin=Ma\xE7\xE3 \x80\n");  // Windows-1252
  EXPECT_EQ(get("s", "latin"), "Maçã €");
  write_bytes(ini, "\xEF\xBB\xBF[s]\nutf=Maçã €\n");
  EXPECT_EQ(get("S", "utf"), "Maçã €") << "UTF-8 with a byte-order mark";
  write_bytes(ini, "[Seção]\nChave=Ação\n");
  EXPECT_EQ(get("SEÇÃO", "chave"), "Ação") << "accented section names ignore case";
}

TEST_F(Profile, WritesKeepTheRestOfTheFile) {
  const std::string original =
      "; comentário\r\n"
      "[Database]\r\n"
      "DBMS=ODBC\r\n"
      "  ServerName = old  ; keep me? no\r\n"
      "\r\n"
      "[Other]\r\n"
      "x=1";
  struct Case {
    const char* section;
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    std::string expected;
    const char* what;
  } cases[] = {
      {"database", "servername", "new",
       "; comentário\r\n[Database]\r\nDBMS=ODBC\r\nservername=new\r\n\r\n[Other]\r\nx=1",
       "existing key replaced in place"},
      {"DATABASE", "LogId", "sa",
       "; comentário\r\n[Database]\r\nDBMS=ODBC\r\n  ServerName = old  ; keep me? no\r\nLogId=sa\r\n"
       "\r\n[Other]\r\nx=1",
       "new key after the section's last line, before the blank"},
      {"other", "y", "2",
       "; comentário\r\n[Database]\r\nDBMS=ODBC\r\n  ServerName = old  ; keep me? no\r\n\r\n"
       "[Other]\r\nx=1\r\ny=2\r\n",
       "new key at the end of a file without a final line end"},
      {"New", "k", "v",
       "; comentário\r\n[Database]\r\nDBMS=ODBC\r\n  ServerName = old  ; keep me? no\r\n\r\n"
       "[Other]\r\nx=1\r\n[New]\r\nk=v\r\n",
       "new section appended"},
      {"database", "dbms", std::nullopt,
       "; comentário\r\n[Database]\r\n  ServerName = old  ; keep me? no\r\n\r\n[Other]\r\nx=1",
       "no value removes the key"},
      {"database", std::nullopt, std::nullopt, "; comentário\r\n[Other]\r\nx=1",
       "no key removes the section"},
      {"absent", "k", std::nullopt, original, "removing from a missing section changes nothing"},
  };
  for (const Case& c : cases) {
    write_bytes(ini, original);
    ASSERT_EQ(write_private_profile_string(drive, file, c.section, c.key, c.value), error_success)
        << c.what;
    EXPECT_EQ(read_bytes(ini), c.expected) << c.what;
  }
}

TEST_F(Profile, WriteCreatesTheFileAndReadsBack) {
  fs::create_directories(ini.parent_path());
  ASSERT_EQ(write_private_profile_string(drive, "\\QUORIN\\novo.ini", "Seção", "chave", "ação"),
            error_success);
  EXPECT_EQ(read_bytes(ini.parent_path() / "novo.ini"), "[Seção]\r\nchave=ação\r\n");
  EXPECT_EQ(get_private_profile_string(drive, "\\quorin\\NOVO.INI", "seção", "CHAVE", ""), "ação");
  EXPECT_EQ(write_private_profile_string(drive, "\\nofolder\\x.ini", "s", "k", "v"),
            error_path_not_found);
  EXPECT_EQ(write_private_profile_string(drive, "\\quorin\\gone.ini", "s", "k", std::nullopt),
            error_success);
  EXPECT_FALSE(fs::exists(ini.parent_path() / "gone.ini")) << "removing does not create the file";
}

TEST_F(Profile, LegacyFilesStayLegacyUnlessTextWouldBeLost) {
  write_bytes(ini, "[s]\r\na=Ma\xE7\xE3\r\n");
  ASSERT_EQ(write_private_profile_string(drive, file, "s", "b", "São €"), error_success);
  EXPECT_EQ(read_bytes(ini), "[s]\r\na=Ma\xE7\xE3\r\nb=S\xE3o \x80\r\n");
  ASSERT_EQ(write_private_profile_string(drive, file, "s", "c", "日本"), error_success);
  EXPECT_EQ(read_bytes(ini), "[s]\r\na=Maçã\r\nb=São €\r\nc=日本\r\n")
      << "switched to UTF-8 rather than writing '?'";
  EXPECT_EQ(get("s", "a"), "Maçã");
}

TEST_F(Profile, RefusesWhatTheFileCouldNotReadBack) {
  write_bytes(ini, "[s]\r\n");
  struct Case {
    const char* section;
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    const char* what;
  } cases[] = {
      {"s", "k", "a\r\nb=c", "line break in the value"},
      {"s", "k=x", "v", "= in the key"},
      {"s", "", "v", "empty key"},
      {"a]b", "k", "v", "] in the section"},
      {"", "k", "v", "empty section"},
      {"s\n[t", "k", "v", "line break in the section"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(write_private_profile_string(drive, file, c.section, c.key, c.value),
              error_invalid_parameter)
        << c.what;
  EXPECT_EQ(read_bytes(ini), "[s]\r\n");
}

TEST_F(Profile, WritersInSeveralProcessesLoseNoKey) {
  write_bytes(ini, "[s]\r\n");
  constexpr int processes = 4, keys = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      for (int k = 0; k < keys; ++k) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        if (write_private_profile_string(drive, file, "s", key, "v") != error_success) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < processes; ++p)
    for (int k = 0; k < keys; ++k) {
      std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
      EXPECT_EQ(get("s", key.c_str()), "v") << key;
    }
  for (const auto& e : fs::directory_iterator(ini.parent_path()))
    EXPECT_EQ(e.path().filename(), "Quorin.ini") << "no temporary file left";
}

}  // namespace
