// u_nv_ini: settings files with client-to-main fallback, over the profile functions.
#include "base/u_nv_ini.h"

#include "base/request_context.h"
#include "base/session_drive.h"
#include "platform/runtime/strings.h"
#include "platform/win/debug_output.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

// The session's default settings file (nullopt until the first settings object computes it).
// Session state is found by its type's name, so the type has external linkage: a library
// folder's classes.so carries its own copy of this code and must reach the same state.
struct IniDefault {
  std::optional<std::string> ss_filenamedefault;
};

namespace {

constexpr std::string_view string_marker = "?!";
constexpr std::int32_t int_marker = -54321;

}  // namespace

bool u_nv_ini::valid_root(std::string_view root) { return is_single_folder_name(root); }

u_nv_ini::u_nv_ini(rt::Session& session) : session_(session) { init(); }

std::string u_nv_ini::getfilenamedefault() {
  // A session value that is absent, Null or empty names no client: the main file.
  std::optional<std::string> root = f_get_session_value(session_, "root");
  if (!root || root->empty()) return std::string(main_file);
  if (!valid_root(*root)) {
    win::output_debug_string("u_nv_ini: valor \"root\" da sessão recusado: não é o nome de uma pasta");
    return "";
  }
  return std::string(clients_folder) + *root + "\\quorin.ini";
}

void u_nv_ini::init() {
  auto& shared = session_.state<IniDefault>();
  if (!shared.ss_filenamedefault) shared.ss_filenamedefault = getfilenamedefault();
  setfilename(*shared.ss_filenamedefault);
}

void u_nv_ini::setfilename(const std::string& filename) {
  if (filename.empty()) {
    is_filename = "";
    ib_mainquorinini = false;
    return;
  }
  const win::DriveMap& drive = session_drive(session_);
  is_filename = drive.full_path_name(filename);
  ib_mainquorinini = win::fold_case(*is_filename) == win::fold_case(drive.full_path_name(main_file));
}

void u_nv_ini::set_file_name_default(const std::string& filename) {
  setfilename(filename);
  session_.state<IniDefault>().ss_filenamedefault = *is_filename;
}

std::string u_nv_ini::getfilename() {
  ensure_init();
  return *is_filename;
}

std::string u_nv_ini::getstring(const std::string& as_section, const std::string& as_key,
                                const std::string& as_default) {
  ensure_init();
  const win::DriveMap& drive = session_drive(session_);
  if (ib_mainquorinini) return win::profile_string(drive, *is_filename, as_section, as_key, as_default);
  std::string value = is_filename->empty()
                          ? std::string(string_marker)
                          : win::profile_string(drive, *is_filename, as_section, as_key, string_marker);
  if (value != string_marker) return value;
  return win::profile_string(drive, main_file, as_section, as_key, as_default);
}

std::int32_t u_nv_ini::getint(const std::string& as_section, const std::string& as_key,
                              std::int32_t ai_default) {
  ensure_init();
  const win::DriveMap& drive = session_drive(session_);
  if (ib_mainquorinini) return win::profile_int(drive, *is_filename, as_section, as_key, ai_default);
  std::int32_t value = is_filename->empty()
                           ? int_marker
                           : win::profile_int(drive, *is_filename, as_section, as_key, int_marker);
  if (value != int_marker) return value;
  return win::profile_int(drive, main_file, as_section, as_key, ai_default);
}

bool u_nv_ini::getboolean(const std::string& as_section, const std::string& as_key,
                          bool ab_default) {
  std::string first = rt::left(rt::upper(getstring(as_section, as_key, ab_default ? "S" : "N")), 1);
  if (first == "S" || first == "Y" || first == "T" || first == "V") return true;
  if (first == "N" || first == "F") return false;
  return ab_default;
}

std::int32_t u_nv_ini::set(const std::string& as_section, const std::string& as_key,
                           const std::string& as_value) {
  ensure_init();
  if (is_filename->empty()) return -1;
  return win::set_profile_string(session_drive(session_), *is_filename, as_section, as_key, as_value);
}

std::string u_nv_ini::getstring(const std::string& as_filename, const std::string& as_section,
                                const std::string& as_key, const std::string& as_default) {
  return win::profile_string(session_drive(session_), as_filename, as_section, as_key, as_default);
}

std::int32_t u_nv_ini::getint(const std::string& as_filename, const std::string& as_section,
                              const std::string& as_key, std::int32_t ai_default) {
  return win::profile_int(session_drive(session_), as_filename, as_section, as_key, ai_default);
}

u_nv_ini f_get_ini(rt::Session& session) { return u_nv_ini(session); }

}  // namespace quorin
