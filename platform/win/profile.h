// Profile (ini) files as Windows's GetPrivateProfileString / WritePrivateProfileString treat
// them, over paths mapped by DriveMap. Sections and keys ignore letter case; a file that is not
// valid UTF-8 is read as Windows-1252 and written back in it. Not a general ini parser: no
// escapes, no inline comments (";" only starts a comment at the start of a line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/errors.h"
#include "platform/win/paths.h"

namespace platform::win {

// The value of `key` in `[section]` of `file` (a Windows path), blanks and tabs trimmed and one
// pair of enclosing quotes removed; `default_value` (trimmed of trailing blanks, as Windows does)
// when the file, the section or the key is missing. The first section and key of a name win.
std::string get_private_profile_string(const DriveMap& drive, std::string_view file,
                                       std::string_view section, std::string_view key,
                                       std::string_view default_value);

// The value read as GetPrivateProfileInt does: leading blanks, an optional sign and the decimal
// digits that follow (0 when there are none); `default_value` when the key is missing.
long get_private_profile_int(const DriveMap& drive, std::string_view file,
                             std::string_view section, std::string_view key, long default_value);

// Writes "key=value" into `[section]` of `file`, replacing the key's line where it exists,
// adding it at the end of the section (or a new section at the end of the file) otherwise, and
// creating the file when it does not exist (its folder must exist: error_path_not_found).
// Without a value the key's line is removed; without a key the whole section is. Every other
// line is kept as it was. The file is replaced atomically (a reader sees the old or the new
// file, never part of one), and writers in several processes are serialised by a lock on the
// file. A file read as Windows-1252 stays so unless the new text has characters outside that
// code page; then the file is written in UTF-8 rather than losing them. New files are UTF-8 with
// CR LF line ends. Refuses a section with "]" or line breaks, a key with "=" or line breaks, a
// value with line breaks (error_invalid_parameter), since the file could not read them back.
ErrorCode write_private_profile_string(const DriveMap& drive, std::string_view file,
                                       std::string_view section,
                                       std::optional<std::string_view> key,
                                       std::optional<std::string_view> value);

// The runtime's forms of the same reads and write (ProfileString, ProfileInt, SetProfileString):
// ProfileString is get_private_profile_string. ProfileInt gives the key's value when it is an
// integer (blanks around an optional sign and decimal digits, within 32 bits) and
// `default_value` when the file, the section or the key is missing or the value is no integer
// (GetPrivateProfileInt would read "12abc" as 12 and "abc" as 0). SetProfileString answers 1 when
// the key was written, -1 when it could not be (with the Windows code in `error` when given).
std::string profile_string(const DriveMap& drive, std::string_view file, std::string_view section,
                           std::string_view key, std::string_view default_value);
std::int32_t profile_int(const DriveMap& drive, std::string_view file, std::string_view section,
                         std::string_view key, std::int32_t default_value);
std::int32_t set_profile_string(const DriveMap& drive, std::string_view file,
                                std::string_view section, std::string_view key,
                                std::string_view value, ErrorCode* error = nullptr);

}  // namespace platform::win
