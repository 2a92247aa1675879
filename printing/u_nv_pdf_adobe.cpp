// u_nv_pdf_adobe: Distiller's check, the job control value, the queue and the wait for the file.
#include "printing/u_nv_pdf_adobe.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/session_drive.h"
#include "platform/win/registry.h"
#include "winsvc/u_nv_file.h"
#include "winsvc/u_nv_mutex.h"
#include "winsvc/u_nv_process.h"

namespace quorin {

namespace win = platform::win;

namespace {

struct PdfAdobeState {
  bool s_bcangenerate = false;
};

constexpr const char* job_control = "PrinterJobControl";

}  // namespace

bool u_nv_pdf_adobe::cangenerate(std::optional<std::string>& erro) {
  erro.reset();
  auto& state = session_.state<PdfAdobeState>();
  if (state.s_bcangenerate) return true;
  std::vector<std::string> printers;
  if (printer_.of_getprinters(printers) < 0) printers.clear();
  if (std::find(printers.begin(), printers.end(), spdfprinter) == printers.end())
    erro = "Impressora Adobe PDF não localizada.";
  const auto drive = session_drive(session_);
  u_nv_file file(drive);
  auto reg = win::Registry::open(drive);
  bool found = false;
  for (int version = 8; version >= 6 && !found; --version) {
    if (!reg) break;
    auto v = reg.value().get_value(std::string(distiller_key) + std::to_string(version) + ".0\\InstallPath", "");
    if (!v) continue;
    const std::string folder = v.value().as_string().value_or("");
    if (folder.empty()) continue;
    if (file.exists(folder + "\\acrodist.exe"))
      found = true;
    else
      erro = "O Adobe Acrobat" + std::to_string(version) + " não foi localizado.";
  }
  if (!found) {
    erro = "Nenhuma versão compatível Adobe Acrobat não foi localizado.";
    state.s_bcangenerate = false;
    return false;
  }
  state.s_bcangenerate = true;
  return true;
}

bool u_nv_pdf_adobe::print(pdf_rich_text& richtext, const std::string& spasta_in, const std::string& snomearquivo,
                           std::optional<std::string>& erro) {
  const auto drive = session_drive(session_);
  u_nv_file file(drive);
  const std::string spasta = file.addbackslash(spasta_in);
  const std::string output = spasta + snomearquivo;

  // Distiller holds one path per program: one job of this machine at a time.
  u_nv_mutex queue(drive);
  queue.create("AdobePDF");
  const std::int32_t waited = queue.wait(static_cast<std::int32_t>(timing_.queue_wait.count()));
  if (waited != 0 && waited != 128) {
    erro = "Tempo máximo de espera na fila para geração do PDF excedido. (" +
           std::to_string((timing_.queue_wait.count() + 999) / 1000) + " segs)";
    return false;
  }
  struct leave {
    u_nv_mutex& q;
    ~leave() { q.release(); }
  } leave_queue{queue};

  // The file this job waits for is this job's: an older one of the name goes first.
  if (file.exists(output) && !file.remove(output)) {
    erro = "O arquivo " + output + " já existe e não pôde ser apagado.\r\n" + file.getlasterrorstring();
    return false;
  }
  const std::string program = u_nv_process().getcurrentprocessfilepath();
  const std::string control_key = std::string(distiller_key) + job_control;
  const auto forget_job = [&] {
    if (auto reg = win::Registry::open(drive)) reg.value().delete_value(control_key, program);
  };
  if (auto reg = win::Registry::open(drive)) {
    reg.value().create_key(control_key);
    reg.value().set_value(control_key, program, win::RegValue::sz(output));
  }
  if (!setpdfprinterasdefaultprinter(spdfprinter)) {
    forget_job();
    erro = "Não foi possível definir a impressora do PDF Adobe como padrão.";
    return false;
  }
  richtext.set_target_printer(job_printer());
  const std::int32_t printed = richtext.print(1, "", false, false);
  richtext.set_target_printer("");
  if (printed < 0) {
    // No main window here: the status text "Pronto." has nowhere to go.
    restoredefaultprinter();
    forget_job();
    erro = "Não foi possível gerar o trabalho de impressão para o PDF Adobe.";
    return false;
  }
  restoredefaultprinter();
  const auto deadline = timing_.now() + std::chrono::seconds(waitprintmaxtime);
  // The file is taken once it is there and its size held still for one poll, so that a file
  // still being written is not answered as done.
  std::optional<std::uintmax_t> last_size;
  for (;;) {
    std::error_code ec;
    const auto host = drive.map_path(output);
    if (std::filesystem::is_regular_file(host, ec)) {
      const auto size = std::filesystem::file_size(host, ec);
      if (!ec && size > 0 && last_size && *last_size == size) break;
      last_size = ec ? std::nullopt : std::optional<std::uintmax_t>(size);
    }
    if (timing_.now() >= deadline) {
      forget_job();
      erro = "Tempo máximo para geração do PDF excedido. (" + std::to_string(waitprintmaxtime) + " segs)";
      return false;
    }
    if (timing_.sleep)
      timing_.sleep(timing_.poll);
    else
      std::this_thread::sleep_for(timing_.poll);
  }
  return true;
}

}  // namespace quorin
