// The worker program's run (invoke_worker.h).
#include "invoke/invoke_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "base/app_globals.h"
#include "base/db_session.h"
#include "base/library_list.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/u_nv_app.h"
#include "base/u_nv_debugmessage.h"
#include "base/u_nv_ini.h"
#include "cashdesk/u_nv_caixa.h"
#include "cashdesk/u_nv_fature.h"
#include "cashdesk/uof_conta_corrente.h"
#include "component/ucom_database.h"
#include "datawindow/nv_datastore.h"
#include "datawindow/u_ds_busca_ext.h"
#include "invoke/invoke_exchange.h"
#include "invoke/u_nv_async_progress.h"
#include "invoke/ucom_invoke_function.h"
#include "messages/ucom_msg.h"
#include "objects/system_library.h"
#include "platform/db/session_transaction.h"
#include "platform/runtime/library.h"
#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "users/vl_cst_encryptor.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

namespace {

// The classes the worker's sessions create by name: the system's, as the component library has
// them (the billing and cash-desk objects among them, which long runs are handed to the worker
// for); the functions themselves come from the library folders' classes.so.
const rt::ClassRegistry* worker_classes() {
  return rt::class_registry<ucom_msg, nv_datastore, nv_array_assoc, uof_gen, u_nv_gerencia_progresso_gen,
                            u_nv_async_progress, ucom_invoke_function, ucom_database, u_ds_busca_ext,
                            uof_conta_corrente, u_nv_fature, u_nv_caixa>();
}

void say(const std::string& text) { u_nv_debugmessage().debugmessage("[invoke_function]\t" + text); }

// The exchange file's bytes, read and removed: it holds the user's request, and nothing reads it
// again. Only a plain file of this user is read (never a link to something else).
std::optional<std::string> take_exchange_file(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    why = "não é um arquivo comum deste usuário";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::unlink(path.c_str());
  return bytes;
}

std::string lower(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

}  // namespace

int run_invoke_worker(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    say("uso: <aplicação> <arquivo de troca>");
    return worker_bad_request;
  }
  const std::string& word = args[0];
  // The word names the application's library folder ("\quorin\pbd11\" + word).
  if (!is_single_folder_name(word)) {
    say("aplicação inválida: '" + word + "'");
    return worker_bad_request;
  }
  const win::DriveMap drive{win::ProcessEnvironment{}};
  if (win::drive_exists(drive) != win::error_success) {
    say("a unidade " + drive.root().string() + " não existe");
    return worker_bad_request;
  }
  // The exchange file lies in the temporary folder, and its name gives the progress file's.
  std::string exchange_name;
  if (!exchange_path_name(drive, args[1], exchange_name)) {
    say("arquivo de troca fora da pasta temporária: '" + args[1] + "'");
    return worker_bad_request;
  }

  try {
    std::shared_ptr<const rt::ClassRegistry> classes(worker_classes(), [](const rt::ClassRegistry*) {});
    auto session = std::make_shared<rt::Session>(classes, system_library_list(), std::string(worker_application_name));
    set_session_drive(*session, drive);
    u_nv_app app(*session);
    app.uof_set_app(word);
    app.uof_set_file_async(progress_file_name(exchange_name));

    auto progress = session->make<u_nv_async_progress>();
    if (progress->uof_build_file() != 1) return worker_write_failed;
    const auto fail = [&](int status, const std::string& text) {
      say(text);
      if (progress->uof_abort(text) != 1) return worker_write_failed;
      return status;
    };

    std::string why;
    const std::optional<std::string> bytes = take_exchange_file(drive.map_path(args[1]).string(), why);
    if (!bytes) return fail(worker_bad_request, "O arquivo de troca " + args[1] + " não pode ser lido: " + why);
    auto list = session->make<ucom_msg>();
    if (bytes->empty() || list->uof_fromstring(*bytes) < 0)
      return fail(worker_bad_request, "O arquivo de troca " + args[1] + " não é válido.");

    // The reserved items set up the run; every other item goes to the function's bag as it is
    // (the page cleaned the values when it added them).
    auto data_in = session->make<nv_array_assoc>();
    auto data_out = session->make<nv_array_assoc>();
    std::map<std::string, std::string> fixed;
    for (std::int32_t n = 1; n <= list->uof_get_msg_count(); ++n) {
      const std::string id = list->uof_get_id(n).value_or("");
      const std::optional<std::string> text = list->uof_get_msg(n);
      if (is_reserved_exchange_key(id))
        fixed[lower(id)] = text.value_or("");
      else if (id.empty())
        data_in->add_by_tipo(text, ucom_msg::dado);
      else
        data_in->add(id, text);
    }
    const auto item = [&](std::string_view key) {
      auto it = fixed.find(std::string(key));
      return it == fixed.end() ? std::string() : it->second;
    };
    if (fixed.count(std::string(exchange_ini))) {
      const std::string ini_file = item(exchange_ini);
      if (!settings_file_allowed(drive, ini_file))
        return fail(worker_failed, "Arquivo de inicialização " + ini_file + " recusado.");
      u_nv_ini(*session).set_file_name_default(ini_file);
    }
    app.uof_set_login(item(exchange_login));
    app.uof_set_usi_login(item(exchange_usi_login));
    app.uof_set_sessao(long_of_text(item(exchange_sessao)));
    app.uof_set_asp_session_id(item(exchange_asp_session_id));
    app.uof_set_www_host(item(exchange_www_host));

    // The database of the settings in use, when there is a settings file.
    std::optional<u_nv_ini> ini;
    ini.emplace(*session);
    ini_db_settings settings(*session, *ini);
    if (settings.file_exists()) {
      db_connect_options options;
      rt::Session& s = *session;
      options.decrypt = [&s](const std::string& stored, const std::string& key) -> std::optional<std::string> {
        vl_cst_encryptor cipher(s, key);
        cipher.of_decrypt(stored);
        return cipher.of_getraw();
      };
      std::string erro;
      if (!uof_dbconnect(*session, ini, erro, options)) return fail(worker_failed, erro);
    }
    f_add_to_library_list(*session, std::string(standard_libraries));

    platform::db::Transaction& sqlca = platform::db::sqlca(*session);
    try {
      run_invokable(*session, item(exchange_obj), item(exchange_lib), data_in, data_out);
    } catch (const std::exception& e) {
      if (sqlca.is_connected()) sqlca.rollback();
      const std::string text = e.what();
      uof_dbdisconnect(*session);
      return fail(worker_failed, text);
    }
    if (sqlca.is_connected()) {
      sqlca.commit();
      if (sqlca.sqlcode < 0) {
        const std::string text = "Erro gravando os dados da função: " + sqlca.sqlerrtext;
        uof_dbdisconnect(*session);
        return fail(worker_failed, text);
      }
      uof_dbdisconnect(*session);
    }
    if (progress->uof_finish(data_out) != 1) return worker_write_failed;
    return worker_finished;
  } catch (const std::exception& e) {
    say(std::string("falha: ") + e.what());
    return worker_failed;
  }
}

}  // namespace quorin
