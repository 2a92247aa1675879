// u_nv_async_progress: the progress file of a function run by the asynchronous worker. It keeps
// the file's items (status, msg, erro, file_log and any item the function sets) in a message list
// and rewrites the whole file at every change, as "\quorin\temp\" + the name the worker set for
// its run (u_nv_app.uof_get_file_async). Outside the worker no name is set and every write is
// skipped, so business code reports progress the same way in both places. The page's process
// reads the file while this one writes it: each write goes to a temporary file in the same
// folder that is renamed into place, so a reader sees the old file or the new one, never half
// of one. Not the page side that polls the file, and no lock between writer and reader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "invoke/u_nv_gerencia_progresso_gen.h"
#include "messages/nv_array_assoc.h"
#include "messages/ucom_msg.h"

namespace quorin {

class u_nv_async_progress : public u_nv_gerencia_progresso_gen {
  QUORIN_DECLARE_CLASS(u_nv_async_progress)

 public:
  static constexpr const char* i_sprocessando = "1";
  static constexpr const char* i_sfinalizado = "0";
  static constexpr const char* aborted = "-1";
  // The folder of the progress files.
  static constexpr const char* folder = "\\quorin\\temp\\";
  // The text of uof_progresso when the caller gives none (the trailing blank is part of it).
  static constexpr const char* default_text = "Aguarde... Exportando ";

  // Takes the file name of the run and starts with the single item "status" = "1" (in memory).
  void constructor() override;

  // "msg" becomes the progress text: `p_smsg` (or the default text) followed, when the total is
  // not 0, by the done part as "0.0%" (one decimal, the server's decimal separator).
  void uof_progresso(std::int32_t p_ntotal, std::int32_t p_nparcial, const std::string& p_smsg) override;
  std::int32_t uof_change_msg(const std::string& p_smsg);
  std::int32_t uof_set_dado(const std::string& as_key, const std::string& as_valor);
  std::int32_t uof_abort(const std::string& p_smsg);
  std::int32_t uof_finish();
  // The function's results replace the items: `data_out` gains "status" = "0" and is saved as
  // the progress file. 0 without a file name (the bag then untouched).
  std::int32_t uof_finish(const std::shared_ptr<nv_array_assoc>& data_out);
  void uof_finally_file_log();
  void uof_set_feedback_file(const std::string&) {}

  // The write: 1 written; 0 skipped (no file named); -1 when the name is not one file name inside
  // the folder or the file could not be written (the reason goes to the debug output).
  std::int32_t uof_build_file();

  // ---- C++ only ----------------------------------------------------------------------------
  const std::string& file_name() const { return i_sfile; }
  // The text of uof_progresso, as it sets "msg".
  static std::string progress_text(std::int32_t p_ntotal, std::int32_t p_nparcial, const std::string& p_smsg);

 private:
  std::int32_t set_and_write(const std::string& name, const std::string& value);
  // Writes through `save` (which saves to the Windows path it is given) into the progress file.
  template <class Save>
  std::int32_t write_with(Save save);

  std::shared_ptr<ucom_msg> i_objmsg;
  std::string i_sfile;
};

}  // namespace quorin
