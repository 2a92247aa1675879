// The comhost tests' run-time library "audit_teste.pbd": its classes.so brings
// n_cst_audit_teste, a DataStore service class that stands for a page's edit and its reason. After
// a retrieval it changes the name of row 1 (as a posted edit would), and its incoming message list
// holds the reason the page gave in the ASP session values "AUD_MOTIVO" (a reason code) and
// "AUD_OBS" (a note), as the pages send them to the service classes. Everything it touches is
// reached late-bound, by member name. Not a part of any module.
#include <optional>
#include <string>

#include "base/request_context.h"
#include "platform/runtime/classdef.h"
#include "platform/runtime/library.h"
#include "platform/runtime/object.h"
#include "platform/runtime/session.h"

namespace quorin {

namespace rt = platform::rt;

class n_cst_audit_teste : public rt::Object {
  QUORIN_DECLARE_CLASS(n_cst_audit_teste)

 public:
  rt::Value retrieveend(std::int32_t rowcount, const rt::ObjectRef& ds) {
    if (rowcount > 0 && ds) ds->invoke("setitemdbname", {rt::Value::long_(1), rt::Value::string("qd_item.name"),
                                                         rt::Value::string("alterado pela pagina")});
    return rt::Value();
  }
  rt::ObjectRef uof_get_msg_obj_in() {
    if (in_) return in_;
    in_ = session().create("ucom_msg");
    if (!in_) return in_;
    if (const auto code = f_get_session_value(session(), "AUD_MOTIVO"))
      in_->invoke("uof_add_msg_info", {rt::Value::string("@#motivocod" + *code)});
    if (const auto note = f_get_session_value(session(), "AUD_OBS"))
      in_->invoke("uof_add_msg_info", {rt::Value::string("@#motivoobs" + *note)});
    return in_;
  }

 private:
  rt::ObjectRef in_;
};

QUORIN_CLASS(n_cst_audit_teste, rt::Object) {
  c.event("retrieveend", &n_cst_audit_teste::retrieveend, {"rowcount", "ds"});
  c.function("uof_get_msg_obj_in", &n_cst_audit_teste::uof_get_msg_obj_in, {});
}

}  // namespace quorin

QUORIN_LIBRARY_CLASSES(quorin::n_cst_audit_teste)
