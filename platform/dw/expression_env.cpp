// What the DataStore's expressions read beyond the rows: the arguments of the last Retrieve by
// their declared names, and ini files for ProfileInt (read only, under the drive root). Not here: the rows, groups and computed fields (datastore.cpp, groups.cpp).
#include <exception>

#include "platform/dw/datastore.h"
#include "platform/dw/syntax.h"
#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"

namespace platform::dw {

namespace {

// The kind an argument's value has in expressions; nullopt for a list (no single value).
std::optional<rt::Kind> declared_kind(const Argument& a) {
  bool list = false;
  const rt::Kind k = argument_kind(a.type, &list);
  if (list) return std::nullopt;
  return k == rt::Kind::Any ? rt::Kind::String : k;
}

}  // namespace

void DataStore::set_retrieve_arguments(const std::vector<RetrieveArg>& args) {
  const auto& declared = model_.table.arguments;
  retrieve_arguments_.clear();
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const auto kind = declared_kind(declared[i]);
    rt::Value v = rt::Value::null(kind.value_or(rt::Kind::String));
    if (kind && i < args.size() && !args[i].list && args[i].values.size() == 1) {
      try {
        v = args[i].values[0].convert_to(*kind);
      } catch (const std::exception&) {
        // Retrieve has refused such a value already; expressions see null.
      }
    }
    retrieve_arguments_.push_back(std::move(v));
  }
}

int DataStore::argument_index(std::string_view name) const {
  const auto& declared = model_.table.arguments;
  for (std::size_t i = 0; i < declared.size(); ++i)
    if (iequals(declared[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::optional<rt::Kind> DataStore::argument_value_kind(int index) const {
  const auto& declared = model_.table.arguments;
  if (index < 0 || index >= static_cast<int>(declared.size())) return std::nullopt;
  return declared_kind(declared[index]);
}

rt::Value DataStore::argument_value(int index) const {
  if (index >= 0 && index < static_cast<int>(retrieve_arguments_.size()))
    return retrieve_arguments_[index];
  return rt::Value::null(argument_value_kind(index).value_or(rt::Kind::String));
}

namespace {

// The drive with its working folder at the root, so that a relative name cannot reach the
// process's working folder either.
win::DriveMap confined(const win::DriveMap* drive) {
  const win::DriveMap base = drive ? *drive : win::DriveMap(win::ProcessEnvironment{});
  return win::DriveMap::at(base.root(), base.root());
}

}  // namespace

long DataStore::profile_int(std::string_view file, std::string_view section, std::string_view key,
                            long default_value) const {
  return win::get_private_profile_int(confined(drive_), file, section, key, default_value);
}

}  // namespace platform::dw
