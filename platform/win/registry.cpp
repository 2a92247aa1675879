// The registry store over SQLite. Keys are rows named by their full path with letter case folded
// (so that lookups ignore case) and keep the spelling of their last component as created; a
// key's subtree is the range of paths that start with its path and a backslash. Every change runs
// inside a write transaction that starts with BEGIN IMMEDIATE, so concurrent processes queue on
// SQLite's write lock (with the busy timeout) instead of failing halfway.
#include "platform/win/registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace platform::win {
namespace {

constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS reg_key (
  path   TEXT PRIMARY KEY,   -- full path, letter case folded
  parent TEXT NOT NULL,      -- parent's full path, folded
  name   TEXT NOT NULL       -- last component as spelled at creation
);
CREATE INDEX IF NOT EXISTS reg_key_parent ON reg_key(parent, path);
CREATE TABLE IF NOT EXISTS reg_value (
  key    TEXT NOT NULL,      -- owning key's folded path
  folded TEXT NOT NULL,      -- value name, folded
  name   TEXT NOT NULL,      -- value name as first written
  type   INTEGER NOT NULL,
  data   BLOB NOT NULL,
  PRIMARY KEY (key, folded)
);
)sql";

struct RootName {
  const char* alias;
  const char* name;
};
constexpr std::array<RootName, 8> roots = {{
    {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
    {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
    {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER"},
    {"HKCU", "HKEY_CURRENT_USER"},
    {"HKEY_USERS", "HKEY_USERS"},
    {"HKU", "HKEY_USERS"},
}};

// A parsed key: its root and components, and the folded paths of the key and of each ancestor.
struct KeyPath {
  std::vector<std::string> parts;   // components below the root, as spelled by the caller
  std::vector<std::string> folded;  // folded full paths: [0] root, [i] after i components
  const std::string& path() const { return folded.back(); }
  bool is_root() const { return parts.empty(); }
};

Result<KeyPath> parse_key(std::string_view key) {
  if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  std::vector<std::string> comps;
  std::size_t i = 0;
  while (true) {
    std::size_t j = key.find('\\', i);
    std::string_view c = key.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (c.empty() || c.find('\0') != std::string_view::npos) return fail(error_invalid_parameter);
    comps.emplace_back(c);
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  std::string root_fold = fold_case(comps.front());
  const char* root = nullptr;
  for (const RootName& r : roots)
    if (fold_case(r.alias) == root_fold) root = r.name;
  if (root == nullptr) return fail(error_invalid_handle);
  KeyPath out;
  out.folded.push_back(fold_case(root));
  for (std::size_t k = 1; k < comps.size(); ++k) {
    out.folded.push_back(out.folded.back() + "\\" + fold_case(comps[k]));
    out.parts.push_back(std::move(comps[k]));
  }
  return out;
}

ErrorCode sqlite_error(sqlite3* db, int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return error_success;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return error_busy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return error_access_denied;
    case SQLITE_CANTOPEN: {
      int e = db != nullptr ? sqlite3_system_errno(db) : 0;
      return e != 0 ? from_errno(e) : error_access_denied;
    }
    case SQLITE_FULL: return error_disk_full;
    case SQLITE_NOMEM: return error_not_enough_memory;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return error_registry_corrupt;
    default: return error_registry_io_failed;
  }
}

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// One prepared statement with positional text / blob / integer parameters.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* s = nullptr;
    rc_ = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    stmt_.reset(s);
  }
  Stmt& text(int i, std::string_view v) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& blob(int i, std::string_view v) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_blob(stmt_.get(), i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& integer(int i, std::int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_.get(), i, v);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    rc_ = sqlite3_step(stmt_.get());
    return rc_;
  }
  // Runs a statement without rows.
  ErrorCode run() {
    int rc = step();
    return rc == SQLITE_DONE ? error_success : sqlite_error(db_, rc);
  }
  std::string column_text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_.get(), c));
    return p != nullptr ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), c)))
                        : std::string();
  }
  std::int64_t column_int(int c) const { return sqlite3_column_int64(stmt_.get(), c); }

 private:
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt_;
  int rc_ = SQLITE_OK;
};

ErrorCode exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return sqlite_error(db, rc);
}

std::string le_bytes(std::uint64_t v, int n) {
  std::string out(static_cast<std::size_t>(n), '\0');
  for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}
std::uint64_t from_le(std::string_view b) {
  std::uint64_t v = 0;
  for (std::size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// The bytes fit the declared type (what RegSetValueEx would store sensibly).
bool well_formed(const RegValue& v) {
  switch (v.type) {
    case RegType::dword: return v.data.size() == 4;
    case RegType::qword: return v.data.size() == 8;
    case RegType::multi_sz: {
      if (v.data == std::string(1, '\0')) return true;
      // items, each closed by NUL, then the closing NUL; an empty item would end the list early
      if (v.data.size() < 3 || v.data.compare(v.data.size() - 2, 2, std::string(2, '\0')) != 0)
        return false;
      return v.data.substr(0, v.data.size() - 1).find(std::string(2, '\0')) == std::string::npos &&
             v.data.front() != '\0';
    }
    case RegType::sz:
    case RegType::expand_sz:
    case RegType::binary:
    case RegType::none: return true;
  }
  return false;
}

bool known_type(std::int64_t t) {
  return t == 0 || t == 1 || t == 2 || t == 3 || t == 4 || t == 7 || t == 11;
}

}  // namespace

// ---- RegValue

RegValue RegValue::sz(std::string_view text) { return {RegType::sz, std::string(text)}; }
RegValue RegValue::expand_sz(std::string_view text) { return {RegType::expand_sz, std::string(text)}; }
RegValue RegValue::dword(std::uint32_t v) { return {RegType::dword, le_bytes(v, 4)}; }
RegValue RegValue::qword(std::uint64_t v) { return {RegType::qword, le_bytes(v, 8)}; }
RegValue RegValue::binary(std::string_view bytes) { return {RegType::binary, std::string(bytes)}; }
RegValue RegValue::multi_sz(const std::vector<std::string>& items) {
  std::string data;
  for (const std::string& s : items) {
    data += s;
    data += '\0';
  }
  data += '\0';
  return {RegType::multi_sz, data};
}

Result<std::string> RegValue::as_string() const {
  if (type != RegType::sz && type != RegType::expand_sz) return fail(error_unsupported_type);
  std::string s = data;
  if (!s.empty() && s.back() == '\0') s.pop_back();  // a terminator written by a binary caller
  return s;
}

Result<std::uint32_t> RegValue::as_dword() const {
  if (type != RegType::dword) return fail(error_unsupported_type);
  if (data.size() != 4) return fail(error_invalid_data);
  return static_cast<std::uint32_t>(from_le(data));
}

Result<std::uint64_t> RegValue::as_qword() const {
  if (type == RegType::dword) {
    Result<std::uint32_t> d = as_dword();
    if (!d) return fail(d.error());
    return std::uint64_t{*d};
  }
  if (type != RegType::qword) return fail(error_unsupported_type);
  if (data.size() != 8) return fail(error_invalid_data);
  return from_le(data);
}

Result<std::vector<std::string>> RegValue::as_multi_sz() const {
  if (type != RegType::multi_sz) return fail(error_unsupported_type);
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t j = data.find('\0', i);
    if (j == std::string::npos) j = data.size();  // an unterminated last item still counts
    if (j == i) break;                            // the empty string ends the list
    out.push_back(data.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// ---- Registry

struct Registry::Impl {
  std::unique_ptr<sqlite3, DbClose> db;
  int depth = 0;  // open transact / write scopes
  int savepoints = 0;

  // Runs `body` in a write transaction (or a savepoint inside one); commits on success.
  template <class F>
  ErrorCode write(F&& body) {
    sqlite3* d = db.get();
    std::string sp;
    if (depth == 0) {
      ErrorCode e = exec(d, "BEGIN IMMEDIATE");
      if (e != error_success) return e;
    } else {
      sp = "s" + std::to_string(++savepoints);
      ErrorCode e = exec(d, ("SAVEPOINT " + sp).c_str());
      if (e != error_success) return e;
    }
    ++depth;
    auto undo = [&] {
      if (sp.empty()) {
        exec(d, "ROLLBACK");
      } else {
        exec(d, ("ROLLBACK TO " + sp).c_str());
        exec(d, ("RELEASE " + sp).c_str());
      }
    };
    ErrorCode result;
    try {
      result = body();
    } catch (...) {
      --depth;
      undo();
      throw;
    }
    --depth;
    if (result != error_success) {
      undo();
      return result;
    }
    ErrorCode e = exec(d, sp.empty() ? "COMMIT" : ("RELEASE " + sp).c_str());
    if (e != error_success) {
      undo();
      return e;
    }
    return error_success;
  }

  // error_success when the key exists; roots always do.
  ErrorCode exists(const KeyPath& k) {
    if (k.is_root()) return error_success;
    Stmt s(db.get(), "SELECT 1 FROM reg_key WHERE path = ?1");
    int rc = s.text(1, k.path()).step();
    if (rc == SQLITE_ROW) return error_success;
    if (rc == SQLITE_DONE) return error_file_not_found;
    return sqlite_error(db.get(), rc);
  }
};

Registry::Registry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;
Registry::~Registry() = default;

Result<Registry> Registry::open(const fs::path& file, int busy_ms) {
  std::error_code ec;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return fail(from_errno(ec.value(), true));
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto impl = std::make_unique<Impl>();
  impl->db.reset(raw);
  if (rc != SQLITE_OK) return fail(sqlite_error(raw, rc));
  sqlite3* db = raw;
  sqlite3_extended_result_codes(db, 1);
  busy_ms = std::max(busy_ms, 0);
  sqlite3_busy_timeout(db, busy_ms);
  // WAL lets readers go on while one process writes; NORMAL sync is durable against a crash of
  // the process (not of the machine), which is what a registry stand-in needs.
  // Switching a new file to WAL needs a moment when no other connection holds it, and SQLite
  // answers busy at once instead of waiting: processes that open a fresh store together retry.
  ErrorCode wal = error_busy;
  for (int waited = 0;; waited += 5) {
    wal = exec(db, "PRAGMA journal_mode=WAL");
    if (wal != error_busy || waited + 5 > busy_ms) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (wal != error_success) return fail(wal);
  if (ErrorCode e = exec(db, "PRAGMA synchronous=NORMAL"); e != error_success) return fail(e);
  // The tables are made once; a store that has them is only read here, so opening it does not
  // queue behind another process's write.
  bool complete = false;
  {
    Stmt tables(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('reg_key', 'reg_value', 'reg_key_parent')");
    int rc = tables.step();
    if (rc != SQLITE_ROW) return fail(sqlite_error(db, rc));
    complete = tables.column_int(0) == 3;
  }
  if (!complete) {
    ErrorCode e = impl->write([&] { return exec(db, schema); });
    if (e != error_success) return fail(e);
  }
  return Registry(std::move(impl));
}

Result<Registry> Registry::open(const DriveMap& drive, int busy_ms) {
  return open(drive.root() / "registry.db", busy_ms);
}

ErrorCode Registry::create_key(std::string_view key) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return k.error();
  return impl_->write([&]() -> ErrorCode {
    for (std::size_t i = 0; i < k->parts.size(); ++i) {
      Stmt s(impl_->db.get(),
             "INSERT INTO reg_key(path, parent, name) VALUES (?1, ?2, ?3) "
             "ON CONFLICT(path) DO NOTHING");
      ErrorCode e = s.text(1, k->folded[i + 1]).text(2, k->folded[i]).text(3, k->parts[i]).run();
      if (e != error_success) return e;
    }
    return error_success;
  });
}

ErrorCode Registry::open_key(std::string_view key) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return k.error();
  return impl_->exists(*k);
}

bool Registry::key_exists(std::string_view key) { return open_key(key) == error_success; }

ErrorCode Registry::delete_key(std::string_view key) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return k.error();
  if (k->is_root()) return error_access_denied;
  return impl_->write([&]() -> ErrorCode {
    if (ErrorCode e = impl_->exists(*k); e != error_success) return e;
    // The subtree: the key itself and every path from "<key>\" up to (not including) "<key>]",
    // the character after the backslash.
    const std::string& p = k->path();
    std::string lo = p + "\\", hi = p + "]";
    Stmt v(impl_->db.get(), "DELETE FROM reg_value WHERE key = ?1 OR (key >= ?2 AND key < ?3)");
    if (ErrorCode e = v.text(1, p).text(2, lo).text(3, hi).run(); e != error_success) return e;
    Stmt s(impl_->db.get(), "DELETE FROM reg_key WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
    return s.text(1, p).text(2, lo).text(3, hi).run();
  });
}

ErrorCode Registry::set_value(std::string_view key, std::string_view name, const RegValue& value) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return k.error();
  if (!well_formed(value) || name.find('\0') != std::string_view::npos)
    return error_invalid_parameter;
  return impl_->write([&]() -> ErrorCode {
    if (ErrorCode e = impl_->exists(*k); e != error_success) return e;
    Stmt s(impl_->db.get(),
           "INSERT INTO reg_value(key, folded, name, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
           "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    return s.text(1, k->path())
        .text(2, fold_case(name))
        .text(3, name)
        .integer(4, static_cast<std::int64_t>(value.type))
        .blob(5, value.data)
        .run();
  });
}

Result<RegValue> Registry::get_value(std::string_view key, std::string_view name) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return fail(k.error());
  // One read statement: a missing key and a missing value are both "not found", as Windows's
  // RegGetValue answers.
  Stmt s(impl_->db.get(), "SELECT type, data FROM reg_value WHERE key = ?1 AND folded = ?2");
  int rc = s.text(1, k->path()).text(2, fold_case(name)).step();
  if (rc == SQLITE_DONE) return fail(error_file_not_found);
  if (rc != SQLITE_ROW) return fail(sqlite_error(impl_->db.get(), rc));
  std::int64_t t = s.column_int(0);
  if (!known_type(t)) return fail(error_registry_corrupt);
  return RegValue{static_cast<RegType>(t), s.column_text(1)};
}

ErrorCode Registry::delete_value(std::string_view key, std::string_view name) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return k.error();
  return impl_->write([&]() -> ErrorCode {
    if (ErrorCode e = impl_->exists(*k); e != error_success) return e;
    Stmt s(impl_->db.get(), "DELETE FROM reg_value WHERE key = ?1 AND folded = ?2");
    if (ErrorCode e = s.text(1, k->path()).text(2, fold_case(name)).run(); e != error_success)
      return e;
    return sqlite3_changes(impl_->db.get()) > 0 ? error_success : error_file_not_found;
  });
}

namespace {
template <class F>
Result<std::vector<std::string>> list(sqlite3* db, const KeyPath& k, const char* sql, F exists) {
  // A read transaction, so that the existence check and the list see the same state.
  if (ErrorCode e = exec(db, "SAVEPOINT list"); e != error_success) return fail(e);
  auto finish = [&] { exec(db, "RELEASE list"); };
  if (ErrorCode e = exists(k); e != error_success) {
    finish();
    return fail(e);
  }
  std::vector<std::string> out;
  Stmt s(db, sql);
  s.text(1, k.path());
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) out.push_back(s.column_text(0));
  finish();
  if (rc != SQLITE_DONE) return fail(sqlite_error(db, rc));
  return out;
}
}  // namespace

Result<std::vector<std::string>> Registry::subkeys(std::string_view key) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return fail(k.error());
  return list(impl_->db.get(), *k, "SELECT name FROM reg_key WHERE parent = ?1 ORDER BY path",
              [&](const KeyPath& kp) { return impl_->exists(kp); });
}

Result<std::vector<std::string>> Registry::value_names(std::string_view key) {
  Result<KeyPath> k = parse_key(key);
  if (!k) return fail(k.error());
  return list(impl_->db.get(), *k, "SELECT name FROM reg_value WHERE key = ?1 ORDER BY rowid",
              [&](const KeyPath& kp) { return impl_->exists(kp); });
}

ErrorCode Registry::transact(const std::function<ErrorCode(Registry&)>& body) {
  return impl_->write([&] { return body(*this); });
}

}  // namespace platform::win
