// ucom_remote_datawindow ("orvex11.HTMLDataWindow"): the Web DataWindow server. It wraps one
// nv_datastore over the session's sqlca: the page sets the transaction and the DataWindow object,
// names service classes, retrieves with the page's argument text and gets the HTML; the component
// activates, connects and casts its transaction vote on its own (it is not a uo_webgen). The
// one-trip request cycle (onetripex) names the HTML object, sets the browser and self link,
// retrieves, applies the browser's posted action and answers the HTML with the DataStore's fixes
// (ds_html_fix.h). Stored objects and column protection: ucom_remote_datawindow_dwo.cpp; item
// access and the DataStore members: _items.cpp; the component's own additions: _additions.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datawindow/nv_datastore.h"
#include "platform/dw/result_set.h"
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
  // The DataStore's object and rows from a result set (ucom_database's query) through the
  // engine's CreateFrom; then the three settings: their Modify error text. A failed CreateFrom
  // (no result set, no columns, values that do not fit) also answers "", as the page expects.
  std::string createfrom(const std::shared_ptr<platform::dw::ResultSet>& ars_dwresult);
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
  // The DataStore saved as PDF (the engine's Distill! through the configured PostScript printer):
  // 1 or -1, the reason in getlasterrorstring. The file must lie in the export folder
  // "\QUORIN\TEMP\": a page's path cannot make the server write elsewhere.
  std::int16_t saveaspdf(const Text& as_filename);

  std::shared_ptr<nv_datastore> datastore() const { return ids_datastore; }

  // --- Item access and the DataStore's own members (ucom_remote_datawindow_items.cpp): they
  // forward to the DataStore and turn the engine's buffers, statuses, save-as types, dates and
  // times into texts. Unknown buffer, status or save-as names fail the call as a null argument
  // does (a null answer, or -1 where the answer cannot be null).
  using Number = std::optional<double>;
  using I2 = std::optional<std::int16_t>;
  using I4 = std::optional<std::int32_t>;
  std::int32_t getlasterror();
  std::int32_t deletedcount();
  std::int32_t filteredcount();
  std::int32_t getrow();
  std::int32_t modifiedcount();
  std::int16_t getcolumn();
  std::int16_t groupcalc();
  std::int16_t reset();
  std::int16_t resetupdate();
  std::int16_t filter();
  std::int16_t sort();
  std::string getcolumnname();
  std::string getformat(const Text& as_column);
  std::string getvalidate(const Text& as_column);
  std::string modify(const Text& as_modifysyntax);
  std::string getvalue(const Text& as_column, std::int16_t ai_index);
  std::string getformatbycolnum(std::int16_t ai_column);
  std::string getvalidatebycolnum(std::int16_t ai_column);
  std::string getvaluebycolnum(std::int16_t ai_column, std::int16_t ai_index);
  std::int16_t setcolumn(const Text& as_column);
  std::int16_t setfilter(const Text& as_format);
  std::int16_t setsort(const Text& as_format);
  std::int16_t setsqlselect(const Text& as_statement);
  std::int16_t clearvalues(const Text& as_column);
  std::int32_t importstring(const Text& as_string);
  std::int16_t clearvaluesbycolnum(std::int16_t ai_column);
  std::int16_t setcolumnbycolnum(std::int16_t ai_column);
  std::int16_t deleterow(std::int32_t al_row);
  std::int16_t reselectrow(std::int32_t al_row);
  std::int16_t setrow(std::int32_t al_row);
  std::int32_t insertrow(std::int32_t al_row);
  std::int32_t find(const Text& as_expression, std::int32_t al_start, std::int32_t al_end);
  std::int32_t findgroupchange(std::int32_t al_row, std::int16_t ai_level);
  std::int16_t setformat(const Text& as_column, const Text& as_format);
  std::int16_t setvalidate(const Text& as_column, const Text& as_rule);
  std::int16_t setformatbycolnum(std::int16_t ai_column, const Text& as_format);
  std::int16_t setvalidatebycolnum(std::int16_t ai_column, const Text& as_rule);
  std::int16_t setvalue(const Text& as_column, std::int16_t ai_index, const Text& as_value);
  std::int16_t setvaluebycolnum(std::int16_t ai_column, std::int16_t ai_index, const Text& as_value);
  std::int16_t setposition(const Text& as_objectname, const Text& as_band, bool ab_bringtofront);
  std::int16_t setdetailheight(std::int32_t al_startrow, std::int32_t al_endrow, std::int32_t al_height);
  std::int16_t updateex(bool ab_accept, bool ab_resetflag);
  Number getitemnumber(std::int32_t al_row, const Text& as_column);
  Number getitemnumberbycolnum(std::int32_t al_row, std::int16_t ai_column);
  Number getitemnumberex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer, bool ab_originalvalue);
  Number getitemnumberbycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                                 bool ab_originalvalue);
  Text getitemstring(std::int32_t al_row, const Text& as_column);
  Text getitemstringbycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemstringex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer, bool ab_originalvalue);
  Text getitemstringbycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                               bool ab_originalvalue);
  Text getitemdate(std::int32_t al_row, const Text& as_column);
  Text getitemdatebycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemdateex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer, bool ab_originalvalue);
  Text getitemdatebycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                             bool ab_originalvalue);
  Text getitemtime(std::int32_t al_row, const Text& as_column);
  Text getitemtimebycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemtimeex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer, bool ab_originalvalue);
  Text getitemtimebycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                             bool ab_originalvalue);
  Text getitemdatetime(std::int32_t al_row, const Text& as_column);
  Text getitemdatetimebycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemdatetimeex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer, bool ab_originalvalue);
  Text getitemdatetimebycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                                 bool ab_originalvalue);
  Text getitemformattedstring(std::int32_t al_row, const Text& as_column);
  Text getitemformattedstringbycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemformattedstringex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer,
                                bool ab_originalvalue);
  Text getitemformattedstringbycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                                        bool ab_originalvalue);
  Text getitemunformattedstring(std::int32_t al_row, const Text& as_column);
  Text getitemunformattedstringbycolnum(std::int32_t al_row, std::int16_t ai_column);
  Text getitemunformattedstringex(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer,
                                  bool ab_originalvalue);
  Text getitemunformattedstringbycolnumex(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                                          bool ab_originalvalue);
  std::int16_t setitemnumber(std::int32_t al_row, const Text& as_column, const Number& ad_value);
  std::int16_t setitemnumberbycolnum(std::int32_t al_row, std::int16_t ai_column, const Number& ad_value);
  std::int16_t setitemstring(std::int32_t al_row, const Text& as_column, const Text& as_value);
  std::int16_t setitemstringbycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_value);
  std::int16_t setitemdate(std::int32_t al_row, const Text& as_column, const Text& as_value);
  std::int16_t setitemdatebycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_value);
  std::int16_t setitemtime(std::int32_t al_row, const Text& as_column, const Text& as_value);
  std::int16_t setitemtimebycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_value);
  std::int16_t setitemdatetime(std::int32_t al_row, const Text& as_column, const Text& as_value);
  std::int16_t setitemdatetimebycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_value);
  Text getitemstatus(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer);
  Text getitemstatusbycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer);
  std::int16_t setitemstatus(std::int32_t al_row, const Text& as_column, const Text& as_dwbuffer,
                             const Text& as_status);
  std::int16_t setitemstatusbycolnum(std::int32_t al_row, std::int16_t ai_column, const Text& as_dwbuffer,
                                     const Text& as_status);
  std::int16_t rowsdiscard(std::int32_t al_startrow, std::int32_t al_endrow, const Text& as_dwbuffer);
  // The file goes into the export folder \quorin\temp\ (a name, a relative path, or a path
  // already inside that folder); any other place is refused with -1 and an error text.
  std::int16_t saveas(const Text& as_filename, const Text& as_saveastype, bool ab_colheading);
  std::int32_t importstringex(const Text& as_saveastype, const Text& as_string, std::int32_t al_startrow,
                              std::int32_t al_endrow, std::int32_t al_startcolumn, std::int32_t al_endcolumn,
                              std::int32_t al_dwstartcolumn);
  platform::rt::Blob getchanges();
  platform::rt::Blob getfullstate();
  std::int32_t setchanges(const std::optional<platform::rt::Blob>& as_dwchanges);
  std::int32_t setfullstate(const std::optional<platform::rt::Blob>& as_dwfullstate);
  void addquery(const Text& squery);

  // The name tables of the members above, on the engine's own: nullopt for an unknown name.
  static std::optional<platform::dw::Buffer> buffer_of(const Text& name);
  static std::optional<platform::dw::ItemStatus> status_of(const Text& name);
  static std::optional<platform::dw::SaveAsType> saveas_type_of(const Text& name);
  static Text status_text(std::optional<platform::dw::ItemStatus> status);
  static constexpr const char* js_date_format = "yyyy-mm-dd";
  static constexpr const char* js_time_format = "hh:mm:ss.ffffff";
  static constexpr const char* js_datetime_format = "yyyy-mm-dd hh:mm:ss.ffffff";
  // The largest text or blob a page may hand over for import or state.
  static constexpr std::size_t max_page_input = 32 * 1024 * 1024;

  // --- The component's own additions (ucom_remote_datawindow_additions.cpp): query by example,
  // drop-down children, filters, the service classes' messages, column settings, a DataWindow
  // from a SELECT, run-time libraries and the row helpers.
  void uof_set_status_not_modified(std::int32_t p_nrow);
  std::int32_t uof_setfullstate(const std::optional<platform::rt::Blob>& barg);
  void of_get_campos(platform::rt::StringArray& p_scampos, const Text& p_stipo);
  std::int32_t querymode();
  std::int32_t preparaquerymode();
  void novo_se_vazia();
  void uof_set_msg_to_serv_class(const Text& p_smsg);
  std::string uof_get_msg_from_serv_class();
  std::string uof_get_msg();
  void uof_set_required(const Text& p_scols);
  void uof_set_protected(const Text& p_scols);
  std::string uof_create_from_sql(const Text& p_squery);
  Text uof_get_msg_dado_out(const Text& p_smsgid);
  std::string uof_get_last_query_executed();
  void uof_fix_groove_border(std::string& p_shtmldw);
  void uof_add_pbd(const Text& p_spbdlist);
  Text getitem(std::int32_t p_nrow, const Text& p_scolumn);
  bool isempty();
  void insertrowifempty();
  std::int32_t findall(const Text& as_expression);
  bool isrownew(std::int32_t row);
  std::int32_t importxml(const Text& as_xml);
  std::string getdwobject();
  std::string getserverserviceclassesnames() { return is_serviceclassnames; }
  std::string uof_get_msg_to_serv_class();
  void addmsgdadoin(const Text& p_smsgid, const Text& p_smsg);
  void setretrievalargsexp(const Text& retrivealargsexp);
  std::int16_t setfiltercumulative(const Text& expr);
  std::int32_t uof_add_msg_dado_in(const Text& p_smsg, const Text& p_smsgid);
  std::shared_ptr<nv_datastore> get_datastore() { return ids_datastore; }
  std::string to_xml();
  void retrievedddw();
  std::int16_t setfilterdddw(const Text& p_scolumn, const Text& as_format);
  std::int32_t addfilter(const Text& as_format);
  std::int16_t filterdddw(const Text& p_scolumn);
  std::string getchildvalues(const Text& p_scolumn, const Text& p_schildcolumn);
  std::int16_t retrievedddwex(const Text& p_scolumn, const Text& argstring);
  // AJAX mode, self-link arguments, column links, weight presets and the HTML repairs a page
  // applies to HTML it holds (the DataStore's fix steps of the same names).
  std::int16_t enableajax(bool ab_enable);
  std::string setallcolumnlink(const Text& as_link, const Text& as_linkarg, const Text& as_linktarget);
  // A self-link argument with a text value (value first / name first) or an expression value.
  // The name must be an identifier (letters, digits, "_", not starting with a digit): any other
  // name is refused with an error text, as it would change the DataWindow's argument syntax.
  std::string uof_add_self_link_arg(const Text& p_sargvalue, const Text& p_sargname);
  std::string addselflinkarg(const Text& p_sargname, const Text& p_sargvalue);
  std::string addselflinkargexp(const Text& p_sargname, const Text& p_sargvalue);
  void setweightlowsupport();
  void setweightjsget();
  void setweightfullsupport();
  void uof_fix_comma_problem(std::string& p_shtmldw);
  void uof_set_submit_button(std::string& p_shtmldw);
  void uof_fix_compute(std::string& p_shtmldw);
  // The drop-down data rules of ds's object applied to ds (nothing for a null ds).
  void uof_tratar_dddw_from_dce(const std::shared_ptr<nv_datastore>& ds);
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
  // The three settings every object set here gets: the Modify's error text, "" when accepted.
  std::string html_settings();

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
  // The object access check of setdwobject and setdwobjectex: the function codes of the object's
  // text object "fnc" ("A,B"), each asked of the function access check for the current login.
  // 1 when every code (or no code) is allowed; -2 after clearing the DataStore's object when one
  // is refused.
  std::int16_t object_access_check();
  // The column protection's work; `protect_only` sets the Protect properties alone (no tag, no
  // colour), as setaction does before the browser's post is applied, so that the engine refuses
  // a posted change to a column the login may not edit.
  void column_protection(const std::shared_ptr<nv_datastore>& ds, bool protect_only);
  void web_call_log_open(const std::string& object);
  void web_call_log_close();
  std::int32_t il_instance_id = -1;
  std::optional<platform::rt::DateTime> idthr_activate;
  std::string is_url = "?";
  // The one-trip cycle's state.
  void of_buildselflinkargs();
  bool ib_ajax = false;
  std::int32_t ll_suportlevel = -1;
  std::vector<selflinkarg> i_strselflinkargs;
};

}  // namespace quorin
