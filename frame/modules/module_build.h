// What the module sources share to be built twice: once for the current runtime, and once, with
// QUORIN_OLDER_RUNTIME=1 (see frame/CMakeLists.txt), as the library for the older runtime with its
// own names, GUIDs and build profile. The classes are the same code in both builds. Only for the
// module sources under frame/modules; not part of quorin_frame, which links no system folder.
#pragma once

#include <span>
#include <vector>

#include "base/build_profile.h"
#include "frame/module.h"

#ifndef QUORIN_OLDER_RUNTIME
#define QUORIN_OLDER_RUNTIME 0
#endif

namespace quorin::frame::modules {

inline constexpr bool older_runtime = QUORIN_OLDER_RUNTIME != 0;

// The class and interface GUIDs of the build for the older runtime, by business class.
struct OlderGuids {
  const char* business_class;
  platform::automation::GUID clsid;
  platform::automation::GUID iid;
};

// Gives the class table the older build's GUIDs. Every class has an entry: one without would keep
// the GUIDs of the current build and take over its registration.
inline void use_older_guids(std::vector<ClassInfo>& classes, std::span<const OlderGuids> guids) {
  for (ClassInfo& c : classes)
    for (const OlderGuids& g : guids)
      if (c.business_class == g.business_class) {
        c.clsid = g.clsid;
        c.iid = g.iid;
      }
}

// What a module build takes from its profile: its interface changes and the reuse of one session
// per thread (each session gets the profile itself when the module prepares it).
inline void apply_profile(ModuleInfo& info, const BuildProfile& profile) {
  info.interface_shape = interface_shape(profile);
  info.session_per_thread = profile.session_per_thread;
}

}  // namespace quorin::frame::modules
