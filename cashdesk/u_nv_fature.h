// u_nv_fature: the billing object. Its state and settings, creation (with the repair of fee rules
// whose optional columns are null), remote mode, the shared helpers of its operations (SQL error
// text, event-log rows, the caller's log DataWindow), the origin of a request, the provider split
// of an item's value over the slots of its fee rule and the resolution of each slot's account,
// and the note helpers (net value of a note, the payout-period test, the patient's value check,
// the inter-company accounts). Created by name by the cash desk and the run-time code.
//
// The reads commit nothing. The event-log step runs inside its own savepoint and commits nothing;
// the fee-rule repair of creation is side work of its own (never the caller's unit). Money is
// exact Decimal throughout. Not the ledger's rules (uof_conta_corrente).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/transaction.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/object.h"

namespace quorin {

class nv_datastore;
class u_ds_print;
class uof_conta_corrente;

// One split slot: the account and the shares of the value, the complement and the glosa.
struct stc_rateio {
  std::optional<std::string> conta;
  platform::rt::Decimal valor, complemento, glosa;
};

// What billing decides once per runtime session: FATURE/RAT_MAIOR ("" until read).
struct fature_session_state {
  std::string s_srateiomaior;
};

class u_nv_fature : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(u_nv_fature)

 public:
  using DateTime = platform::rt::DateTime;
  using Decimal = platform::rt::Decimal;
  using OptStr = std::optional<std::string>;
  using OptLong = std::optional<std::int32_t>;
  using OptDec = std::optional<Decimal>;
  using OptDt = std::optional<DateTime>;

  // Login, ledger decimals, and the fee-rule repair.
  void constructor() override;

  // --- remote mode and configuration
  void uof_proc_remoto(const OptStr& p_login);
  void uof_set_login_remoto(const OptStr& p_login);
  void uof_config_pre_fatura(bool p_btaxaadm, bool p_bprintedos, bool p_bprocrateio);
  void uof_faturar_oss_nao_impressas() { i_bprintedos = true; }
  std::string uof_get_msg_honseq() const { return i_smsghonseq; }
  bool uof_registrar_mte(OptLong, OptLong) { return true; }

  // --- fee rule of a billed item: its hon_seq, 0 when none applies (the reason, if any, in
  // uof_get_msg_honseq()). Never fails: missing data give 0.
  std::int32_t uof_define_hon_seq(OptLong p_npsvcod, OptLong p_nauxpsvcod, const OptStr& p_ssmktipo,
                                  const OptStr& p_ssmkcod, const OptStr& p_sstrcod, const OptStr& p_sstrsolic,
                                  const OptStr& p_scnvcod, const OptDt& p_dtosm, const OptStr& p_sorigem,
                                  OptLong p_npsvsolic);

  // --- executing sector from the rules of dse
  // Full form: the chosen rule's dse_id (null when none) and its sector in `p_sstrcod`.
  OptLong uof_define_str_exe(OptLong p_npsvcod, const OptStr& p_ssmktipo, const OptStr& p_ssmkcod, OptStr& p_sstrcod,
                             const OptStr& p_sstrsolic, const OptStr& p_scnvcod, const OptDt& p_dtosm,
                             OptLong p_npsvsolic, const OptStr& p_scidtip, const OptStr& p_scidcod,
                             const OptStr& p_sctftipo, const OptStr& p_sctfcod);
  // Short form: the service's class is read only when some rule uses a class.
  OptLong uof_define_str_exe(OptLong p_npsvcod, const OptStr& p_ssmktipo, const OptStr& p_ssmkcod, OptStr& p_sstrcod,
                             const OptStr& p_sstrsolic, const OptStr& p_scnvcod, const OptDt& p_dtosm,
                             OptLong p_npsvsolic, const OptStr& p_scidtip, const OptStr& p_scidcod);
  // Item form: writes the item's sector and rule (not committed); 0 for a whole order or no rule.
  std::int32_t uof_define_str_exe(OptLong p_nosmserie, OptLong p_nosmnum, OptLong p_nsmmnum);

  // --- origin of a request
  std::string uof_define_origem(OptLong p_nosmmreq, OptLong p_npacreg, OptLong p_nhspnum);
  std::string uof_define_origem_x(OptLong p_nosmmreq, OptLong p_npacreg, OptLong p_nhspnum, OptLong p_nosmserie,
                                  OptLong p_nosmnum);

  // --- direct posting of a payment item to the providers' accounts: "" or the text
  std::string uof_processar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq);

  // --- note helpers
  // The note's value (also in `p_nvalornota`; null when the note does not exist) and its net value.
  OptDec uof_get_valor_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                          OptDec& p_nvalornota, OptDec& p_nvalorliq);
  // True only when no payout period covers the day of `p_dtbase` (false also on a database error).
  bool uof_teste_repasse(const OptDt& p_dtbase);
  // False when the amounts given plus the patient's other receipts and glosas on the note exceed
  // the total.
  bool uof_verificar_valor(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                           OptLong p_nmnsserie, OptLong p_nmnsnum, OptLong p_npacreg, const OptDec& p_nvalorrecebido,
                           const OptDec& p_nvalorglosa, const OptDec& p_nvalortotal);

  // --- billing notes (u_nv_fature_nfs.cpp). Each is one step of the caller's unit inside its own
  // savepoint: it commits nothing, and a refusal or failure leaves the caller's tables as they
  // were (the counters it drew stay drawn).
  // Processes a note: claims it, posts its items, the rounding line and the receivable, checks the
  // balance and marks it processed. "" or the text; a database failure of the "NR" movement raises.
  std::string uof_processar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum);
  // Undoes a note's processing after its guards: "" (also for a null type) or the text.
  std::string uof_cancelar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum);
  // Creates and links the note of a pre-invoice and processes it; true when created and linked
  // (a refused processing leaves the note open, its text in uof_get_msg_nota()).
  bool uof_gerar_nota(OptLong p_nfatserie, OptLong p_nfatnum);
  // Undoes the note of a pre-invoice (cancelling its processing first); true when undone, else the
  // reason in uof_get_msg_nota().
  bool uof_cancelar_nota(OptLong p_nfatserie, OptLong p_nfatnum);
  // The text of the last refusal inside uof_gerar_nota or uof_cancelar_nota, "" when none.
  std::string uof_get_msg_nota() const { return i_smsgnota; }

  // --- note movements (u_nv_fature_mns.cpp)
  // The name of a movement type ("Recebimento", "Glosa", ...), "" for other codes.
  std::string uof_traduz_tipo(const OptStr& p_stpmov);
  // The description the postings of a movement carry (type and payer), at most 20 characters.
  std::string uof_traduz_tipo(OptLong p_nmnsserie, OptLong p_nmnsnum);
  // The configured destination account of a movement type, "" when the type has none.
  std::string uof_conta_destino(const OptStr& p_stipomov);
  // The identification rows of a movement (its per-item records grouped by item data) into the
  // first twelve columns of `p_dsn_mns` (d_smm03tab_mns); the DataStore is left empty when they
  // cannot be built whole.
  void uof_gera_tmp_mns(OptLong p_nmnsserie, OptLong p_nmnsnum, std::shared_ptr<u_ds_print>& p_dsn_mns);

  // --- processing and cancellation of one movement (u_nv_fature_mov.cpp). Each is one step of the
  // caller's unit inside its own savepoint and commits nothing: a refusal or failure leaves the
  // movement, its postings and per-item records as they were. The claim is an UPDATE from the
  // status read that must change one row, so of two sessions on one movement only one proceeds.
  // Processes a movement of the note: "" when processed (or an "NC" movement without value).
  std::string uof_movimentar_nf(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                                OptLong p_nmnsserie, OptLong p_nmnsnum);
  // Undoes a processed (or stuck) movement of the note and its sub-movements: "" or the text.
  std::string uof_cancelar_mns(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                               OptLong p_nmnsserie, OptLong p_nmnsnum);

 private:
  struct MovementRun;  // what one processing or cancellation run carries down to its sub-movements
  std::string move_one(MovementRun& run, const std::string& tipo, const std::string& serie, std::int32_t num,
                       std::int32_t mns_serie, std::int32_t mns_num);
  std::string cancel_one(MovementRun& run, const std::string& tipo, const std::string& serie, std::int32_t num,
                         std::int32_t mns_serie, std::int32_t mns_num);

 public:

  // --- credits and inter-company settlement of a movement (u_nv_fature_credito.cpp), called by
  // movement processing; each one step inside its own savepoint, "" or the text.
  // Consumes the credits linked to the movement (idc) for its bank amount and moves them on the
  // deposit account from the credit's insurer to the note's.
  std::string uof_atualizar_credito(OptLong p_nmnsserie, OptLong p_nmnsnum, const OptDec& p_nvalorliquido,
                                    OptLong p_nserie, OptLong p_nlote, uof_conta_corrente& p_uo_nv_conta);
  // The pair of deposit-account entries that moves `p_nvalor` from the old insurer to the note's.
  std::string uof_atualizar_credito_gera_mcc(OptLong p_nserie, OptLong p_nlote, uof_conta_corrente& p_uo_nv_conta,
                                             const OptStr& p_sdoc, const OptDt& p_dthoje, const OptStr& p_scnvold,
                                             const OptStr& p_sobsold, const OptStr& p_scnvcod, const OptStr& p_sobs,
                                             const OptDec& p_nvalor, bool p_bbaixar, const OptStr& p_snfstipo,
                                             const OptStr& p_snfsserie, OptLong p_nnfsnum, OptLong p_nmnsserie,
                                             OptLong p_nmnsnum);
  // Settles the movement's entries of other company groups between the groups' accounts.
  std::string _uof_lanc_gcc_ger(OptLong p_nmnsserie, OptLong p_nmnsnum, const OptStr& p_sproced,
                                OptLong p_nmccserie, OptLong p_nmcclote, OptLong p_nmccseq, const OptDt& p_dtmov,
                                uof_conta_corrente& p_uo_nv_conta_corrente);

  // --- shared helpers of the operations (not offered by name)
  // The error text of the last statement on sqlca for `p_msg`, "" when it succeeded.
  std::string uof_erro_sql(const OptStr& p_msg);
  // Start (moves `p_dtevt` to a free second) or end (appends the duration) of an event-log row.
  std::string uof_start_evt(OptDt& p_dtevt, const OptStr& p_sprocesso, const OptStr& p_smensagem,
                            const OptStr& p_sobs, bool p_bstart);
  // Appends a row to the caller's log DataWindow, when one is set.
  void uof_registrar_log(OptLong p_nfatserie, OptLong p_nfatnum, const OptStr& p_scnvnome, const OptDec& p_nvalor,
                         const OptStr& p_stexto);
  static std::string uof_null_percent(const OptStr& p_sdado) { return p_sdado ? *p_sdado : "%"; }
  // Splits a value over the fee rule's slots (i_rateio). The part of value plus complement that no
  // slot received, or null when the rule is unusable (number given but missing, a free split line
  // of unknown type, percentages that do not sum to 100).
  OptDec uof_rateio_c(OptLong p_nhonseq, const OptDec& p_nvalortotal, const OptDec& p_nvalorpararateio,
                      const OptDec& p_nqtde, const OptDec& p_nvalorcomplemento, const OptDec& p_nvalorglosa);
  // Resolves slot `p_nconta` (1-based) to the account of its party; "" when usable, else the reason.
  std::string uof_tratar_conta(OptLong p_nconta, OptLong p_npsvcod, OptLong p_nauxcod, const OptStr& p_sstrcod,
                               const OptStr& p_sstrsolic, OptLong p_npsvsolic);
  // The note's inter-company accounts; true when exactly one pair was found.
  bool uof_get_conta_colig(const OptStr& p_snfstipo, const OptStr& p_snfsserie, OptLong p_nnfsnum,
                           OptStr& p_sccrcoligmatriz, OptStr& p_sccrcolig);

  // --- public variables
  std::string login;
  bool i_bremoto = false;
  std::int32_t i_nmcccasas = 2;
  bool i_bprocrateio = true;
  bool i_bprintedos = false;
  bool i_btaxaadm = false;
  std::string i_sfiltro;
  std::shared_ptr<nv_datastore> i_dwlog;
  bool i_breprocmte = false;
  OptDec nvalormns;
  std::string s_susadse;
  std::vector<stc_rateio> i_rateio = std::vector<stc_rateio>(6);

 private:
  void repair_fee_rules();
  bool uses_sector_rules();
  OptLong sector_rule(OptLong psv, const OptStr& smktipo, const OptStr& smkcod, OptStr& strcod, const OptStr& strsolic,
                      const OptStr& cnvcod, const OptDt& dtosm, OptLong psvsolic, const OptStr& cidcod,
                      bool with_class, const OptStr& ctftipo, const OptStr& ctfcod);
  // The document field rule `dce` for the order: a non-blank text when it holds.
  std::string data_rule(std::int32_t dce, std::int32_t pac, const DateTime& when, const std::string& serie,
                        std::int32_t num);
  std::string hon_pc_vl();
  std::string rat_maior();

  std::string process_note(const std::string& tipo, const std::string& serie, std::int32_t num);
  std::string cancel_guards(const std::string& tipo, const std::string& serie, std::int32_t num);
  std::string cancel_note(const std::string& tipo, const std::string& serie, std::int32_t num);

  std::string update_credits(OptLong mns_serie, OptLong mns_num, const Decimal& bank, OptLong serie, OptLong lote,
                             uof_conta_corrente& ledger);

  // The fee rules read during one note's processing (null: no such rule); null outside it.
  std::unordered_map<std::int32_t, std::optional<platform::db::Row>>* i_rule_cache = nullptr;
  std::string i_smsghonseq;
  std::string i_scfoid;   // TESOUR/CFO_CRE_ID, read by uof_atualizar_credito
  std::string i_scforec;  // TESOUR/CFO_RECEB
  std::string i_smsgnota;
  std::int32_t i_nosmseriehon = 0;
  std::int32_t i_nosmnumhon = 0;
  std::string i_srateiopercbruto;  // FATURE/HON_PC-VL, "" until read
  std::string i_sanestsus;

  // --- pre-invoices (u_nv_fature_pre.cpp). Each run is one step of the caller's unit inside its
  // own savepoint and commits nothing: it claims the pre-invoice ("X") with an update conditioned
  // on the status it read, and a refusal or failure leaves pre-invoice, items, accounts and orders
  // as they were. "" or the text.
 public:
  // Selects and bills the items of a pre-invoice, totals it and records its status.
  std::string uof_processar_pre_fatura(OptLong p_nfatserie, OptLong p_nfatnum);
  // Bills a laboratory pre-invoice's items commercially (own price, quantity with repetitions).
  std::string uof_processar_pre_fatura_lab(OptLong p_nfatserie, OptLong p_nfatnum);
  // Undoes a pre-invoice's processing ("N", items kept) or all of it ("A").
  std::string uof_cancelar_fat(OptLong p_nfatserie, OptLong p_nfatnum, bool p_bapenasproc);
  std::string uof_cancelar_pre_fatura(OptLong p_nfatserie, OptLong p_nfatnum) {
    return uof_cancelar_fat(p_nfatserie, p_nfatnum, false);
  }
  // The SUS adjustment of an item (0 when none applies).
  Decimal uof_fat_pacote_sus(OptLong p_npacreg, OptLong p_nhspnum, OptLong p_ncthnum, const OptStr& p_spacote,
                             const OptStr& p_ssmktipo, const OptStr& p_ssmkcod, const OptDec& p_nvalor);
  // The progress object of a run (anything with uof_progresso(total, current, text)); none by default.
  std::shared_ptr<platform::rt::Object> i_progresso;

 private:
  std::string uof_gerar_previsao(OptLong p_nfatserie, OptLong p_nfatnum, const OptDec& p_nvalor);
  bool uof_fat_pacote_sus_pai(OptLong p_nosmserie, OptLong p_nosmnum, OptLong p_nsmmnum, const OptStr& p_spacote,
                              const OptDec& p_najustevlr);
  struct pre_run;
  std::string pre_claim(pre_run& run);
  std::string pre_process(pre_run& run);
  std::string pre_process_lab(pre_run& run);
  Decimal pre_value(const pre_run& run);
  std::string pre_cancel(std::int32_t serie, std::int32_t num, bool apenas_proc, std::string& log_cnv,
                         Decimal& log_val);
  std::string pre_finish(pre_run& run, const Decimal& total, const std::string& stat, bool update_note);
  void pre_after(pre_run& run, const Decimal& total);
  void pre_remote(const std::string& value, std::int32_t total, std::int32_t current);
  bool pre_audit(const std::string& text);
  std::string i_ssusanhp;  // FATURE/SUS_AN_HP, "" until read
};

}  // namespace quorin
