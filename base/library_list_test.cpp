// Tests of the library-list functions: the folder chosen per run mode, the Windows spelling kept
// for GetLibraryList, existence checks with all-or-none adds, and items kept inside their folder.
#include "base/library_list.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/app_globals.h"
#include "base/build_profile.h"
#include "base/session_drive.h"
#include "base/u_nv_app.h"
#include "platform/asp/request_context.h"
#include "platform/comrt/context.h"
#include "platform/win/debug_output.h"
#include "platform/win/temp_folder_test.h"

namespace quorin {
namespace {

namespace rt = platform::rt;
namespace asp = platform::asp;
namespace comrt = platform::comrt;
namespace win = platform::win;
namespace fs = std::filesystem;
using win::testing::write_bytes;

class LibraryListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* app : {"tellavo", "orvex", "laudos"})
      for (const char* lib : {"pbdwrmt.pbd", "kelvamo_gen.pbd", "kelvamo_win32.pbd"})
        fs::create_directories(pbd11() / app / lib);
    fs::create_directories(pbd11() / "tellavo" / "sub" / "extra.pbd");
  }
  fs::path pbd11() const { return tmp.path() / "drive" / "quorin" / "pbd11"; }
  std::shared_ptr<rt::Session> make(bool worker) {
    auto s = std::make_shared<rt::Session>(
        std::make_shared<rt::ClassRegistry>(), rt::LibraryList{},
        std::string(worker ? worker_application_name : library_application_name));
    set_session_drive(*s, win::DriveMap::at(tmp.path() / "drive", tmp.path()));
    return s;
  }
  void enter_portal() {
    request = std::make_shared<asp::RequestContext>();
    request->add(asp::Scope::session, "APP_NAME", "Orvex");
    context = std::make_unique<comrt::ObjectContext>();
    context->set_item("Session", request->item("Session"));
    scope = std::make_unique<comrt::ContextScope>(context.get());
  }

  win::testing::TempFolder tmp;
  std::shared_ptr<asp::RequestContext> request;
  std::unique_ptr<comrt::ObjectContext> context;
  std::unique_ptr<comrt::ContextScope> scope;
};

TEST_F(LibraryListTest, ItemsGetTheFolderAndKeepTheirWindowsSpelling) {
  auto s = make(false);
  EXPECT_EQ(f_add_to_library_list(*s, "pbdwrmt.pbd"), 1);
  EXPECT_EQ(get_library_list(*s), "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd");
  EXPECT_EQ(f_add_to_library_list(*s, std::string(standard_libraries)), 1);
  EXPECT_EQ(get_library_list(*s),
            "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd,\\quorin\\pbd11\\tellavo\\kelvamo_gen.pbd,"
            "\\quorin\\pbd11\\tellavo\\kelvamo_win32.pbd");
  // Each entry is the folder the spelling maps to.
  ASSERT_EQ(s->library_list().entries().size(), 3u);
  EXPECT_EQ(s->library_list().entries()[1], pbd11() / "tellavo" / "kelvamo_gen.pbd");
  // Objects are found through it.
  write_bytes(pbd11() / "tellavo" / "kelvamo_gen.pbd" / "d_x.srd", "release 11;");
  auto found = s->library_list().find_object("d_x");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->text, "release 11;");
}

TEST_F(LibraryListTest, FolderPerRunMode) {
  struct Case {
    const char* what;
    bool worker;
    const char* app_word;  // u_nv_app's, nullptr untouched
    bool portal_session;
    const char* want;
  } cases[] = {
      {"web edition", false, nullptr, false, "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd"},
      {"portal", false, nullptr, true, "\\quorin\\pbd11\\orvex\\pbdwrmt.pbd"},
      {"worker: its own word", true, "laudos", false, "\\quorin\\pbd11\\laudos\\pbdwrmt.pbd"},
      {"worker: the word first, the session not read", true, "laudos", true,
       "\\quorin\\pbd11\\laudos\\pbdwrmt.pbd"},
      {"worker with the portal's word", true, "orvex", false, "\\quorin\\pbd11\\orvex\\pbdwrmt.pbd"},
      {"worker: initial word", true, nullptr, false, "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scope.reset();
    if (c.portal_session) enter_portal();
    auto s = make(c.worker);
    if (c.app_word) u_nv_app(*s).uof_set_app(c.app_word);
    EXPECT_EQ(f_add_to_library_list(*s, "pbdwrmt.pbd"), 1);
    EXPECT_EQ(get_library_list(*s), c.want);
  }
}

// The builds for the older runtime take the libraries from "\quorin\pbd\" and the application's
// folder in every run mode; the current builds keep their folders per run mode.
TEST_F(LibraryListTest, FolderPerBuild) {
  for (const char* app : {"tellavo", "laudos"}) fs::create_directories(tmp.path() / "drive" / "quorin" / "pbd" / app / "pbdwrmt.pbd");
  struct Case {
    const BuildProfile* profile;
    bool worker;
    const char* app_word;
    bool portal_session;
    const char* want;
  } cases[] = {
      {&orvexcom11_profile(), false, nullptr, true, "\\quorin\\pbd11\\orvex\\pbdwrmt.pbd"},
      {&orvexcom_profile(), false, nullptr, false, "\\quorin\\pbd\\tellavo\\pbdwrmt.pbd"},
      {&orvexcom_profile(), false, "laudos", true, "\\quorin\\pbd\\laudos\\pbdwrmt.pbd"},
      {&quorincom_profile(), true, "laudos", false, "\\quorin\\pbd\\laudos\\pbdwrmt.pbd"},
      {&quorincom_profile(), false, "..", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile->name) + " " + (c.app_word ? c.app_word : "-"));
    scope.reset();
    if (c.portal_session) enter_portal();
    auto s = make(c.worker);
    set_build_profile(*s, *c.profile);
    if (c.app_word) u_nv_app(*s).uof_set_app(c.app_word);
    EXPECT_EQ(f_add_to_library_list(*s, "pbdwrmt.pbd"), *c.want ? 1 : -1);
    EXPECT_EQ(get_library_list(*s), c.want);
  }
}

TEST_F(LibraryListTest, WebServicesFolderWhenItsHostIsLoadedAndHoldsTheGeneralLibrary) {
  fs::create_directories(pbd11() / "tellavo" / "kelvamo_ws.pbd");
  fs::create_directories(pbd11() / "tellavo" / "x_kelvamo_ws.pbd");
  fs::create_directories(pbd11() / "webservices" / "pbdwrmt.pbd");
  auto s = make(false);
  // A name that merely contains the host library's name is not it.
  ASSERT_EQ(f_add_to_library_list(*s, "x_kelvamo_ws.pbd"), 1);
  ASSERT_EQ(f_add_to_library_list(*s, "pbdwrmt.pbd"), 1);
  EXPECT_EQ(s->library_list().spellings().back(), "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd");
  // The host is loaded, but the web-services folder has no general library yet.
  ASSERT_EQ(f_add_to_library_list(*s, "kelvamo_ws.pbd"), 1);
  ASSERT_EQ(f_add_to_library_list(*s, "kelvamo_win32.pbd"), 1);
  EXPECT_EQ(s->library_list().spellings().back(), "\\quorin\\pbd11\\tellavo\\kelvamo_win32.pbd");
  fs::create_directories(pbd11() / "webservices" / "kelvamo_gen.pbd");
  ASSERT_EQ(f_add_to_library_list(*s, "kelvamo_gen.pbd"), 1);
  EXPECT_EQ(s->library_list().spellings().back(), "\\quorin\\pbd11\\webservices\\kelvamo_gen.pbd");
}

TEST_F(LibraryListTest, RefusedListsAddNothing) {
  struct Case {
    const char* what;
    const char* filelist;
    std::int32_t want;
  } cases[] = {
      {"a missing library", "pbdwrmt.pbd,missing.pbd", -1},
      {"an empty list is the bare folder", "", -1},
      {"an empty item", "pbdwrmt.pbd,,kelvamo_gen.pbd", -1},
      {"leaving the folder", "pbdwrmt.pbd,..\\orvex\\kelvamo_gen.pbd", -1},
      {"an absolute path", "\\quorin\\pbd11\\orvex\\pbdwrmt.pbd", -1},
      {"a drive", "C:pbdwrmt.pbd", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = make(false);
    win::DebugCapture capture;
    EXPECT_EQ(f_add_to_library_list(*s, c.filelist), c.want);
    EXPECT_EQ(get_library_list(*s), "");
    EXPECT_EQ(capture.lines().size(), 1u);
  }
  auto s = make(false);
  EXPECT_EQ(f_add_to_library_list(*s, "sub\\extra.pbd"), 1) << "a relative path inside the folder";
  EXPECT_EQ(get_library_list(*s), "\\quorin\\pbd11\\tellavo\\sub\\extra.pbd");
  // An unusable worker application word names no folder.
  auto w = make(true);
  u_nv_app(*w).uof_set_app("..\\tellavo");
  win::DebugCapture capture;
  EXPECT_EQ(f_add_to_library_list(*w, "pbdwrmt.pbd"), -1);
  EXPECT_EQ(get_library_list(*w), "");
}

TEST_F(LibraryListTest, AddToLibraryListIsAllOrNone) {
  auto s = make(false);
  ASSERT_EQ(add_to_library_list(*s, "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd"), 1);
  // Another spelling of the same folder is the same entry.
  EXPECT_EQ(add_to_library_list(*s, "\\QUORIN\\PBD11\\Tellavo\\PBDWRMT.PBD"), 1);
  EXPECT_EQ(get_library_list(*s), "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd");
  // A library whose classes cannot be loaded: -2, and the library before it is not added either.
  write_bytes(pbd11() / "orvex" / "kelvamo_gen.pbd" / "classes.so", "not a shared object");
  fs::permissions(pbd11() / "orvex" / "kelvamo_gen.pbd" / "classes.so", fs::perms::owner_read | fs::perms::owner_write);
  win::DebugCapture capture;
  EXPECT_EQ(add_to_library_list(*s, "\\quorin\\pbd11\\orvex\\pbdwrmt.pbd,\\quorin\\pbd11\\orvex\\kelvamo_gen.pbd"), -2);
  EXPECT_EQ(get_library_list(*s), "\\quorin\\pbd11\\tellavo\\pbdwrmt.pbd");
  EXPECT_EQ(capture.lines().size(), 1u);
}

}  // namespace
}  // namespace quorin
