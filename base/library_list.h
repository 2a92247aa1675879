// The run-time library list of a session as the system uses it: the runtime's AddToLibraryList
// and GetLibraryList over Windows paths, and f_add_to_library_list, which adds a comma-separated
// list of library file names from the folder of the application being served
// ("\quorin\pbd11\" + application + "\"). Each entry keeps its Windows spelling for
// GetLibraryList and is the folder that spelling maps to through the session's drive. Not the
// library list itself (platform/runtime/library.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

// The folders of the run-time libraries, one per application.
inline constexpr std::string_view libraries_root = "\\quorin\\pbd11\\";
// The libraries' folder of the builds for the older runtime.
inline constexpr std::string_view older_libraries_root = "\\quorin\\pbd\\";
inline constexpr std::string_view tellavo_libraries = "\\quorin\\pbd11\\tellavo\\";
inline constexpr std::string_view orvex_libraries = "\\quorin\\pbd11\\orvex\\";
inline constexpr std::string_view webservices_libraries = "\\quorin\\pbd11\\webservices\\";
// The installation's library file names: the Web DataWindow support library, the general and
// the Win32 library of the web application (the same names in every application's folder), and
// the library of the web-services host.
inline constexpr std::string_view dw_support_library = "pbdwrmt.pbd";
inline constexpr std::string_view general_library = "kelvamo_gen.pbd";
inline constexpr std::string_view win32_library = "kelvamo_win32.pbd";
inline constexpr std::string_view webservices_host_library = "kelvamo_ws.pbd";
// The three libraries every component adds at activation.
inline constexpr std::string_view standard_libraries = "pbdwrmt.pbd,kelvamo_gen.pbd,kelvamo_win32.pbd";

// AddToLibraryList: appends the comma-separated libraries (Windows paths) to the session's list,
// all or none. 1; -1 when an item is empty or names no existing library under the drive (the
// list unchanged); -2 when a library's classes cannot be loaded (the list unchanged). The reason
// goes to the debug output.
std::int32_t add_to_library_list(platform::rt::Session& session, std::string_view filelist);
// GetLibraryList: the entries' Windows spellings, comma-separated, in list order.
std::string get_library_list(platform::rt::Session& session);

// Adds `filelist` from the folder of the application served: the worker's own application word
// in worker mode, the portal's folder for the portal, the web-services folder when the
// web-services host library is on the list and that folder holds the general library, else the
// web edition's folder. The result of f_add_to_library_list_gen.
std::int32_t f_add_to_library_list(platform::rt::Session& session, const std::string& filelist);
// Puts `prefixo` in front of every item of `filelist` and hands the list to AddToLibraryList.
// Items must stay inside the folder (a name or a relative path without ".."); -1 otherwise,
// before anything is added.
std::int32_t f_add_to_library_list_gen(platform::rt::Session& session, const std::string& filelist,
                                       const std::string& prefixo);
std::int32_t f_add_to_library_list_tellavo(platform::rt::Session& session, const std::string& filelist);
std::int32_t f_add_to_library_list_orvex(platform::rt::Session& session, const std::string& filelist);

}  // namespace quorin
