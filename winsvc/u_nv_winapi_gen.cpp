// u_nv_winapi_gen: error texts and the shared descriptor calls of the Win32 wrapper classes.
// Not where the wrappers keep their error codes: each descendant keeps its own.
#include "winsvc/u_nv_winapi_gen.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace quorin {

std::string u_nv_winapi_gen::formatmessagestring(std::int32_t erro) const {
  std::optional<std::string> text =
      platform::win::system_error_text(static_cast<platform::win::ErrorCode>(erro));
  if (!text) return std::string(255, ' ');
  return *text;
}

bool u_nv_winapi_gen::closehandle(std::int32_t handle) {
  if (handle < 0) return false;
  // Linux releases the descriptor even when close reports EINTR; retrying could close another.
  return ::close(handle) == 0 || errno == EINTR;
}

std::int32_t u_nv_winapi_gen::duplicatehandle(std::int32_t source, std::int32_t& target,
                                              bool inheritable, platform::win::ErrorCode& error) {
  int fd = ::fcntl(source, inheritable ? F_DUPFD : F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = error_of_errno(errno);
    return 0;
  }
  target = fd;
  return 1;
}

std::int32_t u_nv_winapi_gen::waitforsingleobject(std::int32_t handle, std::int32_t milliseconds) {
  if (handle < 0) return -1;
  pollfd p{handle, POLLIN, 0};
  for (;;) {
    int r = ::poll(&p, 1, milliseconds < 0 ? -1 : milliseconds);
    if (r > 0) return (p.revents & POLLNVAL) ? -1 : 0;
    if (r == 0) return 258;
    if (errno != EINTR) return -1;
  }
}

bool u_nv_winapi_gen::filetimetosystemtime(const stc_filetime& ft, stc_systemtime& st) {
  std::uint64_t ticks = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(ft.highdatetime))
                         << 32) |
                        static_cast<std::uint32_t>(ft.lowdatetime);
  if (ticks >= 0x8000000000000000ULL) return false;  // Windows refuses the top half
  std::uint64_t ms_total = ticks / 10000;
  std::int64_t days = static_cast<std::int64_t>(ms_total / 86400000ULL);
  std::uint64_t ms_of_day = ms_total % 86400000ULL;
  // 1601-01-01 was a Monday.
  int dow = static_cast<int>((days + 1) % 7);
  // Civil date from days since 1601-01-01 (Howard Hinnant's algorithm, shifted to 1970).
  std::int64_t z = days - 134774 + 719468;  // days from 1601 to 1970 is 134774
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  if (y > 30827) return false;
  st.year = static_cast<std::int16_t>(y);
  st.month = static_cast<std::int16_t>(m);
  st.dayofweek = static_cast<std::int16_t>(dow);
  st.day = static_cast<std::int16_t>(d);
  st.hour = static_cast<std::int16_t>(ms_of_day / 3600000);
  st.minute = static_cast<std::int16_t>(ms_of_day / 60000 % 60);
  st.second = static_cast<std::int16_t>(ms_of_day / 1000 % 60);
  st.milliseconds = static_cast<std::int16_t>(ms_of_day % 1000);
  return true;
}

std::int32_t u_nv_winapi_gen::sendmessage(std::int32_t, std::uint32_t, std::int32_t,
                                          const std::string&) {
  return 0;
}

}  // namespace quorin
