// The session's drive map, kept as session state.
#include "base/session_drive.h"

#include <optional>
#include <utility>

#include "platform/win/environment.h"

namespace quorin {

// Session state is found by its type's name, so the type has external linkage: a library
// folder's classes.so carries its own copy of this code and must reach the same state.
struct SessionDrive {
  std::optional<platform::win::DriveMap> drive;
};

const platform::win::DriveMap& session_drive(platform::rt::Session& session) {
  auto& state = session.state<SessionDrive>();
  if (!state.drive) state.drive.emplace(platform::win::ProcessEnvironment{});
  return *state.drive;
}

void set_session_drive(platform::rt::Session& session, platform::win::DriveMap drive) {
  session.state<SessionDrive>().drive = std::move(drive);
}

bool is_single_folder_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return name.front() != ' ' && name.back() != ' ' && name.back() != '.';
}

}  // namespace quorin
