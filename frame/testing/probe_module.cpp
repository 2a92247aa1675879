// A test-only component library around the probe classes: registered, loaded with dlopen and
// created by ProgID like a real module. Its second class has no business class behind it. Like a
// real module it lists its business classes itself and ends every session's library list with the
// system's built-in library.
#include "frame/module.h"
#include "frame/testing/probe_classes.h"
#include "frame/testing/probe_component.h"
#include "frame/testing/probe_library.h"
#include "frame/testing/probe_members.h"
#include "frame/testing/probe_user.h"
#include "frame/testing/probe_webgen.h"
#include "messages/ucom_msg.h"
#include "objects/system_library.h"
#include "platform/runtime/library.h"

namespace quorin::probe {
int destroyed_count();
}

namespace {

namespace au = platform::automation;

quorin::frame::ModuleInfo probe_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "QuorinProbe";
  info.progid_prefix = "probe11";
  info.typelib_description = "probe typelib for: QuorinProbe.dll";
  info.libid = au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01}};
  info.appid = au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x02}};
  info.business_classes = &platform::rt::class_registry<quorin::probe::probe_base, quorin::probe::probe_component,
                                                       quorin::probe::probe_child, quorin::probe::probe_library,
                                                       quorin::probe::probe_database, quorin::probe::probe_members,
                                                       quorin::probe::probe_webgen, quorin::ucom_msg,
                                                       quorin::probe::probe_user>;
  info.builtin_libraries = &quorin::system_libraries;
  info.classes = {
      {"probe_component", "probe_component",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x03}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x04}}},
      {"probe_missing", "ProbeMissing",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x05}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x06}}},
      {"probe_library", "probe_library",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x07}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x08}}},
      {"probe_database", "probe_database",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x09}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x0A}}},
      {"probe_members", "probe_members",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x21}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x22}}},
      {"probe_webgen", "probe_webgen",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x23}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x24}}},
      {"probe_user", "probe_user",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x25}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x26}}},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(probe_info())

extern "C" __attribute__((visibility("default"))) int quorin_probe_destroyed() {
  return quorin::probe::destroyed_count();
}
