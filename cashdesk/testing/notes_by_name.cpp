// The billing tests' run-time library "faturamento_teste.pbd": its classes.so brings
// uof_teste_nota, a function invoked by name (uof_gen) as the web application's run-time code is:
// it creates the billing object by class name, puts it into remote mode with the caller's login
// and processes ("acao" = "processar", the default) or cancels ("cancelar") the note "tipo",
// "serie", "numero", all late bound; "msg" comes back. Not a part of any module.
#include <string>

#include "base/request_context.h"
#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"
#include "platform/runtime/library.h"
#include "platform/runtime/session.h"

namespace quorin {

class uof_teste_nota : public uof_gen {
  QUORIN_DECLARE_CLASS(uof_teste_nota)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    using platform::rt::Value;
    platform::rt::ObjectRef fature = session().create("u_nv_fature");
    fature->invoke("uof_proc_remoto", {Value::string(f_get_login(session()))});
    const std::string acao = data_in->get(std::string("acao")).value_or("processar");
    const std::string member = acao == "cancelar" ? "uof_cancelar_nf" : "uof_processar_nf";
    const Value msg = fature->invoke(
        member, {Value::string(data_in->get(std::string("tipo")).value_or("")),
                 Value::string(data_in->get(std::string("serie")).value_or("")),
                 Value::long_(std::stoi(data_in->get(std::string("numero")).value_or("0")))});
    data_out->add(std::string("msg"), msg.to_string());
  }
};

QUORIN_CLASS(uof_teste_nota, uof_gen) {}

}  // namespace quorin

QUORIN_LIBRARY_CLASSES(quorin::uof_teste_nota)
