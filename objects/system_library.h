// The system's own run-time libraries ("quorin.pbd" and any other folder under objects/), whose
// DataWindow objects every session finds by name: embedded at build time, held in memory, and put
// at the end of every session's library list. A folder of the same name on the list replaces one
// (platform/runtime/library.h says how objects are searched). Not for the objects of the outside
// libraries, which stay folders on disk.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/runtime/library.h"

namespace quorin {

struct EmbeddedObjectFile {
  std::string_view library;  // "quorin.pbd"
  std::string_view name;     // "d_msg01ext.srd"
  std::string_view bytes;
};

// Every embedded file, by library and then file name.
std::span<const EmbeddedObjectFile> embedded_object_files();

// The system's libraries, one per folder, in name order. Built on first use, constant after.
const std::vector<std::shared_ptr<const platform::rt::MemoryLibrary>>& system_libraries();

// Ends `list` with the system's libraries.
void add_system_libraries(platform::rt::LibraryList& list);

// A library list of `folders` ending with the system's libraries: what a session of the system
// starts with. Throws platform::rt::RuntimeError when a folder's classes cannot be loaded.
platform::rt::LibraryList system_library_list(std::vector<std::filesystem::path> folders = {});

}  // namespace quorin
