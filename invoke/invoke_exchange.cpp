// The agreements of the invocation component and its worker (invoke_exchange.h).
#include "invoke/invoke_exchange.h"

#include <cctype>

#include "base/app_globals.h"
#include "base/session_drive.h"
#include "invoke/f_laudo_engine.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace fs = std::filesystem;

namespace {

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ends_with_nocase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && same_text(text.substr(text.size() - end.size()), end);
}

// The components of `path` relative to `folder`, both mapped paths; nullopt when it lies outside.
std::optional<fs::path> relative_inside(const fs::path& path, const fs::path& folder) {
  const fs::path p = path.lexically_normal();
  const fs::path f = folder.lexically_normal();
  auto pi = p.begin();
  for (const fs::path& part : f) {
    if (part.empty()) continue;  // the trailing separator of the folder
    if (pi == p.end() || *pi != part) return std::nullopt;
    ++pi;
  }
  fs::path rest;
  for (; pi != p.end(); ++pi) rest /= *pi;
  return rest;
}

}  // namespace

bool is_reserved_exchange_key(std::string_view key) {
  for (std::string_view reserved : exchange_reserved_keys)
    if (same_text(key, reserved)) return true;
  return false;
}

std::string worker_suffix(platform::rt::Session& session, nv_array_assoc& data_in) {
  const std::optional<std::string> version = data_in.get(std::string("pb_version"));
  if (version == "11" || version == "19") return *version;
  return f_laudo_engine(session) == "19" ? "19" : "";
}

std::string worker_application_word(platform::rt::Session& session) {
  return f_is_orvex(session) ? "orvex" : "tellavo";
}

std::string worker_program(std::string_view application_word, std::string_view suffix) {
  return std::string(worker_folder) + std::string(application_word) + std::string(suffix) + std::string(worker_ending);
}

std::string progress_file_name(std::string_view exchange_file_name) {
  std::string_view stem = exchange_file_name;
  if (ends_with_nocase(stem, ".xml")) stem.remove_suffix(4);
  return std::string(stem) + ".progress.xml";
}

bool exchange_path_name(const platform::win::DriveMap& drive, std::string_view windows_path, std::string& name) {
  const auto rest = relative_inside(drive.map_path(windows_path), drive.map_path(exchange_folder));
  if (!rest || rest->empty() || std::distance(rest->begin(), rest->end()) != 1) return false;
  const std::string file = rest->string();
  if (!is_single_folder_name(file) || !ends_with_nocase(file, ".xml") || file.size() <= 4) return false;
  name = file;
  return true;
}

bool settings_file_allowed(const platform::win::DriveMap& drive, std::string_view windows_path) {
  const auto rest = relative_inside(drive.map_path(windows_path), drive.map_path("\\quorin\\"));
  if (!rest || rest->empty()) return false;
  std::vector<std::string> parts;
  for (const auto& part : *rest) parts.push_back(part.string());
  const std::string& file = parts.back();
  if (!is_single_folder_name(file) || !ends_with_nocase(file, ".ini") || file.size() <= 4) return false;
  if (parts.size() == 1) return true;
  return parts.size() == 3 && same_text(parts[0], "webclientes") && is_single_folder_name(parts[1]);
}

bool is_class_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  const auto c0 = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (!std::isalnum(c) && c != '_') return false;
  }
  return true;
}

}  // namespace quorin
