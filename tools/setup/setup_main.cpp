// quorin_setup: creates the embedded default's database, a new SQLite file with every table of
// the system, for ./dev demo and for a first installation. Refuses to touch an existing file.
#include <filesystem>
#include <iostream>

#include "platform/db/transaction.h"
#include "platform/runtime/error.h"
#include "schema/schema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: quorin_setup ARQUIVO.db\n";
    return 2;
  }
  const std::filesystem::path file = argv[1];
  if (std::filesystem::exists(file)) {
    std::cerr << "quorin_setup: " << file.string() << " já existe; nada foi alterado\n";
    return 1;
  }
  platform::db::Transaction db;
  db.dbms = "SQLITE";
  db.database = file.string();
  db.dbparm = "Create='Yes'";
  db.connect();
  if (db.sqlcode != 0) {
    std::cerr << "quorin_setup: " << db.sqlerrtext << "\n";
    return 1;
  }
  try {
    quorin::apply_schema(db);
  } catch (const platform::rt::RuntimeError& e) {
    db.disconnect();
    std::filesystem::remove(file);
    std::cerr << "quorin_setup: " << e.what() << "\n";
    return 1;
  }
  db.disconnect();
  std::cout << "banco criado: " << file.string() << " (" << quorin::schema_files().size() << " arquivos de esquema)\n";
  return 0;
}
