// u_nv_debugmessage and the system's debug-output functions: single text lines to the Windows
// debug output (platform/win's debug output), with an optional bracketed prefix; f_debug writes a
// line without one, and messagebox, since nothing on the server may show a dialog, writes its text
// between two marker lines. Not the component log (component_log.h) nor the trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/runtime/session.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_debugmessage : public u_nv_winapi_gen {
 public:
  // Sends "[" + prefix + "]" + tab + `messagetext` when the prefix is not empty, else the text
  // alone. Always false (no caller uses the result).
  bool debugmessage(const std::string& messagetext) const;
  // A null text, or one that is empty after trimming blanks, leaves the prefix as it is; any
  // other text becomes the prefix as passed, blanks included.
  void set_prefix(const std::optional<std::string>& as_prefix);

  // The line debugmessage sends.
  std::string line(const std::string& messagetext) const;
  const std::string& prefix() const { return is_prefix; }

 private:
  std::string is_prefix;
};

// Writes `as_msg` as one debug-output line without prefix.
void f_debug(platform::rt::Session& session, const std::string& as_msg);

// The icons of the runtime's message box; none of them is shown or written.
enum class icon { information, stopsign, exclamation, question, none };

// The system's message box: shows nothing, writes "==== MESSAGEBOX ====", `as_text` and twenty
// equals signs as three debug-output lines and returns 1. Caption and icon are not written.
std::int16_t messagebox(platform::rt::Session& session, const std::string& as_caption,
                        const std::string& as_text);
std::int16_t messagebox(platform::rt::Session& session, const std::string& as_caption,
                        const std::string& as_text, icon as_icon);

}  // namespace quorin
