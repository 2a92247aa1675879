// u_nv_trace_app: the application trace over the session's trace (u_nv_trace_app.h).
#include "base/u_nv_trace_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "base/session_drive.h"
#include "base/trace_switch.h"
#include "platform/runtime/strings.h"
#include "platform/win/paths.h"
#include "winsvc/u_nv_registro.h"

namespace quorin {

namespace fs = std::filesystem;
namespace rt = platform::rt;
namespace win = platform::win;

namespace {

constexpr traceactivity profile_group[] = {
    traceactivity::actroutine, traceactivity::actesql, traceactivity::actobjectcreate,
    traceactivity::actobjectdestroy, traceactivity::actgarbagecollect};

// Creates the trace file empty and exclusively, so that two traces started in the same
// millisecond (two COM objects) never share or replace one file: the second gets "_2" and so on.
// The path made, or empty when the folder refuses it (missing, no rights).
fs::path reserve_trace_file(const fs::path& folder, const std::string& name) {
  const std::string stem = name.substr(0, name.size() - 4);  // without ".pbp"
  for (int n = 1; n < 100; ++n) {
    fs::path p = folder / (n == 1 ? name : stem + "_" + std::to_string(n) + ".pbp");
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

std::string_view u_nv_trace_app::activity_value(traceactivity activity) {
  switch (activity) {
    case traceactivity::actroutine:
      return "ActRoutine";
    case traceactivity::actline:
      return "ActLine";
    case traceactivity::actesql:
      return "ActESQL";
    case traceactivity::actobjectcreate:
      return "ActObjectCreate";
    case traceactivity::actobjectdestroy:
      return "ActObjectDestroy";
    case traceactivity::acterror:
      return "ActError";
    case traceactivity::actgarbagecollect:
      return "ActGarbageCollect";
    default:
      return {};
  }
}

std::string u_nv_trace_app::trace_file_name(const rt::DateTime& at) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d_%02d.%02d.%02d.%03d.pbp", at.date.year,
                at.date.month, at.date.day, at.time.hour, at.time.minute, at.time.second,
                at.time.microsecond / 1000);
  return buf;
}

bool u_nv_trace_app::istracingenabled() { return trace_switch_is_valid(session_, trace_app_key); }

std::int32_t u_nv_trace_app::starttrace() {
  // The switch is tested first: an expired switch answers -1 even while a trace runs, and
  // leaves that trace alone.
  if (!istracingenabled()) return -1;
  auto& state = session_.state<u_nv_trace_app_state>();
  if (state.istracing) return 1;

  rt::Trace& trace = session_.trace();
  if (trace.is_open()) return -1;  // someone else's trace holds the session's facility
  const fs::path folder = session_drive(session_).map_path(trace_folder);
  const fs::path file = reserve_trace_file(folder, trace_file_name(session_.clock().now()));
  if (file.empty()) return -1;
  if (trace.open(file, timer_kind) != rt::TraceStatus::ok) {
    std::error_code ec;
    fs::remove(file, ec);
    return -1;
  }
  for (traceactivity a :
       {traceactivity::acterror, traceactivity::actesql, traceactivity::actgarbagecollect,
        traceactivity::actline, traceactivity::actobjectcreate, traceactivity::actobjectdestroy,
        traceactivity::actroutine})
    traceactivityifenabled(a);
  if (trace.begin(block_identifier) != rt::TraceStatus::ok) {
    trace.close();
    return -1;
  }
  state.istracing = true;
  return 1;
}

std::int32_t u_nv_trace_app::stoptrace() {
  auto& state = session_.state<u_nv_trace_app_state>();
  if (!state.istracing) return 1;
  session_.trace().end();
  session_.trace().close();
  state.istracing = false;
  return 1;
}

void u_nv_trace_app::traceactivityifenabled(traceactivity activity) {
  session_.trace().enable(static_cast<int>(activity), isactivityenabled(activity));
}

std::int32_t u_nv_trace_app::enabletrace() { return trace_switch_enable(session_, trace_app_key); }

std::int32_t u_nv_trace_app::disabletrace() {
  return trace_switch_disable(session_, trace_app_key);
}

std::int32_t u_nv_trace_app::enableactivity(traceactivity activity, bool enabled) {
  const std::string text = enabled ? "S" : "N";
  auto value = [&](traceactivity a) {
    return std::pair<std::string_view, std::string>(activity_value(a), text);
  };
  switch (activity) {
    case traceactivity::acterror:
    case traceactivity::actesql:
    case traceactivity::actgarbagecollect:
    case traceactivity::actline:
    case traceactivity::actroutine:
    case traceactivity::actobjectdestroy:
      return trace_switch_write(session_, trace_app_key, {value(activity)});
    case traceactivity::actobjectcreate:
      return trace_switch_write(
          session_, trace_app_key,
          {value(traceactivity::actobjectcreate), value(traceactivity::actobjectdestroy)});
    case traceactivity::actprofile:
      return trace_switch_write(
          session_, trace_app_key,
          {value(profile_group[0]), value(profile_group[1]), value(profile_group[2]),
           value(profile_group[3]), value(profile_group[4])});
    case traceactivity::acttrace:
      return trace_switch_write(
          session_, trace_app_key,
          {value(traceactivity::acterror), value(profile_group[0]), value(profile_group[1]),
           value(profile_group[2]), value(profile_group[3]), value(profile_group[4])});
  }
  return 1;
}

bool u_nv_trace_app::isactivityenabled(traceactivity activity) {
  const std::string_view name = activity_value(activity);
  if (name.empty()) return false;
  std::string text;
  if (u_nv_registro(session_drive(session_))
          .get(std::string(trace_app_key), std::string(name), text) != 1)
    return false;
  return text == "S";
}

void u_nv_trace_app::fix_library_names(std::string& buffer) {
  if (buffer.size() < 4) return;
  for (std::size_t p = buffer.size() - 4 + 1; p-- > 0;) {
    const std::string_view window(buffer.data() + p, 4);
    if (window == ".apl") return;
    if (window != ".pbd") continue;
    const bool pbdom =
        p >= 8 && rt::lower(std::string_view(buffer.data() + p - 8, 8)) == "pbdom115";
    if (!pbdom) buffer.replace(p, 4, ".pbl");
  }
}

std::int16_t u_nv_trace_app::fixfile(const std::string& p_stracefile) {
  const fs::path folder = session_drive(session_).map_path(trace_folder);
  auto joined = win::confined_join(folder, p_stracefile);
  if (!joined) return -1;
  const fs::path file = joined.value();
  std::string buffer;
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) return -1;
    buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return -1;
  }
  fix_library_names(buffer);
  // Written beside the file and renamed over it, so that a failed write leaves the file whole.
  fs::path temp = file;
  temp += ".fixing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return -1;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return -1;
  }
  return 1;
}

}  // namespace quorin
