// The cash desk tests' run-time library "caixa_teste.pbd": its classes.so brings uof_teste_caixa,
// a function invoked by name (uof_gen) as the web application's run-time code is: it creates the
// cash desk by class name and runs uof_gerar_mte for the order "osm_serie", "osm_num", late bound;
// "ok" ("S" or "N") and "msg" (the refusal's text) come back. Not a part of any module.
#include <string>

#include "messages/nv_array_assoc.h"
#include "messages/uof_gen.h"
#include "platform/runtime/library.h"
#include "platform/runtime/session.h"

namespace quorin {

class uof_teste_caixa : public uof_gen {
  QUORIN_DECLARE_CLASS(uof_teste_caixa)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    using platform::rt::Value;
    platform::rt::ObjectRef caixa = session().create("u_nv_caixa");
    auto number = [&](const char* key) { return Value::long_(std::stoi(data_in->get(std::string(key)).value_or("0"))); };
    const Value ok = caixa->invoke("uof_gerar_mte", {number("osm_serie"), number("osm_num")});
    data_out->add(std::string("ok"), std::string(ok.as_boolean() ? "S" : "N"));
    data_out->add(std::string("msg"), caixa->invoke("uof_get_msg_erro", {}).to_string());
  }
};

QUORIN_CLASS(uof_teste_caixa, uof_gen) {}

}  // namespace quorin

QUORIN_LIBRARY_CLASSES(quorin::uof_teste_caixa)
