// u_nv_registro: values of the system's own registry key, each kept as a text value in a fixed
// form per type (dates "yyyy-mm-dd", date-times "yyyy-mm-dd hh:mm:ss.ffffff", booleans "S" and
// "N", lists "[a], [b]"). Keys are the root followed by the caller's key, which begins with "\".
// Every call opens the registry store of the drive and closes it again, so objects may live
// across fork(). Not a general registry editor: only text values are written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"

namespace quorin {

class u_nv_registro {
 public:
  static constexpr const char* default_root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zentoria\\Quorin";

  // The registry of the drive that QUORIN_DRIVE names.
  u_nv_registro();
  explicit u_nv_registro(platform::win::DriveMap drive);

  // 1 written, -1 failed. The key is created when needed.
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   const std::string& as_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   const char* as_value) {
    return set(as_key, as_value_name, std::string(as_value ? as_value : ""));
  }
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   const platform::rt::Date& adt_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   const platform::rt::DateTime& adthr_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   std::int32_t al_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name, double ad_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name, bool ab_value);
  std::int32_t set(const std::string& as_key, const std::string& as_value_name,
                   const platform::rt::StringArray& as_values);

  // 1 read, -1 when the key or value is missing or is no text. The text form leaves its
  // argument as it was on failure; the typed forms then give the conversion of an empty text
  // (1900-01-01, 0, false, a list of one empty item).
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   std::string& as_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   platform::rt::Date& adt_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   std::int32_t& al_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   platform::rt::DateTime& adthr_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   double& ad_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name, bool& ab_value);
  std::int32_t get(const std::string& as_key, const std::string& as_value_name,
                   platform::rt::StringArray& as_values);

  // Deletes one value; the key with all its sub-keys and values.
  std::int32_t remove(const std::string& as_key, const std::string& as_value_name);
  std::int32_t remove(const std::string& as_key);
  // The names of the key's sub-keys and of its values: 1, or -1 when the key is missing.
  std::int32_t keys(const std::string& as_key, platform::rt::StringArray& as_sub_keys);
  std::int32_t values(const std::string& as_key, platform::rt::StringArray& as_values_name);

  void set_root(const std::string& as_root) { is_root_key = as_root; }

  // ---- C++ only --------------------------------------------------------------------------
  // Reads the text value (nullopt when missing or no text) and writes what `change` makes of
  // it, as one step no other process can come between: 1, or -1 when the store failed.
  std::int32_t update(const std::string& as_key, const std::string& as_value_name,
                      const std::function<std::string(const std::optional<std::string>&)>& change);
  // The Windows code of the last failure.
  std::uint32_t getlasterror() const { return i_nlasterror; }
  // How long the calls of this object wait for another process's write to the store before
  // failing with 170 (busy); 0 fails at once. The store's default until changed.
  void set_busy_timeout(int milliseconds) { i_busy_ms = milliseconds; }

  // The text forms, shared with the callers that write these values themselves.
  static std::string text_of(const platform::rt::DateTime& value);
  static std::string text_of(const platform::rt::StringArray& values);
  static platform::rt::DateTime datetime_of(const std::string& text);
  static std::int32_t long_of(const std::string& text);
  static platform::rt::StringArray list_of(const std::string& text);

 private:
  std::string full_key(const std::string& as_key) const { return is_root_key + as_key; }
  std::int32_t on_store(const std::function<platform::win::ErrorCode(platform::win::Registry&)>& operation);

  std::string is_root_key = default_root;
  platform::win::DriveMap i_drive;
  std::uint32_t i_nlasterror = 0;
  int i_busy_ms = platform::win::Registry::busy_timeout_ms;
};

}  // namespace quorin
