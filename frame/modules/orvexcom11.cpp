// The component library OrvexCom11: its class table (13 classes, ProgID prefix "orvex11"), GUIDs fixed
// once for good, and its entry points.
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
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
#include "templates/ucom_input_fields.h"
#include "templates/ucom_txt.h"
#include "templates/ucom_wtexto.h"
#include "portal/ucom_caixa_postal.h"
#include "portal/ucom_cep.h"
#include "portal/ucom_noticias.h"
#include "portal/ucom_pesqa.h"
#include "users/ucom_user/ucom_user.h"
#include "users/components/ucom_server_validate.h"
#include "util/components/ucom_util.h"
#include "winsvc/components/ucom_file_system.h"

namespace {

namespace au = platform::automation;

// The business classes this module's sessions create by name (the creatable classes of the table
// below, and the classes the system creates by name). A class becomes creatable when it is listed
// here, with its header included and its folder linked to OrvexCom11 in frame/CMakeLists.txt.
const platform::rt::ClassRegistry* orvexcom11_classes() {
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
      quorin::ucom_user,
      quorin::uof_conta_corrente,
      quorin::u_nv_fature,
      quorin::u_nv_caixa,
      quorin::ucom_invoke_function,
      quorin::u_nv_gerencia_progresso_gen,
      quorin::u_nv_async_progress,
      quorin::uof_gen,
      quorin::ucom_txt,
      quorin::ucom_wtexto,
      quorin::ucom_input_fields,
      quorin::ucom_noticias,
      quorin::ucom_cep,
      quorin::ucom_caixa_postal,
      quorin::ucom_pesqa>();
}

// Every session of the module gets the DataStore layer's printers and print services and the
// web data rules.
void prepare_orvexcom11_session(platform::rt::Session& session) {
  quorin::install_printing(session);
  quorin::install_data_rules(session);
}

quorin::frame::ModuleInfo orvexcom11_info() {
  quorin::frame::ModuleInfo info;
  info.library_name = "OrvexCom11";
  info.progid_prefix = "orvex11";
  info.typelib_description = "PB90 generated typelib for: OrvexCom11.dll";
  info.libid = au::GUID{0xEE7D6C3E, 0x3FCB, 0x4B9F, {0xA3, 0x5B, 0xC3, 0x30, 0x90, 0x6E, 0x77, 0xF9}};
  info.appid = au::GUID{0xD37E4F4C, 0xF3B7, 0x40B8, {0x91, 0xC4, 0x26, 0x33, 0xB5, 0x83, 0xF4, 0x4A}};
  info.business_classes = &orvexcom11_classes;
  info.builtin_libraries = &quorin::system_libraries;
  info.prepare_session = &prepare_orvexcom11_session;
  info.classes = {
      {"ucom_database", "ucom_database",
       au::GUID{0xEA8867AB, 0x88CC, 0x49B5, {0xB9, 0xE3, 0x20, 0xCC, 0x23, 0xFA, 0xC0, 0x90}},
       au::GUID{0x43CEAC8F, 0xD622, 0x4A0D, {0xA9, 0x13, 0x26, 0x29, 0x02, 0x72, 0x99, 0x9E}}},
      {"ucom_file_system", "ucom_file_system",
       au::GUID{0x1B1537E9, 0x315D, 0x482D, {0x83, 0xA6, 0xF9, 0x81, 0xAF, 0xF3, 0x14, 0xE3}},
       au::GUID{0xC052ECF6, 0xDF3E, 0x4EF6, {0xA1, 0x90, 0xCB, 0xE9, 0xBC, 0xF5, 0x04, 0x8E}}},
      {"ucom_invoke_function", "ucom_invoke_function",
       au::GUID{0xDF0D1761, 0x99D2, 0x4CF0, {0x9F, 0x1B, 0x2C, 0x34, 0xC3, 0x92, 0x37, 0xFD}},
       au::GUID{0x823BB488, 0x62F5, 0x4B74, {0x96, 0xA1, 0xEE, 0x32, 0x6B, 0x18, 0xF5, 0x67}}},
      {"ucom_noticias", "ucom_noticias",
       au::GUID{0xA8AC9F84, 0x4FA5, 0x40E6, {0x8B, 0x23, 0x34, 0x8C, 0x2D, 0x06, 0xE1, 0xDB}},
       au::GUID{0x738DD587, 0x2E28, 0x4FFB, {0xA3, 0x62, 0x33, 0x84, 0x04, 0x12, 0x06, 0x1C}}},
      {"ucom_server_validate", "ucom_server_validate",
       au::GUID{0xFF25384F, 0x6BAD, 0x4177, {0xBC, 0x45, 0xBB, 0xC1, 0xE6, 0xC6, 0x22, 0x50}},
       au::GUID{0x7FE65A9C, 0x140A, 0x48C3, {0xB4, 0x90, 0xA5, 0x01, 0x68, 0x3C, 0x1B, 0xF9}}},
      {"ucom_user", "ucom_user",
       au::GUID{0xAFA3DE70, 0x71CB, 0x41C9, {0x96, 0x1D, 0x2F, 0x7C, 0x4A, 0xB5, 0x4E, 0x10}},
       au::GUID{0xE97BD2AC, 0xD32B, 0x4656, {0x80, 0xD4, 0x36, 0x23, 0xAB, 0x1B, 0x2A, 0x8B}}},
      {"ucom_util", "ucom_util",
       au::GUID{0x18EA9E97, 0xDDDC, 0x44C4, {0xB7, 0x67, 0xDB, 0x67, 0x19, 0x9A, 0xCD, 0xCA}},
       au::GUID{0x70811C8B, 0x79A1, 0x4B35, {0xBA, 0x08, 0x8B, 0xC1, 0xB0, 0x8F, 0x07, 0xFE}}},
      {"ucom_msg", "ucom_msg",
       au::GUID{0xD20B5542, 0xC0E7, 0x4EEA, {0x9C, 0x6F, 0x64, 0xBE, 0xDA, 0xC5, 0x4F, 0x75}},
       au::GUID{0x473B99DE, 0x5E01, 0x493B, {0x93, 0x39, 0x01, 0xF9, 0x72, 0x98, 0x78, 0xAB}}},
      {"ucom_remote_datawindow", "HTMLDataWindow",
       au::GUID{0xE1256420, 0xE4C4, 0x437B, {0xB9, 0x39, 0x19, 0x2F, 0x4A, 0x0A, 0xDF, 0xBA}},
       au::GUID{0x33315AB2, 0x93CD, 0x4F74, {0xBF, 0x40, 0x55, 0xFF, 0x84, 0xE2, 0x7B, 0x5D}}},
      {"ucom_txt", "ucom_txt",
       au::GUID{0x60F85A2A, 0x218D, 0x4AA8, {0xBB, 0x8E, 0xF3, 0x6A, 0x11, 0x5D, 0x75, 0x95}},
       au::GUID{0x45D22E91, 0x41B1, 0x4ABA, {0x81, 0xD9, 0x87, 0xBC, 0xD0, 0x3C, 0x0B, 0x04}}},
      {"ucom_cep", "ucom_cep",
       au::GUID{0xEA01E9EA, 0xE964, 0x4142, {0xA4, 0x15, 0xE5, 0xA9, 0x51, 0xD3, 0xE7, 0xB0}},
       au::GUID{0xC5AE3BF7, 0xB981, 0x4CC6, {0xA2, 0x73, 0x48, 0x03, 0x32, 0x6C, 0x98, 0x73}}},
      {"ucom_caixa_postal", "ucom_caixa_postal",
       au::GUID{0x9EE31EF7, 0xB82F, 0x4BDF, {0xB1, 0x81, 0x2F, 0xC8, 0x12, 0xCB, 0xED, 0x54}},
       au::GUID{0xDF8C1918, 0x3D53, 0x4E3C, {0x9B, 0xE0, 0x43, 0x45, 0x44, 0x42, 0xC6, 0x66}}},
      {"ucom_pesqa", "ucom_pesqa",
       au::GUID{0xB4A425AA, 0x3F60, 0x4E9F, {0xA4, 0x96, 0x82, 0xF7, 0xD8, 0xB3, 0x1F, 0xAD}},
       au::GUID{0x2F00A25B, 0xB7EB, 0x4571, {0x9C, 0xA4, 0x0D, 0xAA, 0x27, 0xC3, 0xA5, 0x63}}},
  };
  return info;
}

}  // namespace

QUORIN_COM_MODULE(orvexcom11_info())
