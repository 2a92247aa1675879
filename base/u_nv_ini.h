// u_nv_ini: the settings files. A settings object reads the client settings file of the
// installation the ASP session names (session value "root": "\quorin\webclientes\" + root +
// "\quorin.ini"), key by key with fallback to the main settings file "\quorin\quorin.ini", or
// the main file alone. The default file is computed once per runtime session, by the first
// settings object made in it. Files are read on every call, so a changed file counts at the next
// read. Not the settings table (settings_lookup.h) nor the profile format (platform/win/profile.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

class u_nv_ini {
 public:
  // The main settings file, as written: no drive.
  static constexpr std::string_view main_file = "\\quorin\\quorin.ini";
  // Where the client settings files live, one folder per installation.
  static constexpr std::string_view clients_folder = "\\quorin\\webclientes\\";

  // Bound to the session's default file (init).
  explicit u_nv_ini(platform::rt::Session& session);

  // The full path of the file in use ("C:\quorin\quorin.ini"); empty when the session's "root"
  // was refused, so that no file is in use (a test for the file's existence then fails).
  std::string getfilename();
  // Uses `filename` from now on; it is the main file when its full path is the main file's
  // (letter case ignored).
  void setfilename(const std::string& filename);
  // setfilename, and the session's later settings objects use that file too.
  void set_file_name_default(const std::string& filename);
  bool is_main() const { return ib_mainquorinini; }
  // The session's "root" named no single folder, so no client file is in use.
  bool is_refused() const { return is_filename && is_filename->empty(); }

  // A key of the file in use; with a client file in use, a key it lacks (or holds as exactly
  // "?!", or -54321 for integers) is read from the main file with the caller's default.
  std::string getstring(const std::string& as_section, const std::string& as_key,
                        const std::string& as_default);
  std::int32_t getint(const std::string& as_section, const std::string& as_key,
                      std::int32_t ai_default);
  // The value's first letter, upper-cased: S, Y, T or V true; N or F false; anything else (an
  // empty value, a digit, a blank) the default. A missing key reads as the default.
  bool getboolean(const std::string& as_section, const std::string& as_key, bool ab_default);
  // Writes the key into the file in use (the client file when one is in use): 1, or -1 when it
  // could not be written or no file is in use.
  std::int32_t set(const std::string& as_section, const std::string& as_key,
                   const std::string& as_value);

  // Plain reads of any settings file, without fallback.
  std::string getstring(const std::string& as_filename, const std::string& as_section,
                        const std::string& as_key, const std::string& as_default);
  std::int32_t getint(const std::string& as_filename, const std::string& as_section,
                      const std::string& as_key, std::int32_t ai_default);

  // The client folder name a session value "root" may hold: one folder name, nothing that could
  // reach another folder or alias one (separators, a drive or stream ":", "." and "..", blanks
  // or dots at the end, characters Windows refuses in names, control characters).
  static bool valid_root(std::string_view root);

 private:
  void init();
  void ensure_init() {
    if (!is_filename) init();
  }
  // The client file when the ASP session names a valid "root", the main file when it names none,
  // "" when it names something that is no single folder.
  std::string getfilenamedefault();

  platform::rt::Session& session_;
  std::optional<std::string> is_filename;  // nullopt until init ran
  bool ib_mainquorinini = false;
};

// A new settings object bound to the session's default file; it belongs to the caller.
u_nv_ini f_get_ini(platform::rt::Session& session);

}  // namespace quorin
