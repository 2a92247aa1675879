// u_nv_caixa: the reception cash desk. Its state (the queue of accounts a payment settles, the
// reprocessing flag, the note-movement slots, the fixed till account), the creation of a payment
// for a service order with its single payment item, the insurer of a payment and the linking of
// the billed service items a payment settles (u_nv_caixa_smm.cpp). Created by name.
//
// Every processing function is one step of the caller's unit inside its own savepoint: it commits
// nothing, and a refusal or failure leaves the tables as they were (counters drawn stay drawn;
// the interruption log keeps its entries). Money is exact Decimal. Not the billing rules
// (u_nv_fature) nor the ledger's (uof_conta_corrente). The internal note, the till posting and
// the processing of a payment item are not built yet: their functions refuse, so a payment
// cannot be completed by uof_gerar_mte and nothing of it stays.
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

  // --- not built yet: each refuses with a message (so uof_gerar_mte stops before them and
  // leaves nothing). Virtual so that a caller's subclass can stand in for them.
  virtual std::string uof_processar_mte(OptLong p_nmteserie, OptLong p_nmteseq);
  virtual std::string uof_entrar_caixa(OptLong p_nmteserie, OptLong p_nmteseq, const OptStr& p_stipo);
  virtual std::string uof_processar_rdi(OptLong p_nmteserie, OptLong p_nmteseq, OptLong p_nrdiseq,
                                        const OptStr& p_sccrcaixa);

  // --- item linking (u_nv_caixa_smm.cpp)
  // The key list (osm series, order, item) of the items the payment settles, retrieved into a new
  // DataStore in `p_dsn`; "" or the message (p_dsn then null).
  std::string uof_obter_dados_smm(OptLong p_nmteserie, OptLong p_nmteseq, std::shared_ptr<nv_datastore>& p_dsn);
  // Appends one account to the queue; the patient is not stored. Always "".
  std::string uof_add_conta(const OptStr& p_stipo, OptLong p_npacreg, OptLong p_nhspnum, OptLong p_ncthnum,
                            OptLong p_nosmserie, OptLong p_nosmnum);
  // Links the payment's items with fee rule, adjustment and competence, closes their orders and
  // accounts and sets the payment's value and status "P"; "" or the message.
  std::string uof_processar_smm(OptLong p_nmteserie, OptLong p_nmteseq);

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
  std::shared_ptr<platform::rt::Object> i_uoini;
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

  std::string i_scontacaixa = "?";
  std::string i_smsgerro;

  // --- receipts (templates/u_nv_caixa_doc.cpp)
  std::string i_sdocerro;
};

}  // namespace quorin
