// The drive a runtime session maps its Windows paths through ("\quorin\quorin.ini" and its kin).
// By default the drive that QUORIN_DRIVE names, read once per session; a host or a test gives a
// session its own. Not the mapping itself, which is platform/win's DriveMap.
#pragma once

#include <string_view>

#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin {

// The session's drive map.
const platform::win::DriveMap& session_drive(platform::rt::Session& session);
// Gives the session another drive from now on.
void set_session_drive(platform::rt::Session& session, platform::win::DriveMap drive);

// Whether a name from outside (a session value, an application word) names one folder and only
// that: no separators, no drive or stream ":", not "." or "..", no blank at either end or dot at
// the end (Windows drops them, so "a." is "a"), no character Windows refuses in names, no
// control character, at most 200 bytes.
bool is_single_folder_name(std::string_view name);

}  // namespace quorin
