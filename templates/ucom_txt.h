// ucom_txt: the automation class through which the pages read and change the stored text
// templates (table wtxt, one text per name and part number), and the service class of the header
// editor's DataStore that keeps the register of header bands (wcab) consistent with the bands
// (cab); and the receipt of a cash-desk payment as HTML, the selected text being its template.
// Not the HTML template filler (ucom_wtexto) nor the receipt's fields (the cash desk's).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "component/uo_webgen.h"
#include "datawindow/datastore_hooks.h"
#include "datawindow/nv_datastore.h"

namespace quorin {

class ucom_txt : public uo_webgen {
  QUORIN_DECLARE_CLASS(ucom_txt)

 public:
  // Selects the text of that name and number: true when exactly one row is stored.
  bool uof_set_txt(const std::string& p_stxtnome, std::int32_t p_ntxtparag);
  // The selected text; null with the reason in i_smensagem when none is selected or the read
  // fails (a failed statement, or the row gone since the selection).
  std::optional<std::string> uof_get_texto();
  // Writes the selected text: 1, or -1 with the reason (nothing selected, the row gone, a failed
  // statement).
  std::int32_t uof_set_texto(const std::optional<std::string>& p_stexto);
  // The receipt of the payment (the whole payment, or a substituted item's substitution) filled
  // into the selected text as an HTML template, `p_nvalor` printed as the parcel. "" with the
  // reason in the message list when nothing is selected or a read fails.
  std::string uof_get_html(std::int32_t p_nmteserie, std::int32_t p_nmteseq, std::int32_t p_nrdiseq, double p_nvalor);

  // --- as a service class of the header editor's DataStore
  // Refuses a change to a header in use ("Cab já em uso.", 1), gives a new band its id (or turns
  // it into a change of the stored band with the same type, sector, name and band) and registers
  // it, and turns a deletion into the removal of the header's registrations and text-less bands.
  // All of it is one step: a failed statement rolls back and raises the runtime error.
  long updatestart(nv_datastore& ds);
  // Retrieves the DataStore again so it shows the rows as stored.
  long updateend(std::int32_t rowsinserted, std::int32_t rowsupdated, std::int32_t rowsdeleted, nv_datastore& ds);

  // The adapter that installs an object of this class as a DataStore's service class.
  static std::shared_ptr<datastore_services> service_for(std::shared_ptr<ucom_txt> txt);

 private:
  // The id a new band takes: above every id of cab and of wcab, reserved by inserting it into
  // wcab (the register's key refuses a second editor's same id, which then takes the next one).
  std::int64_t register_new_band();
  void register_band(std::int64_t id);

  std::string i_stxtnome;
  std::int32_t i_ntxtparag = 0;
  bool i_bisset = false;
  std::shared_ptr<nv_datastore> ds_txt;
};

}  // namespace quorin
