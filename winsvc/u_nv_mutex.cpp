// u_nv_mutex: lock files with flock under "\quorin\mutex\" of the drive root. The file holds a
// mark: "held <pid>" while an owner has it, "free" after a release. A waiter that gets the lock
// while the mark still says "held" knows that the owner went without releasing (its process
// ended, or it closed the mutex): the mutex is abandoned, and the waiter owns it with 128.
#include "winsvc/u_nv_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/win/debug_output.h"
#include "platform/win/environment.h"
#include "platform/win/errors.h"

namespace quorin {

namespace {

namespace win = platform::win;

const std::string held_mark = "held";
const std::string free_mark = "free";

// A mutex name as a file name of its own: letters, digits, "-" and "_" stay, every other byte
// becomes %XX, so no name can reach another folder ("/", "\", "..") and names that differ only
// in letter case stay apart. Very long names keep a readable start and a hash of the whole.
std::string file_name_of(const std::string& name) {
  std::string encoded;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  if (encoded.size() > 200) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char tail[24];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
    encoded = encoded.substr(0, 100) + tail;
  }
  return encoded + ".lock";
}

std::string read_mark(int fd) {
  char buf[64];
  ssize_t n = pread(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void write_mark(int fd, const std::string& mark) {
  if (ftruncate(fd, 0) == 0) {
    ssize_t n = pwrite(fd, mark.data(), mark.size(), 0);
    (void)n;  // the mark is informational for the next owner; the lock itself is the flock
  }
}

}  // namespace

u_nv_mutex::u_nv_mutex() : u_nv_mutex(win::DriveMap(win::ProcessEnvironment{})) {}

u_nv_mutex::u_nv_mutex(const win::DriveMap& drive) : i_drive(drive), i_registro(drive) {}

u_nv_mutex::~u_nv_mutex() {
  if (i_nhandle >= 0) close(i_nhandle);
}

std::string u_nv_mutex::lock_file_of(const std::string& as_name) const {
  return (i_drive.map_path("\\quorin\\mutex\\") / file_name_of(as_name)).string();
}

void u_nv_mutex::create(const std::string& as_name) {
  if (i_nhandle >= 0) close(i_nhandle);
  i_nhandle = -1;
  ib_owner = false;
  i_sname = as_name;
  if (as_name.empty()) {
    // An unnamed mutex belongs to this object alone.
    i_nhandle = memfd_create("quorin-mutex", MFD_CLOEXEC);
    if (i_nhandle < 0) i_nlasterror = win::from_errno(errno);
    return;
  }
  std::filesystem::path file = lock_file_of(as_name);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Readable and writable by this user only, as a Windows mutex with default security.
  i_nhandle = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (i_nhandle < 0) i_nlasterror = win::from_errno(errno);
}

std::int32_t u_nv_mutex::lock(std::int32_t milliseconds) {
  if (i_nhandle < 0) {
    i_nlasterror = win::error_invalid_handle;
    return -1;
  }
  if (ib_owner) return wait_success;  // the owner waits again: it owns the mutex already
  using clock = std::chrono::steady_clock;
  const bool unlimited = milliseconds < 0;
  const auto deadline = clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  auto pause = std::chrono::milliseconds(1);
  while (flock(i_nhandle, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      i_nlasterror = win::from_errno(errno);
      return -1;
    }
    auto now = clock::now();
    if (!unlimited && now >= deadline) return wait_timeout;
    auto sleep = pause;
    if (!unlimited)
      sleep = std::min(sleep, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                  std::chrono::milliseconds(1));
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  bool abandoned = read_mark(i_nhandle).rfind(held_mark, 0) == 0;
  write_mark(i_nhandle, held_mark + " " + std::to_string(::getpid()) + "\n");
  ib_owner = true;
  return abandoned ? wait_abandoned : wait_success;
}

namespace {

// The longest one step of the bookkeeping waits for a store another process is writing: the
// counter and the flag are informational, so a busy store skips them instead of holding up
// the caller (and never for longer than what is left of a wait's own limit).
constexpr int bookkeeping_wait_ms = 250;

}  // namespace

bool u_nv_mutex::bookkeep(const char* what, int busy_ms, const std::function<std::int32_t()>& step) {
  i_registro.set_busy_timeout(busy_ms);
  if (step() == 1) return true;
  const std::uint32_t e = i_registro.getlasterror();
  platform::win::output_debug_string(
      "[u_nv_mutex]\t'" + i_sname + "': " + what + " não foi atualizado: " +
      (e == win::error_busy ? std::string("o registro está ocupado por outro processo")
                            : "o registro falhou com o erro " + std::to_string(e)));
  return false;
}

bool u_nv_mutex::bookkeep_queue(std::int32_t delta, int busy_ms) {
  // One step in the store, so that waiters of several processes count each other exactly;
  // the count never goes below zero.
  return bookkeep("\"fila\"", busy_ms, [&] {
    return i_registro.update("\\mutex\\" + i_sname, "fila", [delta](const std::optional<std::string>& old) {
      std::int64_t n = old ? u_nv_registro::long_of(*old) : 0;
      n = std::clamp<std::int64_t>(n + delta, 0, INT32_MAX);
      return std::to_string(n);
    });
  });
}

std::int32_t u_nv_mutex::wait(std::int32_t milliseconds) {
  // The caller's limit bounds the whole call, bookkeeping included.
  const auto start = std::chrono::steady_clock::now();
  auto left = [&]() -> std::int32_t {
    if (milliseconds < 0) return -1;
    auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<std::int32_t>(std::max<std::int64_t>(0, milliseconds - spent.count()));
  };
  auto store_wait = [&] { return milliseconds < 0 ? bookkeeping_wait_ms : std::min(left(), bookkeeping_wait_ms); };
  // A waiter that could not count itself does not take itself off the count either.
  const bool counted = bookkeep_queue(+1, store_wait());
  std::int32_t result = lock(left());
  if (counted) bookkeep_queue(-1, store_wait());
  if (result == wait_success)
    bookkeep("\"ativado\"", store_wait(), [&] { return i_registro.set("\\mutex\\" + i_sname, "ativado", true); });
  return result;
}

std::int32_t u_nv_mutex::release() {
  std::int32_t released = 0;
  if (i_nhandle >= 0 && ib_owner) {
    // Only the owner clears the flag: a caller that does not own the mutex must not mark the
    // mutex of another process as free.
    bookkeep("\"ativado\"", bookkeeping_wait_ms, [&] { return i_registro.set("\\mutex\\" + i_sname, "ativado", false); });
    write_mark(i_nhandle, free_mark + "\n");
    released = flock(i_nhandle, LOCK_UN) == 0 ? 1 : 0;
    if (!released) i_nlasterror = win::from_errno(errno);
  } else {
    i_nlasterror = i_nhandle >= 0 ? win::error_not_owner : win::error_invalid_handle;
  }
  if (i_nhandle >= 0) close(i_nhandle);
  i_nhandle = -1;
  ib_owner = false;
  return released;
}

}  // namespace quorin
