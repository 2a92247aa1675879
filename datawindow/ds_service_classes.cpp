// The service classes of an nv_datastore: creation by name, the events raised by name with their
// answers combined, and the DataStore's members that name the classes and pass messages to them.
#include "datawindow/ds_service_classes.h"

#include <cctype>
#include <exception>

#include "datawindow/ds_audit.h"
#include "datawindow/nv_datastore.h"
#include "messages/ucom_msg.h"
#include "platform/runtime/session.h"

namespace quorin {

namespace rt = platform::rt;
namespace dw = platform::dw;

namespace {

std::string trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// An answer as the walks read it: none (null), a number, or something a number cannot be
// compared with.
struct Answer {
  enum Kind { None, Number, NotNumber } kind = None;
  double number = 0;
};

Answer read(const rt::Value& v) {
  if (v.is_null()) return {};
  if (v.is_numeric()) return {Answer::Number, v.to_double()};
  if (v.kind() == rt::Kind::Boolean) return {Answer::NotNumber, 0};
  if (v.kind() == rt::Kind::String) {
    // A text that is a number compares as that number.
    const std::string& s = v.as_string();
    try {
      std::size_t used = 0;
      const double d = std::stod(s, &used);
      if (used > 0 && trimmed(s.substr(used)).empty()) return {Answer::Number, d};
    } catch (const std::exception&) {
    }
  }
  return {Answer::NotNumber, 0};
}

bool is(const Answer& a, double n) { return a.kind == Answer::Number && a.number == n; }
bool negative(const Answer& a) { return a.kind == Answer::Number && a.number < 0; }

rt::Value self(nv_datastore& ds) { return rt::Value::object(ds.weak_from_this().lock()); }
rt::Argument by_value(rt::Value v) { return {std::move(v), rt::ArgMode::ByValue}; }
rt::Value number(long n) { return rt::Value::long_(static_cast<std::int32_t>(n)); }

}  // namespace

long ds_service_classes::create(rt::Session& session, const std::string& names, std::string& notfound,
                                std::vector<rt::ObjectRef>& objects) {
  notfound.clear();
  objects.clear();
  long result = 1;
  std::vector<rt::ObjectRef> made;
  std::size_t from = 0;
  while (from <= names.size()) {
    const std::size_t semi = names.find(';', from);
    const std::size_t to = semi == std::string::npos ? names.size() : semi;
    const std::string name = trimmed(std::string_view(names).substr(from, to - from));
    from = to + 1;
    if (name.empty()) continue;
    rt::ObjectRef object;
    try {
      if (session.find_class(name)) object = session.create(name);
    } catch (const std::exception&) {
      object.reset();
    }
    if (!object) {
      notfound += name + ";";
      result = -1;
      continue;
    }
    made.push_back(std::move(object));
  }
  if (result == 1) objects = std::move(made);
  return result;
}

std::vector<rt::ObjectRef> ds_service_classes::valid() const {
  std::vector<rt::ObjectRef> out;
  for (const auto& o : objects_)
    if (o) out.push_back(o);
  return out;
}

std::string ds_service_classes::names() const {
  std::string out;
  for (const auto& o : valid()) {
    if (!out.empty()) out += "; ";
    out += o->class_name();
  }
  return out;
}

rt::Value ds_service_classes::raise(nv_datastore& ds, rt::Object& object, std::string_view event,
                                    std::span<rt::Argument> args, std::optional<long> on_exception) {
  try {
    if (object.class_def().event(event)) return object.trigger_event(event, args);
    if (object.has_function(event)) return object.invoke(event, args);
    return rt::Value();
  } catch (const std::exception& ex) {
    if (!on_exception) return rt::Value();
    ds.exception(ex);
    return number(*on_exception);
  }
}

long ds_service_classes::retrievestart(nv_datastore& ds) {
  long result = 0;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds))};
    const Answer a = read(raise(ds, *o, "retrievestart", args, 1));
    if (is(a, 1)) result = 1;
    else if (is(a, 2) && result != 1) result = 2;
  }
  return result;
}

long ds_service_classes::sqlpreview(nv_datastore& ds, dw::SqlPreview& preview) {
  long result = 0;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(static_cast<long>(preview.request))),
                           by_value(number(static_cast<long>(preview.type))),
                           {rt::Value::string(preview.statement), rt::ArgMode::ByReference},
                           by_value(number(static_cast<long>(preview.buffer))), by_value(number(preview.row)),
                           by_value(self(ds))};
    const Answer a = read(raise(ds, *o, "sqlpreview", args, 1));
    if (!args[2].value.is_null()) preview.statement = args[2].value.to_string();
    if (is(a, 1)) result = 1;
    else if (is(a, 2) && result != 1) result = 2;
  }
  return result;
}

bool ds_service_classes::audit(nv_datastore& ds, long row, dw::Buffer buffer, dw::SqlType sqltype,
                               stc_audit& record) {
  bool event = false;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds)),
                           by_value(number(row)),
                           by_value(number(static_cast<long>(buffer))),
                           by_value(number(static_cast<long>(sqltype))),
                           {rt::Value::string(record.evt_processo), rt::ArgMode::ByReference},
                           {rt::Value::string(record.evt_registro), rt::ArgMode::ByReference},
                           {rt::Value::long_(record.pac_del_origem), rt::ArgMode::ByReference}};
    const rt::Value a = raise(ds, *o, "audit", args, 0);
    if (!args[4].value.is_null()) record.evt_processo = args[4].value.to_string();
    if (!args[5].value.is_null()) record.evt_registro = args[5].value.to_string();
    if (!args[6].value.is_null() && args[6].value.is_numeric())
      record.pac_del_origem = static_cast<std::int32_t>(args[6].value.to_int64());
    if (!event && !a.is_null() && a.is_numeric() && a.to_double() > 0) event = true;
  }
  return event;
}

void ds_service_classes::retrieveend(nv_datastore& ds, long rowcount) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(rowcount)), by_value(self(ds))};
    raise(ds, *o, "retrieveend", args, 1);
  }
}

long ds_service_classes::gravar_start(nv_datastore& ds, long row, std::size_t class_index) {
  if (class_index >= objects_.size() || !objects_[class_index]) return 1;
  rt::Argument args[] = {by_value(self(ds)), by_value(number(row))};
  const Answer a = read(raise(ds, *objects_[class_index], "gravar_start", args, -1));
  if (negative(a)) return -1;
  return 1;
}

long ds_service_classes::updatestart(nv_datastore& ds) {
  long result = 0;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (!objects_[i]) continue;
    bool refused = false;
    for (long row = ds.engine().get_next_modified(0, dw::Buffer::Primary); row > 0;
         row = ds.engine().get_next_modified(row, dw::Buffer::Primary)) {
      if (gravar_start(ds, row, i) < 0) refused = true;
    }
    if (refused) {
      result = 1;
      continue;
    }
    rt::Argument args[] = {by_value(self(ds))};
    if (is(read(raise(ds, *objects_[i], "updatestart", args, 1)), 1)) result = 1;
  }
  return result;
}

void ds_service_classes::updateend(nv_datastore& ds, long inserted, long updated, long deleted) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(inserted)), by_value(number(updated)), by_value(number(deleted)),
                           by_value(self(ds))};
    raise(ds, *o, "updateend", args, 1);
  }
}

void ds_service_classes::dberror(nv_datastore& ds, const dw::DbErrorInfo& error) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(error.code)), by_value(rt::Value::string(error.text)),
                           by_value(rt::Value::string(error.syntax)),
                           by_value(number(static_cast<long>(error.buffer))), by_value(number(error.row)),
                           by_value(self(ds))};
    raise(ds, *o, "dberror", args, 1);
  }
}

long ds_service_classes::htmlcontextapplied(nv_datastore& ds, const std::string& action) {
  long result = 0;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(rt::Value::string(action)), by_value(self(ds))};
    if (is(read(raise(ds, *o, "htmlcontextapplied", args, 1)), 1)) result = 1;
  }
  return result;
}

long ds_service_classes::novo_start(nv_datastore& ds) {
  long result = 1;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds))};
    if (negative(read(raise(ds, *o, "novo_start", args, -1)))) result = -1;
  }
  return result;
}

void ds_service_classes::novo_end(nv_datastore& ds, long row) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(row)), by_value(self(ds))};
    raise(ds, *o, "novo_end", args, -1);
  }
}

long ds_service_classes::excluir_start(nv_datastore& ds) {
  long result = 1;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds))};
    if (negative(read(raise(ds, *o, "excluir_start", args, -1)))) result = -1;
  }
  return result;
}

long ds_service_classes::excluir_end(nv_datastore& ds, long row) {
  long result = 1;
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(number(row)), by_value(self(ds))};
    if (negative(read(raise(ds, *o, "excluir_end", args, -1)))) result = -1;
  }
  return result;
}

void ds_service_classes::generate_start(nv_datastore& ds) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds))};
    raise(ds, *o, "generate_start", args, std::nullopt);
  }
}

std::optional<std::string> ds_service_classes::generate(nv_datastore& ds) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds))};
    const rt::Value v = raise(ds, *o, "generate", args, std::nullopt);
    if (!v.is_null()) return v.to_string();
  }
  return std::nullopt;
}

void ds_service_classes::generate_end(nv_datastore& ds, std::string& html) {
  for (const auto& o : valid()) {
    rt::Argument args[] = {by_value(self(ds)), {rt::Value::string(html), rt::ArgMode::ByReference}};
    raise(ds, *o, "generate_end", args, std::nullopt);
    if (!args[1].value.is_null()) html = args[1].value.to_string();
  }
}

// ---- the DataStore's members over its service classes --------------------------------------

std::int32_t nv_datastore::setserviceclasses(const std::string& as_serviceclassnames, std::string& as_notfoundclasses) {
  std::vector<rt::ObjectRef> objects;
  if (!has_session()) {
    as_notfoundclasses.clear();
    return -1;
  }
  if (ds_service_classes::create(session(), as_serviceclassnames, as_notfoundclasses, objects) != 1) return -1;
  set_services(std::make_shared<ds_service_classes>(std::move(objects)));
  return 1;
}

ds_service_classes* nv_datastore::service_classes() { return dynamic_cast<ds_service_classes*>(services_.get()); }

std::string nv_datastore::getserviceclassesnames() {
  auto* classes = service_classes();
  return classes ? classes->names() : std::string();
}

std::vector<rt::ObjectRef> nv_datastore::service_objects() {
  auto* classes = service_classes();
  return classes ? classes->valid() : std::vector<rt::ObjectRef>{};
}

namespace {

std::shared_ptr<ucom_msg> message_list(rt::Object& o, const char* member) {
  const rt::Value v = o.invoke(member, {});
  if (v.is_null() || v.kind() != rt::Kind::Object) return nullptr;
  return std::dynamic_pointer_cast<ucom_msg>(v.as_object());
}

rt::Value optional_text(const std::optional<std::string>& s) {
  return s ? rt::Value::string(*s) : rt::Value::null(rt::Kind::String);
}

}  // namespace

void nv_datastore::uof_set_msg_to_serv_class(const std::optional<std::string>& p_smsg) {
  for (const auto& o : service_objects()) o->invoke("uof_set_msg_obj", {optional_text(p_smsg)});
}

std::vector<std::string> nv_datastore::uof_get_msg_to_serv_class() {
  std::vector<std::string> out;
  for (const auto& o : service_objects())
    if (auto list = message_list(*o, "uof_get_msg_obj_in")) out.push_back(list->uof_tostringex(false));
  return out;
}

std::vector<std::string> nv_datastore::uof_get_msg_from_serv_class() {
  std::vector<std::string> out;
  for (const auto& o : service_objects())
    if (auto list = message_list(*o, "uof_get_msg_obj_out")) out.push_back(list->uof_tostringex(false));
  return out;
}

std::vector<std::shared_ptr<ucom_msg>> nv_datastore::uof_get_msg_from_serv_class_obj() {
  std::vector<std::shared_ptr<ucom_msg>> out;
  for (const auto& o : service_objects())
    if (auto list = message_list(*o, "uof_get_msg_obj_out")) out.push_back(std::move(list));
  return out;
}

std::optional<std::string> nv_datastore::uof_get_msg_dado_out(const std::optional<std::string>& p_smsgid) {
  for (const auto& o : service_objects()) {
    const rt::Value v = o->invoke("uof_get_msg_dado_out", {optional_text(p_smsgid)});
    if (!v.is_null()) return v.to_string();
  }
  return std::nullopt;
}

std::int32_t nv_datastore::uof_add_msg_dado_in(const std::optional<std::string>& p_smsg,
                                               const std::optional<std::string>& p_smsgid) {
  for (const auto& o : service_objects()) {
    const rt::Value v = o->invoke("uof_add_msg_dado_in", {optional_text(p_smsg), optional_text(p_smsgid)});
    if (!v.is_null() && v.is_numeric() && v.to_double() < 0) return static_cast<std::int32_t>(v.to_int64());
  }
  return 1;
}

void nv_datastore::uof_set_msg_from_serv_class(const std::string& p_smsg) { msg_from_serv_class_ = p_smsg; }

}  // namespace quorin
