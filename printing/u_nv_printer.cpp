// u_nv_printer over the registry store, and the spooling of a job to a printer's port.
#include "printing/u_nv_printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/win/registry.h"
#include "printing/ghostscript.h"

namespace quorin {

namespace win = platform::win;

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string write_file(const std::filesystem::path& path, std::string_view bytes, bool exclusive) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0640);
  if (fd < 0) return "cannot create '" + path.string() + "': " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      return "cannot write '" + path.string() + "': " + why;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 ? "" : "cannot write '" + path.string() + "'";
}

}  // namespace

std::int32_t u_nv_printer::of_getprinters(std::vector<std::string>& as_printer) {
  auto reg = win::Registry::open(drive_);
  if (!reg) {
    i_nlasterror = static_cast<std::int32_t>(reg.error());
    return -1;
  }
  auto names = reg.value().value_names(devices_key);
  if (!names) {
    if (names.error() == win::error_file_not_found) {
      as_printer.clear();
      return 0;  // no printer was ever installed
    }
    i_nlasterror = static_cast<std::int32_t>(names.error());
    return -1;
  }
  as_printer = *names;
  return static_cast<std::int32_t>(as_printer.size());
}

std::optional<std::string> u_nv_printer::of_getprinterdriver(const std::string& as_printer) {
  auto reg = win::Registry::open(drive_);
  if (!reg) return std::string();
  auto v = reg.value().get_value(devices_key, as_printer);
  if (!v) return std::string();
  return v->as_string().value_or("");
}

std::optional<std::string> u_nv_printer::of_getprinterport(const std::string&) { return std::string(); }

std::optional<std::string> u_nv_printer::of_getdefaultprinter() {
  auto reg = win::Registry::open(drive_);
  if (!reg) return std::string();
  auto v = reg.value().get_value(windows_key, "Device");
  if (!v) return std::string();
  const std::string text = v->as_string().value_or("");
  const std::size_t comma = text.find(',');
  return comma == std::string::npos ? std::string() : text.substr(0, comma);
}

bool u_nv_printer::of_setdefaultprinter(const std::string& as_printer) {
  std::vector<std::string> installed;
  if (of_getprinters(installed) < 0) return false;
  if (std::find(installed.begin(), installed.end(), as_printer) == installed.end()) {
    i_nlasterror = static_cast<std::int32_t>(win::error_file_not_found);
    return false;
  }
  const std::string value = as_printer + "," + of_getprinterdriver(as_printer).value_or("") + "," +
                            of_getprinterport(as_printer).value_or("");
  auto reg = win::Registry::open(drive_);
  if (!reg) return false;
  if (reg.value().create_key(windows_key) != win::error_success) return false;
  if (reg.value().set_value(windows_key, "Device", win::RegValue::sz(value)) != win::error_success) return false;
  // The broadcast of WM_WININICHANGE reaches no window on the server: nothing to tell.
  return true;
}

std::int32_t u_nv_printer::of_getprinterhandle(const std::string&) {
  i_nlasterror = static_cast<std::int32_t>(win::error_not_supported);
  return -1;
}

std::int32_t u_nv_printer::of_printerproperties(const std::string&) {
  i_nlasterror = static_cast<std::int32_t>(win::error_not_supported);
  return -1;
}

std::int32_t u_nv_printer::of_deletedc(std::int32_t) { return 0; }

std::int32_t u_nv_printer::of_getprinterdc(const std::string&) {
  i_nlasterror = static_cast<std::int32_t>(win::error_not_supported);
  return 0;
}

std::string u_nv_printer::print_get_printers() {
  std::vector<std::string> names;
  if (of_getprinters(names) <= 0) return "";
  std::string out;
  for (const auto& n : names) {
    if (!out.empty()) out += "\n";
    const std::string driver = of_getprinterdriver(n).value_or("");
    const std::size_t comma = driver.find(',');
    out += n + "\t" + driver.substr(0, comma) + "\t" + (comma == std::string::npos ? "" : driver.substr(comma + 1));
  }
  return out;
}

bool u_nv_printer::install(const std::string& name, const std::string& port) {
  if (name.empty() || name.find(',') != std::string::npos) return false;
  auto reg = win::Registry::open(drive_);
  if (!reg) return false;
  return reg.value().create_key(devices_key) == win::error_success &&
         reg.value().set_value(devices_key, name, win::RegValue::sz("winspool," + port)) == win::error_success;
}

std::string u_nv_printer::port_of(const std::string& name) {
  const std::string driver = of_getprinterdriver(name).value_or("");
  const std::size_t comma = driver.find(',');
  return comma == std::string::npos ? std::string() : driver.substr(comma + 1);
}

std::string u_nv_printer::spool(const std::string& printer, const std::string& document_name,
                                std::string_view postscript) {
  const std::string name = printer.empty() ? of_getdefaultprinter().value_or("") : printer;
  std::vector<std::string> installed;
  of_getprinters(installed);
  if (name.empty() || std::find(installed.begin(), installed.end(), name) == installed.end())
    return "A impressora '" + name + "' não existe.";
  const std::string port = port_of(name);
  const std::size_t colon = port.find(':');
  const std::string kind = upper(port.substr(0, colon == std::string::npos ? 0 : colon));
  const std::string target = colon == std::string::npos ? "" : port.substr(colon + 1);
  if (kind == "FILE" && !target.empty()) return write_file(drive_.map_path(target), postscript, false);
  if (kind == "SPOOL" && !target.empty()) {
    const auto folder = drive_.map_path(target);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A new file for every job: the first free number, taken with O_EXCL so that two jobs never
    // share one.
    for (int n = 1; n < 100000; ++n) {
      char file[32];
      std::snprintf(file, sizeof file, "job%05d.ps", n);
      const auto path = folder / file;
      if (std::filesystem::exists(path)) continue;
      const std::string why = write_file(path, postscript, true);
      if (why.empty() || errno != EEXIST) return why;
    }
    return "a fila da impressora '" + name + "' está cheia";
  }
  if (kind == "LP" && !target.empty()) {
    char tmpl[] = "/tmp/quorin-lp-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    if (fd < 0) return std::string("cannot create the job's file: ") + std::strerror(errno);
    ::close(fd);
    std::string why = write_file(tmpl, postscript, false);
    if (why.empty())
      why = run_program("lp", {"-d", target, "-t", document_name.empty() ? "Quorin" : document_name, "--", tmpl},
                        std::chrono::milliseconds(60000));
    ::unlink(tmpl);
    return why;
  }
  return "a impressora '" + name + "' não tem porta utilizável ('" + port + "')";
}

}  // namespace quorin
