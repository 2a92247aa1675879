// The process-wide debug channel. Its state is the one mutable static of this layer: it stands
// for the operating system's debug channel, which is one per process, and a mutex guards it.
#include "platform/win/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/win/codepage.h"

namespace platform::win {
namespace {

struct Channel {
  std::mutex mutex;
  bool configured = false;
  enum Kind { discard, to_stderr, to_file } kind = discard;
  std::string file;
  DebugCapture* capture = nullptr;
};

Channel& channel() {
  static Channel c;  // the process's debug channel
  return c;
}

void configure_locked(Channel& c, const Environment& env) {
  std::optional<std::string> v = env.get("QUORIN_DEBUG_OUTPUT");
  c.configured = true;
  c.file.clear();
  if (!v || v->empty()) {
    c.kind = Channel::discard;
  } else if (*v == "stderr") {
    c.kind = Channel::to_stderr;
  } else {
    c.kind = Channel::to_file;
    c.file = *v;
  }
}

void write_fd(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the debug channel drops what it cannot deliver, as Windows's does
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void configure_debug_output(const Environment& env) {
  Channel& c = channel();
  std::lock_guard lock(c.mutex);
  configure_locked(c, env);
}

void output_debug_string(std::string_view text) {
  std::string line = cp1252_to_utf8(utf8_to_cp1252(text));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Channel& c = channel();
  std::lock_guard lock(c.mutex);
  if (c.capture != nullptr) {
    std::lock_guard cap(c.capture->mutex_);
    c.capture->lines_.push_back(line);
    return;
  }
  if (!c.configured) configure_locked(c, ProcessEnvironment());
  line += '\n';
  if (c.kind == Channel::to_stderr) {
    write_fd(STDERR_FILENO, line);
  } else if (c.kind == Channel::to_file) {
    // Opened per line with O_APPEND: lines of several processes interleave whole.
    int fd = ::open(c.file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      write_fd(fd, line);
      ::close(fd);
    }
  }
}

DebugCapture::DebugCapture() {
  Channel& c = channel();
  std::lock_guard lock(c.mutex);
  previous_ = c.capture;
  c.capture = this;
}

DebugCapture::~DebugCapture() {
  Channel& c = channel();
  std::lock_guard lock(c.mutex);
  // Captures end in reverse order of creation; one that ends early is unlinked from the chain.
  if (c.capture == this) {
    c.capture = previous_;
  } else {
    for (DebugCapture* p = c.capture; p != nullptr; p = p->previous_)
      if (p->previous_ == this) {
        p->previous_ = previous_;
        break;
      }
  }
}

std::vector<std::string> DebugCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void DebugCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace platform::win
