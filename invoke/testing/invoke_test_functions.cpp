// The tests' run-time library "invoke_teste.pbd": its classes.so brings n_cst_invoke_teste, a
// function invoked by name (uof_gen) whose input "modo" picks what it does: "eco" (the default)
// answers the input "valor" and the run context it sees, "falha" raises an error, "progresso"
// reports progress and sets an item of its own. Not a part of any module.
#include <string>

#include "base/app_globals.h"
#include "base/db_session.h"
#include "base/request_context.h"
#include "invoke/u_nv_async_progress.h"
#include "messages/uof_gen.h"
#include "platform/runtime/error.h"
#include "platform/runtime/library.h"
#include "platform/runtime/session.h"

namespace quorin {

class n_cst_invoke_teste : public uof_gen {
  QUORIN_DECLARE_CLASS(n_cst_invoke_teste)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    platform::rt::Session& s = session();
    const std::string modo = data_in->get(std::string("modo")).value_or("eco");
    if (modo == "falha") throw platform::rt::RuntimeError("Falha proposital da função de teste.");
    if (modo == "progresso") {
      auto progress = s.make<u_nv_async_progress>();
      progress->uof_progresso(4, 1, "");
      progress->uof_set_dado("etapa", "1");
    }
    data_out->add(std::string("eco"), data_in->get(std::string("valor")));
    data_out->add(std::string("assync"), std::string(f_is_assync(s) ? "S" : "N"));
    data_out->add(std::string("login"), f_get_login(s));
    const auto sessao = f_get_sessao(s);
    data_out->add(std::string("sessao"), sessao ? std::to_string(*sessao) : std::string());
    data_out->add(std::string("www_host"), f_get_www_host(s));
    data_out->add(std::string("conectado"), std::string(isconnected(s) ? "S" : "N"));
  }
};

QUORIN_CLASS(n_cst_invoke_teste, uof_gen) {}

}  // namespace quorin

QUORIN_LIBRARY_CLASSES(quorin::n_cst_invoke_teste)
