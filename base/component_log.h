// The component log: the common text file "\quorin\QuorinComDW.log" to which a component, once a
// page has called its debugstart, appends indented lines "CLASS: " + three blanks per nesting
// level + text, each ended by CR LF. The switch is one per runtime session (every component-base
// object of the session logs while it is on), but only the writer that started it holds the open
// file; the others' lines go nowhere. Held by the component base, one writer per object; plain
// C++, not a business class. Not the debug output (u_nv_debugmessage.h) nor the trace.
//
// The file is UTF-8 and made readable by the server user only. It is opened for appending and
// each line is one write, so the lines of several processes interleave whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin {

// The class-wide switch i_bdebug of the component base: one per runtime session.
struct component_log_switch {
  bool i_bdebug = false;
};

class component_log {
 public:
  static constexpr std::string_view log_file = "\\quorin\\QuorinComDW.log";
  static constexpr std::int32_t indent_amount = 3;

  component_log() = default;
  ~component_log();
  component_log(const component_log&) = delete;
  component_log& operator=(const component_log&) = delete;
  component_log(component_log&& other) noexcept;
  component_log& operator=(component_log&& other) noexcept;

  // Sets the session's switch and opens the log file of the session's drive for appending. A
  // writer whose file is open already keeps it (a second debugstart opens nothing more). A failed
  // open is not reported: the lines then go nowhere.
  void debugstart(platform::rt::Session& session);
  // Clears the session's switch and closes this writer's file.
  void debugend(platform::rt::Session& session);

  // While the session's switch is on, appends the line of `class_name` at this writer's level.
  void of_log(platform::rt::Session& session, std::string_view class_name, std::string_view msg);
  // "Entering " + msg, then one level deeper.
  void of_log_enter(platform::rt::Session& session, std::string_view class_name,
                    std::string_view msg);
  // One level up, then "Exiting " + msg. The level may go below zero; such lines have no blanks.
  void of_log_exit(platform::rt::Session& session, std::string_view class_name,
                   std::string_view msg);

  // The line as written, CR LF included: the class name upper-cased, ": ", `indent` times three
  // blanks and the text, whose own line breaks become blanks so that one call is one line.
  static std::string line(std::string_view class_name, std::int32_t indent, std::string_view msg);

  bool is_open() const { return i_nlogfile >= 0; }
  std::int32_t indent() const { return il_indent; }

 private:
  void close();

  int i_nlogfile = -1;  // the descriptor of the open log file
  std::int32_t il_indent = 0;
};

}  // namespace quorin
