// u_nv_pipe: an anonymous pipe over pipe2 with close-on-exec ends. Reads poll first, so they
// never block; writes wait for room in pieces and, while they wait, keep draining the pipes they
// are given, so a program that writes a lot while it is being fed cannot stall both sides.
#include "winsvc/u_nv_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <vector>

#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "platform/win/errors.h"

namespace quorin {

namespace {

// An end moved to a descriptor number of 3 or more, so that handing it to a program as its
// standard input, output or error can never overwrite another end.
int above_standard(int fd) {
  if (fd >= 3) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

// Length of the longest prefix of the first `limit` bytes that does not end inside a UTF-8
// sequence: the rest of a character cut by the pipe's own pieces is still on its way.
std::size_t utf8_cut(const std::string& bytes, std::size_t limit) {
  std::size_t i = limit;
  std::size_t continuation = 0;
  while (i > 0 && continuation < 4) {
    unsigned char c = static_cast<unsigned char>(bytes[i - 1]);
    if ((c & 0xC0) != 0x80) {
      std::size_t need = c < 0x80          ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 1;
      return continuation + 1 < need ? i - 1 : limit;
    }
    --i;
    ++continuation;
  }
  return limit;
}

std::string as_text(const std::string& bytes) {
  if (platform::rt::utf8_valid(bytes)) return bytes;
  return platform::win::cp1252_to_utf8(bytes);
}

// SIGPIPE held back while this thread writes to a pipe whose reader may be gone: the write
// answers EPIPE instead, and a SIGPIPE raised by it is taken off again.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void raised() { raised_ = true; }

 private:
  sigset_t old_{};
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace

u_nv_pipe::~u_nv_pipe() {
  if (il_handleread >= 0) close(il_handleread);
  if (il_handlewrite >= 0) close(il_handlewrite);
}

std::int32_t u_nv_pipe::create() {
  release_read_end();
  release_write_end();
  is_buffer.clear();
  ib_eof = false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    i_nlasterror = platform::win::from_errno(errno);
    return -1;
  }
  int rd = above_standard(fds[0]);
  if (rd < 0) {
    i_nlasterror = platform::win::from_errno(errno);
    close(fds[1]);
    return -1;
  }
  int wr = above_standard(fds[1]);
  if (wr < 0) {
    i_nlasterror = platform::win::from_errno(errno);
    close(rd);
    return -1;
  }
  il_handleread = rd;
  il_handlewrite = wr;
  return 1;
}

bool u_nv_pipe::drain(std::size_t limit) {
  if (il_handleread < 0) {
    i_nlasterror = platform::win::error_invalid_handle;
    return false;
  }
  if (ib_eof) return false;
  std::size_t taken = 0;
  char chunk[65536];
  while (taken < limit) {
    pollfd p{il_handleread, POLLIN, 0};
    int r = poll(&p, 1, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      i_nlasterror = platform::win::from_errno(errno);
      return false;
    }
    if (r == 0) return true;  // nothing more right now
    if (p.revents & POLLNVAL) {
      i_nlasterror = platform::win::error_invalid_handle;
      return false;
    }
    ssize_t n = ::read(il_handleread, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      i_nlasterror = platform::win::from_errno(errno);
      return false;
    }
    if (n == 0) {
      ib_eof = true;
      return false;
    }
    is_buffer.append(chunk, static_cast<std::size_t>(n));
    taken += static_cast<std::size_t>(n);
  }
  return true;
}

std::int32_t u_nv_pipe::read(std::string& as_read) {
  if (il_handleread < 0 && is_buffer.empty()) {
    i_nlasterror = platform::win::error_invalid_handle;
    return -1;
  }
  if (il_handleread >= 0 && is_buffer.size() < static_cast<std::size_t>(max_read_bytes) &&
      !ib_eof) {
    if (!drain(static_cast<std::size_t>(max_read_bytes)) && !ib_eof && is_buffer.empty())
      return -1;
  }
  if (is_buffer.empty()) return nothing_to_read;
  std::size_t n = std::min(static_cast<std::size_t>(max_read_bytes), is_buffer.size());
  if (n < is_buffer.size() || !ib_eof) n = utf8_cut(is_buffer, n);
  if (n == 0) return nothing_to_read;
  as_read = as_text(is_buffer.substr(0, n));
  is_buffer.erase(0, n);
  return static_cast<std::int32_t>(n);
}

std::int32_t u_nv_pipe::write(const std::string& as_write) {
  // A pipe that this object also reads from is drained while the write waits for room, so
  // writing more than the pipe holds to one's own pipe does not hang.
  std::vector<u_nv_pipe*> self;
  if (il_handleread >= 0) self.push_back(this);
  return write_draining(as_write, self);
}

std::int32_t u_nv_pipe::write_draining(const std::string& bytes,
                                       const std::vector<u_nv_pipe*>& drains) {
  if (il_handlewrite < 0) {
    i_nlasterror = platform::win::error_invalid_handle;
    return -1;
  }
  SigpipeGuard guard;
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::vector<pollfd> fds;
    fds.push_back({il_handlewrite, POLLOUT, 0});
    for (u_nv_pipe* d : drains)
      if (d->il_handleread >= 0 && !d->ib_eof) fds.push_back({d->il_handleread, POLLIN, 0});
    int r = poll(fds.data(), fds.size(), -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      i_nlasterror = platform::win::from_errno(errno);
      return -1;
    }
    for (u_nv_pipe* d : drains) d->drain();
    if (fds[0].revents & POLLNVAL) {
      i_nlasterror = platform::win::error_invalid_handle;
      return -1;
    }
    if (!(fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
    // At most one pipe page per write: after POLLOUT that much always fits, so the write
    // cannot block with the pipe nearly full.
    std::size_t piece = std::min<std::size_t>(bytes.size() - done, PIPE_BUF);
    ssize_t n = ::write(il_handlewrite, bytes.data() + done, piece);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == EPIPE) guard.raised();
      i_nlasterror = platform::win::from_errno(errno);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int32_t>(done);
}

bool u_nv_pipe::close_end(int& fd) {
  if (fd < 0) return true;
  int r = close(fd);
  fd = -1;
  if (r != 0 && errno != EINTR) {
    i_nlasterror = platform::win::from_errno(errno);
    return false;
  }
  return true;
}

bool u_nv_pipe::closeread() {
  if (il_handleread < 0) {
    i_nlasterror = platform::win::error_invalid_handle;
    return false;
  }
  return close_end(il_handleread);
}

bool u_nv_pipe::closewrite() {
  if (il_handlewrite < 0) {
    i_nlasterror = platform::win::error_invalid_handle;
    return false;
  }
  return close_end(il_handlewrite);
}

bool u_nv_pipe::closeboth() {
  bool r = closeread();
  bool w = closewrite();
  return r && w;
}

void u_nv_pipe::release_read_end() {
  if (il_handleread >= 0) close(il_handleread);
  il_handleread = -1;
}

void u_nv_pipe::release_write_end() {
  if (il_handlewrite >= 0) close(il_handlewrite);
  il_handlewrite = -1;
}

}  // namespace quorin
