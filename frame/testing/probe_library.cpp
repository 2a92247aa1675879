// The probe class over the session's library list.
#include "frame/testing/probe_library.h"

#include "platform/dw/datastore.h"
#include "platform/runtime/session.h"

namespace quorin::probe {

QUORIN_CLASS(probe_library, platform::rt::Object) {
  c.function("of_column_count", &probe_library::of_column_count, {"as_dataobject"});
  c.function("of_last_error", &probe_library::of_last_error, {});
  c.function("of_libraries", &probe_library::of_libraries, {});
}

std::int32_t probe_library::of_column_count(const std::string& as_dataobject) {
  last_error_.clear();
  const bool plain = !as_dataobject.empty() && as_dataobject.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos;
  if (!plain) {
    last_error_ = "'" + as_dataobject + "' is not an object name";
    return -1;
  }
  platform::dw::DataStore ds;
  ds.set_library_list(&session().library_list());
  if (ds.set_dataobject(as_dataobject) != 1) {
    last_error_ = ds.last_error();
    return -1;
  }
  return static_cast<std::int32_t>(ds.model().column_count());
}

std::string probe_library::of_libraries() {
  std::string out;
  const platform::rt::LibraryList& list = session().library_list();
  for (const auto& e : list.entries()) out += (out.empty() ? "" : ",") + e.string();
  for (const auto& b : list.builtins()) out += (out.empty() ? "" : ",") + b->name() + " (built in)";
  return out;
}

}  // namespace quorin::probe
