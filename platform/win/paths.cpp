// Drive-root mapping, case-insensitive lookup of existing components and the confining join.
#include "platform/win/paths.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "platform/runtime/strings.h"

namespace fs = std::filesystem;

namespace platform::win {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool has_drive_letter(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

struct Parsed {
  bool rooted = false;
  bool trailing = false;
  std::vector<std::string> parts;
};

// Splits a Windows path. Rooted paths resolve ".." lexically and never above the root; relative
// ones keep leading ".." components.
Parsed parse(std::string_view p) {
  Parsed out;
  if (has_drive_letter(p)) p.remove_prefix(2);
  out.rooted = !p.empty() && is_sep(p.front());
  out.trailing = !p.empty() && is_sep(p.back());
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && is_sep(p[i])) ++i;
    std::size_t j = i;
    while (j < p.size() && !is_sep(p[j])) ++j;
    if (j > i) {
      std::string part(p.substr(i, j - i));
      if (part == ".") {
      } else if (part == "..") {
        if (!out.parts.empty() && out.parts.back() != "..")
          out.parts.pop_back();
        else if (!out.rooted)
          out.parts.push_back(part);
      } else {
        out.parts.push_back(std::move(part));
      }
    }
    i = j;
  }
  return out;
}

// The entry of `folder` named `name` without regard to case: the exact name when it exists,
// else the first matching entry in name order; empty when there is none.
std::string find_entry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(folder / name, ec))) return name;
  std::string want = fold_case(name);
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (fold_case(entry) == want && (found.empty() || entry < found)) found = entry;
  }
  return found;
}

// `base` followed by `parts`, each existing component in its spelling on disk.
fs::path resolve_case(fs::path base, const std::vector<std::string>& parts) {
  bool existing = true;
  for (const std::string& part : parts) {
    if (existing && part != "..") {
      std::string entry = find_entry(base, part);
      if (entry.empty()) {
        existing = false;
        base /= part;
      } else {
        base /= entry;
      }
    } else {
      base /= part;
    }
  }
  return base;
}

bool is_within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator of the folder
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::string fold_case(std::string_view name) {
  if (rt::utf8_valid(name)) return rt::lower(name);
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

DriveMap::DriveMap(fs::path root, fs::path working_folder)
    : root_(fs::absolute(root).lexically_normal()),
      working_(fs::absolute(working_folder).lexically_normal()) {
  if (root_.has_filename() == false && root_ != root_.root_path())
    root_ = root_.parent_path();  // no trailing separator, so that joins and comparisons agree
  if (working_.has_filename() == false && working_ != working_.root_path())
    working_ = working_.parent_path();
}

DriveMap::DriveMap(const Environment& env, fs::path working_folder)
    : DriveMap([&] {
        fs::path wf = fs::absolute(working_folder);
        std::optional<std::string> v = env.get("QUORIN_DRIVE");
        if (v && !v->empty()) return fs::path(*v).is_absolute() ? fs::path(*v) : wf / *v;
        return wf / "drive";
      }(),
               working_folder) {}

DriveMap DriveMap::at(fs::path root, fs::path working_folder) {
  return DriveMap(fs::absolute(root), std::move(working_folder));
}

// The Windows calls take C strings: a path ends at its first NUL.
std::string_view c_string(std::string_view s) { return s.substr(0, s.find('\0')); }

fs::path DriveMap::map_path(std::string_view windows_path) const {
  windows_path = c_string(windows_path);
  Parsed p = parse(windows_path);
  if (!p.rooted) {
    // Under a working folder inside the drive, ".." stops at the drive root as it does for
    // rooted paths: take the full path.
    std::string full = full_path_name(windows_path);
    if (has_drive_letter(full)) p = parse(full);
  }
  fs::path out = resolve_case(p.rooted ? root_ : working_, p.parts);
  if (p.trailing && !p.parts.empty()) out /= "";
  return out;
}

std::string DriveMap::full_path_name(std::string_view windows_path) const {
  windows_path = c_string(windows_path);
  if (windows_path.empty()) return {};
  Parsed p = parse(windows_path);
  std::vector<std::string> parts;
  bool rooted = p.rooted;
  if (!rooted) {
    fs::path rel = working_.lexically_relative(root_);
    bool inside = !rel.empty() && *rel.begin() != "..";
    if (inside) {
      rooted = true;
      for (const fs::path& c : rel)
        if (c != ".") parts.push_back(c.string());
      // Apply the argument's components (with its "..") on top of the working folder.
      for (const std::string& c : p.parts) {
        if (c == "..") {
          if (!parts.empty()) parts.pop_back();
        } else {
          parts.push_back(c);
        }
      }
    } else {
      parts = p.parts;
    }
  } else {
    parts = p.parts;
  }
  std::string out = rooted ? std::string(drive) + "\\" : std::string();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  if (p.trailing && !parts.empty()) out += '\\';
  if (out.empty()) out = ".";
  return out;
}

ErrorCode drive_exists(const DriveMap& drive) {
  std::error_code ec;
  const fs::file_status st = fs::status(drive.root(), ec);
  if (st.type() == fs::file_type::not_found) return error_path_not_found;
  if (ec) return from_errno(ec.value());
  return st.type() == fs::file_type::directory ? error_success : error_directory;
}

Result<fs::path> confined_join(const fs::path& base_folder, std::string_view untrusted_name) {
  if (untrusted_name.empty()) return fail(error_invalid_name);
  for (char c : untrusted_name)
    if (static_cast<unsigned char>(c) < 0x20 || c == ':') return fail(error_invalid_name);
  if (is_sep(untrusted_name.front())) return fail(error_invalid_name);
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < untrusted_name.size()) {
    std::size_t j = i;
    while (j < untrusted_name.size() && !is_sep(untrusted_name[j])) ++j;
    std::string part(untrusted_name.substr(i, j - i));
    i = j + 1;
    if (part.empty() || part == ".") continue;
    // Windows drops trailing dots and blanks, so "..", "...", ". ." all name the parent.
    if (part.find_first_not_of(". ") == std::string::npos) return fail(error_invalid_name);
    parts.push_back(std::move(part));
  }
  if (parts.empty()) return fail(error_invalid_name);
  fs::path base = fs::absolute(base_folder).lexically_normal();
  fs::path out = resolve_case(base, parts);
  std::error_code ec;
  fs::path real_base = fs::weakly_canonical(base, ec);
  if (ec) return fail(from_errno(ec.value()));
  fs::path real_out = fs::weakly_canonical(out, ec);
  if (ec) return fail(from_errno(ec.value()));
  if (!is_within(real_out, real_base) || real_out == real_base) return fail(error_access_denied);
  return out;
}

}  // namespace platform::win
