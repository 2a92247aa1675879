// The drive a runtime session maps its Windows paths through ("\quorin\quorin.ini" and its kin).
// By default the drive that QUORIN_DRIVE names, read once per session; a host or a test gives a
// session its own. Not the mapping itself, which is platform/win's DriveMap.
#pragma once

#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin {

// The session's drive map.
const platform::win::DriveMap& session_drive(platform::rt::Session& session);
// Gives the session another drive from now on.
void set_session_drive(platform::rt::Session& session, platform::win::DriveMap drive);

}  // namespace quorin
