// u_ds_print: the report DataStore. Callers give it SQL additions before a retrieval (conditions
// for every WHERE, for the main WHERE of each UNION part or for the first WHERE, extra FROM items,
// text replacements); its sqlpreview applies them once, marks the statement with a comment and
// can run a UNION one part per retrieval, appending the rows. It refuses unfiltered retrievals of
// the billing report objects, logs retrievals slower than 10 seconds (as side work that never
// fails the retrieval), raises database errors as runtime errors, takes a stored definition from
// `dwo`, moves its full state as a blob and prints itself to a PDF through the session's PDF hook.
// Not here: the statement scanner (report_sql.h) and the PDF back-ends (printing/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/object.h"

namespace quorin {

class u_ds_print;

// How a report DataStore becomes a PDF (uof_print_pdf), set per session by the printing layer.
// Without it uof_print_pdf answers FALSE with its text.
struct report_pdf_hook {
  std::function<bool(u_ds_print&, std::string& as_pdf, std::string& as_error)> print;
};

class u_ds_print : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(u_ds_print)

 public:
  u_ds_print();
  ~u_ds_print() override;

  // --- instance variables the callers set
  std::string i_saddfrom;
  std::string i_saddquery;
  std::string i_saddqueryone;
  std::string i_naddquerymain;
  std::vector<std::string> i_sreplace;
  std::vector<std::string> i_sreplaceby;
  std::vector<std::int32_t> i_nqtde;
  std::string i_sdberror;
  bool i_bonequerypertime = false;
  std::vector<std::string> i_squeries;
  std::int32_t i_nquery = 0;
  bool i_bnolock = false;  // accepted from callers; it changes nothing
  platform::rt::DateTime i_tbase;  // when the current retrieval started (date and time, so that a
                                   // retrieval across midnight is measured whole)
  std::int32_t i_ndwoid = 0;

  // --- the additions
  void uof_add_query(const std::string& p_sclausula);
  void uof_add_query_main(const std::string& p_sclausula);
  void uof_add_from(const std::string& p_stabela);
  void uof_replace(const std::string& p_sorigem, const std::string& p_sdestino, std::int32_t p_nqtde);
  void uof_zerrar_array(std::vector<std::string>& p_sarray) { p_sarray.clear(); }
  void uof_zerrar_array_num(std::vector<std::int32_t>& p_nnumero) { p_nnumero.clear(); }
  void uof_retrieve_append() { i_bretrieveappend = true; }
  void uof_filtrar_gcc(const std::string& /*p_sclausula*/) {}
  std::string uof_get_last_query() const { return i_slastquery; }

  // --- the object, its state and its drop-down children
  bool uof_set_dataobject(const std::string& p_dataobject);
  bool uof_check_dwo();
  void uof_tratar_dddw();
  platform::rt::Blob uof_get_fullstate();
  void uof_set_fullstate(const platform::rt::Blob& p_bdados);
  bool uof_print_pdf(std::string& as_pdf, std::string& as_error);

  // --- the DataStore
  std::int32_t create(const std::string& syntax, std::string& error) {
    error.clear();
    return ds_.create(syntax, error);
  }
  std::int32_t settransobject(platform::db::Transaction& t) { return ds_.set_trans_object(&t); }
  // The rows retrieved; a failed statement raises rt::RuntimeError with the error's text, as does
  // an unfiltered retrieval of d_proc_realiz.
  std::int32_t retrieve();
  std::int32_t rowcount() const { return static_cast<std::int32_t>(ds_.row_count()); }
  std::string describe(const std::string& s) { return ds_.describe(s); }
  std::string modify(const std::string& s) { return ds_.modify(s); }
  std::int32_t update() { return ds_.update(); }
  // RowsCopy into another DataStore (a drop-down's child).
  std::int32_t rowscopy(long start, long end, platform::dw::DataStore& target, long before) {
    return ds_.rows_copy(start, end, platform::dw::Buffer::Primary, target, before,
                         platform::dw::Buffer::Primary);
  }
  const platform::dw::DataStore& engine() const { return ds_; }
  platform::dw::DataStore& engine() { return ds_; }

 private:
  class Events;
  friend class Events;
  std::string dataobject_name() const;
  void log_slow_retrieval();
  bool i_bretrieveappend = false;
  std::string i_slastquery;
  platform::dw::DataStore ds_;
  std::unique_ptr<Events> events_;
};

}  // namespace quorin
