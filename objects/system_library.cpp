// The system's libraries built from the embedded files.
#include "objects/system_library.h"

#include <map>
#include <string>

namespace quorin {

namespace rt = platform::rt;

const std::vector<std::shared_ptr<const rt::MemoryLibrary>>& system_libraries() {
  static const std::vector<std::shared_ptr<const rt::MemoryLibrary>> libraries = [] {
    std::map<std::string, std::vector<rt::MemoryLibrary::File>> by_library;
    for (const EmbeddedObjectFile& f : embedded_object_files())
      if (!f.library.empty()) by_library[std::string(f.library)].push_back({std::string(f.name), f.bytes});
    std::vector<std::shared_ptr<const rt::MemoryLibrary>> out;
    for (auto& [name, files] : by_library) out.push_back(std::make_shared<const rt::MemoryLibrary>(name, std::move(files)));
    return out;
  }();
  return libraries;
}

void add_system_libraries(rt::LibraryList& list) {
  for (const auto& library : system_libraries()) list.add_builtin(library);
}

rt::LibraryList system_library_list(std::vector<std::filesystem::path> folders) {
  rt::LibraryList list(std::move(folders));
  add_system_libraries(list);
  return list;
}

}  // namespace quorin
