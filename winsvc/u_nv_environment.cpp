// u_nv_environment: the host name stands for the Windows computer name.
#include "winsvc/u_nv_environment.h"

#include <unistd.h>

namespace quorin {

namespace {

std::optional<std::string> host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  std::string name(buf);
  // The computer name is the first label of the host name, as a NetBIOS name has no domain.
  if (auto dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

bool u_nv_environment::getcomputernamea(std::string& lpbuffer, std::uint32_t& nsize) const {
  std::optional<std::string> name = host_name();
  if (!name) return false;
  if (name->size() + 1 > nsize) {
    nsize = static_cast<std::uint32_t>(name->size() + 1);
    return false;
  }
  lpbuffer = *name;
  nsize = static_cast<std::uint32_t>(name->size());
  return true;
}

bool u_nv_environment::flashwindow(std::int32_t, bool) const { return false; }

std::optional<std::string> u_nv_environment::get_computer_name() const {
  std::string buffer(255, ' ');
  std::uint32_t size = 255;
  if (!getcomputernamea(buffer, size)) return std::nullopt;
  return buffer;
}

}  // namespace quorin
