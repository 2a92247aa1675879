// The run-time library list of a session: the ordered library folders ("name.pbd") where object
// sources are found by name, the built-in libraries held in memory that end every list, and the
// classes a library folder brings in a shared object of its own.
//
// Search order, for objects and classes alike: the folders in list order, first match wins. For
// objects the built-in libraries come last; a folder on the list whose name is a built-in's name
// ("quorin.pbd") takes that built-in's place, so the built-in is not searched at all. For classes
// the session looks at its module's classes before any library's (the module is the first
// library of every session's list), then at the library folders' classes in list order.
//
// A library folder may hold a shared object named `classes.so` (the name is fixed; no other file
// is ever loaded) exporting `quorin_library_classes`, which QUORIN_LIBRARY_CLASSES defines. It is
// loaded (RTLD_NOW | RTLD_LOCAL) when the folder is added, and never unloaded: the objects and
// class descriptions it made may live as long as the process. Only folders the caller puts on the
// list are looked at; callers never build a folder from request input.
//
// Not here: the mapping of Windows paths to folders (platform/win) and the parsing of sources
// (platform/dw).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/classdef.h"

namespace platform::rt {

// A library whose files are held in memory (sources embedded at build time), named like the
// folder it stands for. Constant once made.
class MemoryLibrary {
 public:
  struct File {
    std::string name;       // "d_msg01ext.srd"
    std::string_view text;  // the file's bytes; storage outlives the library (static data)
  };

  MemoryLibrary(std::string name, std::vector<File> files);

  const std::string& name() const { return name_; }
  const std::vector<File>& files() const { return files_; }
  // The file of that name, letter case ignored; null when the library has none.
  const File* file(std::string_view file_name) const;

 private:
  std::string name_;
  std::vector<File> files_;
};

// An object source found in a library list.
struct LibraryObject {
  std::string location;             // the file's path, or "quorin.pbd/d_msg01ext.srd (built in)"
  std::optional<std::string> text;  // nullopt when the file was found but cannot be read
};

// The fixed name of the shared object in a library folder, and the C entry point it exports.
inline constexpr const char* library_classes_file = "classes.so";
inline constexpr const char* library_classes_symbol = "quorin_library_classes";
// Raised when the entry point's contract changes; a shared object built for another value is
// refused.
inline constexpr int library_classes_abi = 1;
// Registers the library's classes into `into`; returns 0, or a negative value on failure.
using LibraryClassesFn = int (*)(int abi, ClassRegistry* into);

class LibraryList {
 public:
  LibraryList() = default;
  // The folders in order. Throws RuntimeError when a folder's classes cannot be loaded.
  explicit LibraryList(std::vector<std::filesystem::path> entries);

  const std::vector<std::filesystem::path>& entries() const { return entries_; }
  // The spelling each entry was added under, in list order: the caller's own (a Windows path such
  // as "\quorin\pbd11\tellavo\x.pbd" for the folder it maps to), or the folder's path as text.
  const std::vector<std::string>& spellings() const { return spellings_; }
  // The spellings joined by commas, as GetLibraryList gives the list ("" when it is empty).
  std::string text() const;
  // Replaces the folders (built-in libraries stay). 1; -1 with `error` when a folder's classes
  // cannot be loaded, the list then as it was.
  int set(std::vector<std::filesystem::path> entries, std::string* error = nullptr);
  // Appends a folder unless it is already in the list (same path, letter case ignored), loading
  // the classes its `classes.so` brings. 1; -1 with `error` when that shared object is there but
  // cannot be loaded or refuses to register, the list then unchanged. A folder that does not
  // exist is added (its objects are simply not found).
  int add(const std::filesystem::path& library, std::string* error = nullptr);
  // The same, keeping `spelling` as the entry's name in text() (an entry already in the list
  // keeps its first spelling).
  int add(const std::filesystem::path& library, std::string spelling, std::string* error = nullptr);
  bool contains(const std::filesystem::path& library) const;

  // Ends the list with a built-in library (after those already there), unless one of that name
  // is there already.
  void add_builtin(std::shared_ptr<const MemoryLibrary> library);
  const std::vector<std::shared_ptr<const MemoryLibrary>>& builtins() const { return builtins_; }

  // The source `object` + extension, letter case ignored: the folders in list order, then the
  // built-in libraries no folder replaces.
  std::optional<LibraryObject> find_object(std::string_view object, std::string_view extension = ".srd") const;
  // The class of that name that a library folder brought, in list order; null when none did.
  const ClassDef* find_class(std::string_view name) const;

 private:
  // The classes of a folder's shared object into *out (null when the folder has none); 1, or -1
  // with `error`. Throws nothing but allocation failures.
  static int load_classes(const std::filesystem::path& folder, std::shared_ptr<const ClassRegistry>* out,
                          std::string* error);
  bool replaced(const MemoryLibrary& builtin) const;

  std::vector<std::filesystem::path> entries_;
  std::vector<std::string> spellings_;  // one per entry
  std::vector<std::shared_ptr<const ClassRegistry>> classes_;  // one per entry, null for none
  std::vector<std::shared_ptr<const MemoryLibrary>> builtins_;
};

// Adds every class C... to a registry.
template <class... C>
void add_classes([[maybe_unused]] ClassRegistry& into) {
  (into.add(C::static_class()), ...);
}

// A registry of the classes C..., built on first use and constant after.
template <class... C>
const ClassRegistry* class_registry() {
  static const ClassRegistry registry = [] {
    ClassRegistry r;
    add_classes<C...>(r);
    return r;
  }();
  return &registry;
}

}  // namespace platform::rt

// In one .cpp of a library folder's shared object: the classes it brings, by C++ name.
//   QUORIN_LIBRARY_CLASSES(n_cst_report, n_cst_invoice)
#define QUORIN_LIBRARY_CLASSES(...)                                                              \
  extern "C" __attribute__((visibility("default"))) int quorin_library_classes(                  \
      int abi, ::platform::rt::ClassRegistry* into) {                                            \
    if (abi != ::platform::rt::library_classes_abi || !into) return -1;                          \
    try {                                                                                        \
      ::platform::rt::add_classes<__VA_ARGS__>(*into);                                           \
      return 0;                                                                                  \
    } catch (...) {                                                                              \
      return -2;                                                                                 \
    }                                                                                            \
  }
