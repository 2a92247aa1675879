// Ghostscript runs: the argument vector of a distill, the child process with its error output
// kept in a temporary file, and a monotonic wait that ends only the child it started.
#include "printing/ghostscript.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace quorin {

namespace {

std::string safe_path(const std::string& p) { return !p.empty() && p[0] == '-' ? "./" + p : p; }

std::string tail_lines(const std::string& text, std::size_t max_chars) {
  std::string t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  return t.size() > max_chars ? t.substr(t.size() - max_chars) : t;
}

}  // namespace

std::vector<std::string> distill_arguments(const std::string& ps, const std::string& pdf) {
  std::string out;
  for (char c : safe_path(pdf)) {
    out += c;
    if (c == '%') out += '%';
  }
  return {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", out, safe_path(ps)};
}

std::string run_program(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds timeout) {
  char err_name[] = "/tmp/quorin-gs-XXXXXX";
  const int err_fd = ::mkstemp(err_name);
  if (err_fd < 0) return std::string("cannot create a file for the program's errors: ") + std::strerror(errno);
  struct Cleanup {
    int fd;
    const char* name;
    ~Cleanup() {
      ::close(fd);
      ::unlink(name);
    }
  } cleanup{err_fd, err_name};

  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "cannot start '" + program + "': " + std::strerror(rc);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return std::string("cannot wait for the program: ") + std::strerror(errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "'" + program + "' did not finish in time";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  std::ifstream in(err_name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string why = WIFEXITED(status) ? "'" + program + "' ended with status " + std::to_string(WEXITSTATUS(status))
                                      : "'" + program + "' was ended by signal " + std::to_string(WTERMSIG(status));
  const std::string errors = tail_lines(ss.str(), 400);
  if (!errors.empty()) why += ": " + errors;
  return why;
}

std::string GhostscriptServices::program() const {
  if (!options_.program.empty()) return options_.program;
  const char* env = std::getenv("QUORIN_GHOSTSCRIPT");
  return env && *env ? env : "gs";
}

std::string GhostscriptServices::distill(const std::string& postscript_path, const std::string& pdf_path) {
  return run_program(program(), distill_arguments(postscript_path, pdf_path), options_.timeout);
}

std::string GhostscriptServices::spool(const std::string& printer, const std::string&, std::string_view) {
  return "A impressora '" + printer + "' não existe.";
}

}  // namespace quorin
