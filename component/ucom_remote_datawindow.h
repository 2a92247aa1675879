// ucom_remote_datawindow ("orvex11.HTMLDataWindow"): the Web DataWindow server. It wraps one
// nv_datastore over the session's sqlca: the page sets the transaction and the DataWindow object,
// names service classes, retrieves with the page's argument text and gets the HTML; the component
// activates, connects and casts its transaction vote on its own (it is not a uo_webgen). Not the
// one-trip request cycle, the HTML fix chain or the stored objects, which are not here yet; the
// modules do not list it yet (see the class list in frame/modules).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datawindow/nv_datastore.h"
#include "platform/runtime/classdef.h"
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
  // The DataStore saved as PDF (the engine's Distill! through the configured PostScript printer):
  // 1 or -1, the reason in getlasterrorstring. The file must lie in the export folder
  // "\QUORIN\TEMP\": a page's path cannot make the server write elsewhere.
  std::int16_t saveaspdf(const Text& as_filename);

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
};

}  // namespace quorin
