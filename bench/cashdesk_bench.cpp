// The ledger object's hot paths on a SQLite file in a temporary folder: the balance of one
// account over 100,000 entries (uof_apura_saldo, movement-date basis) against the same sums read
// by hand through the transaction object, and 10,000 postings with their account totals (the note
// form) against the same statements run by hand. Each posting run ends with a
// ROLLBACK on both sides, so the table keeps its size. The ratios of the median times are printed
// at the end. Not a test of correctness.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "bench/sqlite_session.h"
#include "base/session_drive.h"
#include "cashdesk/uof_conta_corrente.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "schema/schema.h"

namespace {

namespace rt = platform::rt;
namespace db = platform::db;
using quorin::uof_conta_corrente;

constexpr int entry_total = 100000;
constexpr int posting_total = 10000;

struct Fixture : quorin::bench::SqliteSession<quorin::uof_conta_corrente> {
  std::shared_ptr<uof_conta_corrente> ledger;

  Fixture() {
    db::Transaction& t = db::sqlca(*session);
    for (const char* acc : {"CX", "BIG"})
      t.execute("INSERT INTO ccr (ccr_cod, ccr_tit, ccr_tipo, ccr_nat, ccr_dini, ccr_sini, ccr_sld) "
                "VALUES (?, 'Conta', 0, 'C', ?, 100, 0)",
                {rt::Value::string(acc), rt::Value::datetime(*rt::DateTime::parse("2024-01-01 00:00:00"))});
    t.execute("INSERT INTO str (str_cod, str_cc, str_status) VALUES ('TES', 'CX', 'A')");
    for (int i = 0; i < entry_total; ++i) {
      const rt::DateTime when = rt::DateTime{rt::Date{2024, 1 + i % 5, 1 + i % 28}, rt::Time{10, 0, 0, 0}};
      t.execute("INSERT INTO mcc (mcc_serie, mcc_lote, mcc_seq, mcc_ccr, mcc_tipo, mcc_deb, mcc_cre, mcc_dt) "
                "VALUES (124, ?, ?, 'BIG', 'R', ?, ?, ?)",
                {rt::Value::long_(1 + i / 1000), rt::Value::long_(1 + i % 1000),
                 rt::Value::decimal(rt::Decimal::from_parts(i % 7 * 13, 2)),
                 rt::Value::decimal(rt::Decimal::from_parts(i % 11 * 17, 2)), rt::Value::datetime(when)});
    }
    t.commit();
    ledger = session->create_as<uof_conta_corrente>("uof_conta_corrente");
    ledger->uof_set_login_remoto(std::string("bench"));
  }
  ~Fixture() {
    ledger.reset();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

const rt::DateTime reference = *rt::DateTime::parse("2024-06-01 00:00:00");

void apura_saldo(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto v = f.ledger->uof_apura_saldo(std::string("BIG"), reference, std::string("R"), std::string("N"));
    benchmark::DoNotOptimize(v);
  }
}

// The same reads by hand: the account row, then the sums of the movement.
void apura_saldo_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  db::Row row;
  for (auto _ : state) {
    t.select_into("SELECT ccr_sini, ccr_dini, ccr_nat, ccr_tipo FROM ccr WHERE ccr_cod = ?", {rt::Value::string("BIG")},
                  row);
    const rt::Decimal open = row[0].to_decimal();
    const rt::Value from = row[1];
    t.select_into("SELECT SUM(mcc_cre), SUM(mcc_deb) FROM mcc WHERE mcc_ccr = ? AND mcc_tipo = 'R' AND mcc_dt >= ? "
                  "AND mcc_dt < ?",
                  {rt::Value::string("BIG"), from, rt::Value::datetime(reference)}, row);
    rt::Decimal v = open + row[0].to_decimal() - row[1].to_decimal();
    benchmark::DoNotOptimize(v);
  }
}

void postings(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  const rt::DateTime when = *rt::DateTime::parse("2024-06-10 09:00:00");
  for (auto _ : state) {
    f.ledger->i_nseq = 0;
    for (int i = 0; i < posting_total; ++i)
      f.ledger->uof_insere_mcc(std::string("CX"), 900, std::string("DOC"), when, std::string("202406"),
                               std::string("R"), rt::Decimal(), rt::Decimal::from_parts(125, 2), std::string("0101"),
                               std::nullopt, std::optional<std::string>(), std::optional<std::string>(),
                               std::optional<std::int32_t>());
    t.rollback();
  }
}

// The same statements by hand, as the note form runs them for an account without closings: its
// savepoint, the account's type, the sector of the account, the entry's INSERT, the account's
// initial date, the total's UPDATE and the release.
void postings_by_hand(benchmark::State& state) {
  Fixture& f = fixture();
  db::Transaction& t = db::sqlca(*f.session);
  const rt::Value when = rt::Value::datetime(*rt::DateTime::parse("2024-06-10 09:00:00"));
  const rt::Value now = rt::Value::datetime(*rt::DateTime::parse("2024-06-12 10:00:00"));
  const rt::Value cx = rt::Value::string("CX");
  db::Row row;
  for (auto _ : state) {
    for (int i = 1; i <= posting_total; ++i) {
      t.savepoint("sp_mcc_insere");
      t.select_into("SELECT ccr_tipo FROM ccr WHERE ccr_cod = ?", {cx}, row);
      t.select_into("SELECT str_cod FROM str WHERE str_cc = ?", {cx}, row);
      t.execute("INSERT INTO mcc (mcc_ccr, mcc_lote, mcc_seq, mcc_serie, mcc_doc, mcc_dt, mcc_dt_proc, mcc_mmyy, "
                "mcc_tipo, mcc_deb, mcc_cre, mcc_cfo_cod, mcc_str_cod, mcc_usr_login, mcc_dt_emissao, mcc_concilia) "
                "VALUES (?, 900, ?, 124, 'DOC', ?, ?, '202406', 'R', 0, 1.25, '0101', ?, 'bench', ?, 'N')",
                {cx, rt::Value::long_(i), when, now, row[0], when});
      t.select_into("SELECT ccr_dini FROM ccr WHERE ccr_cod = ?", {cx}, row);
      t.execute("UPDATE ccr SET ccr_sld = ROUND(COALESCE(ccr_sld, 0) + ? * (CASE WHEN ccr_nat = 'D' THEN -1 ELSE 1 "
                "END), 2) WHERE ccr_cod = ? AND (ccr_dini IS NULL OR ccr_dini <= ?)",
                {rt::Value::decimal(rt::Decimal::from_parts(125, 2)), cx, when});
      t.release_savepoint("sp_mcc_insere");
    }
    t.rollback();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("ledger/apura_saldo", apura_saldo)->Unit(benchmark::kMillisecond)->Repetitions(5);
  benchmark::RegisterBenchmark("ledger/apura_saldo_by_hand", apura_saldo_by_hand)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5);
  benchmark::RegisterBenchmark("ledger/postings", postings)->Unit(benchmark::kMillisecond)->Repetitions(3);
  benchmark::RegisterBenchmark("ledger/postings_by_hand", postings_by_hand)->Unit(benchmark::kMillisecond)->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  quorin::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("%d entries for the balance, %d postings per run\n", entry_total, posting_total);
  reporter.print_ratio("ledger/apura_saldo", "ledger/apura_saldo_by_hand", 1.5);
  reporter.print_ratio("ledger/postings", "ledger/postings_by_hand", 1.5);
  benchmark::Shutdown();
  return 0;
}
