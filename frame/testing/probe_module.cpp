// A test-only component library around the probe classes: registered, loaded with dlopen and
// created by ProgID like a real module. Its second class has no business class behind it.
#include "frame/module.h"
#include "frame/testing/probe_classes.h"

namespace quorin::probe {
int destroyed_count();
}

namespace {

namespace au = platform::automation;

quorin::frame::ModuleSpec probe_spec() {
  quorin::frame::ModuleSpec spec;
  spec.library_name = "QuorinProbe";
  spec.progid_prefix = "probe11";
  spec.typelib_description = "probe typelib for: QuorinProbe.dll";
  spec.libid = au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x01}};
  spec.appid = au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x02}};
  spec.business_classes = &quorin::probe::probe_classes;
  spec.classes = {
      {"probe_component", "probe_component",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x03}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x04}}},
      {"probe_missing", "ProbeMissing",
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x05}},
       au::GUID{0x6B0F6A10, 0x1C2D, 0x4E3F, {0x80, 0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0x06}}},
  };
  return spec;
}

}  // namespace

QUORIN_COM_MODULE(probe_spec())

extern "C" __attribute__((visibility("default"))) int quorin_probe_destroyed() {
  return quorin::probe::destroyed_count();
}
