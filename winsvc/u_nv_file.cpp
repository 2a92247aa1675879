// u_nv_file over the host's calls: open/fcntl byte-range locks for the share modes, read/write
// for data, renameat2 and temporary files for moves and copies that never leave a half-done
// target, opendir + fnmatch for listings, inotify for folder changes, statx for file times.
#include "winsvc/u_nv_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"
#include "platform/win/environment.h"
#include "winsvc/program_name.h"

namespace fs = std::filesystem;
namespace win = platform::win;
namespace rt = platform::rt;

namespace quorin {

namespace {

// The start of the name of the temporary file a copy writes before renaming it into place. A
// folder watch does not report it: the copy is reported under its target's name when it lands.
constexpr std::string_view copy_temp_prefix = ".~copy-";

// ---- share modes -------------------------------------------------------------------------------
// Every open holds shared byte-range locks (on its own open file description, so that two
// objects of one process see each other too) on bytes far beyond any data: one for "open with
// read access", one for "open with write access", one for "denies reading to others", one for
// "denies writing to others". An open first takes its own bytes, then tests the bytes that
// would conflict; taking before testing means two racing opens cannot both miss each other.
constexpr off_t lock_base = 0x7FFFFFFFFFFFF000;
enum LockByte : off_t { held_read = 0, held_write = 1, denies_read = 2, denies_write = 3 };

void take_lock(int fd, LockByte b) {
  struct flock l {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = lock_base + b;
  l.l_len = 1;
  // A shared lock conflicts with no other shared lock; a file system without locks simply
  // gives no protection.
  (void)::fcntl(fd, F_OFD_SETLK, &l);
}

bool held_by_other(int fd, LockByte b) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = lock_base + b;
  l.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

// Whether any object holds the file at `path` open (Windows refuses to delete or move it then).
bool held_open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  bool held = held_by_other(fd, held_read) || held_by_other(fd, held_write);
  ::close(fd);
  return held;
}

// Whether another object denies reading the file at `path`.
bool read_denied(int fd) { return held_by_other(fd, denies_read); }

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  fs::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  return p.parent_path().string();
}

// Windows tells a missing file (2) from a missing folder on the way to it (3).
win::ErrorCode missing_code(const std::string& path) {
  return is_dir(parent_of(path)) ? win::error_file_not_found : win::error_path_not_found;
}

bool write_all_fd(int fd, const char* data, std::size_t n, int& err) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// read() of up to `n` bytes, retried on EINTR: the count, or -1 with errno.
ssize_t read_fd(int fd, char* data, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, data, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// FILETIME of a host time, then the date-time of its SYSTEMTIME.
struct TimeConv : u_nv_winapi_gen {
  static std::optional<rt::DateTime> to_datetime(const struct statx_timestamp& ts) {
    std::int64_t secs = ts.tv_sec + 11644473600LL;
    if (secs < 0) return std::nullopt;
    std::uint64_t ticks = static_cast<std::uint64_t>(secs) * 10000000ULL + ts.tv_nsec / 100;
    stc_filetime ft;
    ft.lowdatetime = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks & 0xFFFFFFFFu));
    ft.highdatetime = static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks >> 32));
    stc_systemtime st;
    if (!filetimetosystemtime(ft, st)) return std::nullopt;
    return rt::DateTime{rt::Date{st.year, st.month, st.day},
                        rt::Time{st.hour, st.minute, st.second, st.milliseconds * 1000}};
  }
};

// Windows wildcards: "*" and "?" only; "[" is an ordinary character there.
std::string wildcard_for_fnmatch(const std::string& pattern) {
  std::string p = pattern == "*.*" ? std::string("*") : pattern;
  std::string out;
  for (char c : p) {
    if (c == '[')
      out += "[[]";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return win::fold_case(out);
}

}  // namespace

u_nv_file::u_nv_file() : i_drive(win::ProcessEnvironment{}) {}

u_nv_file::u_nv_file(win::DriveMap drive, u_nv_file_temp_paths* session_paths)
    : i_drive(std::move(drive)), i_session_paths(session_paths) {}

u_nv_file::~u_nv_file() {
  if (isopen()) close();
  if (ih_dir >= 0) ::close(ih_dir);
}

void u_nv_file::fail_errno(int err, bool creating_directory) {
  i_nlasterror = error_of_errno(err, creating_directory);
}

std::string u_nv_file::host(const std::string& windows_path) const {
  return i_drive.map_path(windows_path).string();
}

// ---- open, close, handles ----------------------------------------------------------------------

bool u_nv_file::open(const std::string& filename, filemode mode, fileaccess access,
                     filelock lock, writemode wmode) {
  if (isopen()) close();
  i_nfilemode = mode;
  i_nfileaccess = access;
  if (filename.empty()) {
    fail(win::error_path_not_found);
    return false;
  }
  std::string path = host(filename);
  bool writing = access == fileaccess::write;
  int flags = (writing ? (O_RDWR | O_CREAT) : O_RDONLY) | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == ENOENT)
      fail(missing_code(path));
    else
      fail_errno(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fail(win::error_access_denied);
    return false;
  }
  bool share_read = lock == filelock::lockwrite || lock == filelock::shared;
  bool share_write = lock == filelock::lockread || lock == filelock::shared;
  take_lock(fd, held_read);
  if (writing) take_lock(fd, held_write);
  if (!share_read) take_lock(fd, denies_read);
  if (!share_write) take_lock(fd, denies_write);
  bool conflict = held_by_other(fd, denies_read) || (writing && held_by_other(fd, denies_write)) ||
                  (!share_read && held_by_other(fd, held_read)) ||
                  (!share_write && held_by_other(fd, held_write));
  if (conflict) {
    ::close(fd);
    fail(win::error_sharing_violation);
    return false;
  }
  // Emptying waits until the share modes allow it, so a refused open destroys nothing.
  if (writing && wmode == writemode::replace && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    fail_errno(err);
    return false;
  }
  if (writing && wmode == writemode::append && ::lseek(fd, 0, SEEK_END) < 0) {
    int err = errno;
    ::close(fd);
    fail_errno(err);
    return false;
  }
  i_nfilehandle = fd;
  i_sfilefullpath = i_drive.full_path_name(filename);
  return true;
}

bool u_nv_file::open(const std::string& filename, filemode mode, fileaccess access,
                     filelock lock) {
  return open(filename, mode, access, lock, writemode::append);
}

bool u_nv_file::open(const std::string& filename, filemode mode, fileaccess access) {
  return open(filename, mode, access, filelock::lockreadwrite, writemode::append);
}

bool u_nv_file::open(const std::string& filename, filemode mode) {
  return open(filename, mode, fileaccess::read, filelock::lockreadwrite, writemode::append);
}

bool u_nv_file::open(const std::string& filename) {
  return open(filename, filemode::linemode, fileaccess::read, filelock::lockreadwrite,
              writemode::append);
}

void u_nv_file::forget_file() {
  i_nfilehandle = -1;
  i_sfilefullpath.reset();
}

bool u_nv_file::close() {
  if (i_nfilehandleduplicate >= 0) {
    closehandle(i_nfilehandleduplicate);
    i_nfilehandleduplicate = -1;
  }
  if (!isopen()) {
    fail(win::error_invalid_handle);
    return false;
  }
  int fd = i_nfilehandle;
  forget_file();
  // The descriptor is released even when close reports an error; it must not be closed again.
  if (::close(fd) != 0 && errno != EINTR) {
    fail_errno(errno);
    return false;
  }
  return true;
}

std::optional<std::int32_t> u_nv_file::gethandle() const {
  if (!isopen()) return std::nullopt;
  return i_nfilehandle;
}

void u_nv_file::sethandle(std::int32_t al_handle) {
  if (isopen()) close();
  int fd = ::fcntl(al_handle, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    fail_errno(errno);
    return;
  }
  int fl = ::fcntl(fd, F_GETFL);
  i_nfilehandle = fd;
  i_nfilemode = filemode::streammode;
  i_nfileaccess = (fl >= 0 && (fl & O_ACCMODE) != O_RDONLY) ? fileaccess::write : fileaccess::read;
  i_sfilefullpath.reset();
}

std::int32_t u_nv_file::getduplicatehandle() {
  if (!isopen()) {
    fail(win::error_invalid_handle);
    return -1;
  }
  if (i_nfilehandleduplicate >= 0) closehandle(i_nfilehandleduplicate);
  i_nfilehandleduplicate = -1;
  std::int32_t target = -1;
  if (!duplicatehandle(i_nfilehandle, target, true, i_nlasterror)) return -1;
  i_nfilehandleduplicate = target;
  return target;
}

std::optional<std::string> u_nv_file::getfullpathname() const {
  if (!isopen()) return std::nullopt;
  return i_sfilefullpath;
}

// ---- reading ------------------------------------------------------------------------------------

std::optional<std::int32_t> u_nv_file::read_bytes(std::string& out, bool whole_file) {
  out.clear();
  if (!isopen()) return std::nullopt;
  int fd = i_nfilehandle;
  if (whole_file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      fail_errno(errno);
      return -1;
    }
    std::size_t want = static_cast<std::size_t>(st.st_size);
    out.resize(want);
    std::size_t got = 0;
    while (got < want) {
      ssize_t r = read_fd(fd, out.data() + got, want - got);
      if (r < 0) {
        fail_errno(errno);
        out.clear();
        return -1;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return got == want ? nothing_to_read : -1;
  }

  std::string buf;
  bool line = i_nfilemode == filemode::linemode;
  std::size_t brk = std::string::npos;
  for (;;) {
    std::size_t before = buf.size();
    buf.resize(before + max_read_bytes);
    ssize_t r = read_fd(fd, buf.data() + before, max_read_bytes);
    if (r < 0) {
      fail_errno(errno);
      return -1;
    }
    buf.resize(before + static_cast<std::size_t>(r));
    if (!line || r == 0) break;
    brk = buf.find_first_of("\r\n", before);
    // A line longer than one read goes on until its break, so it is never cut in two.
    if (brk != std::string::npos) break;
  }
  if (buf.empty()) return nothing_to_read;
  std::int32_t delivered = static_cast<std::int32_t>(buf.size());
  if (!line || brk == std::string::npos) {
    out = std::move(buf);
    return delivered;
  }
  std::size_t brk_len = 1;
  char other = buf[brk] == '\r' ? '\n' : '\r';
  if (brk + 1 < buf.size()) {
    if (buf[brk + 1] == other) brk_len = 2;
  } else {
    // The break is the last byte read: its second half may be the next byte of the file.
    char next = 0;
    ssize_t r = read_fd(fd, &next, 1);
    if (r == 1) {
      buf += next;
      ++delivered;
      if (next == other) brk_len = 2;
    }
  }
  off_t back = static_cast<off_t>(buf.size() - brk - brk_len);
  if (back > 0 && ::lseek(fd, -back, SEEK_CUR) < 0) {
    fail_errno(errno);
    return -1;
  }
  buf.resize(brk);
  out = std::move(buf);
  return delivered;
}

std::optional<std::int32_t> u_nv_file::read(rt::Blob& lpbuffer) {
  std::string bytes;
  std::optional<std::int32_t> r = read_bytes(bytes, false);
  lpbuffer.assign(bytes.begin(), bytes.end());
  return r;
}

std::optional<std::int32_t> u_nv_file::read(std::string& lpbuffer) {
  std::string bytes;
  std::optional<std::int32_t> r = read_bytes(bytes, false);
  lpbuffer = win::cp1252_to_utf8(bytes);
  return r;
}

std::optional<std::int32_t> u_nv_file::readall(rt::Blob& lpbuffer) {
  std::string bytes;
  std::optional<std::int32_t> r = read_bytes(bytes, true);
  lpbuffer.assign(bytes.begin(), bytes.end());
  return r;
}

std::optional<std::int32_t> u_nv_file::readall(std::string& lpbuffer) {
  std::string bytes;
  std::optional<std::int32_t> r = read_bytes(bytes, true);
  lpbuffer = win::cp1252_to_utf8(bytes);
  return r;
}

// ---- writing ------------------------------------------------------------------------------------

std::optional<std::int32_t> u_nv_file::write_bytes(std::string bytes, std::size_t chunk) {
  if (!isopen()) return std::nullopt;
  if (bytes.size() > chunk) bytes.resize(chunk);
  if (i_nfilemode == filemode::linemode) bytes += "\r\n";
  int err = 0;
  if (!write_all_fd(i_nfilehandle, bytes.data(), bytes.size(), err)) {
    // Writing through a handle opened for reading is refused as Windows refuses it.
    i_nlasterror = err == EBADF ? win::error_access_denied : error_of_errno(err);
    return -1;
  }
  return static_cast<std::int32_t>(bytes.size());
}

std::optional<std::int32_t> u_nv_file::write(const std::string& lpbuffer) {
  return write_bytes(win::utf8_to_cp1252(lpbuffer), std::string::npos);
}

std::optional<std::int32_t> u_nv_file::write(const rt::Blob& lpbuffer) {
  return write_bytes(std::string(lpbuffer.begin(), lpbuffer.end()), std::string::npos);
}

std::optional<std::int32_t> u_nv_file::writeall(const rt::Blob& lpbuffer) { return write(lpbuffer); }

std::optional<std::int32_t> u_nv_file::writeall(const std::string& lpbuffer) {
  return write(lpbuffer);
}

std::optional<std::int32_t> u_nv_file::writeall_padrao(const std::string& lpbuffer) {
  return write(lpbuffer);
}

std::optional<std::int32_t> u_nv_file::write_blob(const rt::Blob& lpbuffer,
                                                  std::int32_t al_chunk_size) {
  return write_bytes(std::string(lpbuffer.begin(), lpbuffer.end()),
                     static_cast<std::size_t>(std::max<std::int32_t>(al_chunk_size, 0)));
}

std::optional<std::int32_t> u_nv_file::writeall_blob(const rt::Blob& lpbuffer) {
  return write(lpbuffer);
}

std::optional<std::int64_t> u_nv_file::seek(std::int64_t position, seektype origim) {
  if (!isopen()) return std::nullopt;
  int whence = origim == seektype::frombeginning ? SEEK_SET
               : origim == seektype::fromcurrent ? SEEK_CUR
                                                 : SEEK_END;
  off_t r = ::lseek(i_nfilehandle, static_cast<off_t>(position), whence);
  if (r < 0) {
    fail_errno(errno);
    return -1;
  }
  return static_cast<std::int64_t>(r);
}

std::optional<std::int64_t> u_nv_file::length() {
  if (!isopen()) return std::nullopt;
  struct stat st {};
  if (::fstat(i_nfilehandle, &st) != 0) {
    fail_errno(errno);
    return -1;
  }
  return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

// ---- files and directories by name --------------------------------------------------------------

bool u_nv_file::exists(const std::string& lpfilepath) const {
  if (lpfilepath.empty()) return false;
  struct stat st {};
  return ::stat(host(lpfilepath).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool u_nv_file::directoryexists(const std::string& p_spath) const {
  return !p_spath.empty() && is_dir(host(p_spath));
}

bool u_nv_file::createdirectory(const std::string& lpnewdirectory) {
  if (lpnewdirectory.empty()) {
    fail(win::error_path_not_found);
    return false;
  }
  std::string path = host(lpnewdirectory);
  if (::mkdir(path.c_str(), 0777) != 0) {
    if (errno == ENOENT)
      fail(win::error_path_not_found);
    else
      fail_errno(errno, true);
    return false;
  }
  return true;
}

bool u_nv_file::remove(const std::string& lpfilepath) {
  std::string path = host(lpfilepath);
  if (held_open(path)) {
    fail(win::error_sharing_violation);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT)
      fail(missing_code(path));
    else
      fail_errno(errno);
    return false;
  }
  return true;
}

namespace {

// Copies the bytes, permissions and times of `from` into a new temporary file beside `to`,
// then puts it in place: with `no_replace` only when `to` does not exist. 0 or an errno value
// (EEXIST when `to` exists and may not be replaced); a temporary file never stays behind.
int copy_into_place(int src, const struct stat& st, const std::string& to, bool no_replace) {
  std::string folder = parent_of(to);
  std::string tmpl = (folder.empty() ? std::string(".") : folder) + "/" + std::string(copy_temp_prefix) + "XXXXXX";
  int dst = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (dst < 0) return errno;
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t r = read_fd(src, buf.data(), buf.size());
    if (r < 0) {
      err = errno;
      break;
    }
    if (r == 0) break;
    if (!write_all_fd(dst, buf.data(), static_cast<std::size_t>(r), err)) break;
  }
  if (err == 0 && ::fchmod(dst, st.st_mode & 07777) != 0) err = errno;
  if (err == 0) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(dst, times) != 0) err = errno;
  }
  if (::close(dst) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0) {
    int r = no_replace ? ::renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE)
                       : ::rename(tmpl.c_str(), to.c_str());
    if (r != 0) err = errno;
  }
  if (err != 0) ::unlink(tmpl.c_str());
  return err;
}

}  // namespace

bool u_nv_file::copy(const std::string& lpexistingfilename, const std::string& lpnewfilename,
                     bool bfailifexists) {
  std::string from = host(lpexistingfilename);
  std::string to = host(lpnewfilename);
  int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (src < 0) {
    if (errno == ENOENT)
      fail(missing_code(from));
    else
      fail_errno(errno);
    return false;
  }
  struct stat st {};
  win::ErrorCode code = win::error_success;
  if (::fstat(src, &st) != 0)
    code = error_of_errno(errno);
  else if (S_ISDIR(st.st_mode))
    code = win::error_access_denied;
  else if (read_denied(src))
    code = win::error_sharing_violation;
  else if (path_exists(to) && bfailifexists)
    code = win::error_file_exists;
  else if (held_open(to))
    code = win::error_sharing_violation;
  else if (!is_dir(parent_of(to)))
    code = win::error_path_not_found;
  if (code == win::error_success) {
    int err = copy_into_place(src, st, to, bfailifexists);
    if (err == EEXIST)
      code = win::error_file_exists;
    else if (err == EISDIR)
      code = win::error_access_denied;
    else if (err != 0)
      code = error_of_errno(err);
  }
  ::close(src);
  if (code != win::error_success) {
    fail(code);
    return false;
  }
  return true;
}

bool u_nv_file::copy(const std::string& lpexistingfilename, const std::string& lpnewfilename) {
  return copy(lpexistingfilename, lpnewfilename, true);
}

bool u_nv_file::move(const std::string& lpsourcefilename, const std::string& lpdestfilename,
                     bool lbreplaceexisting) {
  std::string from = host(lpsourcefilename);
  return move_host(from, respelled_target(from, host(lpdestfilename), lpdestfilename),
                   lbreplaceexisting);
}

namespace {

// The last component of a Windows or host path as written.
std::string last_component(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  std::size_t at = p.find_last_of("\\/");
  return at == std::string::npos ? p : p.substr(at + 1);
}

}  // namespace

std::string u_nv_file::respelled_target(const std::string& from, const std::string& to,
                                        const std::string& written) const {
  // A target that names the source itself in other letter case (the lookup found the source)
  // is a change of spelling, as Windows does it: the new spelling is the name as written.
  std::error_code ec;
  if (!fs::equivalent(from, to, ec) || ec) return to;
  std::string name = last_component(written);
  if (name.empty() || name == fs::path(to).filename().string()) return to;
  return (fs::path(to).parent_path() / name).string();
}

bool u_nv_file::move_host(const std::string& from, const std::string& to, bool replace) {
  if (!path_exists(from)) {
    fail(missing_code(from));
    return false;
  }
  if (held_open(from) || (replace && held_open(to))) {
    fail(win::error_sharing_violation);
    return false;
  }
  if (!is_dir(parent_of(to))) {
    fail(win::error_path_not_found);
    return false;
  }
  // The target is replaced in the same step as the move (rename), never deleted beforehand.
  int r = replace ? ::rename(from.c_str(), to.c_str())
                  : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (r == 0) return true;
  int err = errno;
  if (err == EXDEV && !is_dir(from)) {
    // Another file system: copy into place, then remove the source.
    int src = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (src >= 0 && ::fstat(src, &st) == 0) {
      err = copy_into_place(src, st, to, !replace);
      ::close(src);
      if (err == 0) {
        ::unlink(from.c_str());
        return true;
      }
    } else {
      err = errno;
      if (src >= 0) ::close(src);
    }
  }
  if (err == EEXIST || err == ENOTEMPTY)
    fail(win::error_already_exists);
  else if (err == EISDIR)
    fail(win::error_access_denied);
  else
    fail_errno(err);
  return false;
}

bool u_nv_file::rename(const std::string& lpfilepath, const std::string& lpnewfilename) {
  std::string from = host(lpfilepath);
  return rename_into(from, parent_of(from), lpnewfilename);
}

bool u_nv_file::rename(const std::string& lpfilepath, const std::string& lpnewfilename,
                       const std::string& lpnewfilepath) {
  return rename_into(host(lpfilepath), host(lpnewfilepath), lpnewfilename);
}

bool u_nv_file::rename_into(const std::string& from, const std::string& folder,
                            const std::string& name) {
  // The new name stays inside its folder: "..\x" or an absolute name is refused.
  win::Result<fs::path> to = win::confined_join(folder, name);
  if (!to) {
    fail(to.error());
    return false;
  }
  return move_host(from, respelled_target(from, to->string(), name), false);
}

std::int32_t u_nv_file::copynested(const std::string& as_dirsource,
                                   const std::string& as_dirdestin) {
  std::vector<std::string> sources{addbackslash(as_dirsource)};
  std::vector<std::string> targets{addbackslash(as_dirdestin)};
  {
    // Copying a folder into itself (or below itself) would never end.
    auto canonical = [&](const std::string& windows_path) {
      std::error_code ec;
      fs::path p = fs::weakly_canonical(host(windows_path), ec);
      if (!p.has_filename()) p = p.parent_path();
      return p;
    };
    fs::path s = canonical(sources[0]), d = canonical(targets[0]);
    auto [si, di] = std::mismatch(s.begin(), s.end(), d.begin(), d.end());
    if (si == s.end()) {
      fail(win::error_invalid_parameter);
      return -1;
    }
  }
  bool failed = false;
  auto note = [&](win::ErrorCode code) {
    if (!failed) i_nlasterror = code;
    failed = true;
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string from_dir = host(sources[i]);
    DIR* d = ::opendir(from_dir.c_str());
    if (!d) {
      note(errno == ENOENT || errno == ENOTDIR ? win::error_path_not_found : error_of_errno(errno));
      continue;
    }
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // Only real folders are walked; a link to a folder could lead back into the tree.
      bool folder = ::lstat((from_dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      bool link = S_ISLNK(st.st_mode);
      if (link && is_dir(from_dir + "/" + name)) continue;
      entries.emplace_back(name, folder);
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, folder] : entries) {
      std::string src = sources[i] + name;
      std::string dst = targets[i] + name;
      if (folder) {
        if (!createdirectory(dst) && i_nlasterror != win::error_already_exists) {
          note(i_nlasterror);
          continue;
        }
        sources.push_back(src + "\\");
        targets.push_back(dst + "\\");
      } else if (!copy(src, dst, false)) {
        note(i_nlasterror);
      }
    }
  }
  if (!failed) i_nlasterror = win::error_success;
  return failed ? -1 : 0;
}

bool u_nv_file::dirlist(const std::string& searchstring, std::string& firstresult) {
  ib_finding = false;
  i_findnames.clear();
  i_findnext = 0;
  std::size_t sep = searchstring.find_last_of("\\/");
  std::string folder = sep == std::string::npos ? std::string() : searchstring.substr(0, sep + 1);
  std::string pattern = sep == std::string::npos ? searchstring : searchstring.substr(sep + 1);
  std::string dir = folder.empty() ? i_drive.working_folder().string() : host(folder);
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    fail(errno == ENOENT || errno == ENOTDIR ? win::error_path_not_found : error_of_errno(errno));
    return false;
  }
  std::string want = wildcard_for_fnmatch(pattern);
  bool at_root = fs::path(dir).lexically_normal() == i_drive.root() ||
                 fs::path(dir).lexically_normal() == i_drive.root() / "";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (at_root && (name == "." || name == "..")) continue;  // a drive's root has neither
    if (!pattern.empty() && ::fnmatch(want.c_str(), win::fold_case(name).c_str(), 0) == 0)
      names.push_back(std::move(name));
  }
  ::closedir(d);
  if (names.empty()) {
    fail(win::error_file_not_found);
    return false;
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    bool da = a == "." || a == "..", db = b == "." || b == "..";
    if (da != db) return da;
    std::string fa = win::fold_case(a), fb = win::fold_case(b);
    return fa != fb ? fa < fb : a < b;
  });
  i_findnames = std::move(names);
  ib_finding = true;
  firstresult = i_findnames[0];
  i_findnext = 1;
  return true;
}

bool u_nv_file::dirlist(std::string& firstresult) {
  if (!ib_finding) {
    fail(win::error_invalid_handle);
    return false;
  }
  if (i_findnext < i_findnames.size()) {
    firstresult = i_findnames[i_findnext++];
    return true;
  }
  ib_finding = false;
  i_findnames.clear();
  fail(win::error_no_more_files);
  return false;
}

std::optional<std::string> u_nv_file::getcurrentdirectory() {
  std::string full = i_drive.full_path_name(".");
  if (full.size() >= 2 && full[1] == ':') return full;
  return i_drive.working_folder().string();
}

std::int32_t u_nv_file::setcurrentdirectory(const std::string& lpcurrentdirectory) {
  std::string path = host(lpcurrentdirectory);
  struct stat st {};
  if (lpcurrentdirectory.empty() || ::stat(path.c_str(), &st) != 0) {
    fail(lpcurrentdirectory.empty() ? win::error_invalid_parameter : missing_code(path));
    return -1;
  }
  if (!S_ISDIR(st.st_mode)) {
    fail(win::error_directory);
    return -1;
  }
  i_drive = win::DriveMap::at(i_drive.root(), fs::path(path).lexically_normal());
  return 1;
}

std::string u_nv_file::gettemppath() {
  bool exportacao = ib_exportacao_fatura;
  std::string* slot = nullptr;
  if (i_session_paths)
    slot = exportacao ? &i_session_paths->ss_temp_path_exportacao : &i_session_paths->ss_temp_path;
  if (slot && *slot != "?") return *slot;
  std::string path = exportacao ? "\\QUORIN\\TEMP_TISS\\" : "\\QUORIN\\TEMP\\";
  if (!directoryexists(path)) {
    std::error_code ec;
    fs::create_directories(host(path), ec);
  }
  // Remembered only once it exists, so that a failed creation is tried again later.
  if (slot && directoryexists(path)) *slot = path;
  return path;
}

bool u_nv_file::gettimes(const std::string& as_file_path, rt::DateTime& adthr_creation_time,
                         rt::DateTime& adthr_last_access_time,
                         rt::DateTime& adthr_last_write_time) {
  u_nv_file f(i_drive);
  if (!f.open(as_file_path)) {
    i_nlasterror = static_cast<win::ErrorCode>(f.getlasterror());
    return false;
  }
  struct statx sx {};
  if (::statx(*f.gethandle(), "", AT_EMPTY_PATH, STATX_BTIME | STATX_ATIME | STATX_MTIME, &sx) !=
      0) {
    fail_errno(errno);
    return false;
  }
  std::optional<rt::DateTime> created =
      TimeConv::to_datetime((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
  std::optional<rt::DateTime> accessed = TimeConv::to_datetime(sx.stx_atime);
  std::optional<rt::DateTime> written = TimeConv::to_datetime(sx.stx_mtime);
  if (!created || !accessed || !written) {
    fail(win::error_invalid_parameter);
    return false;
  }
  adthr_creation_time = *created;
  adthr_last_access_time = *accessed;
  adthr_last_write_time = *written;
  return true;
}

bool u_nv_file::getfileversioninfo(const std::string& filename, stc_file_version_info&) {
  std::string path = host(filename);
  fail(path_exists(path) ? win::error_not_supported : missing_code(path));
  return false;
}

bool u_nv_file::getfileversioninfo(stc_file_version_info& fileverinfo) {
  if (!isopen() || !i_sfilefullpath) {
    fail(win::error_invalid_handle);
    return false;
  }
  return getfileversioninfo(*i_sfilefullpath, fileverinfo);
}

bool u_nv_file::dirchanges(const std::string& as_path, std::vector<std::string>& as_changes) {
  as_changes.clear();
  if (ih_dir >= 0) {
    ::close(ih_dir);
    ih_dir = -1;
  }
  std::string path = host(as_path);
  int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0) {
    fail_errno(errno);
    return false;
  }
  // Writes, and files renamed into the folder: a copy (or a move from another folder) writes
  // elsewhere or under a temporary name and lands by a rename.
  if (::inotify_add_watch(fd, path.c_str(), IN_MODIFY | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    int err = errno;
    ::close(fd);
    if (err == ENOENT)
      fail(missing_code(path));
    else if (err == ENOTDIR)
      fail(win::error_directory);
    else
      fail_errno(err);
    return false;
  }
  ih_dir = fd;
  return dirchanges(as_changes);
}

bool u_nv_file::dirchanges(std::vector<std::string>& as_changes) {
  as_changes.clear();
  if (ih_dir < 0) {
    fail(win::error_invalid_handle);
    return false;
  }
  alignas(inotify_event) char buf[64 * 1024];
  while (as_changes.empty()) {
    ssize_t n = read_fd(ih_dir, buf, sizeof buf);
    if (n <= 0) {
      fail(n < 0 ? error_of_errno(errno) : win::error_gen_failure);
      return false;
    }
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_IGNORED) {
        // The folder itself went away: nothing more will be reported.
        ::close(ih_dir);
        ih_dir = -1;
        fail(win::error_access_denied);
        return false;
      }
      if (ev->len == 0 || (ev->mask & IN_ISDIR)) continue;
      std::string name(ev->name, ::strnlen(ev->name, ev->len));
      if (name.starts_with(copy_temp_prefix)) continue;
      if (std::find(as_changes.begin(), as_changes.end(), name) == as_changes.end())
        as_changes.push_back(std::move(name));
    }
  }
  return true;
}

// ---- paths --------------------------------------------------------------------------------------

std::string u_nv_file::getfullpathname(const std::string& lppath) const {
  return i_drive.full_path_name(lppath);
}

std::string u_nv_file::getlongpathname(const std::string& lppath) {
  if (!lppath.empty() && path_exists(host(lppath))) return lppath;
  return std::string(255, ' ');
}

std::optional<std::int32_t> u_nv_file::splitfullpathname(const std::optional<std::string>& lpfullpath,
                                                         std::string& lppath,
                                                         std::string& lpfilename) const {
  if (!lpfullpath) return std::nullopt;
  std::size_t at = lpfullpath->rfind('\\');
  if (at == std::string::npos) {
    lppath.clear();
    lpfilename = *lpfullpath;
  } else {
    lppath = lpfullpath->substr(0, at);
    lpfilename = lpfullpath->substr(at + 1);
  }
  return 1;
}

std::string u_nv_file::addbackslash(const std::string& path) const {
  if (!path.empty() && path.back() == '\\') return path;
  return path + "\\";
}

std::string u_nv_file::findextension(const std::string& as_path) const {
  // PathFindExtension: the last point of the last component, unless a blank follows it.
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < as_path.size(); ++i) {
    char c = as_path[i];
    if (c == '.')
      dot = i;
    else if (c == '\\' || c == ' ')
      dot = std::string::npos;
  }
  return dot == std::string::npos ? std::string() : as_path.substr(dot);
}

bool u_nv_file::pathfindonpath(std::string& as_file, const std::vector<std::string>& as_other_dirs) {
  if (as_file.empty()) return false;
  for (const std::string& dir : as_other_dirs) {
    if (dir.empty()) continue;
    std::string candidate = addbackslash(dir) + as_file;
    if (path_exists(host(candidate))) {
      as_file = getfullpathname(candidate);
      return true;
    }
    // The program a Windows name stands for, as createprocess finds it.
    if (auto bare = without_exe(candidate); bare && is_program_file(host(*bare))) {
      as_file = getfullpathname(*bare);
      return true;
    }
  }
  if (as_file.find_first_of("\\/") != std::string::npos) return false;
  const char* path_var = std::getenv("PATH");
  std::string folders = path_var ? path_var : "";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty() || folder[0] != '/') continue;  // the current folder is not searched
    std::string candidate = folder + "/" + as_file;
    if (path_exists(candidate)) {
      as_file = fs::path(candidate).lexically_normal().string();
      return true;
    }
    if (auto bare = without_exe(candidate); bare && is_program_file(*bare)) {
      as_file = fs::path(*bare).lexically_normal().string();
      return true;
    }
  }
  return false;
}

bool u_nv_file::pathfindonpath(std::string& as_file) { return pathfindonpath(as_file, {}); }

// ---- desktop ------------------------------------------------------------------------------------

bool u_nv_file::browseforfolder(const std::string&, const std::string&, std::string&) {
  fail(win::error_not_supported);
  return false;
}

std::optional<std::string> u_nv_file::getdesktoppath() { return std::nullopt; }

std::optional<std::string> u_nv_file::getmydocumentspath() { return std::nullopt; }

}  // namespace quorin
