// The library list: objects found through folders and built-in libraries (order, letter case, a
// folder replacing a built-in), and classes brought by a folder's classes.so (created by name only
// after the folder is added, the module's classes first, bad shared objects refused).
#include "platform/runtime/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/runtime/session.h"

namespace platform::rt {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "quorin-lib-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

const fs::path kSample = QUORIN_SAMPLE_LIBRARY;

// A module class that has the sample library's class name: the module's must win.
class n_cst_sample : public Object {
  QUORIN_DECLARE_CLASS(n_cst_sample)

 public:
  std::string of_greet(const std::string&) { return "módulo"; }
};
QUORIN_CLASS(n_cst_sample, Object) { c.function("of_greet", &n_cst_sample::of_greet, {"as_name"}); }

TEST(LibraryList, ObjectsAreFoundInFoldersThenInBuiltInLibraries) {
  TempFolder tmp;
  write(tmp.path() / "a.pbd" / "d_one.srd", "a one");
  write(tmp.path() / "b.pbd" / "D_One.SRD", "b one");
  write(tmp.path() / "b.pbd" / "d_two.srd", "b two");
  static constexpr std::string_view kThree = "built-in three";
  static constexpr std::string_view kOne = "built-in one";
  auto builtin = std::make_shared<const MemoryLibrary>(
      "quorin.pbd", std::vector<MemoryLibrary::File>{{"d_three.srd", kThree}, {"d_one.srd", kOne}});

  LibraryList list({tmp.path() / "a.pbd", tmp.path() / "missing.pbd", tmp.path() / "b.pbd"});
  list.add_builtin(builtin);
  list.add_builtin(std::make_shared<const MemoryLibrary>("QUORIN.PBD", std::vector<MemoryLibrary::File>{}));
  EXPECT_EQ(list.builtins().size(), 1u) << "a second built-in of the same name is ignored";

  struct Case {
    const char* object;
    std::optional<std::string> text;
    const char* what;
  };
  const Case cases[] = {
      {"d_one", "a one", "the first folder wins over later folders and the built-in"},
      {"D_TWO", "b two", "letter case is ignored"},
      {"d_three", "built-in three", "the built-in library ends the list"},
      {"d_none", std::nullopt, "an object nowhere on the list"},
  };
  for (const Case& c : cases) {
    auto found = list.find_object(c.object);
    ASSERT_EQ(found.has_value(), c.text.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->text, c.text) << c.what;
    }
  }
  EXPECT_NE(list.find_object("d_three")->location.find("(built in)"), std::string::npos);
  EXPECT_FALSE(list.find_object("d_three", ".psr")) << "the extension is part of the name";

  // A folder of the built-in's name takes its place: its objects only, none of the built-in's.
  write(tmp.path() / "Quorin.pbd" / "d_four.srd", "folder four");
  ASSERT_EQ(list.add(tmp.path() / "Quorin.pbd"), 1);
  EXPECT_FALSE(list.find_object("d_three"));
  EXPECT_EQ(list.find_object("d_four")->text, "folder four");
  EXPECT_EQ(list.find_object("d_one")->text, "a one");

  // Setting other folders brings the built-in back; built-ins survive set().
  ASSERT_EQ(list.set({tmp.path() / "b.pbd"}), 1);
  EXPECT_EQ(list.find_object("d_three")->text, "built-in three");
  EXPECT_EQ(list.find_object("d_one")->text, "b one");
}

TEST(LibraryList, EntriesKeepTheSpellingTheyWereAddedUnder) {
  TempFolder tmp;
  LibraryList list;
  EXPECT_EQ(list.text(), "");
  ASSERT_EQ(list.add(tmp.path() / "a.pbd", "\\quorin\\pbd11\\tellavo\\a.pbd"), 1);
  ASSERT_EQ(list.add(tmp.path() / "b.pbd"), 1);
  // The same folder again (letter case ignored) keeps its first spelling and place.
  ASSERT_EQ(list.add(tmp.path() / "A.PBD", "\\QUORIN\\other.pbd"), 1);
  ASSERT_EQ(list.entries().size(), 2u);
  EXPECT_EQ(list.text(), "\\quorin\\pbd11\\tellavo\\a.pbd," + (tmp.path() / "b.pbd").string());
  // Replacing the folders replaces the spellings with them.
  ASSERT_EQ(list.set({tmp.path() / "c.pbd"}), 1);
  EXPECT_EQ(list.spellings(), std::vector<std::string>{(tmp.path() / "c.pbd").string()});
}

TEST(LibraryList, ClassesOfAFolderAreCreatedByNameOnceItIsAdded) {
  Session session(std::make_shared<ClassRegistry>());
  EXPECT_THROW(session.create("n_cst_sample"), RuntimeError) << "not before the library is added";

  std::string error;
  ASSERT_EQ(session.library_list().add(kSample, &error), 1) << error;
  ObjectRef o = session.create("N_CST_SAMPLE");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->class_name(), "n_cst_sample");
  EXPECT_EQ(&o->session(), &session);
  EXPECT_EQ(o->invoke("of_greet", {Value::string("Ana")}).as_string(), "olá, Ana (criado)");
  EXPECT_EQ(session.live_objects(), 1);
  o.reset();
  EXPECT_EQ(session.live_objects(), 0);

  // Adding the same folder again changes nothing; another session does not see the classes.
  EXPECT_EQ(session.library_list().add(kSample), 1);
  EXPECT_EQ(session.library_list().entries().size(), 1u);
  Session other(std::make_shared<ClassRegistry>());
  EXPECT_THROW(other.create("n_cst_sample"), RuntimeError);

  // The entry point refuses a caller built for another contract, and a missing registry.
  void* handle = ::dlopen((kSample / library_classes_file).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_TRUE(handle) << "loaded by the add above";
  auto entry = reinterpret_cast<LibraryClassesFn>(::dlsym(handle, library_classes_symbol));
  ASSERT_TRUE(entry);
  ClassRegistry registry;
  EXPECT_EQ(entry(library_classes_abi + 1, &registry), -1);
  EXPECT_EQ(entry(library_classes_abi, nullptr), -1);
  EXPECT_TRUE(registry.all().empty());
  EXPECT_EQ(entry(library_classes_abi, &registry), 0);
  EXPECT_EQ(registry.all().size(), 1u);
  ::dlclose(handle);  // gives back the reference RTLD_NOLOAD took; the library stays loaded

  // The list given at construction loads its folders' classes too.
  Session built(std::make_shared<ClassRegistry>(), LibraryList({kSample}));
  EXPECT_TRUE(built.create("n_cst_sample"));
}

TEST(LibraryList, TheModuleClassesComeBeforeTheLibraries) {
  auto module = std::make_shared<ClassRegistry>();
  module->add(n_cst_sample::static_class());
  Session session(module, LibraryList({kSample}));
  EXPECT_EQ(session.find_class("n_cst_sample"), &n_cst_sample::static_class());
  EXPECT_NE(session.library_list().find_class("n_cst_sample"), nullptr);
  EXPECT_EQ(session.create("n_cst_sample")->invoke("of_greet", {Value::string("x")}).as_string(), "módulo");
}

TEST(LibraryList, BadSharedObjectsAreRefusedAndTheListIsUnchanged) {
  TempFolder tmp;
  const fs::path sample_so = kSample / library_classes_file;
  struct Case {
    const char* folder;
    std::function<void(const fs::path& so)> make;
    const char* error_has;
    const char* what;
  };
  const Case cases[] = {
      {"garbage.pbd", [](const fs::path& so) { write(so, "not a shared object"); }, "não pode ser carregado",
       "a file that is not a shared object"},
      {"noentry.pbd", [](const fs::path& so) { fs::copy_file(QUORIN_NO_ENTRY_LIBRARY, so); },
       library_classes_symbol, "a shared object without the entry point"},
      {"link.pbd", [&](const fs::path& so) { fs::create_symlink(sample_so, so); }, "link simbólico",
       "a symbolic link (it could point anywhere)"},
      {"shared.pbd",
       [&](const fs::path& so) {
         fs::copy_file(sample_so, so);
         fs::permissions(so, fs::perms::group_write, fs::perm_options::add);
       },
       "outros usuários", "a file that others may change"},
      {"open.pbd",
       [&](const fs::path& so) {
         fs::copy_file(sample_so, so);
         fs::permissions(so.parent_path(), fs::perms::others_write, fs::perm_options::add);
       },
       "outros usuários", "a folder where others may swap the file"},
      {"dir.pbd", [](const fs::path& so) { fs::create_directories(so); }, "não é um arquivo",
       "a folder named classes.so"},
  };
  for (const Case& c : cases) {
    const fs::path folder = tmp.path() / c.folder;
    fs::create_directories(folder);
    c.make(folder / library_classes_file);

    Session session(std::make_shared<ClassRegistry>());
    ASSERT_EQ(session.library_list().add(tmp.path() / "first.pbd"), 1);
    std::string error;
    EXPECT_EQ(session.library_list().add(folder, &error), -1) << c.what;
    EXPECT_NE(error.find(c.error_has), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.folder), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(session.library_list().entries(), std::vector<fs::path>{tmp.path() / "first.pbd"}) << c.what;
    EXPECT_THROW(session.create("n_cst_sample"), RuntimeError) << c.what;

    EXPECT_EQ(session.library_list().set({kSample, folder}), -1) << c.what;
    EXPECT_EQ(session.library_list().entries().size(), 1u) << c.what << ": set is all or nothing";
    EXPECT_THROW(LibraryList({folder}), RuntimeError) << c.what;
  }
}

}  // namespace
}  // namespace platform::rt
