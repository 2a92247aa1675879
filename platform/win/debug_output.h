// The stand-in of the Windows debug output (OutputDebugString): one channel per process that
// takes single text lines. Where they go is chosen by QUORIN_DEBUG_OUTPUT: "stderr", a file path
// (lines are appended), or nowhere when it is unset or empty. Tests capture the lines instead.
// Not a log: no time stamps, levels or rotation.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/environment.h"

namespace platform::win {

// Sends one line. Like OutputDebugStringA, the text passes through the ANSI code page
// (Windows-1252): characters outside it arrive as '?'. A line end is added when the text has
// none. Safe from any thread.
void output_debug_string(std::string_view text);

// Chooses the channel's destination from QUORIN_DEBUG_OUTPUT of `env`. Until this is called the
// process environment decides, at the first line.
void configure_debug_output(const Environment& env);

// While an object lives, the lines sent by the process are kept in it (and go nowhere else). The
// newest capture gets them when captures nest.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // The lines captured so far, without their line ends.
  std::vector<std::string> lines() const;
  void clear();

 private:
  friend void output_debug_string(std::string_view text);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  DebugCapture* previous_ = nullptr;
};

}  // namespace platform::win
