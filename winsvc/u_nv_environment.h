// u_nv_environment: the machine's name as the Win32 layer reports it. No state. Not a settings or
// environment-variable reader (platform/win/environment.h does that).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_environment : public u_nv_winapi_gen {
 public:
  // GetComputerNameA: the name into `lpbuffer` and its length into `nsize`; `nsize` holds the
  // room the caller offers (including the final NUL). False when the name cannot be read, or
  // when it does not fit (`nsize` then holds the room needed).
  bool getcomputernamea(std::string& lpbuffer, std::uint32_t& nsize) const;
  // There are no windows to flash: false.
  bool flashwindow(std::int32_t hwnd, bool bflash) const;

  // The machine's name (the host name up to its first point, at most 255 characters); null when
  // it cannot be read.
  std::optional<std::string> get_computer_name() const;
};

}  // namespace quorin
