// Tests of u_nv_mutex across real processes (fork): ownership, time-outs, the waiting counter
// "fila" and the flag "ativado" in the registry, an owner killed while it holds the mutex, and
// names that try to leave the mutex folder.
#include "winsvc/u_nv_mutex.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/debug_output.h"
#include "platform/win/environment.h"
#include "platform/win/registry.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class MutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quorin-mutex-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    setenv("QUORIN_DRIVE", (dir_ / "drive").c_str(), 1);
  }
  void TearDown() override {
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    unsetenv("QUORIN_DRIVE");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs `body` in a child process; its result is the child's exit status. The child reports
  // progress through `report` (one byte per event).
  pid_t spawn(const std::function<int(int report)>& body) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      _exit(body(fds[1]));
    }
    close(fds[1]);
    children_.push_back(pid);
    reports_[pid] = fds[0];
    return pid;
  }
  // The next event byte of a child, or 0 when none comes within `timeout`.
  char next_report(pid_t pid, std::chrono::milliseconds timeout = 10s) {
    pollfd p{reports_[pid], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return 0;
    char c = 0;
    return ::read(reports_[pid], &c, 1) == 1 ? c : 0;
  }
  int exit_status(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    std::erase(children_, pid);
    close(reports_[pid]);
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
  }
  static void say(int fd, char c) { (void)!::write(fd, &c, 1); }

  std::int32_t fila(const std::string& name) {
    std::int32_t n = -1;
    u_nv_registro r;
    if (r.get("\\mutex\\" + name, "fila", n) != 1) return -1;
    return n;
  }
  std::string ativado(const std::string& name) {
    std::string s = "<missing>";
    u_nv_registro r;
    r.get("\\mutex\\" + name, "ativado", s);
    return s;
  }
  // Waits until the counter reaches `n` (other processes update it).
  bool fila_reaches(const std::string& name, std::int32_t n) {
    for (int i = 0; i < 500; ++i) {
      if (fila(name) == n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  fs::path dir_;
  std::vector<pid_t> children_;
  std::map<pid_t, int> reports_;
};

TEST_F(MutexTest, SecondProcessOwnsOnlyAfterTheFirstReleases) {
  u_nv_mutex m;
  m.create("PDFCreator");
  ASSERT_EQ(m.wait(0), 0);
  EXPECT_EQ(ativado("PDFCreator"), "S");
  EXPECT_EQ(fila("PDFCreator"), 0);

  pid_t child = spawn([&](int report) {
    u_nv_mutex other;
    other.create("PDFCreator");
    say(report, 'w');
    std::int32_t r = other.wait(-1);
    say(report, r == 0 ? 'o' : 'x');
    std::this_thread::sleep_for(100ms);
    return other.release() != 0 ? 0 : 2;
  });
  ASSERT_EQ(next_report(child), 'w');
  ASSERT_TRUE(fila_reaches("PDFCreator", 1)) << "the waiter counts itself";
  EXPECT_EQ(next_report(child, 300ms), 0) << "no ownership while the first owns it";

  EXPECT_NE(m.release(), 0);
  EXPECT_EQ(next_report(child), 'o');
  EXPECT_EQ(fila("PDFCreator"), 0) << "the owner no longer waits";
  EXPECT_EQ(ativado("PDFCreator"), "S");
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(ativado("PDFCreator"), "N");
}

TEST_F(MutexTest, WaitTimesOutWith258AndLeavesTheCounter) {
  u_nv_mutex m;
  m.create("fila_teste");
  ASSERT_EQ(m.wait(1000), 0);
  pid_t child = spawn([&](int) {
    u_nv_mutex other;
    other.create("fila_teste");
    auto start = std::chrono::steady_clock::now();
    if (other.wait(0) != 258) return 1;
    if (std::chrono::steady_clock::now() - start > 500ms) return 2;  // 0 ms answers at once
    start = std::chrono::steady_clock::now();
    if (other.wait(300) != 258) return 3;
    auto took = std::chrono::steady_clock::now() - start;
    if (took < 290ms || took > 5s) return 4;
    return 0;
  });
  EXPECT_EQ(exit_status(child), 0);
  EXPECT_EQ(fila("fila_teste"), 0) << "a timed-out wait leaves the counter as it was";
  EXPECT_EQ(ativado("fila_teste"), "S") << "still owned here";
  EXPECT_NE(m.release(), 0);
}

TEST_F(MutexTest, OwnerKilledHoldingItAbandonsItToTheNextWaiter) {
  pid_t owner = spawn([&](int report) {
    u_nv_mutex m;
    m.create("abandonado");
    if (m.wait(0) != 0) return 1;
    say(report, 'o');
    pause();
    return 0;
  });
  ASSERT_EQ(next_report(owner), 'o');
  u_nv_mutex m;
  m.create("abandonado");
  EXPECT_EQ(m.wait(0), 258) << "owned by the other process";
  kill(owner, SIGKILL);
  EXPECT_EQ(exit_status(owner), 1000 + SIGKILL);
  EXPECT_EQ(m.wait(5000), 128) << "the owner died holding it";
  EXPECT_EQ(ativado("abandonado"), "S") << "an abandoned mutex leaves the flag as it was";
  EXPECT_NE(m.release(), 0);
  EXPECT_EQ(ativado("abandonado"), "N");

  u_nv_mutex next;
  next.create("abandonado");
  EXPECT_EQ(next.wait(0), 0) << "after a proper release it is no longer abandoned";
  EXPECT_NE(next.release(), 0);
}

TEST_F(MutexTest, CounterCountsEveryWaiterOfEveryProcess) {
  u_nv_mutex m;
  m.create("muitos");
  ASSERT_EQ(m.wait(0), 0);
  constexpr int waiters = 4;
  std::vector<pid_t> kids;
  for (int i = 0; i < waiters; ++i) {
    kids.push_back(spawn([&](int report) {
      u_nv_mutex other;
      other.create("muitos");
      std::int32_t r = other.wait(20000);
      say(report, r == 0 ? 'o' : 'x');
      return other.release() != 0 ? 0 : 2;
    }));
  }
  EXPECT_TRUE(fila_reaches("muitos", waiters)) << "fila is " << fila("muitos");
  EXPECT_NE(m.release(), 0);
  for (pid_t kid : kids) {
    EXPECT_EQ(next_report(kid), 'o');
    EXPECT_EQ(exit_status(kid), 0);
  }
  EXPECT_EQ(fila("muitos"), 0);
  EXPECT_EQ(ativado("muitos"), "N");
}

// Another process holds the registry store write-locked (a long transaction): the waits answer
// within their own limits, skip the informational bookkeeping and say so in the debug output.
TEST_F(MutexTest, WaitKeepsItsLimitWhileAnotherProcessHoldsTheStore) {
  pid_t holder = spawn([&](int report) {
    auto store = platform::win::Registry::open(platform::win::DriveMap(platform::win::ProcessEnvironment{}));
    if (!store) return 1;
    store.value().transact([&](platform::win::Registry& r) {
      r.create_key("HKEY_LOCAL_MACHINE\\SOFTWARE\\ocupado");
      say(report, 'l');
      pause();  // until the test ends it
      return platform::win::error_success;
    });
    return 0;
  });
  ASSERT_EQ(next_report(holder), 'l');

  platform::win::DebugCapture debug;
  u_nv_mutex m, other;
  m.create("ocupado");
  other.create("ocupado");
  struct Case {
    u_nv_mutex* mutex;
    std::int32_t limit;
    std::int32_t expected;
    std::chrono::milliseconds at_most;
    const char* what;
  };
  const Case cases[] = {
      {&m, 0, 0, 2s, "a free mutex is owned at once"},
      {&other, 0, 258, 2s, "an owned one times out at once"},
      {&other, 300, 258, 2300ms, "a limit of 300 ms stays about that"},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.mutex->wait(c.limit), c.expected) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.at_most) << c.what;
  }
  const auto lines = debug.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("'ocupado'") != std::string::npos && l.find("ocupado por outro processo") != std::string::npos;
  })) << "the skipped bookkeeping is reported";
  auto start = std::chrono::steady_clock::now();
  EXPECT_NE(m.release(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "release does not wait on the store either";

  kill(holder, SIGKILL);
  exit_status(holder);
  EXPECT_EQ(fila("ocupado"), -1) << "nothing was counted while the store was held";
  u_nv_mutex after;
  after.create("ocupado");
  ASSERT_EQ(after.wait(1000), 0);
  EXPECT_EQ(fila("ocupado"), 0);
  EXPECT_EQ(ativado("ocupado"), "S") << "bookkeeping resumes once the store is free";
  EXPECT_NE(after.release(), 0);
}

TEST_F(MutexTest, OwnershipRules) {
  u_nv_mutex m;
  EXPECT_EQ(m.wait(0), -1) << "no create";
  m.create("regras");
  EXPECT_EQ(m.release(), 0) << "not owned";
  EXPECT_EQ(m.wait(0), -1) << "release closed the mutex";
  m.create("regras");
  ASSERT_EQ(m.wait(0), 0);
  EXPECT_EQ(m.wait(0), 0) << "the owner waiting again owns it already";
  EXPECT_NE(m.release(), 0);
  EXPECT_EQ(m.release(), 0) << "released already";

  // Two objects of one process exclude each other too.
  u_nv_mutex a, b;
  a.create("regras");
  b.create("regras");
  ASSERT_EQ(a.wait(0), 0);
  EXPECT_EQ(b.wait(0), 258);
  EXPECT_NE(a.release(), 0);
  EXPECT_EQ(b.wait(0), 0);
  EXPECT_NE(b.release(), 0);

  // A caller that does not own it does not mark someone else's mutex as free.
  u_nv_mutex owner, stranger;
  owner.create("regras");
  stranger.create("regras");
  ASSERT_EQ(owner.wait(0), 0);
  EXPECT_EQ(stranger.release(), 0);
  EXPECT_EQ(ativado("regras"), "S");
  EXPECT_NE(owner.release(), 0);

  // Unnamed: one object's own.
  u_nv_mutex p1, p2;
  p1.create("");
  p2.create("");
  EXPECT_EQ(p1.wait(0), 0);
  EXPECT_EQ(p2.wait(0), 0);
}

TEST_F(MutexTest, NamesStayInsideTheMutexFolderAndKeepTheirLetterCase) {
  const fs::path folder = dir_ / "drive" / "quorin" / "mutex";
  const std::vector<std::string> names = {"../../escape", "..",     "a/b",
                                          "c:\\windows\\x", "Global\\PDF", "%2e%2e",
                                          ".hidden",      std::string(300, 'x')};
  std::vector<std::string> files;
  for (const std::string& name : names) {
    u_nv_mutex m;
    m.create(name);
    ASSERT_EQ(m.wait(0), 0) << name;
    fs::path file = m.lock_file_of(name);
    EXPECT_EQ(file.parent_path(), folder) << name;
    EXPECT_TRUE(fs::exists(file)) << name;
    EXPECT_LE(file.filename().string().size(), 255u);
    files.push_back(file.filename().string());
    EXPECT_NE(m.release(), 0);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "every name its own file";
  // The mutex files, their folders and the registry store with its journal files: nothing else.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "drive"))
    EXPECT_TRUE(e.path().parent_path() == folder || e.path() == folder ||
                e.path() == folder.parent_path() ||
                e.path().filename().string().rfind("registry.db", 0) == 0)
        << e.path();

  u_nv_mutex upper, lower;
  upper.create("Fila");
  lower.create("fila");
  ASSERT_EQ(upper.wait(0), 0);
  EXPECT_EQ(lower.wait(0), 0) << "names that differ in letter case are different mutexes";
  EXPECT_NE(upper.release(), 0);
  EXPECT_NE(lower.release(), 0);
}

}  // namespace
}  // namespace quorin
