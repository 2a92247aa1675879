// u_nv_async_progress (u_nv_async_progress.h).
#include "invoke/u_nv_async_progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/session_drive.h"
#include "base/u_nv_app.h"
#include "base/u_nv_debugmessage.h"
#include "platform/dw/format.h"

namespace quorin {

namespace fs = std::filesystem;

QUORIN_CLASS(u_nv_async_progress, u_nv_gerencia_progresso_gen) {
  using Finish = std::int32_t (u_nv_async_progress::*)();
  using FinishWith = std::int32_t (u_nv_async_progress::*)(const std::shared_ptr<nv_array_assoc>&);
  c.function("uof_progresso", &u_nv_async_progress::uof_progresso, {"p_ntotal", "p_nparcial", "p_smsg"});
  c.function("uof_change_msg", &u_nv_async_progress::uof_change_msg, {"p_smsg"});
  c.function("uof_set_dado", &u_nv_async_progress::uof_set_dado, {"as_key", "as_valor"});
  c.function("uof_abort", &u_nv_async_progress::uof_abort, {"p_smsg"});
  c.function("uof_finish", static_cast<Finish>(&u_nv_async_progress::uof_finish), {});
  c.function("uof_finish", static_cast<FinishWith>(&u_nv_async_progress::uof_finish), {"data_out"});
  c.function("uof_finally_file_log", &u_nv_async_progress::uof_finally_file_log, {});
  c.function("uof_set_feedback_file", &u_nv_async_progress::uof_set_feedback_file, {"p_sfile"});
  c.function("uof_build_file", &u_nv_async_progress::uof_build_file, {});
}

void u_nv_async_progress::constructor() {
  i_objmsg = session().make<ucom_msg>();
  i_sfile = u_nv_app(session()).uof_get_file_async();
  i_objmsg->uof_add_msg_dado(std::string(i_sprocessando), std::string("status"));
}

std::string u_nv_async_progress::progress_text(std::int32_t p_ntotal, std::int32_t p_nparcial,
                                               const std::string& p_smsg) {
  std::string text = p_smsg.empty() ? std::string(default_text) : p_smsg;
  if (p_ntotal == 0) return text;
  // Tenths of a percent, rounded half away from zero, in exact integer arithmetic.
  const std::int64_t num = static_cast<std::int64_t>(p_nparcial) * 1000;
  const std::int64_t den = p_ntotal;
  const bool negative = (num < 0) != (den < 0) && num != 0;
  const std::uint64_t n = static_cast<std::uint64_t>(std::llabs(num));
  const std::uint64_t d = static_cast<std::uint64_t>(std::llabs(den));
  std::uint64_t tenths = n / d;
  if ((n % d) * 2 >= d) ++tenths;
  std::string percent = std::to_string(tenths / 10) + platform::dw::Regional{}.decimal +
                        std::to_string(tenths % 10) + "%";
  if (negative && tenths != 0) percent = "-" + percent;
  return text + percent;
}

void u_nv_async_progress::uof_progresso(std::int32_t p_ntotal, std::int32_t p_nparcial, const std::string& p_smsg) {
  set_and_write("msg", progress_text(p_ntotal, p_nparcial, p_smsg));
}

std::int32_t u_nv_async_progress::uof_change_msg(const std::string& p_smsg) { return set_and_write("msg", p_smsg); }

std::int32_t u_nv_async_progress::uof_set_dado(const std::string& as_key, const std::string& as_valor) {
  return set_and_write(as_key, as_valor);
}

std::int32_t u_nv_async_progress::uof_abort(const std::string& p_smsg) {
  i_objmsg->uof_add_msg_dado(std::string(aborted), std::string("status"));
  return set_and_write("erro", p_smsg);
}

std::int32_t u_nv_async_progress::uof_finish() { return set_and_write("status", i_sfinalizado); }

void u_nv_async_progress::uof_finally_file_log() { set_and_write("file_log", "1"); }

std::int32_t u_nv_async_progress::set_and_write(const std::string& name, const std::string& value) {
  i_objmsg->uof_add_msg_dado(value, name);
  return uof_build_file();
}

std::int32_t u_nv_async_progress::uof_build_file() {
  return write_with([this](const std::string& path) {
    i_objmsg->save_xml(path);
    return 1;
  });
}

std::int32_t u_nv_async_progress::uof_finish(const std::shared_ptr<nv_array_assoc>& data_out) {
  if (i_sfile.empty()) return 0;
  if (!data_out) {
    u_nv_debugmessage().debugmessage("u_nv_async_progress.uof_finish: sem parâmetros de saída");
    return -1;
  }
  data_out->add(std::string("status"), std::string(i_sfinalizado));
  return write_with([&data_out](const std::string& path) { return data_out->save_xml(path); });
}

template <class Save>
std::int32_t u_nv_async_progress::write_with(Save save) {
  if (i_sfile.empty()) return 0;
  auto refuse = [this](const std::string& why) {
    u_nv_debugmessage().debugmessage("u_nv_async_progress: arquivo de progresso '" + i_sfile + "': " + why);
    return -1;
  };
  // The name comes from the worker's command line: one file name, never a path.
  if (!is_single_folder_name(i_sfile)) return refuse("não é um nome de arquivo");
  const fs::path path = session_drive(session()).map_path(std::string(folder) + i_sfile);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The items go to a new file of this user alone beside the progress file (the save keeps the
  // mode of the file it replaces), which is then renamed into place: the progress file itself
  // is only ever a whole file.
  std::string temp = (path.parent_path() / ("." + i_sfile + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return refuse(std::string("não pode ser criado: ") + std::strerror(errno));
  ::close(fd);
  struct Remove {
    std::string path;
    ~Remove() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } cleanup{temp};
  struct stat before {};
  if (::lstat(temp.c_str(), &before) != 0) return refuse(std::string("não pode ser criado: ") + std::strerror(errno));
  const std::string temp_name = fs::path(temp).filename().string();
  if (save(std::string(folder) + temp_name) != 1) return refuse("não foi gravado");
  // The save puts a new file in place by a rename: a file with the same inode is the empty one.
  struct stat after {};
  if (::lstat(temp.c_str(), &after) != 0 || after.st_ino == before.st_ino) return refuse("não foi gravado");
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return refuse(std::string("não pode ser posto no lugar: ") + std::strerror(errno));
  cleanup.path.clear();
  return 1;
}

}  // namespace quorin
