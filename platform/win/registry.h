// The registry stand-in: keys and typed values with their Windows names, kept in one SQLite file
// under the drive root and shared by every process that opens it. Key and value names are
// compared without regard to letter case and keep the spelling they were created with. Not the
// Win32 handle API: every call names its key by its full path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/result.h"

struct sqlite3;

namespace platform::win {

// The value types of the Windows registry, with their Windows numbers.
enum class RegType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  multi_sz = 7,
  qword = 11,
};

// One value: its type and its bytes. Text is UTF-8; a DWORD / QWORD is little-endian; a
// MULTI_SZ is each string followed by NUL, then one more NUL (the Windows layout, in UTF-8).
struct RegValue {
  RegType type = RegType::none;
  std::string data;

  static RegValue sz(std::string_view text);
  static RegValue expand_sz(std::string_view text);
  static RegValue dword(std::uint32_t v);
  static RegValue qword(std::uint64_t v);
  static RegValue binary(std::string_view bytes);
  static RegValue multi_sz(const std::vector<std::string>& items);

  // The typed readings; error_unsupported_type when the type differs (as RegGetValue answers),
  // error_invalid_data when the bytes do not fit the type.
  Result<std::string> as_string() const;  // REG_SZ or REG_EXPAND_SZ, without a final NUL
  Result<std::uint32_t> as_dword() const;
  Result<std::uint64_t> as_qword() const;  // a REG_DWORD is widened
  Result<std::vector<std::string>> as_multi_sz() const;

  bool operator==(const RegValue&) const = default;
};

class Registry {
 public:
  // How long a call waits by default for another process's write before giving up with
  // error_busy.
  static constexpr int busy_timeout_ms = 30000;

  // Opens (and creates when needed) the store in `file`, its folder included. The connection
  // belongs to this object: one per thread, and a fork()ed child opens its own. `busy_ms` is how
  // long this connection's calls (the opening included) wait for another process's write before
  // answering error_busy; 0 answers at once. Opening a store that has its tables writes nothing.
  static Result<Registry> open(const std::filesystem::path& file, int busy_ms = busy_timeout_ms);
  // The store of the drive: <root>/registry.db.
  static Result<Registry> open(const DriveMap& drive, int busy_ms = busy_timeout_ms);

  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  ~Registry();

  // Keys are full paths: "HKEY_LOCAL_MACHINE\SOFTWARE\Zentoria\Quorin\trace_app". The first
  // component is a root: HKEY_LOCAL_MACHINE (HKLM), HKEY_CLASSES_ROOT (HKCR), HKEY_CURRENT_USER
  // (HKCU) or HKEY_USERS (HKU); an unknown root is error_invalid_handle, an empty component
  // error_invalid_parameter. A trailing "\" is ignored. Missing keys are error_file_not_found.

  // Creates the key and its missing parents; success when it exists already.
  ErrorCode create_key(std::string_view key);
  // error_success when the key exists (roots always do).
  ErrorCode open_key(std::string_view key);
  bool key_exists(std::string_view key);
  // Deletes the key with every subkey and value (RegDeleteTree followed by the key itself). A
  // root cannot be deleted (error_access_denied).
  ErrorCode delete_key(std::string_view key);

  // Writes a value into an existing key; `name` "" is the key's default value. An existing
  // value keeps its place and its spelling.
  ErrorCode set_value(std::string_view key, std::string_view name, const RegValue& value);
  Result<RegValue> get_value(std::string_view key, std::string_view name);
  ErrorCode delete_value(std::string_view key, std::string_view name);

  // Subkey names (as spelled at creation) in case-insensitive name order, value names in the
  // order they were first written.
  Result<std::vector<std::string>> subkeys(std::string_view key);
  Result<std::vector<std::string>> value_names(std::string_view key);

  // Runs `body` inside one write transaction (BEGIN IMMEDIATE: no other process writes until it
  // ends): committed when `body` answers error_success, rolled back otherwise (and when it
  // throws; the exception goes on). The operations of this object called from `body` take part
  // in the transaction. Answers `body`'s code, or the store's error when the transaction could
  // not start or commit. A call from inside `body` runs as a savepoint of the outer transaction.
  ErrorCode transact(const std::function<ErrorCode(Registry&)>& body);

 private:
  struct Impl;
  explicit Registry(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::win
