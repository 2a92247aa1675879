// Applying the embedded schema files to a new database.
#include "schema/schema.h"

#include <string>

#include "platform/db/script.h"
#include "platform/runtime/error.h"

namespace quorin {

void apply_schema(platform::db::Transaction& db) {
  for (const SchemaFile& file : schema_files()) {
    for (const std::string& statement : platform::db::split_sql_script(file.sql)) {
      db.execute_immediate(statement);
      if (db.sqlcode != 0) {
        std::string text = "schema " + std::string(file.name) + ": " + db.sqlerrtext + "\n" + statement;
        db.rollback();
        throw platform::rt::RuntimeError(text);
      }
    }
  }
  db.commit();
  if (db.sqlcode != 0) throw platform::rt::RuntimeError("schema: commit failed: " + db.sqlerrtext);
}

}  // namespace quorin
