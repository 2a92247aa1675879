// Tests of u_nv_registro: the text form of every type, keys and removal, and values written by
// one process and read by another, each test on a fresh drive root.
#include "winsvc/u_nv_registro.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/win/registry.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;

class RegistroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quorin-registro-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    setenv("QUORIN_DRIVE", (dir_ / "drive").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORIN_DRIVE");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The stored text, read past the class.
  std::string stored(const std::string& key, const std::string& name) {
    auto reg = win::Registry::open(win::DriveMap::at(dir_ / "drive"));
    EXPECT_TRUE(reg.ok());
    auto v = reg.value().get_value(std::string(u_nv_registro::default_root) + key, name);
    if (!v) return "<missing>";
    EXPECT_EQ(v->type, win::RegType::sz) << "every value is a text value";
    return v->as_string().value_or("<no text>");
  }

  fs::path dir_;
};

TEST_F(RegistroTest, EveryTypeIsWrittenInItsTextFormAndReadBack) {
  u_nv_registro r;
  const std::string k = "\\formas";

  ASSERT_EQ(r.set(k, "texto", "Ação"), 1);
  EXPECT_EQ(stored(k, "texto"), "Ação");
  std::string s;
  EXPECT_EQ(r.get(k, "texto", s), 1);
  EXPECT_EQ(s, "Ação");

  ASSERT_EQ(r.set(k, "data", rt::Date{2024, 3, 5}), 1);
  EXPECT_EQ(stored(k, "data"), "2024-03-05");
  rt::Date d;
  EXPECT_EQ(r.get(k, "data", d), 1);
  EXPECT_EQ(d, (rt::Date{2024, 3, 5}));

  ASSERT_EQ(r.set(k, "dthr", rt::DateTime{{2024, 3, 5}, {14, 7, 9, 0}}), 1);
  EXPECT_EQ(stored(k, "dthr"), "2024-03-05 14:07:09.000000");
  ASSERT_EQ(r.set(k, "dthr_us", rt::DateTime{{1999, 12, 31}, {23, 59, 58, 123456}}), 1);
  rt::DateTime dt;
  EXPECT_EQ(r.get(k, "dthr_us", dt), 1);
  EXPECT_EQ(dt, (rt::DateTime{{1999, 12, 31}, {23, 59, 58, 123456}}));

  ASSERT_EQ(r.set(k, "longo", -42), 1);
  EXPECT_EQ(stored(k, "longo"), "-42");
  std::int32_t l = 0;
  EXPECT_EQ(r.get(k, "longo", l), 1);
  EXPECT_EQ(l, -42);

  ASSERT_EQ(r.set(k, "duplo", 2.5), 1);
  double x = 0;
  EXPECT_EQ(r.get(k, "duplo", x), 1);
  EXPECT_EQ(x, 2.5);

  ASSERT_EQ(r.set(k, "sim", true), 1);
  ASSERT_EQ(r.set(k, "nao", false), 1);
  EXPECT_EQ(stored(k, "sim"), "S");
  EXPECT_EQ(stored(k, "nao"), "N");
  bool b = false;
  EXPECT_EQ(r.get(k, "sim", b), 1);
  EXPECT_TRUE(b);

  ASSERT_EQ(r.set(k, "lista", rt::StringArray{"a", "b", "c"}), 1);
  EXPECT_EQ(stored(k, "lista"), "[a], [b], [c]");
  rt::StringArray list;
  EXPECT_EQ(r.get(k, "lista", list), 1);
  EXPECT_EQ(list, (rt::StringArray{"a", "b", "c"}));
  ASSERT_EQ(r.set(k, "lista1", rt::StringArray{"só um"}), 1);
  EXPECT_EQ(r.get(k, "lista1", list), 1);
  EXPECT_EQ(list, (rt::StringArray{"só um"}));
  ASSERT_EQ(r.set(k, "lista0", rt::StringArray{}), 1);
  EXPECT_EQ(stored(k, "lista0"), "[]");
}

// A list is read back as its text without the first and last character, split at "], [": a
// text of two characters or less is one empty item, the same as the written form of {""}.
TEST_F(RegistroTest, ShortListTextsAreOneEmptyItem) {
  u_nv_registro r;
  const std::string k = "\\listas";
  struct Case {
    const char* text;
    rt::StringArray items;
    const char* what;
  };
  const Case cases[] = {
      {"[]", {""}, "the written form of an empty list and of one empty item"},
      {"x", {""}, "one character"},
      {"", {""}, "the empty text"},
      {"[a]", {"a"}, "three characters: one item"},
      {"[], []", {"", ""}, "two empty items"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(r.set(k, "v", std::string(c.text)), 1) << c.what;
    rt::StringArray list{"stale"};
    EXPECT_EQ(r.get(k, "v", list), 1) << c.what;
    EXPECT_EQ(list, c.items) << c.what;
  }
  ASSERT_EQ(r.set(k, "um_vazio", rt::StringArray{""}), 1);
  rt::StringArray list;
  EXPECT_EQ(r.get(k, "um_vazio", list), 1);
  EXPECT_EQ(list, (rt::StringArray{""})) << "one empty item round-trips";
  EXPECT_EQ(r.get(k, "nenhum", list), -1);
  EXPECT_EQ(list, (rt::StringArray{""})) << "a failed read gives the list of an empty text";
}

TEST_F(RegistroTest, ReadingTextsWrittenByOthers) {
  u_nv_registro r;
  const std::string k = "\\outros";
  struct Case {
    const char* text;
    bool boolean;
    std::int32_t number;
    const char* what;
  };
  const Case cases[] = {
      {"S", true, 0, "S is true"},
      {"s", false, 0, "lower-case s is false"},
      {"N", false, 0, "N is false"},
      {"sim", false, 0, "anything else is false"},
      {"123", false, 123, "digits"},
      {"-7", false, -7, "negative"},
      {"12abc", false, 0, "no number gives 0"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(r.set(k, "v", c.text), 1);
    bool b = !c.boolean;
    std::int32_t n = -1;
    EXPECT_EQ(r.get(k, "v", b), 1) << c.what;
    EXPECT_EQ(b, c.boolean) << c.what;
    EXPECT_EQ(r.get(k, "v", n), 1) << c.what;
    EXPECT_EQ(n, c.number) << c.what;
  }
  ASSERT_EQ(r.set(k, "dthr", "2024-03-05 14:07"), 1);
  rt::DateTime dt;
  EXPECT_EQ(r.get(k, "dthr", dt), 1);
  EXPECT_EQ(dt, (rt::DateTime{{2024, 3, 5}, {14, 7, 0, 0}})) << "date of 10 characters, time of the rest";
}

TEST_F(RegistroTest, MissingValuesFailAndGiveTheConversionOfAnEmptyText) {
  u_nv_registro r;
  std::int32_t l = 99;
  EXPECT_EQ(r.get("\\nada", "fila", l), -1);
  EXPECT_EQ(l, 0);
  bool b = true;
  EXPECT_EQ(r.get("\\nada", "ativado", b), -1);
  EXPECT_FALSE(b);
  rt::DateTime dt{{2020, 1, 1}, {1, 1, 1, 1}};
  EXPECT_EQ(r.get("\\nada", "dthr_start", dt), -1);
  EXPECT_EQ(dt, rt::DateTime{});
  std::string s = "unchanged";
  EXPECT_EQ(r.get("\\nada", "x", s), -1);
  EXPECT_EQ(s, "unchanged");
  EXPECT_EQ(r.getlasterror(), win::error_file_not_found);

  ASSERT_EQ(r.set("\\nada", "x", "1"), 1);
  EXPECT_EQ(r.get("\\nada", "y", s), -1) << "missing value in an existing key";
  EXPECT_EQ(r.remove("\\nada", "y"), -1) << "removing a missing value fails";
}

TEST_F(RegistroTest, KeysValuesRemovalAndRoot) {
  u_nv_registro r;
  ASSERT_EQ(r.set("\\trace_app", "dthr_start", "2024-03-05 10:00:00.000000"), 1);
  ASSERT_EQ(r.set("\\trace_app", "asp_session_id", "7"), 1);
  ASSERT_EQ(r.set("\\trace_db", "asp_session_id", "7"), 1);
  rt::StringArray names;
  EXPECT_EQ(r.keys("", names), 1) << "the empty key is the root itself";
  EXPECT_EQ(names, (rt::StringArray{"trace_app", "trace_db"}));
  EXPECT_EQ(r.values("\\trace_app", names), 1);
  EXPECT_EQ(names, (rt::StringArray{"dthr_start", "asp_session_id"}));
  EXPECT_EQ(r.values("\\missing", names), -1);

  EXPECT_EQ(r.remove("\\trace_app", "asp_session_id"), 1);
  EXPECT_EQ(stored("\\trace_app", "asp_session_id"), "<missing>");
  EXPECT_EQ(r.remove("\\trace_app"), 1) << "the key with its values";
  EXPECT_EQ(stored("\\trace_app", "dthr_start"), "<missing>");
  EXPECT_EQ(r.remove("\\trace_app"), -1) << "already gone";

  u_nv_registro other;
  other.set_root("HKEY_LOCAL_MACHINE\\SOFTWARE\\Outra");
  ASSERT_EQ(other.set("\\k", "v", "x"), 1);
  std::string s;
  EXPECT_EQ(r.get("\\k", "v", s), -1) << "the root of one object only";
  EXPECT_EQ(other.get("\\K", "V", s), 1) << "key and value names ignore letter case";
  EXPECT_EQ(s, "x");
}

TEST_F(RegistroTest, ValuesCrossProcesses) {
  u_nv_registro r;  // created before the fork: each call opens the store anew
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int ok = r.set("\\entre", "de_filho", rt::DateTime{{2024, 3, 5}, {14, 7, 9, 0}}) == 1 &&
             r.set("\\entre", "ativado", true) == 1;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rt::DateTime dt;
  bool b = false;
  EXPECT_EQ(r.get("\\entre", "de_filho", dt), 1);
  EXPECT_EQ(dt, (rt::DateTime{{2024, 3, 5}, {14, 7, 9, 0}}));
  EXPECT_EQ(r.get("\\entre", "ativado", b), 1);
  EXPECT_TRUE(b);
}

TEST_F(RegistroTest, UpdateIsOneStepAcrossProcesses) {
  constexpr int children = 4, each = 25;
  std::vector<pid_t> pids;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      u_nv_registro r;
      for (int i = 0; i < each; ++i) {
        if (r.update("\\contador", "n", [](const std::optional<std::string>& old) {
              return std::to_string((old ? u_nv_registro::long_of(*old) : 0) + 1);
            }) != 1)
          _exit(1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  u_nv_registro r;
  std::int32_t n = 0;
  EXPECT_EQ(r.get("\\contador", "n", n), 1);
  EXPECT_EQ(n, children * each) << "no increment lost between processes";
}

}  // namespace
}  // namespace quorin
