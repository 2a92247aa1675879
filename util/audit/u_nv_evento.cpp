// u_nv_evento over db::SideWork. See u_nv_evento.h.
//
// On SQLite an event written while the caller's unit of work is open waits for the end of that
// unit, so the lookup for an event of the same user and date-time cannot see it yet: the session
// remembers the (login, date-time) pairs it handed over, and the lookup counts them as stored.
#include "util/audit/u_nv_evento.h"

#include <deque>
#include <set>
#include <utility>

#include "base/app_globals.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/settings_lookup.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/runtime/strings.h"
#include "util/date_helpers.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;

namespace {

constexpr int kMaxLookups = 100;
constexpr std::int64_t kCut = 255;
constexpr std::size_t kRemembered = 1000;
constexpr const char* kLookup = "SELECT evt_processo FROM evt WHERE evt_dthr = ? AND evt_usr_login = ?";
constexpr const char* kInsert =
    "INSERT INTO evt (evt_dthr, evt_usr_login, evt_processo, evt_registro, evt_obs, evt_pacdel_origem, "
    "evt_aud_serie, evt_aud_num, evt_gr_ses_id, evt_utc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Events of this session handed to side work that may not have run yet; the oldest are
// forgotten first (by then their unit of work has long ended).
struct pending_events {
  std::set<std::pair<std::string, rt::DateTime>> keys;
  std::deque<std::pair<std::string, rt::DateTime>> order;
  void add(const std::string& login, const rt::DateTime& when) {
    if (!keys.emplace(login, when).second) return;
    order.emplace_back(login, when);
    if (order.size() > kRemembered) {
      keys.erase(order.front());
      order.pop_front();
    }
  }
};

rt::Value long_or_null(const std::optional<std::int32_t>& v) {
  return v ? rt::Value::long_(*v) : rt::Value::null(rt::Kind::Long);
}

}  // namespace

u_nv_evento::u_nv_evento(rt::Session& session) : session_(session) {
  usr_login = f_get_login(session);
  if (usr_login.empty() && f_is_orvex(session))
    usr_login = f_busca_dupla_ini(session, portal_event_login_group, portal_event_login_code,
                                  portal_event_login_group, portal_event_login_code, "");
}

void u_nv_evento::novo(const std::string& as_processo, const std::string& as_registro,
                       const std::string& as_observacao) {
  const std::string registro = rt::left(as_registro, kCut);
  const std::string obs = rt::left(as_observacao, kCut);
  rt::DateTime when = f_server_datetime(session_);
  const std::optional<std::int32_t> sessao = f_get_sessao(session_);
  const std::string utc = f_get_utc();
  if (pac_reg && *pac_reg <= 0) pac_reg.reset();
  if (!aud_serie || *aud_serie <= 0) {
    aud_serie.reset();
    aud_num.reset();
  }

  db::Transaction& sqlca = db::sqlca(session_);
  auto& pending = session_.state<pending_events>();
  const DbProduct product = db_product(session_);
  const bool step_seconds = product == DbProduct::oracle || product == DbProduct::sapdb;
  for (int lookup = 1; lookup <= kMaxLookups; ++lookup) {
    bool taken = pending.keys.count({usr_login, when}) != 0;
    if (!taken) {
      db::Row row;
      sqlca.select_into(kLookup, {rt::Value::datetime(when), rt::Value::string(usr_login)}, row);
      taken = sqlca.sqlcode == 0;
    }
    if (!taken) break;
    if (step_seconds) {
      when = when.add_seconds(1);
    } else {
      const rt::DateTime again = f_server_datetime(session_);
      when = again > when ? again : when.add_seconds(1);
    }
  }

  db::SideWork side(sqlca);
  const auto r = side.write(
      kInsert, {rt::Value::datetime(when), rt::Value::string(usr_login), rt::Value::string(as_processo),
                rt::Value::string(registro), obs.empty() ? rt::Value::null(rt::Kind::String) : rt::Value::string(obs),
                long_or_null(pac_reg), long_or_null(aud_serie), long_or_null(aud_num), long_or_null(sessao),
                rt::Value::string(utc)});
  if (r.sqlcode != 0) throw f_create_runtime_error(session_, std::string(event_error_text) + "\n" + r.sqlerrtext);
  if (r.deferred) pending.add(usr_login, when);
}

}  // namespace quorin
