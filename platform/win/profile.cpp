// Profile (ini) file reading and writing. A file is held as its lines, each with its own line
// end, so that a write changes only the lines it must.
#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/runtime/strings.h"
#include "platform/win/codepage.h"

namespace platform::win {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" (the last line of a file without a final line end)
};

struct IniText {
  std::vector<Line> lines;
  bool legacy = false;  // read as Windows-1252
  bool bom = false;
  std::string eol = "\r\n";  // line end for new lines: the file's first one
};

IniText decode(std::string bytes) {
  IniText out;
  if (bytes.compare(0, utf8_bom.size(), utf8_bom) == 0) {
    out.bom = true;
    bytes.erase(0, utf8_bom.size());
  }
  if (!rt::utf8_valid(bytes)) {
    out.legacy = true;
    bytes = cp1252_to_utf8(bytes);
  }
  bool first = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t j = bytes.find('\n', i);
    Line l;
    if (j == std::string::npos) {
      l.text = bytes.substr(i);
      i = bytes.size();
    } else {
      bool cr = j > i && bytes[j - 1] == '\r';
      l.text = bytes.substr(i, j - i - (cr ? 1 : 0));
      l.end = cr ? "\r\n" : "\n";
      if (first) out.eol = l.end;
      first = false;
      i = j + 1;
    }
    out.lines.push_back(std::move(l));
  }
  return out;
}

std::string encode(const IniText& t) {
  std::string text;
  for (const Line& l : t.lines) text += l.text + l.end;
  if (t.legacy && fits_cp1252(text)) return utf8_to_cp1252(text);
  return (t.bom ? std::string(utf8_bom) : std::string()) + text;
}

std::string_view trim_blanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// What a line is: a section header, a key line, or anything else (comment, blank, junk).
struct Parsed {
  enum Kind { other, section, key } kind = other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed
};

Parsed parse_line(std::string_view line) {
  std::string_view t = trim_blanks(line);
  Parsed p;
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    std::size_t close = t.find(']');
    p.kind = Parsed::section;
    p.name = trim_blanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return p;
  }
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return p;
  p.kind = Parsed::key;
  p.name = trim_blanks(t.substr(0, eq));
  p.value = trim_blanks(t.substr(eq + 1));
  return p;
}

// Line index of the first section named `section`, or npos; `end` gets the index after its last
// line (the next header or the end of the file).
std::size_t find_section(const IniText& t, std::string_view section, std::size_t& end) {
  std::string want = fold_case(trim_blanks(section));
  for (std::size_t i = 0; i < t.lines.size(); ++i) {
    Parsed p = parse_line(t.lines[i].text);
    if (p.kind != Parsed::section || fold_case(p.name) != want) continue;
    end = i + 1;
    while (end < t.lines.size() && parse_line(t.lines[end].text).kind != Parsed::section) ++end;
    return i;
  }
  return std::string::npos;
}

std::size_t find_key(const IniText& t, std::size_t from, std::size_t to, std::string_view key) {
  std::string want = fold_case(trim_blanks(key));
  for (std::size_t i = from; i < to; ++i) {
    Parsed p = parse_line(t.lines[i].text);
    if (p.kind == Parsed::key && fold_case(p.name) == want) return i;
  }
  return std::string::npos;
}

// Reads the file; nullopt when it cannot be read (missing or unreadable: the caller's default).
std::optional<std::string> read_all(int fd) {
  std::string out;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out = read_all(fd);
  ::close(fd);
  return out;
}

std::optional<std::string> lookup(const DriveMap& drive, std::string_view file,
                                  std::string_view section, std::string_view key) {
  std::optional<std::string> bytes = read_file(drive.map_path(file));
  if (!bytes) return std::nullopt;
  IniText t = decode(std::move(*bytes));
  std::size_t end = 0;
  std::size_t s = find_section(t, section, end);
  if (s == std::string::npos) return std::nullopt;
  std::size_t k = find_key(t, s + 1, end, key);
  if (k == std::string::npos) return std::nullopt;
  std::string_view v = parse_line(t.lines[k].text).value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// An open file descriptor closed on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

ErrorCode write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return from_errno(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return error_success;
}

// Applies the change to the lines; false when nothing changes.
bool apply(IniText& t, std::string_view section, std::optional<std::string_view> key,
           std::optional<std::string_view> value) {
  std::size_t end = 0;
  std::size_t s = find_section(t, section, end);
  if (!key) {
    if (s == std::string::npos) return false;
    t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(s),
                  t.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return true;
  }
  std::string line = std::string(trim_blanks(*key)) + "=" + std::string(value.value_or(""));
  if (s == std::string::npos) {
    if (!value) return false;
    if (!t.lines.empty() && t.lines.back().end.empty()) t.lines.back().end = t.eol;
    t.lines.push_back({"[" + std::string(trim_blanks(section)) + "]", t.eol});
    t.lines.push_back({line, t.eol});
    return true;
  }
  std::size_t k = find_key(t, s + 1, end, *key);
  if (!value) {
    if (k == std::string::npos) return false;
    t.lines.erase(t.lines.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
  }
  if (k != std::string::npos) {
    t.lines[k].text = line;
    return true;
  }
  // After the section's last line that is not blank.
  std::size_t at = end;
  while (at > s + 1 && trim_blanks(t.lines[at - 1].text).empty()) --at;
  if (t.lines[at - 1].end.empty()) t.lines[at - 1].end = t.eol;
  t.lines.insert(t.lines.begin() + static_cast<std::ptrdiff_t>(at), Line{line, t.eol});
  return true;
}

}  // namespace

std::string get_private_profile_string(const DriveMap& drive, std::string_view file,
                                       std::string_view section, std::string_view key,
                                       std::string_view default_value) {
  std::optional<std::string> v = lookup(drive, file, section, key);
  if (v) return *v;
  std::size_t e = default_value.find_last_not_of(' ');
  return std::string(e == std::string_view::npos ? std::string_view{} : default_value.substr(0, e + 1));
}

long get_private_profile_int(const DriveMap& drive, std::string_view file,
                             std::string_view section, std::string_view key, long default_value) {
  std::optional<std::string> v = lookup(drive, file, section, key);
  if (!v) return default_value;
  std::string_view s = trim_blanks(*v);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > static_cast<long long>(LONG_MAX)) {
      n = static_cast<long long>(LONG_MAX) + (negative ? 1 : 0);
      break;
    }
  }
  return static_cast<long>(negative ? -n : n);
}

ErrorCode write_private_profile_string(const DriveMap& drive, std::string_view file,
                                       std::string_view section,
                                       std::optional<std::string_view> key,
                                       std::optional<std::string_view> value) {
  std::string_view sec = trim_blanks(section);
  if (sec.empty() || has_line_break(sec) || sec.find(']') != std::string_view::npos ||
      (key && (trim_blanks(*key).empty() || has_line_break(*key) ||
               key->find('=') != std::string_view::npos)) ||
      (value && has_line_break(*value)) || file.empty())
    return error_invalid_parameter;
  std::filesystem::path path = drive.map_path(file);
  bool removing = !key || !value;
  // Lock the file, then make sure the path still names the locked file: a writer that held the
  // lock before may have renamed a new file over it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int flags = O_RDWR | O_CLOEXEC | (removing ? 0 : O_CREAT);
    Fd fd(::open(path.c_str(), flags, 0666));
    if (fd.get() < 0) {
      if (errno == ENOENT && removing) return error_success;  // nothing to remove
      if (errno == ENOENT) return error_path_not_found;
      return from_errno(errno);
    }
    if (::flock(fd.get(), LOCK_EX) != 0) return from_errno(errno);
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0) return from_errno(errno);
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev)
      continue;
    std::optional<std::string> bytes = read_all(fd.get());
    if (!bytes) return from_errno(errno);
    IniText t = decode(std::move(*bytes));
    if (!apply(t, section, key, value)) return error_success;
    std::string out = encode(t);
    std::string tmp = path.string() + ".XXXXXX";
    Fd tf(::mkstemp(tmp.data()));
    if (tf.get() < 0) return from_errno(errno);
    ErrorCode e = write_all(tf.get(), out);
    if (e == error_success && ::fchmod(tf.get(), held.st_mode & 07777) != 0) e = from_errno(errno);
    if (e == error_success && ::fsync(tf.get()) != 0) e = from_errno(errno);
    if (e == error_success && ::rename(tmp.c_str(), path.c_str()) != 0) e = from_errno(errno);
    if (e != error_success) ::unlink(tmp.c_str());
    return e;
  }
  return error_sharing_violation;
}

std::string profile_string(const DriveMap& drive, std::string_view file, std::string_view section,
                           std::string_view key, std::string_view default_value) {
  return get_private_profile_string(drive, file, section, key, default_value);
}

std::int32_t profile_int(const DriveMap& drive, std::string_view file, std::string_view section,
                         std::string_view key, std::int32_t default_value) {
  std::optional<std::string> v = lookup(drive, file, section, key);
  if (!v) return default_value;
  std::string_view s = trim_blanks(*v);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return default_value;
  std::int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return default_value;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return default_value;
  return static_cast<std::int32_t>(n);
}

std::int32_t set_profile_string(const DriveMap& drive, std::string_view file,
                                std::string_view section, std::string_view key,
                                std::string_view value, ErrorCode* error) {
  ErrorCode e = write_private_profile_string(drive, file, section, key, value);
  if (error) *error = e;
  return e == error_success ? 1 : -1;
}

}  // namespace platform::win
