// The ".exe" rule of program names over stat and access.
#include "winsvc/program_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace quorin {

bool is_program_file(const std::string& host_path) {
  struct stat st {};
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host_path.c_str(), X_OK) == 0;
}

std::optional<std::string> without_exe(const std::string& name) {
  static constexpr char ending[] = ".exe";
  if (name.size() <= 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[name.size() - 4 + i]);
    if (std::tolower(c) != ending[i]) return std::nullopt;
  }
  return name.substr(0, name.size() - 4);
}

}  // namespace quorin
