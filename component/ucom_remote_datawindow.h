// ucom_remote_datawindow ("orvex11.HTMLDataWindow"): the Web DataWindow server. It wraps one
// nv_datastore over the session's sqlca: the page sets the transaction and the DataWindow object,
// names service classes, retrieves with the page's argument text and gets the HTML; the component
// activates, connects and casts its transaction vote on its own (it is not a uo_webgen). The
// one-trip request cycle (onetripex) names the HTML object, sets the browser and self link,
// retrieves, applies the browser's posted action and answers the HTML. Not the HTML fix chain
// (nv_datastore, ds_html_fix.h) nor the stored objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // The transaction vote: ROLLBACK after a failed update, else COMMIT; SetComplete unless the
  // page keeps server-side state.
  void completework();

  std::shared_ptr<nv_datastore> datastore() const { return ids_datastore; }

  // --- the one-trip cycle, the HTML settings and the escaping (ucom_remote_datawindow.cpp)
  struct selflinkarg {
    std::string name;
    std::string value;
    bool literal = true;  // a fixed text; false: a DataWindow expression
  };
  // Object name, browser, self link, retrieval, the posted action, the HTML: the first error
  // text (HTML-escaped) followed by the HTML.
  std::string onetripex(const Text& as_objectname, const Text& as_argstring, const Text& as_browsername,
                        const Text& as_selflink, const Text& as_selflinkargs, const Text& as_action,
                        const Text& as_context);
  // The older form without retrieval arguments: the HTML, or the (escaped) error text alone.
  std::string onetrip(const Text& as_objectname, const Text& as_browsername, const Text& as_selflink,
                      const Text& as_selflinkargs, const Text& as_action, const Text& as_context);
  // The component's HTML: AJAX arguments, custom-mode links, page size, self-link arguments,
  // the DataStore's HTML with its fixes, the paging script, wrapped in <div class="dw">.
  std::string generate();
  std::string of_escapequotes(const Text& as_instring);
  std::string of_escapequotestriple(const Text& as_instring);
  std::string setbrowser(const Text& as_browsername);
  std::string setcolumnlink(const Text& as_columnname, const Text& as_link, const Text& as_linkargs,
                            const Text& as_linktarget);
  std::string sethtmlobjectname(const Text& as_objectname);
  std::string setpagesize(const std::optional<std::int32_t>& al_pagesize);
  std::string setserversidestate(const std::optional<bool>& bmaintainstate);
  std::string setweight(const std::optional<bool>& ballowform, const std::optional<bool>& bvalidation,
                        const std::optional<bool>& bevents, const std::optional<bool>& bclientscriptable,
                        const std::optional<bool>& bclientformatting);
  std::string setselflink(const Text& as_selflink, const Text& as_selflinkargs);
  std::int16_t setaction(const Text& as_action, const Text& as_context);
  // Of the ";"-separated service-class names the browser sent back, those the page set on this
  // component (is_serviceclassnames) and the DataStore holds; any other name is dropped.
  std::string checked_serviceclassnames(const Text& as_fromclient) const;
  // The weight presets: 1 full, 0 low, 2 script only.
  std::string choose_weight(std::int32_t level);
  const std::vector<selflinkarg>& selflinkargs() const { return i_strselflinkargs; }
  void add_selflinkarg(selflinkarg arg) { i_strselflinkargs.push_back(std::move(arg)); }
  void set_ajax(bool on) { ib_ajax = on; }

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
  // The one-trip cycle's state.
  void of_buildselflinkargs();
  bool ib_ajax = false;
  std::int32_t ll_suportlevel = -1;
  std::vector<selflinkarg> i_strselflinkargs;
};

}  // namespace quorin
