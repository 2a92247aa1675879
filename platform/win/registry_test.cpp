// Tests of the registry store: typed values, key trees, letter case, and writers in several
// processes at once.
#include "platform/win/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/win/temp_folder_test.h"

namespace fs = std::filesystem;
using namespace platform::win;
using platform::win::testing::TempFolder;

namespace {

constexpr const char* quorin = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentoria\\Quorin";

class RegistryTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  DriveMap drive = DriveMap::at(tmp.path() / "drive", tmp.path());
  Registry reg = open_or_die();
  Registry open_or_die() {
    auto r = Registry::open(drive);
    if (!r.ok()) throw std::runtime_error("registry did not open: " + std::to_string(r.error()));
    return std::move(r).value();
  }
};

TEST_F(RegistryTest, StoreLivesUnderTheDriveRoot) {
  EXPECT_TRUE(fs::exists(tmp.path() / "drive" / "registry.db"));
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  ASSERT_EQ(reg.create_key(quorin), error_success);
  struct Case {
    const char* name;
    RegValue value;
    const char* what;
  } cases[] = {
      {"", RegValue::sz("default value"), "default value has the empty name"},
      {"texto", RegValue::sz("Ação São Paulo €"), "UTF-8 text"},
      {"vazio", RegValue::sz(""), "empty text"},
      {"path", RegValue::expand_sz("%SystemRoot%\\x"), "expandable text"},
      {"dw", RegValue::dword(0xDEADBEEF), "dword, high bit set"},
      {"qw", RegValue::qword(0x0123456789ABCDEFull), "qword"},
      {"bin", RegValue::binary(std::string("\0\x01\xFF\0", 4)), "binary with NUL bytes"},
      {"multi", RegValue::multi_sz({"a", "b c", "ção"}), "multi-string"},
      {"multi0", RegValue::multi_sz({}), "empty multi-string"},
  };
  for (const Case& c : cases) ASSERT_EQ(reg.set_value(quorin, c.name, c.value), error_success) << c.what;
  for (const Case& c : cases) {
    auto v = reg.get_value(quorin, c.name);
    ASSERT_TRUE(v.ok()) << c.what;
    EXPECT_EQ(*v, c.value) << c.what;
  }
  EXPECT_EQ(reg.get_value(quorin, "dw")->as_dword().value(), 0xDEADBEEFu);
  EXPECT_EQ(reg.get_value(quorin, "dw")->as_qword().value(), 0xDEADBEEFu);
  EXPECT_EQ(reg.get_value(quorin, "qw")->as_qword().value(), 0x0123456789ABCDEFull);
  EXPECT_EQ(reg.get_value(quorin, "texto")->as_string().value(), "Ação São Paulo €");
  EXPECT_EQ(reg.get_value(quorin, "multi")->as_multi_sz().value(),
            (std::vector<std::string>{"a", "b c", "ção"}));
  EXPECT_TRUE(reg.get_value(quorin, "multi0")->as_multi_sz().value().empty());
  EXPECT_EQ(reg.get_value(quorin, "dw")->as_string().error(), error_unsupported_type);
  EXPECT_EQ(reg.get_value(quorin, "texto")->as_dword().error(), error_unsupported_type);
}

TEST_F(RegistryTest, OverwriteChangesTypeButKeepsPlaceAndSpelling) {
  std::string k = std::string(quorin) + "\\trace_app";
  ASSERT_EQ(reg.create_key(k), error_success);
  ASSERT_EQ(reg.set_value(k, "dthr_start", RegValue::sz("x")), error_success);
  ASSERT_EQ(reg.set_value(k, "asp_session_id", RegValue::sz("1")), error_success);
  ASSERT_EQ(reg.set_value(k, "DTHR_START", RegValue::dword(7)), error_success);
  EXPECT_EQ(reg.value_names(k).value(), (std::vector<std::string>{"dthr_start", "asp_session_id"}));
  EXPECT_EQ(reg.get_value(k, "dthr_start")->as_dword().value(), 7u);
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
  ASSERT_EQ(reg.create_key("HKLM\\SOFTWARE\\Zentoria\\Quorin\\Mutex\\PDFCreator"), error_success);
  ASSERT_EQ(reg.create_key("hkey_local_machine\\software\\zentoria\\quorin\\MUTEX\\other"),
            error_success);
  ASSERT_EQ(reg.set_value("HKLM\\software\\ZENTORIA\\quorin\\mutex\\pdfcreator", "Fila",
                          RegValue::sz("3")),
            error_success);
  EXPECT_EQ(reg.get_value(std::string(quorin) + "\\Mutex\\PDFCreator", "FILA")->as_string().value(), "3");
  EXPECT_EQ(reg.subkeys("HKLM\\Software\\Zentoria\\Quorin").value(), std::vector<std::string>{"Mutex"});
  EXPECT_EQ(reg.subkeys(std::string(quorin) + "\\mutex").value(),
            (std::vector<std::string>{"other", "PDFCreator"}))
      << "spelling of creation, case-insensitive order";
  EXPECT_EQ(reg.value_names(std::string(quorin) + "\\mutex\\pdfcreator").value(),
            std::vector<std::string>{"Fila"});
  EXPECT_EQ(reg.subkeys("HKEY_LOCAL_MACHINE").value(), std::vector<std::string>{"SOFTWARE"});
}

TEST_F(RegistryTest, RootAliasesNameTheSameRoots) {
  ASSERT_EQ(reg.create_key("HKCR\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32"),
            error_success);
  EXPECT_TRUE(reg.key_exists("HKEY_CLASSES_ROOT\\clsid\\{00000000-0000-0000-0000-000000000001}"));
  EXPECT_FALSE(reg.key_exists("HKLM\\CLSID")) << "roots are separate";
  ASSERT_EQ(reg.create_key("HKCU\\Software\\x"), error_success);
  EXPECT_TRUE(reg.key_exists("HKEY_CURRENT_USER\\software\\X"));
  EXPECT_TRUE(reg.key_exists("HKLM"));
  EXPECT_TRUE(reg.key_exists("HKEY_USERS\\"));
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTreeAndNothingElse) {
  std::string base = std::string(quorin);
  for (const char* k : {"\\trace_app", "\\trace_app\\deep\\deeper", "\\trace_app2", "\\trace_ap",
                        "\\trace_app[x]"})
    ASSERT_EQ(reg.create_key(base + k), error_success) << k;
  ASSERT_EQ(reg.set_value(base + "\\trace_app", "ActLine", RegValue::sz("S")), error_success);
  ASSERT_EQ(reg.set_value(base + "\\trace_app\\deep\\deeper", "v", RegValue::dword(1)), error_success);
  ASSERT_EQ(reg.set_value(base + "\\trace_app2", "v", RegValue::sz("keep")), error_success);

  ASSERT_EQ(reg.delete_key(base + "\\TRACE_APP"), error_success);
  EXPECT_FALSE(reg.key_exists(base + "\\trace_app"));
  EXPECT_FALSE(reg.key_exists(base + "\\trace_app\\deep"));
  EXPECT_EQ(reg.get_value(base + "\\trace_app\\deep\\deeper", "v").error(), error_file_not_found);
  EXPECT_EQ(reg.get_value(base + "\\trace_app", "ActLine").error(), error_file_not_found);
  EXPECT_EQ(reg.get_value(base + "\\trace_app2", "v")->as_string().value(), "keep")
      << "a sibling sharing the prefix survives";
  EXPECT_TRUE(reg.key_exists(base + "\\trace_ap"));
  EXPECT_TRUE(reg.key_exists(base + "\\trace_app[x]"));
  // Recreated, the key is empty.
  ASSERT_EQ(reg.create_key(base + "\\trace_app"), error_success);
  EXPECT_TRUE(reg.value_names(base + "\\trace_app")->empty());
  EXPECT_TRUE(reg.subkeys(base + "\\trace_app")->empty());
}

TEST_F(RegistryTest, FailuresAreStatuses) {
  std::string missing = std::string(quorin) + "\\missing";
  struct Case {
    ErrorCode got;
    ErrorCode expected;
    const char* what;
  } cases[] = {
      {reg.open_key(missing), error_file_not_found, "open missing key"},
      {reg.get_value(missing, "x").error(), error_file_not_found, "value of a missing key"},
      {reg.set_value(missing, "x", RegValue::sz("y")), error_file_not_found, "set on missing key"},
      {reg.delete_key(missing), error_file_not_found, "delete missing key"},
      {reg.delete_value("HKLM", "nope"), error_file_not_found, "delete missing value"},
      {reg.subkeys(missing).error(), error_file_not_found, "subkeys of missing key"},
      {reg.value_names(missing).error(), error_file_not_found, "values of missing key"},
      {reg.delete_key("HKLM"), error_access_denied, "a root cannot be deleted"},
      {reg.create_key("HKEY_NOWHERE\\x"), error_invalid_handle, "unknown root"},
      {reg.create_key("HKLM\\a\\\\b"), error_invalid_parameter, "empty component"},
      {reg.create_key(""), error_invalid_parameter, "empty key"},
      {reg.set_value("HKLM", "d", RegValue{RegType::dword, "abc"}), error_invalid_parameter,
       "dword of 3 bytes"},
      {reg.set_value("HKLM", "m", RegValue{RegType::multi_sz, std::string("a\0\0b\0\0", 6)}),
       error_invalid_parameter, "multi-string with an empty item would lose items"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  EXPECT_FALSE(reg.key_exists("HKLM\\a")) << "failed create left nothing";
}

TEST_F(RegistryTest, FailedTransactionLeavesNothing) {
  ASSERT_EQ(reg.create_key(quorin), error_success);
  ErrorCode e = reg.transact([&](Registry& r) {
    EXPECT_EQ(r.set_value(quorin, "a", RegValue::sz("1")), error_success);
    EXPECT_EQ(r.create_key(std::string(quorin) + "\\new"), error_success);
    return error_access_denied;
  });
  EXPECT_EQ(e, error_access_denied);
  EXPECT_EQ(reg.get_value(quorin, "a").error(), error_file_not_found);
  EXPECT_FALSE(reg.key_exists(std::string(quorin) + "\\new"));
  EXPECT_THROW(reg.transact([&](Registry& r) -> ErrorCode {
    EXPECT_EQ(r.set_value(quorin, "b", RegValue::sz("1")), error_success);
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(reg.get_value(quorin, "b").error(), error_file_not_found);
  EXPECT_EQ(reg.set_value(quorin, "c", RegValue::sz("1")), error_success) << "usable afterwards";
}

TEST_F(RegistryTest, CorruptStoreIsAnErrorNotACrash) {
  fs::path bad = tmp.path() / "bad.db";
  platform::win::testing::write_bytes(bad, std::string(4096, 'x'));
  auto r = Registry::open(bad);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), error_registry_corrupt);
}

// While another process holds the write lock, a connection with a short busy wait opens the
// store (opening writes nothing once the tables exist), reads it, and is refused a write at once.
TEST_F(RegistryTest, ShortBusyWaitAnswersAtOnceWhileAnotherProcessWrites) {
  ASSERT_EQ(reg.create_key(quorin), error_success);
  ASSERT_EQ(reg.set_value(quorin, "v", RegValue::sz("antes")), error_success);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto mine = Registry::open(drive);
    if (!mine.ok()) ::_exit(1);
    mine.value().transact([&](Registry& r) {
      r.set_value(quorin, "v", RegValue::sz("durante"));
      (void)!::write(ready[1], "l", 1);
      char c;
      (void)!::read(done[0], &c, 1);
      return error_success;
    });
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  auto quick = Registry::open(drive, 0);
  ASSERT_TRUE(quick.ok()) << quick.error();
  EXPECT_EQ(quick.value().get_value(quorin, "v")->as_string().value(), "antes") << "readers go on";
  EXPECT_EQ(quick.value().set_value(quorin, "w", RegValue::sz("x")), error_busy);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ASSERT_EQ(::write(done[1], "d", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_EQ(reg.get_value(quorin, "v")->as_string().value(), "durante");
}

// Reads the counter, adds one and writes it back inside one transaction.
ErrorCode increment(Registry& reg, const std::string& key) {
  return reg.transact([&](Registry& r) {
    auto v = r.get_value(key, "fila");
    std::uint32_t n = v.ok() ? v->as_dword().value_or(0) : 0;
    return r.set_value(key, "fila", RegValue::dword(n + 1));
  });
}

TEST_F(RegistryTest, ConcurrentProcessesIncrementWithoutLosingAny) {
  const std::string key = std::string(quorin) + "\\mutex\\PDFCreator";
  ASSERT_EQ(reg.create_key(key), error_success);
  constexpr int processes = 4, increments = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child opens its own connection; the parent's is never used here.
      int failures = 0;
      {
        auto mine = Registry::open(drive);
        if (!mine.ok()) ::_exit(100);
        for (int i = 0; i < increments; ++i)
          if (increment(mine.value(), key) != error_success) ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  EXPECT_EQ(reg.get_value(key, "fila")->as_dword().value(), std::uint32_t{processes * increments});
}

TEST_F(RegistryTest, ProcessesCreatingAFreshStoreAtOnceAllSucceed) {
  fs::path fresh = tmp.path() / "fresh" / "registry.db";
  constexpr int processes = 6;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      {
        auto mine = Registry::open(fresh);
        if (!mine.ok()) ::_exit(10 + static_cast<int>(mine.error() % 100));
        std::string key = "HKLM\\p" + std::to_string(p);
        if (mine.value().create_key(key) != error_success) rc = 2;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child exit " << WEXITSTATUS(status);
  }
  auto r = Registry::open(fresh);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().subkeys("HKLM").value().size(), std::size_t{processes});
}

}  // namespace
