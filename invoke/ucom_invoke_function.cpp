// ucom_invoke_function (ucom_invoke_function.h).
#include "invoke/ucom_invoke_function.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "base/library_list.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/temp_file_name.h"
#include "base/u_nv_appserver.h"
#include "invoke/invoke_exchange.h"
#include "invoke/u_nv_async_progress.h"
#include "platform/comrt/foreign_object.h"
#include "platform/runtime/error.h"
#include "winsvc/u_nv_process.h"

namespace quorin {

namespace rt = platform::rt;
namespace fs = std::filesystem;

namespace {

// The switch all instances of a session share.
struct invoke_shared {
  bool s_isassync = false;
};

std::string reserved_key_text(const std::string& key) {
  return "O parâmetro '" + key + "' é reservado e não pode ser enviado pela página.";
}

}  // namespace

QUORIN_CLASS(ucom_invoke_function, uo_webgen) {
  c.property("s_isassync", &ucom_invoke_function::get_s_isassync, &ucom_invoke_function::set_s_isassync);
  c.function("invoke", &ucom_invoke_function::invoke, {"as_obj", "as_lib"});
  c.function("add", &ucom_invoke_function::add, {"as_key", "as_value"});
  c.function("import_form_vars", &ucom_invoke_function::import_form_vars, {});
  c.function("import_get_vars", &ucom_invoke_function::import_get_vars, {});
  c.function("get", &ucom_invoke_function::get, {"as_id"});
  c.function("invoke_async", &ucom_invoke_function::invoke_async, {"as_obj", "as_lib"});
  c.function("change_database_trans", &ucom_invoke_function::change_database_trans, {"as_ini"});
  c.function("invoke_ex", &ucom_invoke_function::invoke_ex, {"as_obj", "as_lib"});
  c.function("uof_set_sanitize_params", &ucom_invoke_function::uof_set_sanitize_params, {"p_bsanitize_params"});
}

void run_invokable(rt::Session& session, const std::string& as_obj, const std::string& as_lib,
                   const std::shared_ptr<nv_array_assoc>& data_in, const std::shared_ptr<nv_array_assoc>& data_out) {
  if (!is_class_name(as_obj)) throw rt::RuntimeError("Nome de classe inválido: '" + as_obj + "'.");
  if (!as_lib.empty()) {
    if (const std::int32_t rc = f_add_to_library_list(session, as_lib); rc != 1)
      throw rt::RuntimeError("Não foi possível adicionar as bibliotecas '" + as_lib + "' (" + std::to_string(rc) + ").");
  }
  // Only a class of the module or of a library on the list, and only a function class: a page
  // names the class, so nothing else may be created through it.
  const rt::ClassDef* def = session.find_class(as_obj);
  if (!def) throw rt::RuntimeError("A classe '" + as_obj + "' não foi encontrada.");
  if (!def->is_a(uof_gen::static_class_name()))
    throw rt::RuntimeError("A classe '" + as_obj + "' não é uma função invocável (uof_gen).");
  std::shared_ptr<uof_gen> function = session.create_as<uof_gen>(as_obj);
  function->invoke(data_in, data_out);
}

void ucom_invoke_function::constructor() {
  data_in = session().make<nv_array_assoc>();
  data_in->bsanitpams = true;
  data_out = session().make<nv_array_assoc>();
}

bool ucom_invoke_function::get_s_isassync() const { return session().state<invoke_shared>().s_isassync; }
bool ucom_invoke_function::set_s_isassync(bool value) {
  session().state<invoke_shared>().s_isassync = value;
  return true;
}

void ucom_invoke_function::run(const std::string& as_obj, const std::string& as_lib) {
  run_invokable(session(), as_obj, as_lib, data_in, data_out);
}

std::string ucom_invoke_function::invoke(const std::string& as_obj, const std::string& as_lib) {
  try {
    run(as_obj, as_lib);
    return data_out->to_xml();
  } catch (const std::exception& e) {
    auto messages = session().make<ucom_msg>();
    messages->uof_add_msg_erro(std::string(e.what()));
    // Inside the worker the run's progress file records the abort; here nothing is written.
    session().make<u_nv_async_progress>()->uof_abort(e.what());
    return messages->uof_tostring();
  }
}

std::string ucom_invoke_function::invoke_ex(const std::string& as_obj, const std::string& as_lib) {
  try {
    run(as_obj, as_lib);
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

void ucom_invoke_function::add(const Text& as_key, const Text& as_value) { data_in->add(as_key, as_value); }

ucom_invoke_function::Text ucom_invoke_function::get(const Text& as_id) { return data_out->get(as_id); }

void ucom_invoke_function::uof_set_sanitize_params(bool p_bsanitize_params) { data_in->bsanitpams = p_bsanitize_params; }

void ucom_invoke_function::import_collection(const char* name) {
  auto request = u_nv_appserver().getrequestobject();
  if (!request) return;  // no ASP request: nothing to import
  rt::ObjectRef req = platform::comrt::make_foreign_object(request.get());
  const rt::Value collection = req->get_property(name);
  data_in->import_vb_collection(collection.as_object());
}

void ucom_invoke_function::import_form_vars() { import_collection("Form"); }
void ucom_invoke_function::import_get_vars() { import_collection("QueryString"); }

void ucom_invoke_function::change_database_trans(const std::string& as_ini) {
  // The page names the file: only a settings file of the installation's settings folder.
  if (!settings_file_allowed(session_drive(session()), as_ini)) {
    uof_add_msg_erro_out("Arquivo de inicialização " + as_ini +
                         " recusado: só arquivos .ini da pasta de configurações são aceitos.");
    return;
  }
  uof_dbdisconnect();
  if (!ini) ini.emplace(session());
  ini->setfilename(as_ini);
  uof_dbconnect();
}

std::shared_ptr<ucom_msg> ucom_invoke_function::exchange_list(const std::string& as_obj, const std::string& as_lib) {
  auto list = session().make<ucom_msg>();
  if (ini && !ini->is_main()) list->uof_add_msg_dado(ini->getfilename(), std::string(exchange_ini));
  for (std::int32_t i = 1; i <= data_in->count(); ++i) {
    const Text key = data_in->key(i);
    const Text value = data_in->get(i);
    if (key && is_reserved_exchange_key(*key))
      throw rt::RuntimeError(reserved_key_text(*key));
    list->uof_add_msg_dado(value, key);
  }
  rt::Session& s = session();
  list->uof_add_msg_dado(as_obj, std::string(exchange_obj));
  list->uof_add_msg_dado(as_lib, std::string(exchange_lib));
  list->uof_add_msg_dado(f_get_www_host(s), std::string(exchange_www_host));
  list->uof_add_msg_dado(f_get_login(s), std::string(exchange_login));
  list->uof_add_msg_dado(f_get_usi_login(s).value_or(""), std::string(exchange_usi_login));
  const std::optional<std::int32_t> sessao = f_get_sessao(s);
  list->uof_add_msg_dado(sessao ? std::to_string(*sessao) : std::string(), std::string(exchange_sessao));
  list->uof_add_msg_dado(f_get_asp_session_id(s), std::string(exchange_asp_session_id));
  return list;
}

std::string ucom_invoke_function::invoke_async(const std::string& as_obj, const std::string& as_lib) {
  rt::Session& s = session();
  auto answer = s.make<ucom_msg>();
  struct ReleaseIni {
    std::optional<u_nv_ini>& ini;
    ~ReleaseIni() { ini.reset(); }
  } release{ini};
  // The session's own settings file, whatever change_database_trans pointed the old object at.
  ini.emplace(s);

  // A form value under a key the component writes itself is refused, not merged.
  for (std::int32_t i = 1; i <= data_in->count(); ++i) {
    const Text key = data_in->key(i);
    if (key && is_reserved_exchange_key(*key)) {
      answer->uof_add_msg_erro(reserved_key_text(*key));
      return answer->uof_tostring();
    }
  }
  if (!is_class_name(as_obj)) {
    answer->uof_add_msg_erro("Nome de classe inválido: '" + as_obj + "'.");
    return answer->uof_tostring();
  }
  // A value the request filter refuses fails the call with the bag's error, before any file.
  std::shared_ptr<ucom_msg> list = exchange_list(as_obj, as_lib);
  const std::string word = worker_application_word(s);
  const std::string program = worker_program(word, worker_suffix(s, *data_in));

  // The exchange file: a new name in the temporary folder, made for this user alone before the
  // list is written into it (the write keeps that mode).
  const std::string name = f_get_temp_file_name(s, std::string("xml")).value_or("");
  const std::string windows_path = std::string(exchange_folder) + name;
  const platform::win::DriveMap& drive = session_drive(s);
  const fs::path path = drive.map_path(windows_path);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    answer->uof_add_msg_erro("Erro criando o arquivo de troca " + windows_path + ".");
    return answer->uof_tostring();
  }
  ::close(fd);
  list->save_xml(windows_path);
  if (fs::file_size(path, ec) == 0 || ec) {
    fs::remove(path, ec);
    answer->uof_add_msg_erro("Erro gravando o arquivo de troca " + windows_path + ".");
    return answer->uof_tostring();
  }
  const std::string full_path = drive.full_path_name(windows_path);

  u_nv_process process;
  process.ib_new_session = true;
  if (process.createprocess(program, word + " " + full_path, false) != 1) {
    fs::remove(path, ec);  // no worker will read it
    const std::string file = program.substr(program.rfind('\\') + 1);
    answer->uof_add_msg_erro("Erro iniciando " + file + ".\r\n" + process.getlasterrorstring());
    return answer->uof_tostring();
  }
  // The page learns where to poll: the progress file's name in the temporary folder, and the
  // worker's process id for a supervisor.
  answer->uof_add_msg_dado(progress_file_name(name), std::string("file_async"));
  answer->uof_add_msg_dado(std::to_string(process.getpid()), std::string("pid"));
  return answer->uof_tostring();
}

}  // namespace quorin
