// ucom_remote_datawindow ("orvex11.HTMLDataWindow"): the Web DataWindow server. It wraps one
// nv_datastore over the session's sqlca: the page sets the transaction and the DataWindow object,
// names service classes, retrieves with the page's argument text and gets the HTML; the component
// activates, connects and casts its transaction vote on its own (it is not a uo_webgen). Not the
// one-trip request cycle or the HTML fix chain, which are not here yet (stored objects and column
// protection: ucom_remote_datawindow_dwo.cpp); the
// modules do not list it yet (see the class list in frame/modules).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datawindow/nv_datastore.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/object.h"

namespace quorin {

class ucom_remote_datawindow : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(ucom_remote_datawindow)

 public:
  using Text = std::optional<std::string>;

  void constructor() override;
  void activate() override;
  void deactivate() override;

  std::int16_t settrans(const Text& dbms, const Text& dbparm, const Text& lock, const Text& logid,
                        const Text& logpass, const Text& database, const Text& servername);
  std::int16_t settransobject();
  std::string getlasterrorstring();
  std::int16_t setserverserviceclasses(const Text& as_serviceclassnames);
  std::string create(const Text& as_dwsyntax);
  std::int16_t setdwobject(const Text& as_sourcefilename, const Text& as_dwobjectname);
  std::int16_t setdwobjectex(const Text& as_dwobjectname);
  std::int16_t retrieve();
  std::int16_t retrieveex(const Text& argstring);
  std::int32_t update();
  std::int32_t rowcount();
  std::string describe(const Text& s);
  // The HTML of the DataStore: the service classes' generate_start, the first `generate` answer
  // or the engine's DataWindow.Data.HTML, then their generate_end.
  std::string generate();
  void setserversidestate(bool b) { ib_serversidestate = b; }
  // The transaction vote: ROLLBACK after a failed update, else COMMIT; SetComplete unless the
  // page keeps server-side state.
  void completework();

  std::shared_ptr<nv_datastore> datastore() const { return ids_datastore; }

 private:
  // The three settings every object set here gets.
  void html_settings();

  std::shared_ptr<nv_datastore> ids_datastore;
  bool ib_allowretrieve = true;
  bool ib_didupdate = false;
  bool ib_updatefailed = false;
  bool ib_serversidestate = false;
  std::string is_retrivealargs;
  std::string is_librarylist;
  std::string is_serviceclassnames;
  std::string is_last_error_string;

  // --- stored objects, column protection and the web-call log (ucom_remote_datawindow_dwo.cpp)
 public:
  // setdwobject, whose selection by library or by name includes the stored-object lookup.
  std::int16_t setdwobjectdwo(const Text& as_sourcefilename, const Text& as_dwobjectname);
  // Tells the service classes stored objects are in use ("use_dwo" = "S") and, for a login with
  // the function "ADM_DWO", adds the link to the object's customisation panel.
  void uof_dwo();
  // Protects the columns that functions bound to ds's object list, for a login without them.
  void uof_controle_acesso_custom(const std::shared_ptr<nv_datastore>& ds);
  // The DataStore's object by name with the stored-object lookup / the lookup alone.
  bool uof_set_dataobject(const std::string& as_dataobject);
  bool uof_check_dwo();
  // The Protect property text of a protection kind ("A" new rows only, "G" query mode only, "P"
  // while empty) for a column; nullopt for another kind.
  static std::optional<std::string> protect_property(const std::string& kind, const std::string& column);

 private:
  // setdwobject's loading: a library of the application's library folder, or an object by name,
  // through uof_set_dataobject; any other source through the DataStore's own loading.
  std::int32_t load_dwobject(const std::string& source, const std::string& name);
  void web_call_log_open(const std::string& object);
  void web_call_log_close();
  std::int32_t il_instance_id = -1;
  std::optional<platform::rt::DateTime> idthr_activate;
  std::string is_url = "?";
};

}  // namespace quorin
