// u_nv_debugmessage, f_debug and messagebox over the platform's debug output.
#include "base/u_nv_debugmessage.h"

#include "platform/runtime/strings.h"
#include "platform/win/debug_output.h"

namespace quorin {

std::string u_nv_debugmessage::line(const std::string& messagetext) const {
  if (is_prefix.empty()) return messagetext;
  return "[" + is_prefix + "]\t" + messagetext;
}

bool u_nv_debugmessage::debugmessage(const std::string& messagetext) const {
  platform::win::output_debug_string(line(messagetext));
  return false;
}

void u_nv_debugmessage::set_prefix(const std::optional<std::string>& as_prefix) {
  if (!as_prefix || platform::rt::trim(*as_prefix).empty()) return;
  is_prefix = *as_prefix;
}

void f_debug(platform::rt::Session&, const std::string& as_msg) {
  u_nv_debugmessage().debugmessage(as_msg);
}

std::int16_t messagebox(platform::rt::Session& session, const std::string& as_caption,
                        const std::string& as_text) {
  return messagebox(session, as_caption, as_text, icon::information);
}

std::int16_t messagebox(platform::rt::Session& session, const std::string&,
                        const std::string& as_text, icon) {
  f_debug(session, "==== MESSAGEBOX ====");
  f_debug(session, as_text);
  f_debug(session, "====================");
  return 1;
}

}  // namespace quorin
