// The component log writer (component_log.h).
#include "base/component_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/session_drive.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;

component_log::~component_log() { close(); }

component_log::component_log(component_log&& other) noexcept
    : i_nlogfile(std::exchange(other.i_nlogfile, -1)), il_indent(other.il_indent) {}

component_log& component_log::operator=(component_log&& other) noexcept {
  if (this != &other) {
    close();
    i_nlogfile = std::exchange(other.i_nlogfile, -1);
    il_indent = other.il_indent;
  }
  return *this;
}

void component_log::close() {
  if (i_nlogfile >= 0) ::close(i_nlogfile);
  i_nlogfile = -1;
}

void component_log::debugstart(rt::Session& session) {
  session.state<component_log_switch>().i_bdebug = true;
  if (is_open()) return;
  const auto path = session_drive(session).map_path(log_file);
  i_nlogfile = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void component_log::debugend(rt::Session& session) {
  session.state<component_log_switch>().i_bdebug = false;
  close();
}

std::string component_log::line(std::string_view class_name, std::int32_t indent,
                                std::string_view msg) {
  std::string text(msg);
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return rt::upper(class_name) + ": " + std::string(indent > 0 ? indent * indent_amount : 0, ' ') +
         text + "\r\n";
}

void component_log::of_log(rt::Session& session, std::string_view class_name,
                           std::string_view msg) {
  if (!session.state<component_log_switch>().i_bdebug || !is_open()) return;
  const std::string text = line(class_name, il_indent, msg);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(i_nlogfile, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk or a closed file: the log loses the line, nothing else
    done += static_cast<std::size_t>(n);
  }
}

void component_log::of_log_enter(rt::Session& session, std::string_view class_name,
                                 std::string_view msg) {
  of_log(session, class_name, "Entering " + std::string(msg));
  ++il_indent;
}

void component_log::of_log_exit(rt::Session& session, std::string_view class_name,
                                std::string_view msg) {
  --il_indent;
  of_log(session, class_name, "Exiting " + std::string(msg));
}

}  // namespace quorin
