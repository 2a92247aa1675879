// What the page side (ucom_invoke_function.invoke_async) and the worker program agree on: the
// reserved items of the exchange list, the worker program's path by application word and
// runtime generation, the progress file's name derived from the exchange file's, the folders
// the exchange file and a settings file named from outside must lie in, and the names a class
// and its libraries may have. Not the writing or reading of the files themselves.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "messages/nv_array_assoc.h"
#include "platform/runtime/session.h"
#include "platform/win/paths.h"

namespace quorin {

// Items of the exchange list that the component writes itself, after the form's values; a form
// value under one of these keys (letter case ignored) is refused.
inline constexpr std::string_view exchange_ini = "ini";
inline constexpr std::string_view exchange_obj = "obj";
inline constexpr std::string_view exchange_lib = "lib";
inline constexpr std::string_view exchange_www_host = "www_host";
inline constexpr std::string_view exchange_login = "async_login";
inline constexpr std::string_view exchange_usi_login = "async_usi_login";
inline constexpr std::string_view exchange_sessao = "async_sessao";
inline constexpr std::string_view exchange_asp_session_id = "async_asp_session_id";
inline constexpr std::array<std::string_view, 8> exchange_reserved_keys = {
    exchange_ini,   exchange_obj,       exchange_lib,    exchange_www_host,
    exchange_login, exchange_usi_login, exchange_sessao, exchange_asp_session_id};
bool is_reserved_exchange_key(std::string_view key);

// The folder of exchange and progress files.
inline constexpr std::string_view exchange_folder = "\\quorin\\temp\\";
// The worker programs: "\quorin\libs\" + application word + generation suffix + this ending.
inline constexpr std::string_view worker_folder = "\\quorin\\libs\\";
inline constexpr std::string_view worker_ending = "_invoke_function";

// The generation suffix: the bag's "pb_version" when it is "11" or "19"; else "19" when
// f_laudo_engine says "19"; else "" (the older generation). Reads the bag through its request
// filter, so a refused value fails with the bag's runtime error.
std::string worker_suffix(platform::rt::Session& session, nv_array_assoc& data_in);
// "orvex" for the laboratory-report portal, "tellavo" otherwise.
std::string worker_application_word(platform::rt::Session& session);
// "\quorin\libs\" + word + suffix + "_invoke_function".
std::string worker_program(std::string_view application_word, std::string_view suffix);

// The progress file of the run an exchange file starts: its name without ".xml" followed by
// ".progress.xml"; a name without folder, as u_nv_app keeps it.
std::string progress_file_name(std::string_view exchange_file_name);

// Whether a Windows path names a file directly inside the exchange folder of `drive`, with a
// single file name ending in ".xml"; the name in `name` then.
bool exchange_path_name(const platform::win::DriveMap& drive, std::string_view windows_path, std::string& name);

// Whether a settings file named from outside may be used: after "." and ".." are resolved it is
// a ".ini" file directly in "\quorin\" or in a client folder "\quorin\webclientes\<root>\".
bool settings_file_allowed(const platform::win::DriveMap& drive, std::string_view windows_path);

// A class name as the runtime spells one: a letter or "_", then letters, digits and "_", at most
// 100 characters.
bool is_class_name(std::string_view name);

}  // namespace quorin
