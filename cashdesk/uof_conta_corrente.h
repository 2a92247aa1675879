// uof_conta_corrente: the current-account ledger object. It writes and removes the entries of
// the ledger (`mcc`), keeps every account's running totals (`ccr`), refuses postings into closed
// periods and deletions in closed competence months, reverses entries of the accounts that do not
// allow plain deletion, reconciles entries and computes balances. Callers (the cash desk, billing,
// run-time code by name) create it, set its login and one-shot attributes, call it inside their
// own unit of work on the session's sqlca and read the reason of a false answer from
// uof_get_remote_msg().
//
// Every public function is one step of the caller's unit: it commits nothing, and a refusal or a
// database error rolls back to the step's own savepoint, never the caller's earlier work; the
// caller's COMMIT or ROLLBACK (or its vote) ends the unit. Not the cash desk's or billing's rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/object.h"

namespace quorin {

class nv_datastore;

// The on-line accounting export flag of the ledger, one per runtime session ("?" until the first
// ledger object of the session reads the settings).
struct ledger_session_state {
  std::string s_scontabonline = "?";
};

class uof_conta_corrente : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(uof_conta_corrente)

 public:
  using DateTime = platform::rt::DateTime;
  using Decimal = platform::rt::Decimal;
  using OptStr = std::optional<std::string>;
  using OptLong = std::optional<std::int32_t>;
  using OptDec = std::optional<Decimal>;
  using OptDt = std::optional<DateTime>;

  // Reads the login and, once per session, the accounting export flag.
  void constructor() override;

  // --- posting (true when written or skipped as zero)
  // Payable form: the object's next sequence, linked to a payable instalment.
  bool uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, const OptStr& p_sdoc, const OptDt& p_dtmov,
                      const OptStr& p_scompet, const OptStr& p_stipo, const OptDec& p_ndebito,
                      const OptDec& p_ncredito, const OptStr& p_sclasse, const OptStr& p_sobserv,
                      OptLong p_ncpgserie, OptLong p_ncpgnum, OptLong p_nipgparc);
  // Note form: the object's next sequence, linked to a note.
  bool uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, const OptStr& p_sdoc, const OptDt& p_dtmov,
                      const OptStr& p_scompet, const OptStr& p_stipo, const OptDec& p_ndebito,
                      const OptDec& p_ncredito, const OptStr& p_sclasse, const OptStr& p_sobserv,
                      const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum);
  // Explicit form: the caller's series, sequence, processing date, sector, note, movement, fee rule.
  bool uof_insere_mcc(const OptStr& p_sconta, OptLong p_nlote, OptLong p_nseq, const OptStr& p_sdoc,
                      const OptStr& p_sconv, const OptDt& p_dtmov, const OptStr& p_sreferencia,
                      const OptStr& p_stipo, const OptDec& p_ndebito, const OptDec& p_ncredito, OptLong p_nserie,
                      const OptStr& p_sclasse, OptLong p_nnotanum, const OptStr& p_snotatipo,
                      const OptStr& p_snotaserie, const OptDt& p_dtproc, const OptStr& p_sobserv,
                      OptLong p_nnummov, OptLong p_nseriemov, const OptStr& p_stipomov, const OptStr& p_ssetor,
                      OptLong p_nhonseq);

  // True when a posting on the account at that moment is not allowed (the message is set);
  // rolls nothing back.
  bool uof_testar_caixa_fechado(const OptStr& p_sccrcod, const OptDt& p_dtmcc);
  // The month's emc_status, "A" without a row, "" on a database error.
  std::string uof_testar_mes_compet(const OptStr& p_smmyy);
  // Adds an amount to one of the account's totals in one UPDATE ("F"/"P" received, "R" current,
  // "I" initial balance and date); a missing account fails with a message.
  bool uof_new_saldo(const OptStr& p_sconta, const OptDec& p_nvalor, const OptStr& p_sflag,
                     const OptDt& p_dtprocesso);
  // Judges the last statement on sqlca: code 0 and at least one row. A failure writes the error
  // block and the message. Commits nothing and rolls nothing back (`p_bcomitar` is accepted and
  // ignored: the caller's vote ends the unit).
  bool uof_sql_erro(bool p_bcomitar);
  // Appends a field-list block to "\QUORIN\ERROLOG.TXT"; true when written.
  bool uof_erro_log(const OptStr& p_scampos, const OptStr& p_svalores);
  void uof_set_login_remoto(const OptStr& p_slogin);
  std::string uof_get_remote_msg() const { return i_sremotemsg; }
  void uof_set_mcc_serie(OptLong p_nserie) { i_nmccserie = p_nserie.value_or(0); }
  void uof_set_testar_compet(bool p_btestar) { i_btestarcompet = p_btestar; }
  void uof_set_strcod(const OptStr& p_sstrcod) { i_sstrcod = p_sstrcod; }
  void uof_set_cctcod(OptLong p_ncctcod) { i_ncctcod = p_ncctcod.value_or(0); }
  void uof_set_proced(const OptStr& p_sproced) { i_sorigem = p_sproced; }
  void uof_set_bcp(OptLong p_nbcpserie, OptLong p_nbcpnum) {
    i_nbcpserie = p_nbcpserie.value_or(0);
    i_nbcpnum = p_nbcpnum.value_or(0);
  }
  void uof_set_qtde(const OptDec& p_nqt) { i_nmccqt = p_nqt; }
  void uof_set_gcc_ger(const OptStr& p_sgcccod) { i_sgcccodger = p_sgcccod; }
  void uof_set_concilia(const OptStr& p_sconcilia) { i_sconcilia = p_sconcilia; }

  // --- balances and period operations
  // Balance before the reference moment (exclusive bound); null on a database error.
  OptDec uof_apura_saldo(const OptStr& p_sconta, const OptDt& p_dtreferencia, const OptStr& p_sflag,
                         const OptStr& p_sconciliado);
  // Initial balances plus "F"/"P" movement up to `p_dtref` (inclusive) of the matching accounts.
  OptDec uof_calcula_saldo(const OptStr& p_sconta, OptLong p_ntipoini, OptLong p_ntipofim, const OptDt& p_dtref);
  // Total of the cash-flow balances; result rows into `p_dw_saldos` when given. Null, with the
  // reason in uof_get_remote_msg(), when an account's balance cannot be computed.
  OptDec uof_calcula_saldo_fluxo(const OptDt& p_dtini, const OptStr& p_sgcccod, const OptStr& p_sconcilia,
                                 const OptStr& p_sccrbanco, const std::shared_ptr<nv_datastore>& p_dw_saldos,
                                 const OptStr& p_sfluxocaixa);
  // Folds the "R" entries up to the reference into the opening balance; other flags are refused
  // before anything is deleted.
  bool uof_new_balance(const OptStr& p_sconta, const OptDt& p_dtreferencia, const OptStr& p_sflag);
  // Undoes the cost-split lots of a month: 1 nothing found, 0 done, negative on failure.
  std::int32_t uof_ident_lote(const OptStr& p_smesref);

  // --- deletion, reversal, reconciliation
  bool uof_apaga_mcc(OptLong p_nmcclote, OptLong p_nmccserie, OptLong p_nmccseq);
  bool uof_apaga_mcc(OptLong p_nmccserie, OptLong p_nmcclote);
  bool uof_apaga_mcc(const OptStr& p_sconta, const OptDt& p_dtreferencia, const OptStr& p_sflag);
  bool uof_estorno_lanc(OptLong p_nmccserie, OptLong p_nmcclote, OptLong p_nmccseq, bool p_breimp);
  bool uof_conciliar(OptLong p_nmccserie, OptLong p_nmcclote, OptLong p_nmccseq, const OptDt& p_dtconcilia,
                     const OptDt& p_dtcompensa, bool p_bconciliar);

  // --- public variables
  std::int32_t i_nseq = 0;
  std::int32_t i_nfatorcommit = 100;  // kept for callers; the ledger commits nothing itself
  std::int32_t i_nmccloteestorno = 0;
  bool i_bestorno = false;
  OptStr i_susrestorno;
  bool i_bnaoestornar = false;
  bool i_bforcezero = false;
  OptStr i_scfodocestorno;
  OptStr i_scnvcod = std::string();
  OptStr i_sfnecod = std::string();
  OptStr i_snominal = std::string();
  OptStr i_sgcccod;
  OptLong i_nmccseqcontrap;
  OptStr i_sconcilia;
  OptDt i_dtcompensa;
  OptDt i_dtconcilia;
  OptLong i_nvleserie;
  OptLong i_nvlenum;
  std::int32_t i_ncpgcctcod = 0;
  OptStr i_sindcpggeracao = std::string("N");
  std::int32_t i_nmccseqcomp = 0;
  OptDec i_nmccqt;

 private:
  enum class Form { payable, note, explicit_ };
  struct Entry;
  struct LedgerKey {
    std::int32_t serie = 0, lote = 0, seq = 0;
  };
  bool post(Form form, Entry& e);
  bool closed(const std::string& account, const DateTime& when);
  bool apply_total(const std::string& account, const Decimal& amount, const std::string& flag,
                   const DateTime& when);
  bool judge();
  void write_error_block();
  bool write_lines(const std::string& text);
  bool refuse(std::string text);
  std::string db_text();
  std::string remote_error(const std::string& msg);
  std::int32_t server_series();
  struct Guarded;
  // The checks of a one-entry deletion (competence month, closing, reversal class), made before
  // anything is written; false with the message when refused. `g` tells whether the entry exists
  // and whether it is reversed before it is deleted.
  bool deletion_guards(const LedgerKey& k, Guarded& g);
  bool delete_one(const LedgerKey& k, const Guarded& g);
  bool draw_reversal_lot();
  bool reversal(const LedgerKey& k, bool p_breimp);
  OptDec balance(const std::string& account, const DateTime& ref, const std::string& flag,
                 const std::string& basis, bool& failed);
  bool delete_by_type(const std::string& account, const DateTime& ref, const std::string& flag);
  std::int32_t ledger_series();

  std::string i_slogin;
  std::string i_sremotemsg;
  std::int32_t i_nmccserie = 0;
  bool i_btestarcompet = true;
  OptStr i_sstrcod = std::string("?");
  OptStr i_sorigem = std::string("?");
  std::int32_t i_ncctcod = 0;
  std::int32_t i_nbcpserie = 0;
  std::int32_t i_nbcpnum = 0;
  OptStr i_sgcccodger;
  bool remote_ = false;
};

}  // namespace quorin
