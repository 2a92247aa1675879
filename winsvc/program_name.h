// How a Windows program name is found here, shared by the program search of u_nv_process
// (createprocess) and u_nv_file.pathfindonpath, so a name one finds the other finds too.
// Programs here carry no ".exe": a name with that ending (any letter case) that is not found as
// it stands means the program without it. Not a path search itself: callers walk their folders.
#pragma once

#include <optional>
#include <string>

namespace quorin {

// True for a regular file (after links) this process may execute.
bool is_program_file(const std::string& host_path);

// `name` without its final ".exe" (any letter case); nullopt when it has no such ending or
// nothing is left before it.
std::optional<std::string> without_exe(const std::string& name);

}  // namespace quorin
