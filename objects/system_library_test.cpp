// The system's built-in library: every file of objects/*.pbd is embedded byte for byte, and a
// DataStore finds its objects by name with no folder on the list, unless a folder of the same
// name replaces the library.
#include "objects/system_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "platform/dw/datastore.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace dw = platform::dw;

fs::path source_dir() {
  const char* dir = std::getenv("QUORIN_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path();
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SystemLibrary, EveryFileOfTheFoldersIsEmbeddedAsItStands) {
  std::size_t on_disk = 0;
  for (const auto& folder : fs::directory_iterator(source_dir() / "objects")) {
    if (!folder.is_directory() || folder.path().extension() != ".pbd") continue;
    const std::string library = folder.path().filename().string();
    const rt::MemoryLibrary* lib = nullptr;
    for (const auto& l : system_libraries())
      if (l->name() == library) lib = l.get();
    ASSERT_TRUE(lib) << library;
    for (const auto& f : fs::directory_iterator(folder.path())) {
      ++on_disk;
      const rt::MemoryLibrary::File* file = lib->file(f.path().filename().string());
      ASSERT_TRUE(file) << f.path();
      EXPECT_EQ(file->text, read(f.path())) << f.path();
    }
  }
  EXPECT_GE(on_disk, 2u);
  EXPECT_EQ(embedded_object_files().size(), on_disk);
}

TEST(SystemLibrary, DataStoresFindItsObjectsByNameWithoutAFolder) {
  const rt::LibraryList list = system_library_list();
  EXPECT_TRUE(list.entries().empty());
  for (const char* name : {"d_msg01ext", "D_Context01Ext"}) {
    dw::DataStore ds;
    ds.set_library_list(&list);
    ASSERT_EQ(ds.set_dataobject(name), 1) << name << ": " << ds.last_error();
    EXPECT_GT(ds.model().column_count(), 0u) << name;
    EXPECT_EQ(ds.dataobject(), name);
  }
  dw::DataStore missing;
  missing.set_library_list(&list);
  EXPECT_EQ(missing.set_dataobject("d_not_there"), -1);
  EXPECT_NE(missing.last_error().find("not found"), std::string::npos) << missing.last_error();
}

TEST(SystemLibrary, AFolderOfTheSameNameReplacesIt) {
  char tmpl[] = "/tmp/quorin-objects-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const fs::path root = tmpl;
  const fs::path folder = root / "quorin.pbd";
  fs::create_directories(folder);
  std::ofstream(folder / "d_msg01ext.srd") << "release 11;\ndatawindow(units=0)\n"
                                              "table(column=(type=long name=only dbname=\"only\"))\n";
  {
    const rt::LibraryList list = system_library_list({folder});
    dw::DataStore ds;
    ds.set_library_list(&list);
    ASSERT_EQ(ds.set_dataobject("d_msg01ext"), 1) << ds.last_error();
    EXPECT_EQ(ds.model().column_count(), 1u) << "the folder's object, not the built-in one";
    EXPECT_EQ(ds.set_dataobject("d_context01ext"), -1) << "the built-in library is not searched";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quorin
