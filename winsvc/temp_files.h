// Temporary file paths and names: a millisecond time stamp from the session clock followed by a
// number from 1 to 32767, in the system's temporary folder ("\QUORIN\TEMP\") or as a bare name
// behind a caller's prefix. A session never hands out the same stamp and number twice, and a path
// is reserved on disk (created empty, exclusively) before it is given, so two sessions or
// processes never get the same temporary file. Not the cleaning of old temporary files, and not
// the login prefix of the name (base/temp_file_name.h reads the login for that).
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin {

// "ddmmyyyyhhmmssfff": day, month, four-digit year, hour (24 h), minutes, seconds, milliseconds,
// each zero-padded, no separators.
std::string temp_time_stamp(const platform::rt::DateTime& at);

// The numbers that follow the time stamps of one session, as session state. Seeded once from the
// system's random source (not from the clock, which made two calls of the same tick draw the
// same number), and never repeating a number under the same stamp.
class temp_name_numbers {
 public:
  static constexpr int highest = 32767;

  temp_name_numbers();
  // The stamp followed at once by a number not given before under that stamp in this session.
  // RuntimeError when all 32767 numbers of one millisecond are used (only a stopped clock does
  // that).
  std::string next(const std::string& stamp);

 private:
  std::mt19937 engine_;
  std::string stamp_;
  std::vector<bool> used_;  // by number, for stamp_
  int used_count_ = 0;
};

// The session clock's stamp followed by the session's next number.
std::string temp_name_part(platform::rt::Session& session);

// The full Windows path of a new temporary file: "\QUORIN\TEMP\" (created when missing) + stamp
// + number + "." + extension. The file exists (empty, readable and writable by this user only)
// when the path is given. Null for a null extension. RuntimeError for an extension that holds a
// path separator, ":" or a control character, and when the folder or the file cannot be
// created.
std::optional<std::string> f_get_temp_file(platform::rt::Session& session,
                                           const std::optional<std::string>& as_extension,
                                           const platform::win::DriveMap& drive);

// A name that holds no blanks and no character a Windows file name cannot (\ / : * ? " < > | and
// control characters), so that a login can never put a folder into a temporary name.
std::string temp_name_prefix(std::string_view login);

// prefix + "_" + stamp + number + "." + extension, the prefix cleaned by temp_name_prefix; a null
// prefix is "SEMLOGIN". Null for a null extension; RuntimeError for a bad extension as above.
std::optional<std::string> temp_file_name(platform::rt::Session& session,
                                          const std::optional<std::string>& prefix,
                                          const std::optional<std::string>& as_extension);

}  // namespace quorin
