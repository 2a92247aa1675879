// The Web DataWindow server component: activation, the transaction members, the DataWindow
// object, service classes, retrieval with the page's arguments, the update bookkeeping, the
// HTML and the vote.
#include "component/ucom_remote_datawindow.h"

#include <algorithm>
#include <filesystem>

#include "base/app_globals.h"
#include "base/library_list.h"
#include "base/session_drive.h"
#include "base/request_context.h"
#include "base/u_nv_trace_app.h"
#include "component/nv_retreival_arg.h"
#include "datawindow/ds_service_classes.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"
#include "platform/dw/html_escape.h"
#include "platform/dw/result_set.h"
#include "platform/runtime/strings.h"

namespace quorin {

namespace rt = platform::rt;
namespace comrt = platform::comrt;

// The interface's members in DISPID order, from 1 without gaps: the standard Web DataWindow
// server members 0x01 to 0x7a, then the component's own additions 0x7b to 0xac. Pages and
// scripts compiled against the type library call by these numbers, so a member is never moved.
QUORIN_CLASS(ucom_remote_datawindow, rt::Object) {
  using T = ucom_remote_datawindow;
  const std::initializer_list<rt::ParamSpec> ex = {"al_row", "as_column", "as_dwbuffer", "ab_originalvalue"};
  const std::initializer_list<rt::ParamSpec> colex = {"al_row", "ai_column", "as_dwbuffer", "ab_originalvalue"};
  c.function("settrans", &T::settrans,
             {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"});  // 0x01
  c.function("onetripex", &T::onetripex,
             {"as_objectname", "as_argstring", "as_browsername", "as_selflink", "as_selflinkargs", "as_action",
              "as_context"});  // 0x02
  c.function("generate", &T::generate, {});  // 0x03
  c.function("of_escapequotes", &T::of_escapequotes, {"as_instring"});  // 0x04
  c.function("setbrowser", &T::setbrowser, {"as_browsername"});  // 0x05
  c.function("setcolumnlink", &T::setcolumnlink, {"as_columnname", "as_link", "as_linkargs", "as_linktarget"});  // 0x06
  c.function("sethtmlobjectname", &T::sethtmlobjectname, {"as_objectname"});  // 0x07
  c.function("setpagesize", &T::setpagesize, {"al_pagesize"});  // 0x08
  c.function("setserversidestate", &T::setserversidestate, {"bmaintainstate"});  // 0x09
  c.function("setweight", &T::setweight,
             {"ballowform", "bvalidation", "bevents", "bclientscriptable", "bclientformatting"});  // 0x0a
  c.function("getlasterrorstring", &T::getlasterrorstring, {});  // 0x0b
  c.function("setserverserviceclasses", &T::setserverserviceclasses, {"as_serviceclassnames"});  // 0x0c
  c.function("create", &T::create, {"as_dwsyntax"});  // 0x0d
  c.function("getlasterror", &T::getlasterror, {});  // 0x0e
  c.function("deletedcount", &T::deletedcount, {});  // 0x0f
  c.function("getcolumn", &T::getcolumn, {});  // 0x10
  c.function("getcolumnname", &T::getcolumnname, {});  // 0x11
  c.function("filteredcount", &T::filteredcount, {});  // 0x12
  c.function("getformat", &T::getformat, {"as_column"});  // 0x13
  c.function("getvalidate", &T::getvalidate, {"as_column"});  // 0x14
  c.function("getvalue", &T::getvalue, {"as_column", "ai_index"});  // 0x15
  c.function("getrow", &T::getrow, {});  // 0x16
  c.function("groupcalc", &T::groupcalc, {});  // 0x17
  c.function("importstring", &T::importstring, {"as_string"});  // 0x18
  c.function("modifiedcount", &T::modifiedcount, {});  // 0x19
  c.function("reset", &T::reset, {});  // 0x1a
  c.function("resetupdate", &T::resetupdate, {});  // 0x1b
  c.function("rowcount", &T::rowcount, {});  // 0x1c
  c.function("setcolumn", &T::setcolumn, {"as_column"});  // 0x1d
  c.function("onetrip", &T::onetrip,
             {"as_objectname", "as_browsername", "as_selflink", "as_selflinkargs", "as_action", "as_context"});  // 0x1e
  c.function("setfilter", &T::setfilter, {"as_format"});  // 0x1f
  c.function("describe", &T::describe, {"as_syntax"});  // 0x20
  c.function("clearvaluesbycolnum", &T::clearvaluesbycolnum, {"ai_column"});  // 0x21
  c.function("deleterow", &T::deleterow, {"al_row"});  // 0x22
  c.function("find", &T::find, {"as_expression", "al_start", "al_end"});  // 0x23
  c.function("findgroupchange", &T::findgroupchange, {"al_row", "ai_level"});  // 0x24
  c.function("getformatbycolnum", &T::getformatbycolnum, {"ai_column"});  // 0x25
  c.function("getitemnumber", &T::getitemnumber, {"al_row", "as_column"});  // 0x26
  c.function("getitemstring", &T::getitemstring, {"al_row", "as_column"});  // 0x27
  c.function("getitemstringbycolnum", &T::getitemstringbycolnum, {"al_row", "ai_column"});  // 0x28
  c.function("getvalidatebycolnum", &T::getvalidatebycolnum, {"ai_column"});  // 0x29
  c.function("getvaluebycolnum", &T::getvaluebycolnum, {"ai_column", "ai_index"});  // 0x2a
  c.function("insertrow", &T::insertrow, {"al_row"});  // 0x2b
  c.function("reselectrow", &T::reselectrow, {"al_row"});  // 0x2c
  c.function("setcolumnbycolnum", &T::setcolumnbycolnum, {"ai_column"});  // 0x2d
  c.function("setformat", &T::setformat, {"as_column", "as_format"});  // 0x2e
  c.function("setformatbycolnum", &T::setformatbycolnum, {"ai_column", "as_format"});  // 0x2f
  c.function("setitemnumber", &T::setitemnumber, {"al_row", "as_column", "ad_value"});  // 0x30
  c.function("setitemnumberbycolnum", &T::setitemnumberbycolnum, {"al_row", "ai_column", "ad_value"});  // 0x31
  c.function("setitemstring", &T::setitemstring, {"al_row", "as_column", "as_value"});  // 0x32
  c.function("setitemstringbycolnum", &T::setitemstringbycolnum, {"al_row", "ai_column", "as_value"});  // 0x33
  c.function("setposition", &T::setposition, {"as_objectname", "as_band", "ab_bringtofront"});  // 0x34
  c.function("setrow", &T::setrow, {"al_row"});  // 0x35
  c.function("setsort", &T::setsort, {"as_format"});  // 0x36
  c.function("setsqlselect", &T::setsqlselect, {"as_statement"});  // 0x37
  c.function("setvalidate", &T::setvalidate, {"as_column", "as_rule"});  // 0x38
  c.function("setvalidatebycolnum", &T::setvalidatebycolnum, {"ai_column", "as_rule"});  // 0x39
  c.function("setvaluebycolnum", &T::setvaluebycolnum, {"ai_column", "ai_index", "as_value"});  // 0x3a
  c.function("setvalue", &T::setvalue, {"as_column", "ai_index", "as_value"});  // 0x3b
  c.function("filter", &T::filter, {});  // 0x3c
  c.function("sort", &T::sort, {});  // 0x3d
  c.function("update", &T::update, {});  // 0x3e
  c.function("updateex", &T::updateex, {"ab_accept", "ab_resetflag"});  // 0x3f
  c.function("setdetailheight", &T::setdetailheight, {"al_startrow", "al_endrow", "al_height"});  // 0x40
  c.function("modify", &T::modify, {"as_modifysyntax"});  // 0x41
  c.function("getitemnumberbycolnum", &T::getitemnumberbycolnum, {"al_row", "ai_column"});  // 0x42
  c.function("getitemnumberbycolnumex", &T::getitemnumberbycolnumex, colex);  // 0x43
  c.function("getitemnumberex", &T::getitemnumberex, ex);  // 0x44
  c.function("getitemstringex", &T::getitemstringex, ex);  // 0x45
  c.function("getitemstringbycolnumex", &T::getitemstringbycolnumex, colex);  // 0x46
  c.function("getitemstatus", &T::getitemstatus, {"al_row", "as_column", "as_dwbuffer"});  // 0x47
  c.function("getitemstatusbycolnum", &T::getitemstatusbycolnum, {"al_row", "ai_column", "as_dwbuffer"});  // 0x48
  c.function("rowsdiscard", &T::rowsdiscard, {"al_startrow", "al_endrow", "as_dwbuffer"});  // 0x49
  c.function("saveas", &T::saveas, {"as_filename", "as_saveastype", "ab_colheading"});  // 0x4a
  c.function("setitemstatus", &T::setitemstatus, {"al_row", "as_column", "as_dwbuffer", "as_status"});  // 0x4b
  c.function("setitemstatusbycolnum", &T::setitemstatusbycolnum,
             {"al_row", "ai_column", "as_dwbuffer", "as_status"});  // 0x4c
  c.function("setitemdate", &T::setitemdate, {"al_row", "as_column", "as_value"});  // 0x4d
  c.function("setitemdatebycolnum", &T::setitemdatebycolnum, {"al_row", "ai_column", "as_value"});  // 0x4e
  c.function("setitemtime", &T::setitemtime, {"al_row", "as_column", "as_value"});  // 0x4f
  c.function("setitemtimebycolnum", &T::setitemtimebycolnum, {"al_row", "ai_column", "as_value"});  // 0x50
  c.function("setitemdatetimebycolnum", &T::setitemdatetimebycolnum, {"al_row", "ai_column", "as_value"});  // 0x51
  c.function("setitemdatetime", &T::setitemdatetime, {"al_row", "as_column", "as_value"});  // 0x52
  c.function("getitemdatetimeex", &T::getitemdatetimeex, ex);  // 0x53
  c.function("getitemdatebycolnum", &T::getitemdatebycolnum, {"al_row", "ai_column"});  // 0x54
  c.function("getitemdate", &T::getitemdate, {"al_row", "as_column"});  // 0x55
  c.function("getitemdatebycolnumex", &T::getitemdatebycolnumex, colex);  // 0x56
  c.function("getitemdateex", &T::getitemdateex, ex);  // 0x57
  c.function("getitemdatetime", &T::getitemdatetime, {"al_row", "as_column"});  // 0x58
  c.function("getitemdatetimebycolnum", &T::getitemdatetimebycolnum, {"al_row", "ai_column"});  // 0x59
  c.function("getitemdatetimebycolnumex", &T::getitemdatetimebycolnumex, colex);  // 0x5a
  c.function("getitemtime", &T::getitemtime, {"al_row", "as_column"});  // 0x5b
  c.function("getitemtimebycolnum", &T::getitemtimebycolnum, {"al_row", "ai_column"});  // 0x5c
  c.function("getitemtimebycolnumex", &T::getitemtimebycolnumex, colex);  // 0x5d
  c.function("getitemtimeex", &T::getitemtimeex, ex);  // 0x5e
  c.function("setaction", &T::setaction, {"as_action", "as_context"});  // 0x5f
  c.function("clearvalues", &T::clearvalues, {"as_column"});  // 0x60
  c.function("retrieve", &T::retrieve, {});  // 0x61
  c.function("retrieveex", &T::retrieveex, {"argstring"});  // 0x62
  c.function("setdwobject", &T::setdwobject, {"as_sourcefilename", "as_dwobjectname"});  // 0x63
  c.function("setdwobjectex", &T::setdwobjectex, {"as_dwobjectname"});  // 0x64
  c.function("importstringex", &T::importstringex,
             {"as_saveastype", "as_string", "al_startrow", "al_endrow", "al_startcolumn", "al_endcolumn",
              "al_dwstartcolumn"});  // 0x65
  c.function("getitemformattedstring", &T::getitemformattedstring, {"al_row", "as_column"});  // 0x66
  c.function("getitemformattedstringbycolnum", &T::getitemformattedstringbycolnum, {"al_row", "ai_column"});  // 0x67
  c.function("getitemformattedstringbycolnumex", &T::getitemformattedstringbycolnumex, colex);  // 0x68
  c.function("getitemformattedstringex", &T::getitemformattedstringex, ex);  // 0x69
  c.function("getitemunformattedstring", &T::getitemunformattedstring, {"al_row", "as_column"});  // 0x6a
  c.function("getitemunformattedstringbycolnum", &T::getitemunformattedstringbycolnum,
             {"al_row", "ai_column"});  // 0x6b
  c.function("getitemunformattedstringbycolnumex", &T::getitemunformattedstringbycolnumex, colex);  // 0x6c
  c.function("getitemunformattedstringex", &T::getitemunformattedstringex, ex);  // 0x6d
  c.function("retrievedddw", &T::retrievedddw, {});  // 0x6e
  c.function("settransobject", &T::settransobject, {});  // 0x6f
  c.function("setfilterdddw", &T::setfilterdddw, {"p_scolumn", "as_format"});  // 0x70
  c.function("getchanges", &T::getchanges, {});  // 0x71
  c.function("getfullstate", &T::getfullstate, {});  // 0x72
  c.function("setchanges", &T::setchanges, {"as_dwchanges"});  // 0x73
  c.function("addfilter", &T::addfilter, {"as_format"});  // 0x74
  c.function("addquery", &T::addquery, {"squery"});  // 0x75
  c.function("filterdddw", &T::filterdddw, {"p_scolumn"});  // 0x76
  c.function("getchildvalues", &T::getchildvalues, {"p_scolumn", "p_schildcolumn"});  // 0x77
  c.function("retrievedddwex", &T::retrievedddwex, {"p_scolumn", "argstring"});  // 0x78
  c.function("setfullstate", &T::setfullstate, {"as_dwfullstate"});  // 0x79
  c.function("createfrom", &T::createfrom, {"ars_dwresult"});  // 0x7a
  c.function("uof_set_status_not_modified", &T::uof_set_status_not_modified, {"p_nrow"});  // 0x7b
  c.function("uof_setfullstate", &T::uof_setfullstate, {"barg"});  // 0x7c
  c.function("of_get_campos", &T::of_get_campos, {"p_scampos", "p_stipo"});  // 0x7d
  c.function("querymode", &T::querymode, {});  // 0x7e
  c.function("preparaquerymode", &T::preparaquerymode, {});  // 0x7f
  c.function("novo_se_vazia", &T::novo_se_vazia, {});  // 0x80
  c.function("uof_set_msg_to_serv_class", &T::uof_set_msg_to_serv_class, {"p_smsg"});  // 0x81
  c.function("uof_get_msg_from_serv_class", &T::uof_get_msg_from_serv_class, {});  // 0x82
  c.function("uof_get_msg", &T::uof_get_msg, {});  // 0x83
  c.function("uof_fix_comma_problem", &T::uof_fix_comma_problem, {"p_shtmldw"});  // 0x84
  c.function("uof_set_required", &T::uof_set_required, {"p_scols"});  // 0x85
  c.function("uof_set_submit_button", &T::uof_set_submit_button, {"p_shtmldw"});  // 0x86
  c.function("uof_set_protected", &T::uof_set_protected, {"p_scols"});  // 0x87
  c.function("uof_create_from_sql", &T::uof_create_from_sql, {"p_squery"});  // 0x88
  c.function("uof_get_msg_dado_out", &T::uof_get_msg_dado_out, {"p_smsgid"});  // 0x89
  c.function("uof_get_last_query_executed", &T::uof_get_last_query_executed, {});  // 0x8a
  c.function("uof_fix_groove_border", &T::uof_fix_groove_border, {"p_shtmldw"});  // 0x8b
  c.function("uof_add_pbd", &T::uof_add_pbd, {"p_spbdlist"});  // 0x8c
  c.function("setselflink", &T::setselflink, {"as_selflink", "as_selflinkargs"});  // 0x8d
  c.function("getitem", &T::getitem, {"p_nrow", "p_scolumn"});  // 0x8e
  c.function("setallcolumnlink", &T::setallcolumnlink, {"as_link", "as_linkarg", "as_linktarget"});  // 0x8f
  c.function("saveaspdf", &T::saveaspdf, {"as_filename"});  // 0x90
  c.function("isempty", &T::isempty, {});  // 0x91
  c.function("insertrowifempty", &T::insertrowifempty, {});  // 0x92
  c.function("findall", &T::findall, {"as_expression"});  // 0x93
  c.function("isrownew", &T::isrownew, {"row"});  // 0x94
  c.function("setweightlowsupport", &T::setweightlowsupport, {});  // 0x95
  c.function("setweightjsget", &T::setweightjsget, {});  // 0x96
  c.function("setweightfullsupport", &T::setweightfullsupport, {});  // 0x97
  c.function("importxml", &T::importxml, {"as_xml"});  // 0x98
  c.function("getdwobject", &T::getdwobject, {});  // 0x99
  c.function("getserverserviceclassesnames", &T::getserverserviceclassesnames, {});  // 0x9a
  c.function("enableajax", &T::enableajax, {"ab_enable"});  // 0x9b
  c.function("uof_get_msg_to_serv_class", &T::uof_get_msg_to_serv_class, {});  // 0x9c
  c.function("uof_add_self_link_arg", &T::uof_add_self_link_arg, {"p_sargvalue", "p_sargname"});  // 0x9d
  c.function("completework", &T::completework, {});  // 0x9e
  c.function("of_escapequotestriple", &T::of_escapequotestriple, {"as_instring"});  // 0x9f
  c.function("addselflinkarg", &T::addselflinkarg, {"p_sargname", "p_sargvalue"});  // 0xa0
  c.function("addselflinkargexp", &T::addselflinkargexp, {"p_sargname", "p_sargvalue"});  // 0xa1
  c.function("addmsgdadoin", &T::addmsgdadoin, {"p_smsgid", "p_smsg"});  // 0xa2
  c.function("setretrievalargsexp", &T::setretrievalargsexp, {"retrivealargsexp"});  // 0xa3
  c.function("setfiltercumulative", &T::setfiltercumulative, {"expr"});  // 0xa4
  c.function("uof_add_msg_dado_in", &T::uof_add_msg_dado_in, {"p_smsg", "p_smsgid"});  // 0xa5
  c.function("get_datastore", &T::get_datastore, {});  // 0xa6
  c.function("uof_fix_compute", &T::uof_fix_compute, {"p_shtmldw"});  // 0xa7
  c.function("to_xml", &T::to_xml, {});  // 0xa8
  c.function("setdwobjectdwo", &T::setdwobjectdwo, {"as_sourcefilename", "as_dwobjectname"});  // 0xa9
  c.function("uof_dwo", &T::uof_dwo, {});  // 0xaa
  c.function("uof_controle_acesso_custom", &T::uof_controle_acesso_custom, {"ds"});  // 0xab
  c.function("uof_tratar_dddw_from_dce", &T::uof_tratar_dddw_from_dce, {"ds"});  // 0xac
}

namespace {

std::int16_t clamp16(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }

bool blank(const std::optional<std::string>& s) {
  return !s || s->find_first_not_of(" \t\r\n") == std::string::npos;
}

// A user record of the session's application trace; dropped when no trace runs.
void trace_user(rt::Session& session, std::int64_t number, const std::string& text) {
  session.trace().user(number, text);
}

}  // namespace

void ucom_remote_datawindow::constructor() {
  ids_datastore = has_session() ? session().create_as<nv_datastore>("nv_datastore") : std::make_shared<nv_datastore>();
}

void ucom_remote_datawindow::activate() {
  f_add_to_library_list(session(), std::string(standard_libraries));
  ib_allowretrieve = true;
  ib_didupdate = false;
  ib_updatefailed = false;
  // Nothing of the previous activation's page reaches this one.
  ib_serversidestate = false;
  is_retrivealargs.clear();
  is_last_error_string.clear();
  ib_ajax = false;
  i_strselflinkargs.clear();
  if (ids_datastore) ids_datastore->uof_clear_errors();
  // The shared sqlca through a temporary ucom_util; a failed connection is left to the members
  // that use it (their errors say so).
  if (!platform::db::sqlca(session()).is_connected() && session().find_class("ucom_util")) {
    if (auto util = session().create("ucom_util")) util->invoke("uof_dbconnect", {});
  }
  u_nv_trace_app(session()).starttrace();
}

void ucom_remote_datawindow::deactivate() {
  auto& sqlca = platform::db::sqlca(session());
  if (ib_didupdate && !ib_updatefailed && sqlca.is_connected()) sqlca.commit();
  web_call_log_close();
  ib_didupdate = ib_updatefailed = false;
  u_nv_trace_app(session()).stoptrace();
  // Nothing of this page's request reaches the next activation: its self-link arguments, its
  // rows, its error texts and its retrieval arguments.
  i_strselflinkargs.clear();
  is_retrivealargs.clear();
  is_last_error_string.clear();
  ib_ajax = false;
  ib_serversidestate = false;
  if (ids_datastore) {
    ids_datastore->reset();
    ids_datastore->uof_clear_errors();
  }
}

std::int16_t ucom_remote_datawindow::settrans(const Text& dbms, const Text& dbparm, const Text& lock,
                                              const Text& logid, const Text& logpass, const Text& database,
                                              const Text& servername) {
  if (!ib_allowretrieve) return 1;
  auto& t = platform::db::sqlca(session());
  t.dbms = dbms.value_or("");
  t.dbparm = dbparm.value_or("");
  t.lock = lock.value_or("");
  t.logid = logid.value_or("");
  t.logpass = logpass.value_or("");
  t.database = database.value_or("");
  t.servername = servername.value_or("");
  return clamp16(ids_datastore->settransobject(t));
}

std::int16_t ucom_remote_datawindow::settransobject() {
  return clamp16(ids_datastore->settransobject(platform::db::sqlca(session())));
}

std::string ucom_remote_datawindow::getlasterrorstring() {
  const std::string own = ids_datastore->getlasterrorstring();
  return is_last_error_string.empty() ? own : is_last_error_string + own;
}

std::int16_t ucom_remote_datawindow::setserverserviceclasses(const Text& as_serviceclassnames) {
  trace_user(session(), 0, as_serviceclassnames.value_or(""));
  std::string notfound;
  if (ids_datastore->setserviceclasses(as_serviceclassnames.value_or(""), notfound) != 1) {
    is_last_error_string = notfound;
    trace_user(session(), 999, notfound);
    return -1;
  }
  is_serviceclassnames = as_serviceclassnames.value_or("");
  is_last_error_string.clear();
  return 1;
}

std::string ucom_remote_datawindow::html_settings() {
  return ids_datastore->modify(
      "DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes' DataWindow.htmlgen.GenerateDDDWFrames='No'");
}

std::string ucom_remote_datawindow::create(const Text& as_dwsyntax) {
  std::string error;
  if (ids_datastore->create(as_dwsyntax.value_or(""), error) != 1) return error.empty() ? "-1" : error;
  ib_allowretrieve = true;
  // The settings' Modify error text ("" when they were accepted).
  return html_settings();
}

std::int16_t ucom_remote_datawindow::setdwobject(const Text& as_sourcefilename, const Text& as_dwobjectname) {
  web_call_log_open(as_dwobjectname.value_or(""));
  trace_user(session(), 0, as_dwobjectname.value_or("") + ", " + as_sourcefilename.value_or(""));
  if (!as_sourcefilename) return -1;
  if (!blank(as_sourcefilename)) is_librarylist += (is_librarylist.empty() ? "" : ",") + *as_sourcefilename;
  // The source is found through the session's drive map, inside the application's folders.
  const std::int32_t r = load_dwobject(*as_sourcefilename, as_dwobjectname.value_or(""));
  if (r != 1) return -1;
  if (object_access_check() != 1) return -2;
  ib_allowretrieve = true;
  html_settings();
  if (!is_serviceclassnames.empty()) {
    std::string notfound;
    ids_datastore->setserviceclasses(is_serviceclassnames, notfound);
  }
  return 1;
}

std::int16_t ucom_remote_datawindow::setdwobjectex(const Text& as_dwobjectname) {
  trace_user(session(), 0, as_dwobjectname.value_or(""));
  if (blank(as_dwobjectname)) return -1;
  if (ids_datastore->set_dataobject(*as_dwobjectname) != 1) return -1;  // no stored-object lookup here
  if (object_access_check() != 1) return -2;
  ib_allowretrieve = true;
  html_settings();
  if (!is_serviceclassnames.empty()) {
    std::string notfound;
    ids_datastore->setserviceclasses(is_serviceclassnames, notfound);
  }
  settransobject();
  choose_weight(1);
  return 1;
}

std::int16_t ucom_remote_datawindow::retrieve() {
  return clamp16(ib_allowretrieve ? ids_datastore->retrieve() : ids_datastore->rowcount());
}

std::int16_t ucom_remote_datawindow::retrieveex(const Text& argstring) {
  if (is_retrivealargs.empty() && argstring) is_retrivealargs = *argstring;
  if (!ib_allowretrieve) return 1;
  return clamp16(retrieve_with_args(*ids_datastore, argstring));
}

std::int32_t ucom_remote_datawindow::update() {
  ib_didupdate = true;
  const std::int32_t r = ids_datastore->update();
  if (r != 1) {
    ib_updatefailed = true;
    platform::db::sqlca(session()).rollback();
  }
  return r;
}

std::int32_t ucom_remote_datawindow::rowcount() { return ids_datastore->rowcount(); }

std::string ucom_remote_datawindow::describe(const Text& s) { return ids_datastore->describe(s.value_or("")); }

void ucom_remote_datawindow::completework() {
  auto& sqlca = platform::db::sqlca(session());
  if (sqlca.is_connected()) {
    if (ib_updatefailed) sqlca.rollback();
    else sqlca.commit();
  }
  if (comrt::ObjectContext* ctx = comrt::get_context_service("TransactionServer")) {
    if (!ib_serversidestate) ctx->set_complete();
  }
  ib_didupdate = ib_updatefailed = false;
}

namespace {

// Whether `file` (a host path) lies inside `folder` once both are resolved (links included).
bool inside_folder(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const auto d = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto fi = f.begin();
  for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
    if (di->empty()) continue;  // the trailing separator of the folder
    if (fi == f.end() || *fi != *di) return false;
  }
  return fi != f.end() && !fi->empty();
}

}  // namespace

// ---- the one-trip cycle -------------------------------------------------------------------

namespace {

std::string escaped_html(const std::string& text) {
  std::string out;
  platform::dw::append_html_text(out, text);
  return out;
}

// A name the paging script may put into JavaScript as it is.
bool js_identifier(const std::string& s) {
  if (s.empty() || s.size() > 200 || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
      return false;
  return true;
}

std::vector<std::string> split_names(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string name = rt::trim(std::string_view(text).substr(start, end - start));
    if (!name.empty()) out.push_back(rt::ascii_lower(name));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::int16_t ucom_remote_datawindow::saveaspdf(const Text& as_filename) {
  static constexpr const char* export_folder = "\\QUORIN\\TEMP\\";
  const auto& drive = session_drive(session());
  const std::string name = as_filename.value_or("");
  // The folder first, so that both paths take its spelling on disk.
  std::error_code ec;
  std::filesystem::create_directories(drive.map_path(export_folder), ec);
  if (blank(as_filename) || !inside_folder(drive.map_path(name), drive.map_path(export_folder))) {
    ids_datastore->adderrormessage(
        "Erro: o arquivo '" + name + "' está fora da pasta de exportação '" + export_folder + "'.", -1);
    return -1;
  }
  return clamp16(ids_datastore->saveas(name, platform::dw::SaveAsType::PDF, true));
}

std::string ucom_remote_datawindow::onetripex(const Text& as_objectname, const Text& as_argstring,
                                              const Text& as_browsername, const Text& as_selflink,
                                              const Text& as_selflinkargs, const Text& as_action,
                                              const Text& as_context) {
  std::string result = sethtmlobjectname(as_objectname);
  if (result.empty()) result = setbrowser(as_browsername);
  if (result.empty()) result = setselflink(as_selflink, as_selflinkargs);
  if (result.empty() && retrieveex(as_argstring) < 0) result = getlasterrorstring();
  if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
  // The error text is the engine's and the database's words, which may hold what a user typed:
  // it goes in front of the HTML as text, never as markup.
  std::string html = generate();
  if (!result.empty()) html.insert(0, escaped_html(result));
  return html;
}

std::string ucom_remote_datawindow::onetrip(const Text& as_objectname, const Text& as_browsername,
                                            const Text& as_selflink, const Text& as_selflinkargs,
                                            const Text& as_action, const Text& as_context) {
  std::string result;
  if (as_objectname && !as_objectname->empty()) result = sethtmlobjectname(as_objectname);
  if (result.empty()) result = setbrowser(as_browsername);
  if (result.empty()) result = setselflink(as_selflink, as_selflinkargs);
  if (result.empty() && ib_allowretrieve && retrieve() < 0) result = getlasterrorstring();
  if (result.empty() && setaction(as_action, as_context) < 0) result = getlasterrorstring();
  if (result.empty()) return generate();
  return escaped_html(result);
}

std::string ucom_remote_datawindow::of_escapequotes(const Text& as_instring) {
  std::string out;
  for (char c : as_instring.value_or("")) {
    if (c == '~') out += "~~";
    else if (c == '"') out += "~\"";
    else if (c == '\'') out += "~'";
    else out += c;
  }
  return out;
}

std::string ucom_remote_datawindow::of_escapequotestriple(const Text& as_instring) {
  std::string out;
  for (char c : as_instring.value_or("")) {
    if (c == '~') out += "~~~~~~~~";
    else if (c == '"') out += "~~~~~~~\"";
    else if (c == '\'') out += "~~~~~~~'";
    else out += c;
  }
  return out;
}

std::string ucom_remote_datawindow::sethtmlobjectname(const Text& as_objectname) {
  if (!as_objectname || as_objectname->empty()) return "";
  return ids_datastore->modify("DataWindow.htmlgen.ObjectName='" + *as_objectname + "'");
}

std::string ucom_remote_datawindow::setbrowser(const Text& as_browsername) {
  if (!as_browsername || as_browsername->empty()) return "";
  return ids_datastore->modify("DataWindow.htmlgen.Browser='" + of_escapequotes(as_browsername) + "'");
}

std::string ucom_remote_datawindow::setpagesize(const std::optional<std::int32_t>& al_pagesize) {
  if (!al_pagesize) return "";
  return ids_datastore->modify("DataWindow.htmlgen.PageSize='" + std::to_string(*al_pagesize) + "'");
}

std::string ucom_remote_datawindow::setserversidestate(const std::optional<bool>& bmaintainstate) {
  if (bmaintainstate) ib_serversidestate = *bmaintainstate;
  return "";
}

std::string ucom_remote_datawindow::setweight(const std::optional<bool>& ballowform,
                                              const std::optional<bool>& bvalidation,
                                              const std::optional<bool>& bevents,
                                              const std::optional<bool>& bclientscriptable,
                                              const std::optional<bool>& bclientformatting) {
  std::string errors;
  if (ballowform && !*ballowform) errors += ids_datastore->modify("DataWindow.print.preview=true");
  auto flag = [&](const std::optional<bool>& b, const char* property) {
    if (b) errors += ids_datastore->modify(std::string(property) + "='" + (*b ? "true" : "false") + "'");
  };
  flag(bvalidation, "DataWindow.htmlgen.ClientValidation");
  flag(bevents, "DataWindow.htmlgen.ClientEvents");
  flag(bclientscriptable, "DataWindow.htmlgen.ClientScriptable");
  flag(bclientformatting, "DataWindow.htmlgen.ClientFormatting");
  return errors;
}

std::string ucom_remote_datawindow::choose_weight(std::int32_t level) {
  ll_suportlevel = level;
  if (level == 1) return setweight(true, true, true, true, true);
  if (level == 0) return setweight(false, false, false, false, false);
  return setweight(false, false, false, true, false);
}

std::string ucom_remote_datawindow::setcolumnlink(const Text& as_columnname, const Text& as_link,
                                                  const Text& as_linkargs, const Text& as_linktarget) {
  if (!as_columnname) return "";
  const std::string& column = *as_columnname;
  std::string errors;
  const bool link = as_link && !as_link->empty();
  if (link) errors += ids_datastore->modify(column + ".HTML.Link='" + of_escapequotes(as_link) + "'");
  if (as_linktarget && link)
    errors += ids_datastore->modify(column + ".HTML.LinkTarget='" + of_escapequotes(as_linktarget) + "'");
  if (as_linkargs) errors += ids_datastore->modify(column + ".HTML.LinkArgs=\"" + of_escapequotes(as_linkargs) + "\"");
  return errors;
}

std::string ucom_remote_datawindow::setselflink(const Text& as_selflink, const Text& as_selflinkargs) {
  std::string errors;
  if (as_selflink && !as_selflink->empty())
    errors += ids_datastore->modify("DataWindow.htmlgen.SelfLink='" + of_escapequotes(as_selflink) + "'");
  if (as_selflinkargs) {
    std::string args = *as_selflinkargs;
    const std::string current = ids_datastore->describe("DataWindow.htmlgen.SelfLinkArgs");
    if (!blank(current) && current != "?") args += "|" + current;
    errors += ids_datastore->modify("DataWindow.htmlgen.SelfLinkArgs=\"" + of_escapequotes(args) + "\"");
  }
  return errors;
}

std::int16_t ucom_remote_datawindow::setaction(const Text& as_action, const Text& as_context) {
  const bool is_update = as_action && *as_action == "Update";
  // A later action never takes back an earlier update of this unit of work: the flags only
  // ever become true here, and the vote or deactivation clears them.
  if (is_update) ib_didupdate = true;
  trace_user(session(), 0, as_action.value_or(""));
  trace_user(session(), 0, as_context.value_or(""));
  // The browser's post is applied under the column protection the page was drawn with: a change
  // to a column this login may not edit is refused by the engine, whatever the post says.
  if (!blank(as_context)) column_protection(ids_datastore, true);
  const std::int32_t r = ids_datastore->sethtmlaction(as_action.value_or(""), as_context.value_or(""));
  if (is_update && r != 1 && r != -4) {
    ib_updatefailed = true;
    platform::db::sqlca(session()).rollback();
  }
  return clamp16(r);
}

std::string ucom_remote_datawindow::checked_serviceclassnames(const Text& as_fromclient) const {
  const std::vector<std::string> set = split_names(is_serviceclassnames);
  const std::vector<std::string> held = split_names(ids_datastore->getserviceclassesnames());
  std::string out;
  for (const std::string& name : split_names(as_fromclient.value_or(""))) {
    if (std::find(set.begin(), set.end(), name) == set.end()) continue;
    if (std::find(held.begin(), held.end(), name) == held.end()) continue;
    out += (out.empty() ? "" : ";") + name;
  }
  return out;
}

void ucom_remote_datawindow::of_buildselflinkargs() {
  if (i_strselflinkargs.empty()) return;
  const std::string current = ids_datastore->describe("DataWindow.htmlgen.SelfLinkArgs");
  std::string text;
  if (!blank(current) && current != "?") text = of_escapequotes(current) + "|";
  bool first = true;
  for (const selflinkarg& a : i_strselflinkargs) {
    if (!first) text += "|";
    first = false;
    text += a.name;
    if (a.literal) text += "=~'~\"" + of_escapequotestriple(a.value) + "~\"~'";
    else text += "=~'" + of_escapequotestriple(a.value) + "~'";
  }
  ids_datastore->modify("DataWindow.htmlgen.SelfLinkArgs=\"" + text + "\"");
}

std::string ucom_remote_datawindow::generate() {
  // 1. What an AJAX page needs to rebuild this component on its next request.
  if (ib_ajax) {
    const std::string name = ids_datastore->describe("DataWindow.htmlgen.ObjectName");
    add_selflinkarg({name + "_liblist", is_librarylist, true});
    add_selflinkarg({name + "_dataobject", ids_datastore->dataobject(), true});
    add_selflinkarg({name + "_params", is_retrivealargs, true});
    if (ll_suportlevel == 1) add_selflinkarg({name + "_weight", "full", true});
    else if (ll_suportlevel == 0) add_selflinkarg({name + "_weight", "low", true});
    else if (ll_suportlevel == 2) add_selflinkarg({name + "_weight", "js", true});
    // Only names the page set and the DataStore holds go to the browser.
    const std::string classes = checked_serviceclassnames(is_serviceclassnames);
    if (!blank(classes)) {
      add_selflinkarg({name + "_servclass", classes, true});
      std::string msg;
      try {
        for (const std::string& line : ids_datastore->uof_get_msg_to_serv_class()) msg += line;
      } catch (const std::exception&) {
        msg.clear();  // a class without the message member has no message
      }
      msg.erase(std::remove_if(msg.begin(), msg.end(), [](char c) { return c == '\r' || c == '\n'; }), msg.end());
      if (!blank(msg)) add_selflinkarg({name + "_servclassmsg", msg, true});
    }
  }
  // 2. Stored objects in use, and the customisation link for ADM_DWO; 3. column protection.
  uof_dwo();
  uof_controle_acesso_custom(ids_datastore);
  // 4. Custom-mode links under the footer.
  if (f_get_session_value(session(), "modo_custom").value_or("") == "S" &&
      ids_datastore->describe("enable_custom.text") != "N") {
    long h = 0;
    if (auto d = rt::Decimal::parse(ids_datastore->describe("Datawindow.Footer.Height"))) h = static_cast<long>(d->to_int64());
    ids_datastore->modify("Datawindow.Footer.Height='" + std::to_string(h + 100) + "'");
    const std::string y = std::to_string(h + 50);
    const std::string object = of_escapequotes(ids_datastore->dataobject());
    std::string libraries = get_library_list(session());
    rt::replace_all(libraries, "\\", "\\/");
    auto field = [&](const char* name, const char* x, const char* text, const char* underline, const std::string& link) {
      ids_datastore->modify(std::string("create compute(band=footer color=\"0\" alignment=\"0\" x=\"") + x +
                            "\" y=\"" + y + "\" height=\"70\" width=\"500\" height.autosize=no name=" + name +
                            " expression=\"'" + text + "'\" font.face=\"Arial\" font.height=\"-10\" "
                            "font.weight=\"400\" font.family=\"0\" font.pitch=\"0\" font.charset=\"0\" "
                            "font.italic=\"0\" font.strikethrough=\"0\" font.underline=\"" + underline +
                            "\" html.link=\"" + link + "\" html.valueishtml=\"1\" background.mode=\"0\" "
                            "background.color=\"16777215\")");
    };
    field("dwo_a_mensagens", "0", "Mensagens", "0", "javascript:YAHOO.Tellavo.util.openDce(~'" + object + "~')");
    field("dwo_a_custom", "600", "Customizar DW", "1",
          "javascript:YAHOO.Tellavo.util.loadPanelDwo(~'" + object + "~',~'" + of_escapequotes(libraries) + "~')");
  }
  // 5. Page size: 500 rows when unset or 0.
  const std::string object_name = ids_datastore->describe("DataWindow.HTMLGen.ObjectName");
  std::string page_size = ids_datastore->describe("DataWindow.HTMLGen.PageSize");
  const auto size = rt::Decimal::parse(page_size);
  if (!size || size->is_zero()) {
    page_size = "500";
    ids_datastore->modify("DataWindow.HTMLGen.PageSize=500");
  }
  // 6. The self-link arguments; 7. the DataStore's HTML with its fixes.
  of_buildselflinkargs();
  std::string html = ids_datastore->generate();
  // 8. The engine's client-script include no longer loads: the page loads the script itself.
  const std::string include = "<SCRIPT LANGUAGE=\"JavaScript\" SRC";
  if (auto p = html.find(include); p != std::string::npos)
    html.replace(p, include.size(), "<SCRIPT LANGUAGE=\"JavaScript\" _RC");
  // 9. The paging script, for an object name that is a script name (the page's own text is
  // never written into the script otherwise).
  if (object_name != "?" && !blank(object_name) && js_identifier(object_name)) {
    html += "<script>try{" + object_name + ".rowCount=" + std::to_string(ids_datastore->rowcount()) + "; " +
            object_name + ".pageSize='" + std::to_string(size && !size->is_zero() ? size->to_int64() : 500) +
            "' - 0; " + (ib_ajax ? object_name + ".ajax=true;" : std::string()) + "}catch(catch_e){}</script>";
  }
  // 10. The portal's fonts.
  if (f_is_orvex(session())) {
    rt::replace_all(html, "\"Arial\", sans-serif", "\"Roboto\", regular");
    rt::replace_all(html, "\"Trebuchet MS\", sans-serif", "Roboto, regular");
  }
  html.insert(0, "<div class=\"dw\">");
  html += "</div>";
  return html;
}

}  // namespace quorin
