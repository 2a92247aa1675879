// The component library Austrel: the one class "QuorinCom.COMAdminCatalogWrapper" in the type
// library QuorinCom, its members numbered from 0x60030001, with GUIDs fixed once for good.
// Stands alone: no other library links against it or loads it.
#include "austrel/catalog_wrapper.h"
#include "frame/module.h"
#include "platform/runtime/library.h"

namespace {

namespace au = platform::automation;

const platform::rt::ClassRegistry* austrel_classes() {
  return platform::rt::class_registry<quorin::austrel::COMAdminCatalogWrapper>();
}

quorin::frame::ModuleInfo austrel_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "QuorinCom";
  info.progid_prefix = "QuorinCom";
  info.typelib_description = "QuorinCom";
  info.libid = au::GUID{0x8D41B7E2, 0x5C19, 0x4A6F, {0xB3, 0x0E, 0x91, 0x6C, 0x2A, 0x7D, 0x40, 0x01}};
  info.appid = au::GUID{0x8D41B7E2, 0x5C19, 0x4A6F, {0xB3, 0x0E, 0x91, 0x6C, 0x2A, 0x7D, 0x40, 0x02}};
  info.dispid_base = 0x60030000;
  info.business_classes = &austrel_classes;
  info.classes = {
      {"COMAdminCatalogWrapper", "COMAdminCatalogWrapper",
       au::GUID{0x8D41B7E2, 0x5C19, 0x4A6F, {0xB3, 0x0E, 0x91, 0x6C, 0x2A, 0x7D, 0x40, 0x03}},
       au::GUID{0x8D41B7E2, 0x5C19, 0x4A6F, {0xB3, 0x0E, 0x91, 0x6C, 0x2A, 0x7D, 0x40, 0x04}},
       "_COMAdminCatalogWrapper", "COMAdminCatalogWrapper"},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(austrel_info())
