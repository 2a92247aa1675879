// u_nv_trace_app: the application trace of one runtime session, switched on from outside for one
// ASP session through the registry key "\trace_app" (trace_switch.h). Every activation of a
// component calls starttrace and every deactivation stoptrace; while the switch holds, the
// session's trace (the runtime's trace facility) writes a new file "\quorin\trace\" +
// "yyyy-mm-dd_hh.mm.ss.fff" + ".pbp" with the activities whose registry values read "S". The
// switches are set by administration code outside the library. Not the database trace
// (u_nv_trace_db.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/session.h"

namespace quorin {

// The runtime's activity numbers, with the two groups.
enum class traceactivity : std::int32_t {
  actroutine = 1,
  actline = 2,
  actesql = 4,
  actobjectcreate = 5,
  actobjectdestroy = 6,
  acterror = 8,
  actgarbagecollect = 10,
  actprofile = 200,  // routine, embedded SQL, object creation and destruction, garbage collection
  acttrace = 201,    // error and the activities of actprofile
};

// The class-wide trace state: one per runtime session (so per COM object).
struct u_nv_trace_app_state {
  bool istracing = false;
};

class u_nv_trace_app {
 public:
  static constexpr std::string_view trace_folder = "\\quorin\\trace\\";
  static constexpr std::string_view block_identifier = "tellavo";
  static constexpr int timer_kind = 2;

  explicit u_nv_trace_app(platform::rt::Session& session) : session_(session) {}

  // Starts the session's trace when the switch holds: 1 when the trace runs (also when it ran
  // already), -1 otherwise (switch not valid, file or block refused).
  std::int32_t starttrace();
  // Ends and closes the trace this class started; always 1.
  std::int32_t stoptrace();
  // The validity test on "\trace_app".
  bool istracingenabled();
  // Sets the switch for the current ASP session: "dthr_start" (now) and "asp_session_id" in one
  // registry step; 1, or -1 when the store failed. The activity values stay as they are.
  std::int32_t enabletrace();
  // Removes "\trace_app" with all its values: 1 or -1.
  std::int32_t disabletrace();
  // Writes "S" or "N" into the values the activity stands for (5 and 6 both object values for
  // 5, "ActObjectDestroy" alone for 6; the groups their six and five values), all in one
  // registry step. Any other number writes nothing. 1, or -1 when the store failed.
  std::int32_t enableactivity(traceactivity activity, bool enabled);
  // True only when the activity's own value reads "S"; false for the groups, for any other
  // number and for a missing value.
  bool isactivityenabled(traceactivity activity);
  // Rewrites a finished trace file of the trace folder so that the libraries it names after its
  // last ".apl" end in ".pbl" instead of ".pbd" (all but "pbdom115"). `p_stracefile` is one name
  // in the trace folder: a path is refused. 1, or -1 when the name is refused or the file cannot
  // be read or replaced (the file then stays as it was).
  std::int16_t fixfile(const std::string& p_stracefile);

  // The registry value an activity number stands for ("ActRoutine" ...); empty for the groups and
  // other numbers.
  static std::string_view activity_value(traceactivity activity);
  // The trace file's name for a start at `at`: "yyyy-mm-dd_hh.mm.ss.fff.pbp".
  static std::string trace_file_name(const platform::rt::DateTime& at);
  // The change fixfile makes, on the bytes of a file.
  static void fix_library_names(std::string& buffer);

 private:
  void traceactivityifenabled(traceactivity activity);

  platform::rt::Session& session_;
};

}  // namespace quorin
