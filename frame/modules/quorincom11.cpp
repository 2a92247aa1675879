// The component library QuorinCom11: its class table (10 classes, ProgID prefix "quorin11"), GUIDs fixed
// once for good, and its entry points.
#include "component/ucom_database.h"
#include "component/ucom_remote_datawindow.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/rules/data_rules.h"
#include "datawindow/u_ds_busca_ext.h"
#include "frame/module.h"
#include "invoke/u_nv_async_progress.h"
#include "invoke/ucom_invoke_function.h"
#include "messages/ucom_msg.h"
#include "messages/uof_gen.h"
#include "objects/system_library.h"
#include "platform/runtime/library.h"
#include "printing/printing_setup.h"
#include "portal/ucom_caixa_postal.h"
#include "portal/ucom_cep.h"
#include "portal/ucom_noticias.h"
#include "users/components/ucom_server_validate.h"
#include "util/components/ucom_util.h"
#include "winsvc/components/ucom_file_system.h"

namespace {

namespace au = platform::automation;

// The business classes this module's sessions create by name (the creatable classes of the table
// below, and the classes the system creates by name). A class becomes creatable when it is listed
// here, with its header included and its folder linked to QuorinCom11 in frame/CMakeLists.txt.
const platform::rt::ClassRegistry* quorincom11_classes() {
  // One class per line, so that classes added apart merge without conflict.
  return platform::rt::class_registry<
      quorin::ucom_msg,
      quorin::nv_datastore,
      quorin::u_ds_busca_ext,
      quorin::ucom_database,
      quorin::ucom_remote_datawindow,
      quorin::ucom_util,
      quorin::ucom_file_system,
      quorin::ucom_server_validate,
      quorin::ucom_invoke_function,
      quorin::u_nv_gerencia_progresso_gen,
      quorin::u_nv_async_progress,
      quorin::uof_gen,
      quorin::ucom_noticias,
      quorin::ucom_cep,
      quorin::ucom_caixa_postal>();
}

// Every session of the module gets the DataStore layer's printers and print services and the
// web data rules.
void prepare_quorincom11_session(platform::rt::Session& session) {
  quorin::install_printing(session);
  quorin::install_data_rules(session);
}

quorin::frame::ModuleInfo quorincom11_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "QuorinCom11";
  info.progid_prefix = "quorin11";
  info.typelib_description = "PB115 generated typelib for: QuorinCom11.dll";
  info.libid = au::GUID{0x764D5393, 0x51B1, 0x4046, {0x92, 0x9D, 0x26, 0x8D, 0x09, 0x03, 0xB0, 0x27}};
  info.appid = au::GUID{0x159616A8, 0x6A46, 0x49E0, {0xA5, 0xFA, 0xF4, 0x25, 0x06, 0xAF, 0x8A, 0xB7}};
  info.business_classes = &quorincom11_classes;
  info.builtin_libraries = &quorin::system_libraries;
  info.prepare_session = &prepare_quorincom11_session;
  info.classes = {
      {"ucom_database", "ucom_database",
       au::GUID{0x71919A5D, 0x498B, 0x4009, {0xBC, 0x0A, 0xF3, 0x98, 0x46, 0xB8, 0x54, 0xCF}},
       au::GUID{0x8AC11AC4, 0x7498, 0x42F9, {0xA4, 0x0E, 0x2B, 0xD9, 0xBD, 0xC2, 0xB1, 0x40}}},
      {"ucom_file_system", "ucom_file_system",
       au::GUID{0xC1B87AE1, 0xFF04, 0x4936, {0x8D, 0xDE, 0x59, 0x4A, 0x20, 0x75, 0x64, 0xB8}},
       au::GUID{0x0B87D388, 0xC3DA, 0x4787, {0x89, 0xF0, 0xE9, 0xCE, 0xDD, 0xEB, 0xD3, 0x3C}}},
      {"ucom_invoke_function", "ucom_invoke_function",
       au::GUID{0xADCA8733, 0x2EC0, 0x4337, {0xB7, 0x37, 0x10, 0x20, 0x3B, 0xAD, 0x4A, 0x0C}},
       au::GUID{0x191243EC, 0x0526, 0x44A7, {0xB1, 0x96, 0x60, 0xCE, 0xBF, 0xA6, 0xB0, 0xB8}}},
      {"ucom_noticias", "ucom_noticias",
       au::GUID{0x62E9B851, 0x9B96, 0x4D13, {0x94, 0xCE, 0xBB, 0xB9, 0xB9, 0x94, 0xEF, 0xDB}},
       au::GUID{0x9DF8B77F, 0x89D6, 0x452D, {0x9E, 0x79, 0x54, 0xE1, 0x67, 0x34, 0xED, 0x7E}}},
      {"ucom_server_validate", "ucom_server_validate",
       au::GUID{0xDFB25221, 0x4BC9, 0x4CDE, {0x9D, 0xF0, 0x36, 0xAD, 0xD7, 0x0B, 0xA7, 0x49}},
       au::GUID{0x6D082E24, 0x9D5F, 0x431D, {0xB4, 0x60, 0x2F, 0x66, 0xC1, 0xB6, 0x34, 0xCA}}},
      {"ucom_util", "ucom_util",
       au::GUID{0x62482FBF, 0x5224, 0x46E9, {0x80, 0x91, 0x38, 0xFD, 0xB5, 0xA0, 0x20, 0xCD}},
       au::GUID{0x036D1698, 0xC717, 0x414C, {0x9B, 0xE1, 0xAC, 0xB8, 0x7E, 0x88, 0x3B, 0x37}}},
      {"ucom_msg", "ucom_msg",
       au::GUID{0xB1602A80, 0x7E18, 0x4AEE, {0x9A, 0xA6, 0x3B, 0x09, 0xB5, 0x8C, 0xAA, 0x6F}},
       au::GUID{0x5C1B6075, 0x3B8B, 0x4C3B, {0xA3, 0xE5, 0x3E, 0x2B, 0x99, 0x6F, 0x64, 0xE1}}},
      {"ucom_remote_datawindow", "HTMLDataWindow",
       au::GUID{0x494C1A0D, 0x7467, 0x4079, {0xAF, 0x0F, 0x28, 0x38, 0x95, 0xA0, 0x6F, 0xC9}},
       au::GUID{0x31CC0B4A, 0x902C, 0x415C, {0xBC, 0xF5, 0xF0, 0xBA, 0xB7, 0x63, 0x58, 0x63}}},
      {"ucom_cep", "ucom_cep",
       au::GUID{0x0453C60D, 0xE522, 0x4319, {0xA8, 0x68, 0x5E, 0x7C, 0xDB, 0x82, 0xF5, 0x9D}},
       au::GUID{0x73A4DCE7, 0x8228, 0x404C, {0x9C, 0x0C, 0xB6, 0x25, 0x87, 0xE7, 0xBA, 0x7E}}},
      {"ucom_caixa_postal", "ucom_caixa_postal",
       au::GUID{0xF8C106C0, 0xFB05, 0x496F, {0x91, 0xF4, 0x00, 0xCB, 0x94, 0x25, 0x02, 0x9A}},
       au::GUID{0x83195DED, 0x38BB, 0x4556, {0x94, 0x70, 0x24, 0x75, 0x9B, 0xE0, 0xFC, 0x53}}},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(quorincom11_info())
