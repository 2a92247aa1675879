// The run-time library list: object lookup through folders and built-in libraries, and the
// loading of the classes a library folder's shared object brings.
#include "platform/runtime/library.h"

#include <dlfcn.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"

namespace platform::rt {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

// The last component of a folder's path ("quorin.pbd" of "/x/quorin.pbd/"), letter case folded.
std::string folder_name(const fs::path& folder) {
  fs::path p = folder;
  if (!p.has_filename()) p = p.parent_path();
  return lower(p.filename().string());
}

}  // namespace

MemoryLibrary::MemoryLibrary(std::string name, std::vector<File> files)
    : name_(std::move(name)), files_(std::move(files)) {}

const MemoryLibrary::File* MemoryLibrary::file(std::string_view file_name) const {
  const std::string wanted = lower(file_name);
  for (const File& f : files_)
    if (lower(f.name) == wanted) return &f;
  return nullptr;
}

LibraryList::LibraryList(std::vector<fs::path> entries) {
  std::string error;
  if (set(std::move(entries), &error) != 1) throw RuntimeError(error);
}

int LibraryList::set(std::vector<fs::path> entries, std::string* error) {
  LibraryList fresh;
  for (const fs::path& e : entries)
    if (fresh.add(e, error) != 1) return -1;
  entries_ = std::move(fresh.entries_);
  spellings_ = std::move(fresh.spellings_);
  classes_ = std::move(fresh.classes_);
  return 1;
}

int LibraryList::add(const fs::path& library, std::string* error) {
  return add(library, library.string(), error);
}

int LibraryList::add(const fs::path& library, std::string spelling, std::string* error) {
  if (contains(library)) return 1;
  std::shared_ptr<const ClassRegistry> classes;
  if (load_classes(library, &classes, error) != 1) return -1;
  entries_.push_back(library);
  spellings_.push_back(std::move(spelling));
  classes_.push_back(std::move(classes));
  return 1;
}

std::string LibraryList::text() const {
  std::string out;
  for (const auto& s : spellings_) {
    if (!out.empty()) out += ",";
    out += s;
  }
  return out;
}

bool LibraryList::contains(const fs::path& library) const {
  const std::string wanted = lower(library.generic_string());
  for (const auto& e : entries_)
    if (lower(e.generic_string()) == wanted) return true;
  return false;
}

void LibraryList::add_builtin(std::shared_ptr<const MemoryLibrary> library) {
  if (!library) return;
  for (const auto& b : builtins_)
    if (lower(b->name()) == lower(library->name())) return;
  builtins_.push_back(std::move(library));
}

bool LibraryList::replaced(const MemoryLibrary& builtin) const {
  const std::string name = lower(builtin.name());
  for (const auto& e : entries_)
    if (folder_name(e) == name) return true;
  return false;
}

std::optional<LibraryObject> LibraryList::find_object(std::string_view object, std::string_view extension) const {
  const std::string wanted = lower(std::string(object) + std::string(extension));
  for (const auto& folder : entries_) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (lower(it->path().filename().string()) == wanted)
        return LibraryObject{it->path().string(), read_file(it->path())};
    }
  }
  for (const auto& builtin : builtins_) {
    if (replaced(*builtin)) continue;
    if (const MemoryLibrary::File* f = builtin->file(wanted))
      return LibraryObject{builtin->name() + "/" + f->name + " (built in)", std::string(f->text)};
  }
  return std::nullopt;
}

const ClassDef* LibraryList::find_class(std::string_view name) const {
  for (const auto& classes : classes_)
    if (classes)
      if (const ClassDef* def = classes->find(name)) return def;
  return nullptr;
}

int LibraryList::load_classes(const fs::path& folder, std::shared_ptr<const ClassRegistry>* out,
                              std::string* error) {
  out->reset();
  std::error_code ec;
  const fs::path file = fs::absolute(folder, ec) / library_classes_file;
  auto fail = [&](const std::string& why) {
    if (error) *error = "biblioteca '" + folder.string() + "': " + why;
    return -1;
  };
  if (ec) return fail("caminho inválido: " + ec.message());
  const fs::file_status st = fs::symlink_status(file, ec);
  if (st.type() == fs::file_type::not_found) return 1;  // a folder of sources only
  if (ec) return fail(file.string() + " não pode ser examinado: " + ec.message());
  // The file is run with the server's rights: it must be the folder's own regular file, and no
  // one but its owner may have changed it or may swap it.
  if (st.type() == fs::file_type::symlink) return fail(file.string() + " é um link simbólico");
  if (st.type() != fs::file_type::regular) return fail(file.string() + " não é um arquivo");
  constexpr fs::perms others_write = fs::perms::group_write | fs::perms::others_write;
  if ((st.permissions() & others_write) != fs::perms::none)
    return fail(file.string() + " pode ser alterado por outros usuários");
  const fs::file_status dir = fs::status(file.parent_path(), ec);
  if (ec || (dir.permissions() & fs::perms::others_write) != fs::perms::none)
    return fail("a pasta pode ser alterada por outros usuários");

  // Never closed: objects and descriptions made by its code may outlive the list.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(file.string() + " não pode ser carregado: " + (why ? why : "?"));
  }
  auto entry = reinterpret_cast<LibraryClassesFn>(::dlsym(handle, library_classes_symbol));
  if (!entry) return fail(file.string() + " não exporta " + library_classes_symbol);
  auto registry = std::make_shared<ClassRegistry>();
  if (int status = entry(library_classes_abi, registry.get()); status != 0)
    return fail(file.string() + " recusou registrar suas classes (" + std::to_string(status) + ")");
  *out = std::move(registry);
  return 1;
}

}  // namespace platform::rt
