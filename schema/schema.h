// The system's database schema: the tables of every subsystem as SQLite DDL, embedded in the
// library, and the function that creates them in a new database. Tests and the demo call it;
// other database products keep their own DDL beside these files. Not for migrations of an
// existing database.
#pragma once

#include <span>
#include <string_view>

#include "platform/db/transaction.h"

namespace quorin {

struct SchemaFile {
  std::string_view name;  // "01_base.sql", ...
  std::string_view sql;
};

// The schema files in the order they are applied.
std::span<const SchemaFile> schema_files();

// Creates every table of the schema on the database `db` is connected to (a new, empty
// SQLite database), in one unit of work, and commits. On a failed statement the work is
// rolled back and a platform::rt::RuntimeError names the file, the statement and the
// database's text.
void apply_schema(platform::db::Transaction& db);

}  // namespace quorin
