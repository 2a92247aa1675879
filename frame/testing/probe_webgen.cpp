// The probe component over the component base.
#include "frame/testing/probe_webgen.h"

#include "platform/db/session_transaction.h"

namespace quorin::probe {

QUORIN_CLASS(probe_webgen, uo_webgen) { c.function("of_insert", &probe_webgen::of_insert, {"as_name"}); }

bool probe_webgen::of_insert(const std::string& as_name) {
  platform::db::sqlca(session()).execute("INSERT INTO probe_rows (name) VALUES (?)",
                                         {platform::rt::Value::string(as_name)});
  return uof_erro_sql("Falha ao gravar a linha");
}

}  // namespace quorin::probe
