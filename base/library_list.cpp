// The system's library-list functions over the runtime's LibraryList and the session's drive.
#include "base/library_list.h"

#include <filesystem>
#include <vector>

#include "base/app_globals.h"
#include "base/build_profile.h"
#include "base/session_drive.h"
#include "base/u_nv_app.h"
#include "platform/runtime/strings.h"
#include "platform/win/debug_output.h"
#include "platform/win/paths.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    out.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                         : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// The last component of a Windows or host path, letter case folded.
std::string file_name_of(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  return win::fold_case(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::int32_t refuse(std::int32_t status, const std::string& why) {
  win::output_debug_string("AddToLibraryList: " + why);
  return status;
}

}  // namespace

std::int32_t add_to_library_list(rt::Session& session, std::string_view filelist) {
  const win::DriveMap& drive = session_drive(session);
  rt::LibraryList list = session.library_list();
  for (const std::string& item : split_commas(filelist)) {
    if (item.empty() || item.back() == '\\' || item.back() == '/')
      return refuse(-1, "nome de biblioteca vazio em '" + std::string(filelist) + "'");
    const fs::path folder = drive.map_path(item);
    std::error_code ec;
    if (!fs::exists(folder, ec)) return refuse(-1, "a biblioteca '" + item + "' não existe");
    std::string error;
    if (list.add(folder, item, &error) != 1) return refuse(-2, error);
  }
  session.library_list() = std::move(list);
  return 1;
}

std::string get_library_list(rt::Session& session) { return session.library_list().text(); }

std::int32_t f_add_to_library_list_gen(rt::Session& session, const std::string& filelist,
                                       const std::string& prefixo) {
  const fs::path folder = session_drive(session).map_path(prefixo);
  std::string text;
  bool first = true;
  for (const std::string& item : split_commas(filelist)) {
    // The folder is chosen by the system; an item must not lead out of it.
    if (!item.empty() && !win::confined_join(folder, item))
      return refuse(-1, "a biblioteca '" + item + "' sai da pasta " + prefixo);
    if (!first) text += ",";
    first = false;
    text += prefixo + item;
  }
  return add_to_library_list(session, text);
}

std::int32_t f_add_to_library_list_tellavo(rt::Session& session, const std::string& filelist) {
  return f_add_to_library_list_gen(session, filelist, std::string(tellavo_libraries));
}

std::int32_t f_add_to_library_list_orvex(rt::Session& session, const std::string& filelist) {
  return f_add_to_library_list_gen(session, filelist, std::string(orvex_libraries));
}

std::int32_t f_add_to_library_list(rt::Session& session, const std::string& filelist) {
  if (build_profile(session).libraries_by_application) {
    // The builds for the older runtime take every library from the application's folder.
    const std::string app = u_nv_app(session).uof_get_app();
    if (!is_single_folder_name(app))
      return refuse(-1, "palavra de aplicação '" + app + "' não é o nome de uma pasta");
    return f_add_to_library_list_gen(session, filelist, std::string(older_libraries_root) + app + "\\");
  }
  if (f_is_assync(session)) {
    const std::string app = u_nv_app(session).uof_get_app();
    if (!is_single_folder_name(app))
      return refuse(-1, "palavra de aplicação '" + app + "' não é o nome de uma pasta");
    return f_add_to_library_list_gen(session, filelist, std::string(libraries_root) + app + "\\");
  }
  if (f_is_orvex(session)) return f_add_to_library_list_orvex(session, filelist);
  bool host_loaded = false;
  for (const std::string& entry : session.library_list().spellings())
    if (file_name_of(entry) == webservices_host_library) host_loaded = true;
  if (host_loaded) {
    std::error_code ec;
    const fs::path general = session_drive(session).map_path(std::string(webservices_libraries) +
                                                             std::string(general_library));
    if (fs::exists(general, ec))
      return f_add_to_library_list_gen(session, filelist, std::string(webservices_libraries));
  }
  return f_add_to_library_list_tellavo(session, filelist);
}

}  // namespace quorin
