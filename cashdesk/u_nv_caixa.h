// u_nv_caixa: the reception cash desk. Its state (the queue of accounts a payment settles, the
// reprocessing flag, the note-movement slots, the fixed till account), the creation of a payment
// for a service order with its single payment item, the insurer of a payment and the linking of
// the billed service items a payment settles (u_nv_caixa_smm.cpp). Created by name.
//
// Every processing function is one step of the caller's unit inside its own savepoint: it commits
// nothing, and a refusal or failure leaves the tables as they were (counters drawn stay drawn;
// the interruption log keeps its entries). Money is exact Decimal. Not the billing rules
// (u_nv_fature) nor the ledger's (uof_conta_corrente). The account lookups, the till posting,
// the internal note and item processing, the cancellation and the receipts live in files of
// their own (u_nv_caixa_contas, _caixa, _nfs, _cancel; the receipts in templates/u_nv_caixa_doc).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/object.h"

namespace quorin {

class nv_datastore;
class u_nv_debugmessage;
class u_nv_ini;
class ucom_wtexto;
class richtextedit;

class u_nv_caixa : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(u_nv_caixa)

 public:
  using DateTime = platform::rt::DateTime;
  using Decimal = platform::rt::Decimal;
  using OptStr = std::optional<std::string>;
  using OptLong = std::optional<std::int32_t>;

  // The interruption log, on the server's current drive.
  static constexpr const char* log_file = "\\Quorin\\log_mte_proc_interrompido.txt";

  // Adds the web application's general, service-order, web-printing and web-services libraries
  // to the session's library list (those missing from the installation are left out).
  void constructor() override;

  // Items linked to the payment without a fee rule (stored null, or 0); -1 on a database error.
  std::int32_t uof_checa_rateio(OptLong p_nmteserie, OptLong p_nmteseq);

  // --- account lookups (u_nv_caixa_contas.cpp); "@" is no account
  // The current user's till account: the installation's fixed card account when set, else the
  // account fixed on this object, else the settings file's [CAIXA] CONTA for users with right
  // "CAIXA_AC".
  std::string uof_get_conta_caixa();
  // The direct-receipt account (type 8, account type 'R'); "@" unless exactly one.
  std::string uof_get_conta_receb();
  // The payment's reception account, from its sector (setting CAIXA/RECEP_USR "S") or its user
  // ("U"); it must exist in ccr.
  std::string uof_get_conta_recepcao(OptLong p_nmteserie, OptLong p_nmteseq);
  // Fixes the account uof_get_conta_caixa answers for this object.
  void uof_set_conta_caixa(const OptStr& p_sconta);

  // --- till posting (u_nv_caixa_caixa.cpp)
  // Posts the payment's lot on the ledger (p_stipo "C" at the user's till, otherwise at the
  // payment's reception account; stored in mte_recepcao), makes the change a payable and records
  // the lot, the payable and status "D" on the payment; a posted payment only has its lot's debits
  // compared with its net. "" or the message. Virtual so that a caller's subclass can stand in.
  virtual std::string uof_entrar_caixa(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_stipo);

  // --- internal note and item processing (u_nv_caixa_nfs.cpp); "" or the message. Virtual so
  // that a caller's subclass can stand in for them.
  // Creates the payment's "NC" C note (or refreshes its value and dates) and links it.
  std::string uof_gerar_nfs(OptLong p_nmteserie, OptLong p_nmteseq);
  // Claims the linked payment ("P" to "Z"), makes its note and has billing process it, or credits
  // other-revenue payments ("O", "C", "E") to their revenue account.
  virtual std::string uof_processar_mte(OptLong p_nmteserie, OptLong p_nmteseq);
  // Turns one released item ("S") into a receipt movement of its share on the note and has
  // billing apply it; "99999" as till account is entry 1 of the payment's till lot.
  virtual std::string uof_processar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq,
                                        const OptStr& p_sccrcaixa);
  // One item's number and value (as input) or its share of the net value (as output).
  struct ItemShare {
    std::int32_t seq = 0;
    Decimal valor;
  };
  // The shares of `net` of the counted items: value x net / total at 2 places, the highest item
  // (the later of equal ones) taking net minus the others; all 0 when net or total is 0.
  static std::vector<ItemShare> item_shares(const std::vector<ItemShare>& items, const Decimal& net);

  // --- cancellation (u_nv_caixa_cancel.cpp). Each is one step of the caller's unit inside its
  // own savepoint: "" or the message, a refusal or failure leaving the tables as they were.
  // Cancels the payment: every guard first (read-only), then the guards' clean-ups, the walk back
  // through its statuses and the logical delete with reason, user and time.
  std::string uof_excluir_mte(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_smotivo,
                              const OptStr& p_susrlogin);
  // Releases the payment's items, orders, hospital accounts or glosas; status "A".
  std::string uof_cancelar_smm(OptLong p_nmteserie, OptLong p_nmteseq);
  // Reverses the till lot (and the reception's forwarding to tills) and the change payable;
  // status "W".
  std::string uof_cancelar_entrar_caixa(OptLong p_nmteserie, OptLong p_nmteseq);
  // Removes the receipt movements of one item, or of every item when p_nrdiseq is 0.
  std::string uof_cancelar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq);
  // Cancels the internal note in billing and deletes it; status "P".
  std::string uof_cancelar_mte(OptLong p_nmteserie, OptLong p_nmteseq);

  // --- item linking (u_nv_caixa_smm.cpp)
  // The key list (osm series, order, item) of the items the payment settles, retrieved into a new
  // DataStore in `p_dsn`; "" or the message (p_dsn then null).
  std::string uof_obter_dados_smm(OptLong p_nmteserie, OptLong p_nmteseq, std::shared_ptr<nv_datastore>& p_dsn);
  // Appends one account to the queue; the patient is not stored. Always "".
  std::string uof_add_conta(const OptStr& p_stipo, OptLong p_npacreg, OptLong p_nhspnum, OptLong p_ncthnum,
                            OptLong p_nosmserie, OptLong p_nosmnum);
  // The older item selection (same arguments and result): the open-items condition in every
  // branch, no prescription filter, the accounts always taken from the queue by their kinds.
  std::string uof_obter_dados_smm_bk(OptLong p_nmteserie, OptLong p_nmteseq, std::shared_ptr<nv_datastore>& p_dsn);
  // Links the payment's items with fee rule, adjustment and competence, closes their orders and
  // accounts and sets the payment's value and status "P"; "" or the message.
  std::string uof_processar_smm(OptLong p_nmteserie, OptLong p_nmteseq);

  // The receivables account of a company group (empty: any group), account type 'L', then 'B'
  // unless TESOUR/REPASSE is "RHP"; "" when none (u_nv_caixa_contas.cpp).
  std::string uof_get_conta_cr(const OptStr& p_sgcccod);

  // --- cheque substitution (u_nv_caixa_smm.cpp)
  // True exactly when the session's Message object carries the number 1 (the answer a
  // substitution left); opens nothing and changes nothing.
  bool uof_substituir_cheque(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq);
  // The 30-digit key of a payment item: each number zero-padded to 10 digits.
  static std::string cheque_key(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq);

  // --- payment creation
  // Creates payment "A" for the order and runs its chain; false at the first failed step (the
  // reason in uof_get_msg_erro()), with nothing of the payment left.
  bool uof_gerar_mte(OptLong p_osm_serie, OptLong p_osm_num);
  // Inserts item 1 of the payment ("W", its whole value); false on a database error.
  bool uof_gerar_rdi(OptLong p_mte_serie, OptLong p_mte_seq);
  // The message of the last refusal of uof_gerar_mte / uof_gerar_rdi, "" when none.
  std::string uof_get_msg_erro() const { return i_smsgerro; }

  // --- receipts (templates/u_nv_caixa_doc.cpp: they fill the text templates of the templates folder)
  // Fills the HTML template with the receipt of the payment (item 0: the whole payment; a
  // substituted item: its substitution), `p_nvalor_parcela` printed as the parcel. Values are
  // text: the template escapes them. A database error stops the fill (uof_get_doc_erro()).
  void uof_montar_documento_wtexto(ucom_wtexto& p_uotxtwtexto, OptLong p_nmteserie, OptLong p_nmteseq,
                                   OptLong p_nrdiseq, double p_nvalor_parcela);
  // The same for a rich-text template: each field is deleted and the value pasted in its place as
  // text (its backslashes and braces escaped).
  void uof_montar_documento(richtextedit& p_rte, OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq,
                            double p_nvalor_parcela);
  // The database error of the last fill, "" when it read everything.
  std::string uof_get_doc_erro() const { return i_sdocerro; }

  // --- public variables
  bool i_breprocessar = false;
  std::vector<std::string> i_stipos;
  std::vector<std::int32_t> i_nosmseries, i_nosmnums, i_nhspnums, i_ncthnums;
  std::int32_t i_nnfsnumpleres = 0;
  std::string i_smotivocancela;
  std::int32_t i_nmnsserie = 0, i_nmnsnum = 0, i_nsgocod = 0;
  std::shared_ptr<nv_datastore> i_dsn_receb_d;
  std::int32_t i_nmccserieestorno = 0;
  std::int32_t i_nmccloteestorno = 0;
  std::shared_ptr<u_nv_ini> i_uoini;  // created on first need
  std::shared_ptr<u_nv_debugmessage> uodbg;
  bool cancmtepelosistema = false;

 private:
  // The payment's insurer code, "999" when none.
  std::string uof_obter_conv(OptLong p_nmteserie, OptLong p_nmteseq);
  // The text, or "_____________" for null.
  static std::string uof_tratar_nulo(const OptStr& p_stexto) { return p_stexto ? *p_stexto : "_____________"; }

  // The database's message for the last statement, after `msg` (no rollback: the step's
  // savepoint undoes the step).
  std::string db_message(const std::string& msg);
  // Appends an entry to the interruption log.
  void log_entry(const std::string& tag, std::int32_t serie, std::int32_t seq, const std::string& tail);
  std::string link_items(std::int32_t serie, std::int32_t seq);

  // harness helpers (u_nv_caixa_smm.cpp): the older selection's statement, or a message.
  std::string older_selection(OptLong p_nmteserie, OptLong p_nmteseq, std::string& sql);
  // The note and item steps' bodies, run inside their savepoints (u_nv_caixa_nfs.cpp).
  std::string make_note(std::int32_t serie, std::int32_t seq);
  std::string process_payment(std::int32_t serie, std::int32_t seq);
  std::string process_item(std::int32_t serie, std::int32_t seq, std::int32_t item, const std::string& conta_caixa);
  // --- till posting (u_nv_caixa_caixa.cpp): the posting's body, inside uof_entrar_caixa's
  // savepoint; "" or the message.
  std::string post_till(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_stipo);

  std::string i_scontacaixa = "?";
  std::string i_smsgerro;

  // --- receipts (templates/u_nv_caixa_doc.cpp)
  std::string i_sdocerro;
};

}  // namespace quorin
