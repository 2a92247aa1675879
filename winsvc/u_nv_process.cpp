// u_nv_process: programs started with posix_spawn from an argument vector (the command line is
// split by the Windows rules and never given to a shell), /proc for the process list, pidfds
// to wait for and to signal exactly the process that was looked at.
#include "winsvc/u_nv_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/errors.h"
#include "platform/win/paths.h"
#include "winsvc/program_name.h"

extern char** environ;

namespace quorin {

namespace {

namespace win = platform::win;

// The pidfd calls by number: this C library's header declares them without C linkage.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }
int signal_pidfd(int fd, int sig) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0u));
}

// A Windows path (a backslash or a drive letter in it) lives under the drive root; a path with
// "/" is the host's own; a bare name is looked for in the folders of PATH, as Windows looks for
// a program without a folder (the current folder is not searched: a program planted there must
// not be run instead). Windows programs end in ".exe", ours do not: a name with that ending is
// also found without it. nullopt when no such program exists (the error is in `error`).
std::optional<std::string> find_program(const std::string& name, win::ErrorCode& error) {
  // A file that exists but cannot be run is access denied, as Windows answers for it.
  auto no_program = [&](const std::string& path) -> std::optional<std::string> {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) error = win::error_access_denied;
    return std::nullopt;
  };
  auto with_exe_fallback = [&](const std::string& path) -> std::optional<std::string> {
    if (is_program_file(path)) return path;
    if (auto bare = without_exe(path); bare && is_program_file(*bare)) return bare;
    return std::nullopt;
  };
  error = win::error_file_not_found;
  if (name.empty()) return std::nullopt;
  bool windows_path = name.find('\\') != std::string::npos ||
                      (name.size() >= 2 && name[1] == ':' &&
                       std::isalpha(static_cast<unsigned char>(name[0])));
  if (windows_path) {
    win::DriveMap drive{win::ProcessEnvironment{}};
    std::string mapped = drive.map_path(name).string();
    if (is_program_file(mapped)) return mapped;
    if (auto windows_bare = without_exe(name)) {
      // Mapped again without the ending, so the folder's letter case is matched for it too.
      std::string bare = drive.map_path(*windows_bare).string();
      if (is_program_file(bare)) return bare;
    }
    return no_program(mapped);
  }
  if (name.find('/') != std::string::npos) {
    if (auto found = with_exe_fallback(name)) return found;
    return no_program(name);
  }
  const char* path_var = std::getenv("PATH");
  std::string path = path_var ? path_var : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty() || folder[0] != '/') continue;
    if (auto found = with_exe_fallback(folder + "/" + name)) return found;
  }
  return std::nullopt;
}

// The nice value that stands for a Windows priority class; nullopt keeps the caller's.
std::optional<int> nice_of(const std::string& priority) {
  std::string p = platform::rt::upper(priority);
  if (p == "IDLE") return 19;
  if (p == "BELOW_NORMAL") return 10;
  if (p == "NORMAL") return 0;
  if (p == "ABOVE_NORMAL") return -5;
  if (p == "HIGH") return -10;
  if (p == "REALTIME") return -20;
  return std::nullopt;
}

// The file name of a process's executable: the target of /proc/<pid>/exe, or, when that is
// not readable (another user's process), the first word of its command line. Empty for kernel
// threads and processes that have ended.
std::string executable_name(const std::string& pid) {
  std::string base = "/proc/" + pid;
  char buf[4096];
  ssize_t n = readlink((base + "/exe").c_str(), buf, sizeof buf - 1);
  std::string path;
  if (n > 0) {
    path.assign(buf, static_cast<std::size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
  } else if (errno == EACCES || errno == EPERM) {
    std::ifstream cmdline(base + "/cmdline", std::ios::binary);
    std::getline(cmdline, path, '\0');
  }
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Real and effective user of a process; nullopt when it is gone.
std::optional<std::pair<uid_t, uid_t>> users_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream in(line.substr(4));
      unsigned long real = 0, effective = 0;
      if (in >> real >> effective)
        return std::make_pair(static_cast<uid_t>(real), static_cast<uid_t>(effective));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool belongs_to_me(pid_t pid) {
  auto users = users_of(pid);
  uid_t me = geteuid();
  return users && users->first == me && users->second == me;
}

// Reaps a program whose object is gone, whenever it ends. When no thread can be had (the
// process is out of resources) the program is left to be reaped when this process ends.
void reap_later(pid_t pid) noexcept {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
  }
}

std::int32_t not_supported(std::uint32_t& last_error) {
  last_error = win::error_not_supported;
  return -1;
}

}  // namespace

// ---- command line ------------------------------------------------------------------------

std::vector<std::string> u_nv_process::split_command_line(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The program name: up to the closing quote when it starts with one, else up to a blank;
  // backslashes are plain characters in it.
  while (i < n && blank(line[i])) ++i;
  if (i >= n) return args;
  std::string first;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') first += line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !blank(line[i])) first += line[i++];
  }
  args.push_back(first);
  // The arguments: 2n backslashes and a quote give n backslashes and toggle quoting; 2n+1 give
  // n backslashes and a literal quote; two quotes inside quotes give one quote and end the
  // quoted part; other backslashes are literal.
  while (true) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        std::size_t count = 0;
        while (i < n && line[i] == '\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == '"') {
          arg.append(count / 2, '\\');
          if (count % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(count, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          quoted = false;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

// ---- start ---------------------------------------------------------------------------------

u_nv_process::~u_nv_process() { forget_child(); }

void u_nv_process::forget_child() {
  if (i_child > 0 && !ib_reaped && !reap(false)) reap_later(i_child);
  if (i_pidfd >= 0) close(i_pidfd);
  i_pidfd = -1;
  i_child = 0;
  ib_reaped = false;
  i_exitcode = -1;
}

std::int32_t u_nv_process::createprocess(const std::string& as_applicationname,
                                         const std::string& as_commandline, bool ab_showwindow) {
  return createprocess(as_applicationname, as_commandline, ab_showwindow, "", false);
}

std::int32_t u_nv_process::createprocess(const std::string& as_applicationname,
                                         const std::string& as_commandline, bool ab_showwindow,
                                         const std::string& as_priority) {
  return createprocess(as_applicationname, as_commandline, ab_showwindow, as_priority, false);
}

std::int32_t u_nv_process::createprocess(const std::string& as_applicationname,
                                         const std::string& as_commandline, bool ab_showwindow,
                                         const std::string& as_priority, bool ab_use_standard) {
  // The pipes of an earlier start go first (their ends close with them).
  stdin.reset();
  stdout.reset();
  stderr.reset();

  std::string application = as_applicationname;
  if (application.find(' ') != std::string::npos) application = "\"" + application + "\"";
  std::vector<std::string> args = split_command_line(application + " " + as_commandline);
  if (args.empty() || args[0].empty()) {
    i_nlasterror = win::error_invalid_parameter;
    return -1;
  }
  win::ErrorCode find_error = win::error_success;
  std::optional<std::string> program = find_program(args[0], find_error);
  if (!program) {
    i_nlasterror = find_error;
    return -1;
  }

  std::unique_ptr<u_nv_pipe> in, out, err;
  if (ab_use_standard) {
    in = std::make_unique<u_nv_pipe>();
    out = std::make_unique<u_nv_pipe>();
    err = std::make_unique<u_nv_pipe>();
    for (u_nv_pipe* p : {in.get(), out.get(), err.get()}) {
      if (p->create() != 1) {
        i_nlasterror = static_cast<std::uint32_t>(p->getlasterror());
        return -1;
      }
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  if (ab_use_standard) {
    posix_spawn_file_actions_adddup2(&actions, in->gethandleread(), 0);
    posix_spawn_file_actions_adddup2(&actions, out->gethandlewrite(), 1);
    posix_spawn_file_actions_adddup2(&actions, err->gethandlewrite(), 2);
  }
  // Whatever this process holds open (database files, sockets, lock files, descriptors of
  // libraries opened without close-on-exec) stays here.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The program starts with no signal blocked and default handling, whatever this thread does.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ib_new_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    i_nlasterror = win::from_errno(rc);
    return -1;
  }

  forget_child();
  i_child = pid;
  ipid = static_cast<std::int32_t>(pid);
  i_pidfd = open_pidfd(pid);  // -1 on kernels without pidfds: waits then poll the status
  istr_startupinfo = str_startupinfo{};
  istr_startupinfo.flags = ab_showwindow ? 0 : 1;
  istr_startupinfo.showwindow = ab_showwindow ? 1 : 0;
  istr_process_information = str_process_information{};
  istr_process_information.process = i_pidfd;
  istr_process_information.processid = static_cast<std::int32_t>(pid);
  if (auto nice_value = nice_of(as_priority)) {
    // Best effort, as Windows silently lowers a class the caller may not have.
    setpriority(PRIO_PROCESS, static_cast<id_t>(pid), *nice_value);
  }
  if (ab_use_standard) {
    // The program's ends now live in the program only, so its output ends when it ends and a
    // write to its input fails when it is gone.
    in->release_read_end();
    out->release_write_end();
    err->release_write_end();
    stdin = std::move(in);
    stdout = std::move(out);
    stderr = std::move(err);
    istr_startupinfo.flags += 256;
  }
  return 1;
}

// ---- waiting -------------------------------------------------------------------------------

bool u_nv_process::reap(bool block) {
  if (i_child <= 0 || ib_reaped) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(i_child, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  ib_reaped = true;
  if (r == i_child) {
    if (WIFEXITED(status)) i_exitcode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) i_exitcode = 128 + WTERMSIG(status);
  }
  if (i_pidfd >= 0) close(i_pidfd);
  i_pidfd = -1;
  istr_process_information.process = 0;
  return true;
}

void u_nv_process::drain_pipes() {
  if (stdout) stdout->drain();
  if (stderr) stderr->drain();
}

std::int32_t u_nv_process::waitterminate(std::uint32_t al_milliseconds) {
  return waitterminate(al_milliseconds, 0);
}

std::int32_t u_nv_process::waitterminate(std::uint32_t al_milliseconds,
                                         std::uint32_t al_yieldeachmiliseconds) {
  // The step only set how often the runtime could breathe; this wait blocks in poll and needs
  // no steps. A step larger than the total waits the total once.
  (void)al_yieldeachmiliseconds;
  if (i_child <= 0) {
    i_nlasterror = win::error_invalid_handle;
    return -1;
  }
  using clock = std::chrono::steady_clock;
  const bool unlimited = al_milliseconds == 0 || al_milliseconds == 0xFFFFFFFFu;
  const auto deadline = clock::now() + std::chrono::milliseconds(al_milliseconds);
  while (true) {
    drain_pipes();
    if (reap(false)) {
      drain_pipes();
      return 1;
    }
    int timeout = -1;
    if (!unlimited) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
      if (left.count() <= 0) return 0;
      timeout = static_cast<int>(std::min<std::int64_t>(left.count() + 1, 1 << 30));
    }
    std::vector<pollfd> fds;
    if (i_pidfd >= 0) fds.push_back({i_pidfd, POLLIN, 0});
    else if (timeout < 0 || timeout > 10) timeout = 10;  // no pidfd: look at the status often
    for (u_nv_pipe* p : {stdout.get(), stderr.get()})
      if (p && p->gethandleread() > 0 && !p->at_end()) fds.push_back({p->gethandleread(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      i_nlasterror = win::from_errno(errno);
      return -1;
    }
  }
}

std::int32_t u_nv_process::waitforinputidle(std::uint32_t al_milliseconds) {
  return waitforinputidle(al_milliseconds, 0);
}

std::int32_t u_nv_process::waitforinputidle(std::uint32_t, std::uint32_t) {
  return not_supported(i_nlasterror);
}

// ---- process ids ---------------------------------------------------------------------------

std::int32_t u_nv_process::getpid() const {
  return i_child > 0 ? static_cast<std::int32_t>(i_child) : static_cast<std::int32_t>(::getpid());
}

std::int32_t u_nv_process::getpid(const std::string& as_process,
                                  std::vector<std::int32_t>& al_pid) {
  if (as_process.empty()) return -1;
  al_pid.clear();
  std::string wanted = win::fold_case(platform::rt::trim(as_process));
  std::string wanted_bare = without_exe(wanted).value_or(wanted);
  DIR* proc = opendir("/proc");
  if (!proc) {
    i_nlasterror = win::from_errno(errno);
    return -1;
  }
  while (dirent* entry = readdir(proc)) {
    std::string id = entry->d_name;
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string name = win::fold_case(executable_name(id));
    if (name.empty()) continue;
    if (name == wanted || name == wanted_bare) al_pid.push_back(std::stoi(id));
  }
  closedir(proc);
  return static_cast<std::int32_t>(al_pid.size());
}

std::int32_t u_nv_process::terminateprocessbyname(const std::string& exename) {
  std::vector<std::int32_t> found;
  std::int32_t count = getpid(exename, found);
  if (count <= 0) return count;
  // Only this user's processes, and never this process: ending strays must not end the
  // server itself or somebody else's work.
  std::vector<std::int32_t> mine;
  for (std::int32_t pid : found)
    if (pid != ::getpid() && belongs_to_me(pid)) mine.push_back(pid);
  for (std::int32_t pid : mine)
    if (terminateprocess(pid) != 1) return -1;
  return static_cast<std::int32_t>(mine.size());
}

std::int16_t u_nv_process::terminateprocess(std::int32_t al_pid) {
  // Ids 0 and below name no single process (to kill() they are process groups): nothing to
  // open.
  if (al_pid <= 0) return 1;
  int fd = open_pidfd(static_cast<pid_t>(al_pid));
  if (fd < 0) return 1;  // gone already
  // Checked on the process the descriptor holds, so an id reused meanwhile is not ended.
  if (!belongs_to_me(al_pid)) {
    close(fd);
    return 1;
  }
  i_nlasterror = win::error_success;
  if (signal_pidfd(fd, SIGKILL) != 0) {
    int e = errno;
    close(fd);
    if (e == ESRCH) return 1;
    i_nlasterror = win::from_errno(e);
    return -1;
  }
  // Termination is under way; give it a moment to finish so that a lookup right after does
  // not find the process still ending.
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, 1000);
  close(fd);
  return 1;
}

std::string u_nv_process::getcurrentprocessfilepath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) {
    i_nlasterror = win::from_errno(errno);
    return "";
  }
  return std::string(buf, static_cast<std::size_t>(n));
}

// ---- pipes ---------------------------------------------------------------------------------

std::int32_t u_nv_process::read(std::string& as_read) {
  if (!stdout) {
    i_nlasterror = win::error_invalid_handle;
    return -1;
  }
  std::int32_t r = stdout->read(as_read);
  if (r == -1) i_nlasterror = static_cast<std::uint32_t>(stdout->getlasterror());
  return r;
}

std::int32_t u_nv_process::readerror(std::string& as_read) {
  if (!stderr) {
    i_nlasterror = win::error_invalid_handle;
    return -1;
  }
  std::int32_t r = stderr->read(as_read);
  if (r == -1) i_nlasterror = static_cast<std::uint32_t>(stderr->getlasterror());
  return r;
}

std::int32_t u_nv_process::write(const std::string& as_write) {
  if (!stdin) {
    i_nlasterror = win::error_invalid_handle;
    return -1;
  }
  std::int32_t r = stdin->write_draining(as_write, {stdout.get(), stderr.get()});
  if (r == -1) i_nlasterror = static_cast<std::uint32_t>(stdin->getlasterror());
  return r;
}

std::string u_nv_process::getlasterrorstring() const {
  return win::system_error_text(i_nlasterror).value_or("");
}

// ---- what a server does not have ------------------------------------------------------------

bool u_nv_process::adjust_privileges() {
  i_nlasterror = win::error_not_supported;
  return false;
}

std::int32_t u_nv_process::createprocesswithlogon(const std::string&, const std::string&,
                                                  const std::string&) {
  return not_supported(i_nlasterror);
}

void u_nv_process::open_file(const std::string&) { i_nlasterror = win::error_not_supported; }

std::int32_t u_nv_process::findwindow(const std::string&) { return 0; }

bool u_nv_process::settopmost(const std::string&) { return false; }

bool u_nv_process::processativo() {
  if (ipid <= 0) return false;
  if (ipid == static_cast<std::int32_t>(i_child) && i_child > 0) return !reap(false);
  std::ifstream stat("/proc/" + std::to_string(ipid) + "/stat");
  std::string content;
  if (!std::getline(stat, content)) return false;
  auto close_paren = content.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < content.size() &&
         content[close_paren + 2] != 'Z' && content[close_paren + 2] != 'X';
}

}  // namespace quorin
