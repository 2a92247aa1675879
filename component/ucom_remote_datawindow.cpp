// The Web DataWindow server component: activation, the transaction members, the DataWindow
// object, service classes, retrieval with the page's arguments, the update bookkeeping, the
// HTML and the vote.
#include "component/ucom_remote_datawindow.h"

#include <algorithm>
#include <filesystem>

#include "base/library_list.h"
#include "base/session_drive.h"
#include "component/nv_retreival_arg.h"
#include "datawindow/ds_service_classes.h"
#include "platform/comrt/context.h"
#include "platform/db/session_transaction.h"

namespace quorin {

namespace rt = platform::rt;
namespace comrt = platform::comrt;

QUORIN_CLASS(ucom_remote_datawindow, rt::Object) {
  using T = ucom_remote_datawindow;
  c.function("settrans", &T::settrans, {"dbms", "dbparm", "lock", "logid", "logpass", "database", "servername"});
  c.function("settransobject", &T::settransobject, {});
  c.function("getlasterrorstring", &T::getlasterrorstring, {});
  c.function("setserverserviceclasses", &T::setserverserviceclasses, {"as_serviceclassnames"});
  c.function("create", &T::create, {"as_dwsyntax"});
  c.function("setdwobject", &T::setdwobject, {"as_sourcefilename", "as_dwobjectname"});
  c.function("setdwobjectex", &T::setdwobjectex, {"as_dwobjectname"});
  c.function("retrieve", &T::retrieve, {});
  c.function("retrieveex", &T::retrieveex, {"argstring"});
  c.function("update", &T::update, {});
  c.function("rowcount", &T::rowcount, {});
  c.function("describe", &T::describe, {"s"});
  c.function("generate", &T::generate, {});
  c.function("setserversidestate", &T::setserversidestate, {"b"});
  c.function("completework", &T::completework, {});
  c.function("saveaspdf", &T::saveaspdf, {"as_filename"});
  // stored objects and column protection (ucom_remote_datawindow_dwo.cpp)
  c.function("setdwobjectdwo", &T::setdwobjectdwo, {"as_sourcefilename", "as_dwobjectname"});
  c.function("uof_dwo", &T::uof_dwo, {});
  c.function("uof_controle_acesso_custom", &T::uof_controle_acesso_custom, {"ds"});
  // Item access and the DataStore members, then the component's own additions (their own files).
  T::describe_items(c);
  T::describe_additions(c);
}

namespace {

std::int16_t clamp16(long v) { return static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767)); }

bool blank(const std::optional<std::string>& s) {
  return !s || s->find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

void ucom_remote_datawindow::constructor() {
  ids_datastore = has_session() ? session().create_as<nv_datastore>("nv_datastore") : std::make_shared<nv_datastore>();
}

void ucom_remote_datawindow::activate() {
  ib_allowretrieve = true;
  ib_didupdate = false;
  ib_updatefailed = false;
  // Nothing of the previous activation's page reaches this one.
  ib_serversidestate = false;
  is_retrivealargs.clear();
  is_last_error_string.clear();
  // The shared sqlca through a temporary ucom_util; a failed connection is left to the members
  // that use it (their errors say so).
  if (!platform::db::sqlca(session()).is_connected() && session().find_class("ucom_util")) {
    if (auto util = session().create("ucom_util")) util->invoke("uof_dbconnect", {});
  }
}

void ucom_remote_datawindow::deactivate() {
  auto& sqlca = platform::db::sqlca(session());
  if (ib_didupdate && !ib_updatefailed && sqlca.is_connected()) sqlca.commit();
  web_call_log_close();
  ib_didupdate = ib_updatefailed = false;
  if (ids_datastore) ids_datastore->reset();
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
  std::string notfound;
  if (ids_datastore->setserviceclasses(as_serviceclassnames.value_or(""), notfound) != 1) {
    is_last_error_string = notfound;
    return -1;
  }
  is_serviceclassnames = as_serviceclassnames.value_or("");
  is_last_error_string.clear();
  return 1;
}

void ucom_remote_datawindow::html_settings() {
  ids_datastore->modify(
      "DataWindow.htmldw='yes' DataWindow.NoUserPrompt='yes' DataWindow.htmlgen.GenerateDDDWFrames='No'");
}

std::string ucom_remote_datawindow::create(const Text& as_dwsyntax) {
  std::string error;
  if (ids_datastore->create(as_dwsyntax.value_or(""), error) != 1) return error.empty() ? "-1" : error;
  ib_allowretrieve = true;
  html_settings();
  return "";
}

std::int16_t ucom_remote_datawindow::setdwobject(const Text& as_sourcefilename, const Text& as_dwobjectname) {
  web_call_log_open(as_dwobjectname.value_or(""));
  if (!as_sourcefilename) return -1;
  if (!blank(as_sourcefilename)) is_librarylist += (is_librarylist.empty() ? "" : ",") + *as_sourcefilename;
  // The source is found through the session's drive map, inside the application's folders.
  const std::int32_t r = load_dwobject(*as_sourcefilename, as_dwobjectname.value_or(""));
  if (r != 1) return -1;
  ib_allowretrieve = true;
  html_settings();
  return 1;
}

std::int16_t ucom_remote_datawindow::setdwobjectex(const Text& as_dwobjectname) {
  if (blank(as_dwobjectname)) return -1;
  if (ids_datastore->set_dataobject(*as_dwobjectname) != 1) return -1;  // no stored-object lookup here
  ib_allowretrieve = true;
  html_settings();
  settransobject();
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

std::string ucom_remote_datawindow::generate() {
  uof_dwo();
  uof_controle_acesso_custom(ids_datastore);
  auto* classes = ids_datastore->service_classes();
  if (classes) classes->generate_start(*ids_datastore);
  std::optional<std::string> html = classes ? classes->generate(*ids_datastore) : std::nullopt;
  if (!html) html = ids_datastore->describe("DataWindow.Data.HTML");
  if (classes) classes->generate_end(*ids_datastore, *html);
  return *html;
}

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

}  // namespace quorin
