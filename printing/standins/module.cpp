// The component library QuorinPdfStandins: the PDFCreator stand-in "PDFCreator.clsPDFCreator",
// with GUIDs fixed once for good. Registered with comhost like the system's libraries (the demo
// does it); its options and error objects are handed out, never created by ProgID.
#include "frame/module.h"
#include "objects/system_library.h"
#include "platform/runtime/library.h"
#include "printing/standins/pdfcreator_standin.h"

namespace {

namespace au = platform::automation;

const platform::rt::ClassRegistry* pdfstandins_classes() {
  return platform::rt::class_registry<
      quorin::clspdfcreator,
      quorin::clspdfcreatoroptions,
      quorin::clspdfcreatorerror>();
}

quorin::frame::ModuleInfo pdfstandins_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "QuorinPdfStandins";
  info.progid_prefix = "PDFCreator";
  info.typelib_description = "PDFCreator stand-in typelib for: QuorinPdfStandins.dll";
  info.libid = au::GUID{0x6B0E2D71, 0x4C3A, 0x4F19, {0x8E, 0x27, 0x11, 0xA4, 0x5C, 0x90, 0x3E, 0x01}};
  info.appid = au::GUID{0x6B0E2D71, 0x4C3A, 0x4F19, {0x8E, 0x27, 0x11, 0xA4, 0x5C, 0x90, 0x3E, 0x02}};
  info.business_classes = &pdfstandins_classes;
  info.builtin_libraries = &quorin::system_libraries;
  info.classes = {
      {"clspdfcreator", "clsPDFCreator",
       au::GUID{0x6B0E2D71, 0x4C3A, 0x4F19, {0x8E, 0x27, 0x11, 0xA4, 0x5C, 0x90, 0x3E, 0x03}},
       au::GUID{0x6B0E2D71, 0x4C3A, 0x4F19, {0x8E, 0x27, 0x11, 0xA4, 0x5C, 0x90, 0x3E, 0x04}}},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(pdfstandins_info())
