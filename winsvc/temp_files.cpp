// Temporary file paths and names (temp_files.h).
#include "winsvc/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime/error.h"
#include "winsvc/u_nv_file.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

namespace {

// An extension is used as given, but it must stay part of one file name.
void check_extension(const std::string& extension) {
  for (unsigned char c : extension) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':')
      throw rt::RuntimeError("extensão inválida para arquivo temporário: '" + extension + "'");
  }
}

bool forbidden_in_name(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == ' ' || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

}  // namespace

std::string temp_time_stamp(const rt::DateTime& at) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%04d%02d%02d%02d%03d", at.date.day, at.date.month,
                at.date.year, at.time.hour, at.time.minute, at.time.second,
                at.time.microsecond / 1000);
  return buf;
}

temp_name_numbers::temp_name_numbers() : used_(highest + 1, false) {
  std::random_device source;
  std::seed_seq seed{source(), source(), source(), source()};
  engine_.seed(seed);
}

std::string temp_name_numbers::next(const std::string& stamp) {
  if (stamp != stamp_) {
    stamp_ = stamp;
    used_.assign(highest + 1, false);
    used_count_ = 0;
  }
  if (used_count_ >= highest)
    throw rt::RuntimeError("não há mais nomes temporários livres para o instante " + stamp);
  std::uniform_int_distribution<int> draw(1, highest);
  int n = draw(engine_);
  // A number used already gives way to the next free one, so a call never keeps drawing.
  while (used_[n]) n = n == highest ? 1 : n + 1;
  used_[n] = true;
  ++used_count_;
  return stamp + std::to_string(n);
}

std::string temp_name_part(rt::Session& session) {
  return session.state<temp_name_numbers>().next(temp_time_stamp(session.clock().now()));
}

std::optional<std::string> f_get_temp_file(rt::Session& session,
                                           const std::optional<std::string>& as_extension,
                                           const win::DriveMap& drive) {
  if (!as_extension) return std::nullopt;
  check_extension(*as_extension);
  u_nv_file file(drive, &session.state<u_nv_file_temp_paths>());
  const std::string folder = file.gettemppath();
  // The folder is mapped once: mapping each name would read the whole folder per call. The names
  // are digits and the extension, so the host name is the name as made.
  const std::filesystem::path host_folder = drive.map_path(folder);
  // A name can exist already when another process drew the same stamp and number: the exclusive
  // creation tells, and the next number is tried.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = temp_name_part(session) + "." + *as_extension;
    const std::string path = folder + name;
    const std::filesystem::path host = host_folder / name;
    int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST)
      throw rt::RuntimeError("não foi possível criar o arquivo temporário " + path + ": " +
                             std::strerror(errno));
  }
  throw rt::RuntimeError("não foi possível criar um arquivo temporário novo em " + folder);
}

std::string temp_name_prefix(std::string_view login) {
  std::string out;
  out.reserve(login.size());
  for (unsigned char c : login)
    if (!forbidden_in_name(c)) out.push_back(static_cast<char>(c));
  return out;
}

std::optional<std::string> temp_file_name(rt::Session& session,
                                          const std::optional<std::string>& prefix,
                                          const std::optional<std::string>& as_extension) {
  if (!as_extension) return std::nullopt;
  check_extension(*as_extension);
  const std::string head = prefix ? temp_name_prefix(*prefix) : std::string("SEMLOGIN");
  return head + "_" + temp_name_part(session) + "." + *as_extension;
}

}  // namespace quorin
