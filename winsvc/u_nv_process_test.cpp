// Tests of u_nv_process and u_nv_pipe with real programs: small shell scripts and copies of
// system programs written into a fresh folder, started without a shell by the class.
#include "winsvc/u_nv_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "quorin-process-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::create_directories(dir_ / "drive");
    setenv("QUORIN_DRIVE", (dir_ / "drive").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORIN_DRIVE");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // An executable shell script at `path` with the given body.
  fs::path script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return path;
  }
  // A copy of a system program under another name, so a lookup by name finds only ours.
  fs::path program_copy(const std::string& system_program, const std::string& name) {
    fs::path target = dir_ / name;
    fs::copy_file(system_program, target);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target;
  }
  // Everything the program's output pipe gives until it answers -100 after the end.
  static std::string read_all(u_nv_process& p, bool error_pipe = false) {
    std::string all, piece;
    while (true) {
      std::int32_t n = error_pipe ? p.readerror(piece) : p.read(piece);
      if (n == -100) break;
      EXPECT_GT(n, 0);
      if (n <= 0) break;
      EXPECT_LE(n, 32765);
      all += piece;
    }
    return all;
  }
  static bool is_zombie_or_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto paren = line.rfind(')');
    return line[paren + 2] == 'Z';
  }
  static bool gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

  fs::path dir_;
};

TEST(ProcessCommandLine, SplitsByTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
    const char* what;
  };
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}, "blanks separate"},
      {"  prog \t a  ", {"prog", "a"}, "runs of blanks and tabs"},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"},
       "quoted program with blank and backslashes"},
      {"C:\\dir\\x.exe \"C:\\dir\\\"", {"C:\\dir\\x.exe", "C:\\dir\""},
       "one backslash before a quote escapes it"},
      {"p \"a b\" c", {"p", "a b", "c"}, "quotes protect blanks"},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}, "three backslashes and a quote"},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}, "two backslashes and a quote toggles quoting"},
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}, "backslashes without a quote are literal"},
      {"p \"a\"\"b c", {"p", "a\"b", "c"}, "two quotes inside quotes: one quote, quoting ends"},
      {"p \"\"", {"p", ""}, "an empty quoted argument"},
      {"p a\"b c\"d", {"p", "ab cd"}, "quotes inside a word"},
      {"\"p\\\"x y", {"p\\", "x", "y"}, "program name: a backslash is no escape"},
      {"", {}, "empty line"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(u_nv_process::split_command_line(c.line), c.args) << c.what;
}

TEST_F(ProcessTest, StartsQuotedProgramPathAndPassesArgumentsUnchanged) {
  fs::path prog = script(dir_ / "my programs" / "echoargs",
                         "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done");
  u_nv_process p;
  ASSERT_EQ(p.createprocess(prog.string(), "one \"two three\" \\\"four", false, "", true), 1);
  EXPECT_EQ(p.waitterminate(10000), 1);
  EXPECT_EQ(read_all(p), "[one]\n[two three]\n[\"four]\n");
  EXPECT_EQ(p.exit_code(), 0);
}

TEST_F(ProcessTest, NoShellInterpretsTheCommandLine) {
  fs::path prog = script(dir_ / "echoargs", "printf '%s|' \"$@\"");
  fs::path marker = dir_ / "marker";
  u_nv_process p;
  std::string line = "a;touch " + marker.string() + " `touch " + marker.string() + "` $(id)";
  ASSERT_EQ(p.createprocess(prog.string(), line, false, "", true), 1);
  ASSERT_EQ(p.waitterminate(10000), 1);
  EXPECT_EQ(read_all(p), "a;touch|" + marker.string() + "|`touch|" + marker.string() + "`|$(id)|");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessTest, FindsBareNamesOnThePathAndWindowsPathsUnderTheDrive) {
  u_nv_process p;
  ASSERT_EQ(p.createprocess("true", "", false), 1) << "bare name from PATH";
  EXPECT_EQ(p.waitterminate(10000), 1);
  ASSERT_EQ(p.createprocess("true.exe", "", false), 1) << "Windows name of a program";
  EXPECT_EQ(p.waitterminate(10000), 1);

  script(dir_ / "drive" / "quorin" / "bin" / "worker", "echo worker \"$1\"");
  ASSERT_EQ(p.createprocess("\\QUORIN\\BIN\\WORKER.EXE", "x", false, "", true), 1)
      << "backslash path mapped to the drive root, letter case ignored";
  EXPECT_EQ(p.waitterminate(10000), 1);
  EXPECT_EQ(read_all(p), "worker x\n");

  // A program in the current folder is not run for a bare name.
  script(dir_ / "onlyhere-quorin", "exit 0");
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  EXPECT_EQ(p.createprocess("onlyhere-quorin", "", false), -1);
  fs::current_path(old);
}

TEST_F(ProcessTest, MissingProgramFailsWithTheWindowsError) {
  u_nv_process p;
  EXPECT_EQ(p.createprocess((dir_ / "nothing here").string(), "", false), -1);
  EXPECT_EQ(p.getlasterror(), 2u);
  EXPECT_FALSE(p.getlasterrorstring().empty());
  EXPECT_EQ(p.getpid(), static_cast<std::int32_t>(::getpid())) << "nothing was started";
  EXPECT_EQ(p.waitterminate(10), -1) << "no process to wait for";

  std::ofstream(dir_ / "plain") << "not a program";
  EXPECT_EQ(p.createprocess((dir_ / "plain").string(), "", false), -1);
  EXPECT_EQ(p.getlasterror(), 5u) << "a file that is no program is access denied";

  // Executable, but of no format the system runs (no "#!" line, no ELF header): the Windows
  // answer for a file that is no application, not a device failure.
  std::ofstream(dir_ / "notelf") << "just text, no program";
  fs::permissions(dir_ / "notelf", fs::perms::owner_all);
  EXPECT_EQ(p.createprocess((dir_ / "notelf").string(), "", false), -1);
  EXPECT_EQ(p.getlasterror(), 193u);
}

TEST_F(ProcessTest, WaitsWithAndWithoutALimit) {
  u_nv_process p;
  ASSERT_EQ(p.createprocess("sleep", "30", false), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p.waitterminate(300), 0) << "limit reached";
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(p.waitterminate(200, 50), 0) << "in steps";
  EXPECT_TRUE(p.processativo());
  EXPECT_EQ(p.terminateprocess(p.getpid()), 1);
  EXPECT_EQ(p.waitterminate(0), 1) << "no limit: ends when the program ends";
  EXPECT_FALSE(p.processativo());
  EXPECT_EQ(p.exit_code(), 128 + SIGKILL);

  ASSERT_EQ(p.createprocess("sleep", "0.2", false), 1);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(p.waitterminate(20000), 1) << "ends before the limit";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(p.waitterminate(100), 1) << "an ended program stays ended";

  ASSERT_EQ(p.createprocess("sleep", "0.2", false), 1);
  EXPECT_EQ(p.waitterminate(500, 5000), 1) << "step larger than the total waits the total";
}

TEST_F(ProcessTest, AProgramStartedInASessionOfItsOwnLeadsItAndItsGroup) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    u_nv_process p;
    p.ib_new_session = own;
    ASSERT_EQ(p.createprocess("sleep", "30", false), 1);
    const pid_t pid = p.getpid();
    EXPECT_EQ(::getsid(pid) == pid, own);
    EXPECT_EQ(::getpgid(pid) == pid, own);
    EXPECT_EQ(p.terminateprocess(pid), 1);
    EXPECT_EQ(p.waitterminate(0), 1);
  }
}

TEST_F(ProcessTest, WaitDrainsPipesOfAProgramWritingMoreThanAPipeHolds) {
  // 300,000 bytes of output and 100,000 of error: far more than the 64 KiB a pipe holds.
  fs::path prog = script(dir_ / "writer",
                         "head -c 300000 /dev/zero | tr '\\0' 'a'\n"
                         "head -c 100000 /dev/zero | tr '\\0' 'e' >&2\n"
                         "printf 'end'");
  u_nv_process p;
  ASSERT_EQ(p.createprocess(prog.string(), "", false, "", true), 1);
  ASSERT_EQ(p.waitterminate(20000), 1) << "the program must not stall on a full pipe";
  std::string out = read_all(p);
  EXPECT_EQ(out.size(), 300003u);
  EXPECT_EQ(out.substr(out.size() - 3), "end");
  EXPECT_EQ(read_all(p, true), std::string(100000, 'e'));
  std::string piece = "unchanged";
  EXPECT_EQ(p.read(piece), -100) << "nothing left after the end";
  EXPECT_EQ(p.read(piece), -100);
  EXPECT_EQ(piece, "unchanged");
}

TEST_F(ProcessTest, ReadsWhileTheProgramWritesMoreThanAPipeHolds) {
  fs::path prog = script(dir_ / "writer", "head -c 200000 /dev/zero | tr '\\0' 'b'");
  u_nv_process p;
  ASSERT_EQ(p.createprocess(prog.string(), "", false, "", true), 1);
  std::string all, piece;
  auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < 20s) {
    std::int32_t n = p.read(piece);
    if (n > 0) {
      all += piece;
      continue;
    }
    ASSERT_EQ(n, -100);
    if (!p.processativo()) {
      all += read_all(p);
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(all, std::string(200000, 'b'));
  EXPECT_EQ(p.waitterminate(1000), 1);
}

TEST_F(ProcessTest, ReadWithoutDataAnswersAtOnce) {
  fs::path prog = script(dir_ / "late", "sleep 2; echo late");
  u_nv_process p;
  ASSERT_EQ(p.createprocess(prog.string(), "", false, "", true), 1);
  std::string s;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(p.read(s), -100);
  EXPECT_EQ(p.readerror(s), -100);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(p.terminateprocess(p.getpid()), 1);
  EXPECT_EQ(p.waitterminate(5000), 1);

  u_nv_process none;
  EXPECT_EQ(none.read(s), -1) << "no pipe without standard handles";
  EXPECT_EQ(none.write("x"), -1);
}

TEST_F(ProcessTest, WriteFeedsAProgramThatEchoesMoreThanAPipeHolds) {
  u_nv_process p;
  ASSERT_EQ(p.createprocess("cat", "", false, "", true), 1);
  std::string data(200000, 'x');
  data += "ção";  // UTF-8 passes unchanged
  EXPECT_EQ(p.write(data), static_cast<std::int32_t>(data.size()));
  ASSERT_TRUE(p.stdin->closewrite());
  ASSERT_EQ(p.waitterminate(20000), 1);
  EXPECT_EQ(read_all(p), data);
  EXPECT_EQ(p.write("more"), -1) << "the program is gone";
}

TEST_F(ProcessTest, OutputThatIsNoUtf8IsReadAsWindows1252) {
  fs::path prog = script(dir_ / "ansi", "printf 'a\\347\\343o'");  // "ação" in Windows-1252
  u_nv_process p;
  ASSERT_EQ(p.createprocess(prog.string(), "", false, "", true), 1);
  ASSERT_EQ(p.waitterminate(10000), 1);
  std::string s;
  EXPECT_EQ(p.read(s), 4);
  EXPECT_EQ(s, "ação");
}

TEST_F(ProcessTest, ProgramInheritsNoStrayDescriptors) {
  // Descriptors this process holds without close-on-exec, as a library might leave them.
  int leaked = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  int leaked_high = dup2(leaked, 200);
  ASSERT_EQ(leaked_high, 200);
  for (bool standard : {true, false}) {
    u_nv_process p;
    ASSERT_EQ(p.createprocess("sleep", "10", false, "", standard), 1);
    // The program's own loader opens and closes libraries as it starts; a descriptor it
    // inherited stays, so look until the start is over.
    std::set<std::string> fds;
    for (int i = 0; i < 100; ++i) {
      fds.clear();
      for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(p.getpid()) + "/fd"))
        fds.insert(e.path().filename().string());
      if (fds.size() == 3) break;
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << "standard handles: " << standard;
    if (standard) {
      // The program's input is our pipe, and this process kept none of the program's ends.
      char target[256] = {};
      ASSERT_GT(readlink(("/proc/" + std::to_string(p.getpid()) + "/fd/1").c_str(), target,
                         sizeof target - 1),
                0);
      EXPECT_EQ(std::string(target).rfind("pipe:", 0), 0u);
      EXPECT_EQ(p.stdout->gethandlewrite(), 0);
      EXPECT_EQ(p.stdin->gethandleread(), 0);
      EXPECT_GT(p.stdout->gethandleread(), 2);
      EXPECT_NE(fcntl(p.stdout->gethandleread(), F_GETFD) & FD_CLOEXEC, 0);
    }
    EXPECT_EQ(p.terminateprocess(p.getpid()), 1);
    EXPECT_EQ(p.waitterminate(5000), 1);
  }
  close(leaked);
  close(leaked_high);
}

TEST_F(ProcessTest, ProgramsAreReapedByWaitsAndAfterTheObjectIsGone) {
  pid_t waited = 0, left_running = 0, left_ended = 0;
  {
    u_nv_process p;
    ASSERT_EQ(p.createprocess("true", "", false), 1);
    waited = p.getpid();
    ASSERT_EQ(p.waitterminate(10000), 1);
    EXPECT_TRUE(gone(waited)) << "a wait that sees the end reaps";
  }
  {
    u_nv_process p;
    ASSERT_EQ(p.createprocess("true", "", false), 1);
    left_ended = p.getpid();
    std::this_thread::sleep_for(200ms);
  }
  for (int i = 0; i < 100 && !gone(left_ended); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(left_ended)) << "the object reaps an ended program when it goes";
  {
    u_nv_process p;
    ASSERT_EQ(p.createprocess("sleep", "0.3", false), 1);
    left_running = p.getpid();
  }
  EXPECT_FALSE(is_zombie_or_gone(left_running)) << "a running program goes on after the object";
  for (int i = 0; i < 100 && !gone(left_running); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(left_running)) << "and is reaped when it ends, never left a zombie";

  // A new start through the same object does the same for the previous program.
  u_nv_process p;
  ASSERT_EQ(p.createprocess("sleep", "0.2", false), 1);
  pid_t first = p.getpid();
  ASSERT_EQ(p.createprocess("true", "", false), 1);
  EXPECT_EQ(p.waitterminate(10000), 1);
  for (int i = 0; i < 100 && !gone(first); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(first));
}

TEST_F(ProcessTest, LooksUpAndEndsProcessesByName) {
  fs::path prog = program_copy("/bin/sleep", "QuorinSleepTest");
  u_nv_process a, b;
  ASSERT_EQ(a.createprocess(prog.string(), "30", false), 1);
  ASSERT_EQ(b.createprocess(prog.string(), "30", false), 1);
  std::set<std::int32_t> started{a.getpid(), b.getpid()};

  struct Case {
    const char* name;
    std::int32_t count;
    const char* what;
  };
  const Case cases[] = {
      {"QuorinSleepTest", 2, "exact name"},
      {"quorinsleeptest", 2, "letter case ignored"},
      {"QUORINSLEEPTEST.EXE", 2, "the Windows ending"},
      {"SleepTest", 0, "the end of the name only"},
      {"QuorinSleepTes", 0, "a shorter name"},
      {"", -1, "empty name"},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> ids{42};
    u_nv_process look;
    EXPECT_EQ(look.getpid(c.name, ids), c.count) << c.what;
    if (c.count >= 0) {
      EXPECT_EQ(static_cast<std::int32_t>(ids.size()), c.count) << c.what;
      if (c.count == 2) {
        EXPECT_EQ(std::set<std::int32_t>(ids.begin(), ids.end()), started);
      }
    }
  }

  u_nv_process killer;
  EXPECT_EQ(killer.terminateprocessbyname("quorinsleeptest.exe"), 2);
  EXPECT_EQ(a.waitterminate(5000), 1);
  EXPECT_EQ(b.waitterminate(5000), 1);
  std::vector<std::int32_t> ids;
  EXPECT_EQ(killer.getpid("QuorinSleepTest", ids), 0);
  EXPECT_EQ(killer.terminateprocessbyname("QuorinSleepTest"), 0) << "none left";
  EXPECT_EQ(killer.terminateprocess(999999999), 1) << "no such process counts as done";
  EXPECT_EQ(killer.terminateprocess(0), 1) << "id 0 is no process (and no process group)";
  EXPECT_EQ(killer.terminateprocess(-1), 1) << "id -1 is no process (not every process)";
}

TEST_F(ProcessTest, EndingByNameSparesOtherUsersProcesses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root to start one";
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::path prog = program_copy("/bin/sleep", "QuorinOtherUser");
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    execl(prog.c_str(), "QuorinOtherUser", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  u_nv_process mine;
  ASSERT_EQ(mine.createprocess(prog.string(), "30", false), 1);
  std::vector<std::int32_t> ids;
  for (int i = 0; i < 100; ++i) {
    u_nv_process look;
    if (look.getpid("QuorinOtherUser", ids) == 2) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(ids.size(), 2u) << "both are found by name";

  u_nv_process killer;
  EXPECT_EQ(killer.terminateprocessbyname("QuorinOtherUser"), 1) << "only ours is ended";
  EXPECT_EQ(mine.waitterminate(5000), 1);
  int status = 0;
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the other user's process still runs";
  EXPECT_EQ(killer.terminateprocess(other), 1) << "cannot be opened: counts as done";
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "and still runs";
  kill(other, SIGKILL);
  waitpid(other, &status, 0);
}

TEST_F(ProcessTest, PriorityTextsSelectTheSchedulingPriority) {
  auto nice_of = [](pid_t pid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  };
  int own = nice_of(0);
  struct Case {
    const char* priority;
    int nice;
    bool needs_root;
    const char* what;
  };
  const Case cases[] = {
      {"IDLE", 19, false, "idle"},
      {"below_normal", 10, false, "lower case"},
      {"", own, false, "empty: the caller's"},
      {"nonsense", own, false, "unknown: the caller's"},
      {"high", -10, true, "high in lower case"},
  };
  for (const Case& c : cases) {
    if (c.needs_root && geteuid() != 0) continue;
    u_nv_process p;
    ASSERT_EQ(p.createprocess("sleep", "10", false, c.priority), 1);
    EXPECT_EQ(nice_of(p.getpid()), c.nice) << c.what;
    p.terminateprocess(p.getpid());
    p.waitterminate(5000);
  }
}

TEST_F(ProcessTest, FunctionsWithoutMeaningOnAServerFail) {
  u_nv_process p;
  EXPECT_EQ(p.waitforinputidle(100), -1);
  EXPECT_EQ(p.getlasterror(), 50u);
  EXPECT_EQ(p.createprocesswithlogon("user", "secret", "true"), -1);
  EXPECT_FALSE(p.adjust_privileges());
  EXPECT_EQ(p.findwindow("Untitled - Notepad"), 0);
  EXPECT_FALSE(p.settopmost("Untitled - Notepad"));
  fs::path marker = dir_ / "opened";
  p.open_file(marker.string() + " & touch " + marker.string());
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(p.processativo()) << "nothing started";
  EXPECT_EQ(p.getcurrentprocess(), -1);
  EXPECT_EQ(p.getcurrentprocessfilepath(), fs::read_symlink("/proc/self/exe").string());
}

TEST_F(ProcessTest, PipeOnItsOwn) {
  u_nv_pipe pipe;
  std::string s = "unchanged";
  EXPECT_EQ(pipe.read(s), -1) << "no pipe yet";
  EXPECT_EQ(pipe.getlasterror(), 6);
  ASSERT_EQ(pipe.create(), 1);
  EXPECT_EQ(pipe.read(s), -100);
  std::string big(100000, 'z');
  EXPECT_EQ(pipe.write(big), 100000) << "more than the pipe holds, read back meanwhile";
  std::string all;
  while (pipe.read(s) > 0) all += s;
  EXPECT_EQ(all, big);
  EXPECT_TRUE(pipe.closewrite());
  EXPECT_EQ(pipe.read(s), -100);
  EXPECT_FALSE(pipe.closewrite()) << "already closed";
  EXPECT_FALSE(pipe.closeboth()) << "one end was closed already";
  EXPECT_EQ(pipe.gethandleread(), 0);

  // A character cut by the 32,765-byte pieces comes whole in the next piece.
  u_nv_pipe cut;
  ASSERT_EQ(cut.create(), 1);
  std::string text = std::string(32764, 'a') + "ção";
  ASSERT_EQ(cut.write(text), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(cut.read(s), 32764);
  EXPECT_EQ(cut.read(s), static_cast<std::int32_t>(std::string("ção").size()));
  EXPECT_EQ(s, "ção");
}

}  // namespace
}  // namespace quorin
