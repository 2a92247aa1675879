// The component library QuorinHtml: one class, the HTML helper "QuorinCom.HTMLClass", with GUIDs
// fixed once for good. Registered with comhost like the system's other libraries.
#include "frame/module.h"
#include "objects/system_library.h"
#include "platform/runtime/library.h"
#include "templates/htmlclass/htmlclass.h"

namespace {

namespace au = platform::automation;

const platform::rt::ClassRegistry* quorinhtml_classes() {
  return platform::rt::class_registry<quorin::htmlclass>();
}

quorin::frame::ModuleInfo quorinhtml_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "QuorinHtml";
  info.progid_prefix = "QuorinCom";
  info.typelib_description = "HTML helper typelib for: QuorinHtml.dll";
  info.libid = au::GUID{0x3C9E1A52, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x52, 0x0F, 0xC8, 0x3D, 0x17, 0x01}};
  info.appid = au::GUID{0x3C9E1A52, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x52, 0x0F, 0xC8, 0x3D, 0x17, 0x02}};
  info.business_classes = &quorinhtml_classes;
  info.builtin_libraries = &quorin::system_libraries;
  info.classes = {
      {"htmlclass", "HTMLClass",
       au::GUID{0x3C9E1A52, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x52, 0x0F, 0xC8, 0x3D, 0x17, 0x03}},
       au::GUID{0x3C9E1A52, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x52, 0x0F, 0xC8, 0x3D, 0x17, 0x04}}},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(quorinhtml_info())
