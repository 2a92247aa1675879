// Windows paths mapped to the host: "\quorin\quorin.ini" lives under the drive root, letter case
// is ignored when a component already exists (its spelling on disk wins), and names that come
// from outside are joined to a folder only when they cannot leave it. Not a file API: callers
// open the mapped path with the host's calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/environment.h"
#include "platform/win/result.h"

namespace platform::win {

class DriveMap {
 public:
  // The drive root is QUORIN_DRIVE of `env` (a relative value is taken from `working_folder`),
  // or the folder "drive" under `working_folder` when the variable is unset or empty.
  explicit DriveMap(const Environment& env,
                    std::filesystem::path working_folder = std::filesystem::current_path());
  // A map with the given root, for tests and tools.
  static DriveMap at(std::filesystem::path root,
                     std::filesystem::path working_folder = std::filesystem::current_path());

  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& working_folder() const { return working_; }

  // The host path of a Windows path. "\a\b", "/a/b" and "C:\a\b" are under the drive root (the
  // drive letter is dropped); "a\b" (and "C:a\b") is under the working folder. "." and ".." are
  // resolved first, as Windows does, never above the drive root. Each component that exists
  // (matched without regard to case) takes its spelling on disk; from the first one that does
  // not exist on, the given spelling is kept. A trailing separator is kept. The path ends at a
  // NUL, as the C string of a Windows call does.
  std::filesystem::path map_path(std::string_view windows_path) const;

  // The full Windows path as GetFullPathName gives it: "\quorin\quorin.ini" becomes
  // "C:\quorin\quorin.ini" (letter case as given). A relative path gains the working folder's
  // place under the drive root; when the working folder is outside the drive root it stays
  // relative (normalised), so that map_path of the result is always map_path of the argument.
  std::string full_path_name(std::string_view windows_path) const;

  // The drive the root stands for.
  static constexpr std::string_view drive = "C:";

 private:
  DriveMap(std::filesystem::path root, std::filesystem::path working_folder);
  std::filesystem::path root_;
  std::filesystem::path working_;
};

// Whether the drive root exists as a folder: error_success, error_path_not_found when it does
// not exist, error_directory when it is something else. Only the setup creates the drive;
// commands refuse a missing one instead of making a mistyped QUORIN_DRIVE silently.
ErrorCode drive_exists(const DriveMap& drive);

// `untrusted_name` (one name or a relative path with "\" or "/") joined to the host folder
// `base_folder`, components matched without regard to case as map_path does. Refused with
// error_invalid_name: an empty name, NUL or control characters, ":" (drive letters and streams),
// an absolute path, a ".." component (or one of dots and blanks only, which Windows reads as
// such). Refused with error_access_denied: a result that leaves `base_folder` once symbolic links
// are resolved.
Result<std::filesystem::path> confined_join(const std::filesystem::path& base_folder,
                                            std::string_view untrusted_name);

// Letter case folded the way the stand-ins compare names (the runtime's lower; ASCII only for
// text that is not UTF-8).
std::string fold_case(std::string_view name);

}  // namespace platform::win
