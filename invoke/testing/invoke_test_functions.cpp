// The tests' run-time library "invoke_teste.pbd": its classes.so brings n_cst_invoke_teste, a
// function invoked by name (uof_gen) whose input "modo" picks what it does: "eco" (the default)
// answers the input "valor" and the run context it sees, "falha" raises an error, "progresso"
// reports progress and sets an item of its own. n_cst_pre_fatura_teste processes the pre-invoice
// "serie", "numero" through the billing object created by class name, in remote mode under the
// caller's login, with a progress object that pauses once after its first report of an item until
// the test has seen that report (the file "<progress file>.visto" beside it, at most 30 s), so
// a test sees the run between its start and its end whatever the machine's speed. Not a part of
// any module.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/app_globals.h"
#include "base/db_session.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/u_nv_app.h"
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

class n_cst_progresso_pausa : public u_nv_async_progress {
  QUORIN_DECLARE_CLASS(n_cst_progresso_pausa)

 public:
  void uof_progresso(std::int32_t p_ntotal, std::int32_t p_nparcial, const std::string& p_smsg) override {
    u_nv_async_progress::uof_progresso(p_ntotal, p_nparcial, p_smsg);
    if (paused_ || p_ntotal <= 0 || p_nparcial < 1) return;
    paused_ = true;
    const std::string name = u_nv_app(session()).uof_get_file_async() + ".visto";
    const std::filesystem::path seen = session_drive(session()).map_path(std::string(folder) + name);
    for (int i = 0; i < 3000 && !std::filesystem::exists(seen); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  bool paused_ = false;
};

QUORIN_CLASS(n_cst_progresso_pausa, u_nv_async_progress) {}

class n_cst_pre_fatura_teste : public uof_gen {
  QUORIN_DECLARE_CLASS(n_cst_pre_fatura_teste)

 public:
  void invoke(std::shared_ptr<nv_array_assoc> data_in, std::shared_ptr<nv_array_assoc> data_out) override {
    using platform::rt::Value;
    platform::rt::Session& s = session();
    platform::rt::ObjectRef fature = s.create("u_nv_fature");
    fature->invoke("uof_proc_remoto", {Value::string(f_get_login(s))});
    fature->set_property("i_progresso", Value::object(s.make<n_cst_progresso_pausa>()));
    const Value msg = fature->invoke(
        "uof_processar_pre_fatura", {Value::long_(std::stoi(data_in->get(std::string("serie")).value_or("0"))),
                                     Value::long_(std::stoi(data_in->get(std::string("numero")).value_or("0")))});
    data_out->add(std::string("resultado"), msg.to_string());
  }
};

QUORIN_CLASS(n_cst_pre_fatura_teste, uof_gen) {}

}  // namespace quorin

QUORIN_LIBRARY_CLASSES(quorin::n_cst_invoke_teste, quorin::n_cst_progresso_pausa, quorin::n_cst_pre_fatura_teste)
