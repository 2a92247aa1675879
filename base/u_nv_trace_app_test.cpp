// Tests of the trace switches and the two trace classes with an injected clock and a real
// registry store on a drive of the test's own: the validity table (the half hour, midnight,
// another ASP session), the values the switches write, the activity values, starting and
// stopping the session's trace, and fixfile.
#include "base/u_nv_trace_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/request_scope_test.h"
#include "base/trace_switch.h"
#include "base/u_nv_trace_db.h"
#include "platform/win/temp_folder_test.h"
#include "winsvc/u_nv_registro.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;
using testing::request_with;
using testing::RequestScope;
using Text = std::optional<std::string>;

class SetClock : public rt::Clock {
 public:
  rt::DateTime now() const override { return at; }
  void set(const char* text) { at = *rt::DateTime::parse(text); }
  rt::DateTime at;
};

TEST(TraceSwitch, ValidityTable) {
  struct Case {
    Text dthr_start, stored_id;
    const char* current_id;
    const char* now;
    bool valid;
    const char* catches;
  };
  const Text ten = "2024-03-05 10:00:00.000000";
  const Text late = "2024-03-05 23:50:00.000000";
  const Case cases[] = {
      {ten, "7", "7", "2024-03-05 10:00:00", true, "at the moment it was set"},
      {ten, "7", "7", "2024-03-05 10:29:59.999999", true, "just before the half hour"},
      {ten, "7", "7", "2024-03-05 10:30:00", false, "on the half hour"},
      {ten, "7", "7", "2024-03-05 11:15:00", false, "long after"},
      {ten, "7", "8", "2024-03-05 10:05:00", false, "another ASP session"},
      {ten, "7", "07", "2024-03-05 10:05:00", false, "the id compared exactly"},
      {late, "7", "7", "2024-03-05 23:59:59.999999", true, "before midnight"},
      {late, "7", "7", "2024-03-06 00:00:00", false, "after midnight"},
      {late, "7", "7", "2024-03-06 00:10:00", false, "after midnight, within 30 minutes"},
      {ten, "7", "7", "2024-03-06 10:05:00", false, "the next day at the same hour"},
      {ten, "7", "7", "2024-03-05 09:59:59", false, "a start after now"},
      {std::nullopt, "7", "7", "2024-03-05 10:05:00", false, "no dthr_start"},
      {ten, std::nullopt, "7", "2024-03-05 10:05:00", false, "no asp_session_id"},
      {"ontem", "7", "7", "2024-03-05 10:05:00", false, "a start that is no date"},
      {ten, "", "", "2024-03-05 10:05:00", false, "no ASP session is never traced"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        trace_switch_valid(c.dthr_start, c.stored_id, c.current_id, *rt::DateTime::parse(c.now)),
        c.valid)
        << c.catches;
}

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() : clock_(std::make_shared<SetClock>()) {
    session_ = testing::make_session(drive());
    clock_->set("2024-03-05 10:00:00.123456");
    session_->set_clock(clock_);
    fs::create_directories(drive() / "quorin" / "trace");
  }
  fs::path drive() const { return tmp_.path() / "drive"; }
  // A stored text value of the system's key, or nullopt.
  Text stored(const char* key, const char* name) {
    std::string v;
    if (u_nv_registro(win::DriveMap::at(drive(), drive())).get(key, name, v) != 1)
      return std::nullopt;
    return v;
  }
  std::vector<fs::path> trace_files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(drive() / "quorin" / "trace"))
      out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  win::testing::TempFolder tmp_;
  std::shared_ptr<SetClock> clock_;
  std::shared_ptr<rt::Session> session_;
};

TEST_F(TraceTest, SwitchThroughTheRegistryWithTheSessionClock) {
  u_nv_trace_app app(*session_);
  u_nv_trace_db db(*session_);
  {
    RequestScope scope(request_with(7));
    EXPECT_FALSE(app.istracingenabled()) << "no switch set";
    ASSERT_EQ(app.enabletrace(), 1);
    EXPECT_EQ(stored("\\trace_app", "dthr_start"), Text("2024-03-05 10:00:00.123456"));
    EXPECT_EQ(stored("\\trace_app", "asp_session_id"), Text("7"));
    EXPECT_TRUE(app.istracingenabled());
    EXPECT_FALSE(db.isenabled()) << "the database trace has a switch of its own";

    clock_->set("2024-03-05 10:30:00.123455");
    EXPECT_TRUE(app.istracingenabled()) << "a microsecond before the half hour";
    clock_->set("2024-03-05 10:30:00.123456");
    EXPECT_FALSE(app.istracingenabled()) << "on the half hour";
    EXPECT_EQ(stored("\\trace_app", "asp_session_id"), Text("7")) << "an expired switch stays";
  }
  clock_->set("2024-03-05 10:05:00");
  {
    RequestScope scope(request_with(8));
    EXPECT_FALSE(app.istracingenabled()) << "another ASP session";
    ASSERT_EQ(db.enabletrace(), 1);
    EXPECT_TRUE(db.isenabled());
  }
  {
    RequestScope scope(request_with(7));
    EXPECT_TRUE(app.istracingenabled()) << "session 8's database switch leaves the application one";
    EXPECT_FALSE(db.isenabled()) << "the database switch is session 8's";
  }
  EXPECT_FALSE(app.istracingenabled()) << "without a request there is no ASP session to trace";

  clock_->set("2024-03-05 23:50:00");
  RequestScope scope(request_with(7));
  ASSERT_EQ(app.enabletrace(), 1);
  clock_->set("2024-03-05 23:59:59");
  EXPECT_TRUE(app.istracingenabled());
  clock_->set("2024-03-06 00:00:00");
  EXPECT_FALSE(app.istracingenabled()) << "after midnight";

  EXPECT_EQ(app.disabletrace(), 1);
  EXPECT_EQ(stored("\\trace_app", "dthr_start"), std::nullopt);
  EXPECT_EQ(app.disabletrace(), -1) << "no key to remove";
  EXPECT_EQ(db.disabletrace(), 1);
}

TEST_F(TraceTest, ActivityValues) {
  u_nv_trace_app app(*session_);
  EXPECT_FALSE(app.isactivityenabled(traceactivity::acterror)) << "a missing value is off";
  auto all = [&] {
    std::string out;
    for (const char* v : {"ActError", "ActESQL", "ActGarbageCollect", "ActLine", "ActRoutine",
                          "ActObjectCreate", "ActObjectDestroy"})
      out += stored("\\trace_app", v).value_or("-");
    return out;
  };
  struct Step {
    traceactivity activity;
    bool on;
    const char* after;  // Error ESQL GarbageCollect Line Routine ObjectCreate ObjectDestroy
    const char* catches;
  };
  const Step steps[] = {
      {traceactivity::actobjectcreate, true, "-----SS", "5 sets both object values"},
      {traceactivity::acttrace, false, "NNN-NNN", "201: error and the five of 200"},
      {traceactivity::actprofile, true, "NSS-SSS", "200: all but error and line"},
      {traceactivity::actline, true, "NSSSSSS", "one value of its own"},
      {traceactivity::actobjectdestroy, false, "NSSSSSN", "6 alone writes its own value"},
      {static_cast<traceactivity>(3), true, "NSSSSSN", "an unknown number writes nothing"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(app.enableactivity(s.activity, s.on), 1) << s.catches;
    EXPECT_EQ(all(), s.after) << s.catches;
  }

  struct Reading {
    traceactivity activity;
    bool want;
  };
  const Reading readings[] = {
      {traceactivity::acterror, false},         {traceactivity::actesql, true},
      {traceactivity::actgarbagecollect, true}, {traceactivity::actline, true},
      {traceactivity::actroutine, true},        {traceactivity::actobjectcreate, true},
      {traceactivity::actobjectdestroy, false}, {traceactivity::actprofile, false},
      {traceactivity::acttrace, false},         {static_cast<traceactivity>(9), false},
  };
  for (const Reading& r : readings)
    EXPECT_EQ(app.isactivityenabled(r.activity), r.want) << static_cast<int>(r.activity);

  u_nv_registro(win::DriveMap::at(drive(), drive())).set("\\trace_app", "ActError", "s");
  EXPECT_FALSE(app.isactivityenabled(traceactivity::acterror)) << "only \"S\" is on";
}

TEST_F(TraceTest, StartAndStopTheSessionTrace) {
  RequestScope scope(request_with(7));
  u_nv_trace_app app(*session_);
  EXPECT_EQ(app.starttrace(), -1) << "no switch";
  EXPECT_TRUE(trace_files().empty());
  EXPECT_EQ(app.stoptrace(), 1) << "nothing runs: nothing to stop";

  ASSERT_EQ(app.enabletrace(), 1);
  ASSERT_EQ(app.enableactivity(traceactivity::actesql, true), 1);
  ASSERT_EQ(app.enableactivity(traceactivity::actroutine, true), 1);
  ASSERT_EQ(app.enableactivity(traceactivity::acterror, false), 1);
  ASSERT_EQ(app.starttrace(), 1);
  rt::Trace& trace = session_->trace();
  ASSERT_TRUE(trace.is_collecting());
  EXPECT_TRUE(trace.is_enabled(rt::TraceActivity::Esql));
  EXPECT_TRUE(trace.is_enabled(rt::TraceActivity::Routine));
  EXPECT_FALSE(trace.is_enabled(rt::TraceActivity::Error)) << "\"N\" is off";
  EXPECT_FALSE(trace.is_enabled(rt::TraceActivity::ObjectCreate)) << "missing is off";

  // A fresh object of the same session (every activation makes one) finds the trace running.
  EXPECT_EQ(u_nv_trace_app(*session_).starttrace(), 1);
  ASSERT_EQ(trace_files().size(), 1u) << "one file per running trace";
  EXPECT_EQ(trace_files()[0].filename(), "2024-03-05_10.00.00.123.pbp");

  // The switch expires while the trace runs: starttrace answers -1 and leaves it running.
  clock_->set("2024-03-05 10:31:00");
  EXPECT_EQ(app.starttrace(), -1);
  EXPECT_TRUE(trace.is_collecting());

  trace.user(0, "d_pac");
  EXPECT_EQ(u_nv_trace_app(*session_).stoptrace(), 1);
  EXPECT_FALSE(trace.is_open());
  EXPECT_EQ(app.stoptrace(), 1);
  const std::string text = read(trace_files()[0]);
  EXPECT_EQ(text.rfind("QUORIN-TRACE\t1\t2024-03-05 10:00:00.123456\t2\tkelvamo_pb\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\tBEGIN\ttellavo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tUSER\t0\td_pac\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\tCLOSE\n"), std::string::npos) << text;

  // A new activation with a valid switch opens a new file named by its own start.
  clock_->set("2024-03-05 10:20:00");
  ASSERT_EQ(app.enabletrace(), 1);
  clock_->set("2024-03-05 10:20:01.5");
  ASSERT_EQ(app.starttrace(), 1);
  ASSERT_EQ(app.stoptrace(), 1);
  ASSERT_EQ(trace_files().size(), 2u);
  EXPECT_EQ(trace_files()[1].filename(), "2024-03-05_10.20.01.500.pbp");
}

TEST_F(TraceTest, TwoSessionsStartingInOneMillisecondWriteTwoFiles) {
  RequestScope scope(request_with(7));
  auto other = testing::make_session(drive());
  other->set_clock(clock_);
  ASSERT_EQ(u_nv_trace_app(*session_).enabletrace(), 1);
  ASSERT_EQ(u_nv_trace_app(*session_).starttrace(), 1);
  ASSERT_EQ(u_nv_trace_app(*other).starttrace(), 1);
  session_->trace().user(1, "first");
  other->trace().user(2, "second");
  u_nv_trace_app(*session_).stoptrace();
  u_nv_trace_app(*other).stoptrace();
  const auto files = trace_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "2024-03-05_10.00.00.123.pbp");
  EXPECT_EQ(files[1].filename(), "2024-03-05_10.00.00.123_2.pbp");
  EXPECT_NE(read(files[0]).find("first"), std::string::npos);
  EXPECT_NE(read(files[1]).find("second"), std::string::npos);
}

TEST_F(TraceTest, MissingTraceFolderRefusesTheStart) {
  fs::remove_all(drive() / "quorin" / "trace");
  RequestScope scope(request_with(7));
  u_nv_trace_app app(*session_);
  ASSERT_EQ(app.enabletrace(), 1);
  EXPECT_EQ(app.starttrace(), -1);
  EXPECT_FALSE(session_->trace().is_open());
  EXPECT_EQ(app.stoptrace(), 1);
}

TEST_F(TraceTest, AStoreThatCannotBeOpenedIsNoSwitchAndAFailedWrite) {
  RequestScope scope(request_with(7));
  u_nv_trace_app app(*session_);
  ASSERT_EQ(app.enabletrace(), 1);
  fs::remove(drive() / "registry.db");
  fs::create_directories(drive() / "registry.db");  // a folder where the store should be
  EXPECT_FALSE(app.istracingenabled()) << "values that cannot be read";
  EXPECT_EQ(app.starttrace(), -1);
  EXPECT_FALSE(session_->trace().is_open());
  EXPECT_EQ(app.enabletrace(), -1);
  EXPECT_EQ(app.enableactivity(traceactivity::acttrace, true), -1);
  EXPECT_FALSE(app.isactivityenabled(traceactivity::acterror));
  EXPECT_EQ(u_nv_trace_db(*session_).enabletrace(), -1);
  EXPECT_EQ(app.disabletrace(), -1);
}

TEST(TraceFixFile, LibraryNamesAfterTheLastApl) {
  using namespace std::string_literals;
  struct Case {
    std::string before, after;
    const char* catches;
  };
  const Case cases[] = {
      {"a.pbd", "a.pbl", "no .apl: every name"},
      {"x.pbd main.apl y.pbd z.pbd", "x.pbd main.apl y.pbl z.pbl", "names before the .apl stay"},
      {"a.apl b.pbd c.apl d.pbd", "a.apl b.pbd c.apl d.pbl", "the last .apl ends the scan"},
      {"p.apl pbdom115.pbd PBDOM115.pbd", "p.apl pbdom115.pbd PBDOM115.pbd", "pbdom115 keeps .pbd"},
      {"p.apl xpbdom115.pbd", "p.apl xpbdom115.pbd", "eight characters before the point"},
      {"p.apl bdom115.pbd", "p.apl bdom115.pbl", "seven are another name"},
      {".pbd", ".pbl", "fewer than eight characters before"},
      {"a.pb\0d.pbd"s, "a.pb\0d.pbl"s, "zero bytes are passed over"},
      {"c:\\lib\\a.pbd\0\0p.apl\0q\\b.pbd\0"s, "c:\\lib\\a.pbd\0\0p.apl\0q\\b.pbl\0"s,
       "binary layout"},
      {"A.PBD", "A.PBD", "the extension compared as written"},
      {"pbd", "pbd", "shorter than four bytes"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.before;
    u_nv_trace_app::fix_library_names(buffer);
    EXPECT_EQ(buffer, c.after) << c.catches;
  }
}

TEST_F(TraceTest, FixFileRewritesAFileOfTheTraceFolderOnly) {
  u_nv_trace_app app(*session_);
  const fs::path file = drive() / "quorin" / "trace" / "t.pbp";
  { std::ofstream(file, std::ios::binary) << "x.pbd a.apl y.pbd"; }
  EXPECT_EQ(app.fixfile("t.pbp"), 1);
  EXPECT_EQ(read(file), "x.pbd a.apl y.pbl");
  EXPECT_EQ(app.fixfile("T.PBP"), 1) << "letter case of the name ignored";

  { std::ofstream(drive() / "quorin" / "outside.pbp", std::ios::binary) << "y.pbd"; }
  EXPECT_EQ(app.fixfile("..\\outside.pbp"), -1) << "no path out of the trace folder";
  EXPECT_EQ(read(drive() / "quorin" / "outside.pbp"), "y.pbd");
  EXPECT_EQ(app.fixfile("missing.pbp"), -1) << "a file that cannot be read is a failure";
}

TEST(TraceFileName, StampOfTheStart) {
  EXPECT_EQ(u_nv_trace_app::trace_file_name(*rt::DateTime::parse("2024-03-05 09:07:05.045999")),
            "2024-03-05_09.07.05.045.pbp");
}

}  // namespace
}  // namespace quorin
