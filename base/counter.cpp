// f_contador over db::SideWork::draw. See counter.h.
//
// The claim is one statement that moves the counter's row on (an UPDATE that counts only when it
// changed a row, whatever the driver), then the read of the value it now has. On SQLite the draw
// runs inside the caller's unit (its write lock serialises every connection's draws) as an
// upsert, so a counter's first use needs no separate insert that would have to wait for the
// caller's unit; on the servers the draw runs on the side connection, and a counter's missing row
// is inserted there (with 0) and committed at once; a second session inserting the same row at
// the same moment fails on the key and both go on by update.
#include "base/counter.h"

#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/runtime/error.h"
#include "platform/runtime/strings.h"
#include "platform/win/debug_output.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {
constexpr int kMaxAttempts = 1000;
constexpr const char* kUpsert =
    "INSERT INTO cnt (cnt_tipo, cnt_serie, cnt_num) VALUES (?, ?, 1) "
    "ON CONFLICT (cnt_tipo, cnt_serie) DO UPDATE SET cnt_num = COALESCE(cnt.cnt_num, 0) + 1";
constexpr const char* kAdvance =
    "UPDATE cnt SET cnt_num = COALESCE(cnt_num, 0) + 1 WHERE cnt_tipo = ? AND cnt_serie = ?";
constexpr const char* kRead = "SELECT cnt_num FROM cnt WHERE cnt_tipo = ? AND cnt_serie = ?";
constexpr const char* kFirstRow = "INSERT INTO cnt (cnt_tipo, cnt_serie, cnt_num) VALUES (?, ?, 0)";
}  // namespace

std::int32_t f_contador(rt::Session& session, const std::string& p_label, std::optional<std::int32_t> p_serie) {
  const std::string label = rt::upper(p_label);
  if (rt::len(label) > 3) throw rt::RuntimeError("A coluna CNT_TIPO só suporta 3 caracteres!");
  const std::int32_t serie = p_serie.value_or(0);
  db::Transaction& sqlca = db::sqlca(session);
  db::SideWork side(sqlca);
  const db::Params params{rt::Value::string(label), rt::Value::long_(serie)};
  std::string last_error;
  for (int attempt = 1; attempt <= kMaxAttempts && sqlca.is_connected(); ++attempt) {
    db::SideWork::Result r;
    const bool same = side.mode() == db::SideWork::Mode::SameConnection;
    const auto value = side.draw(same ? kUpsert : kAdvance, kRead, params, &r);
    if (value) {
      if (*value >= 1 && *value <= INT32_MAX) return static_cast<std::int32_t>(*value);
      last_error = "counter value out of range: " + std::to_string(*value);
      break;  // drawing on cannot bring it back into range
    }
    last_error = r.sqlerrtext;
    if (!same) side.write(kFirstRow, params);  // fails harmlessly when the row is there
  }
  if (!sqlca.is_connected()) last_error = "not connected";
  platform::win::output_debug_string("f_contador " + label + "/" + std::to_string(serie) + ": " + last_error);
  throw rt::RuntimeError("Erro na chamada do f_contador. (loops)");
}

}  // namespace quorin
