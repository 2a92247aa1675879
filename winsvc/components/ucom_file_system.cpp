// The file component's members over u_nv_file, behind the path check.
#include "winsvc/components/ucom_file_system.h"

#include <unistd.h>

#include "base/session_drive.h"
#include "platform/runtime/strings.h"
#include "winsvc/u_nv_file.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;
using T = ucom_file_system;

QUORIN_CLASS(ucom_file_system, uo_webgen) {
  c.function("remove", &T::remove, {"as_path"});
  c.function("create_directory", &T::create_directory, {"as_path"});
  c.function("save_to_disk", &T::save_to_disk, {rt::readonly("as_path"), rt::readonly("ab_data")});
}

namespace {

constexpr const char* kCrLf = "\r\n";

std::string error_text(const u_nv_file& file, win::ErrorCode code) {
  return file.formatmessagestring(static_cast<std::int32_t>(code));
}

}  // namespace

win::Result<std::string> ucom_file_system::writable_path(const win::DriveMap& drive, const std::string& as_path) {
  std::string path = as_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  if (path.size() >= 2 && path[1] == ':' && (path[0] == 'C' || path[0] == 'c')) path.erase(0, 2);
  const std::string lowered = rt::lower(path);
  for (std::string_view folder : writable_folders) {
    if (lowered.rfind(folder, 0) != 0) continue;
    const std::string rest = path.substr(folder.size());
    std::string base(folder.substr(0, folder.size() - 1));
    auto joined = win::confined_join(drive.map_path(base), rest);
    if (!joined) return win::fail(joined.error());
    if (rt::lower(rt::right(rt::righttrim(rest), 4)) == ".ini") return win::fail(win::error_access_denied);
    return std::string(folder) + rest;
  }
  return win::fail(win::error_access_denied);
}

std::string ucom_file_system::remove(const std::string& as_path) {
  u_nv_file file(session_drive(session()));
  const std::string failed = "Erro excluindo o arquivo '" + as_path + "'. " + kCrLf;
  auto path = writable_path(session_drive(session()), as_path);
  if (!path) return failed + error_text(file, path.error());
  if (file.remove(*path)) return {};
  return failed + file.getlasterrorstring();
}

std::string ucom_file_system::create_directory(const std::string& as_path) {
  u_nv_file file(session_drive(session()));
  auto path = writable_path(session_drive(session()), as_path);
  if (!path) return error_text(file, path.error());
  if (file.directoryexists(*path)) return {};
  if (file.createdirectory(*path)) return {};
  return file.getlasterrorstring();
}

std::string ucom_file_system::save_to_disk(const std::string& as_path, const rt::Blob& ab_data) {
  const win::DriveMap& drive = session_drive(session());
  u_nv_file target(drive);
  const std::string open_failed = "Erro abrindo o arquivo '" + as_path + "'. " + kCrLf;
  const std::string write_failed = "Erro escrevendo no arquivo '" + as_path + "'. " + kCrLf;
  auto path = writable_path(drive, as_path);
  if (!path) return open_failed + error_text(target, path.error());

  // The file itself, held against all other access until its new content is in place; opened
  // without emptying it.
  const bool existed = target.exists(*path);
  if (!target.open(*path, filemode::streammode, fileaccess::write, filelock::lockreadwrite, writemode::append))
    return open_failed + target.getlasterrorstring();
  auto give_up = [&](const std::string& text) {
    target.close();
    if (!existed) target.remove(*path);
    return text;
  };

  const std::string temp = *path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(++temp_serial_) + ".tmp";
  u_nv_file part(drive);
  if (!part.open(temp, filemode::streammode, fileaccess::write, filelock::lockreadwrite, writemode::replace))
    return give_up(open_failed + part.getlasterrorstring());
  const auto written = part.writeall(ab_data);
  if (!written || *written < 0) {
    const std::string why = part.getlasterrorstring();
    part.close();
    part.remove(temp);
    return give_up(write_failed + why);
  }
  if (!part.close()) {
    const std::string why = part.getlasterrorstring();
    part.remove(temp);
    return give_up(write_failed + why);
  }
  // The move honours the share modes, ours included: the file is let go just before it is
  // replaced in one step.
  target.close();
  if (!part.move(temp, *path, true)) {
    const std::string why = part.getlasterrorstring();
    part.remove(temp);
    if (!existed) target.remove(*path);
    return write_failed + why;
  }
  return {};
}

}  // namespace quorin
