// u_nv_pdf_creator: the queue, the program's start and end, the job's polling, the output name
// and the retries with their log rows.
#include "printing/u_nv_pdf_creator.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/app_globals.h"
#include "base/counter.h"
#include "base/date_time.h"
#include "base/db_error.h"
#include "base/request_context.h"
#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "platform/db/session_transaction.h"
#include "platform/db/side_work.h"
#include "platform/runtime/strings.h"
#include "winsvc/machine_info.h"
#include "winsvc/u_nv_file.h"
#include "winsvc/u_nv_process.h"

namespace quorin {

namespace rt = platform::rt;
namespace db = platform::db;
using std::chrono::milliseconds;

namespace {

// The session's logging switch ("?" until read).
struct PdfCreatorState {
  std::string s_swritelog = "?";
  std::uint64_t probes = 0;
};

bool answered_true(const rt::Value& v) {
  if (v.is_null()) return false;
  if (v.kind() == rt::Kind::Boolean) return v.as_boolean();
  return v.to_string() != "0" && rt::lower(v.to_string()) != "false";
}

long as_long(const rt::Value& v) {
  if (v.is_null()) return 0;
  try {
    return std::stol(v.to_string());
  } catch (...) {
    return 0;
  }
}

// The parent of a process (0 when it cannot be read).
long parent_of(std::int32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ")".
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

}  // namespace

// Leaves the queue and ends this job's program on every exit of an attempt, a runtime error of
// the automation server included.
struct pdf_creator_job_guard {
  u_nv_pdf_creator& self;
  u_ole& pdfcreator;
  ~pdf_creator_job_guard() {
    std::optional<std::string> ignored;
    self.finish(pdfcreator, ignored);
  }
};

u_nv_pdf_creator::u_nv_pdf_creator(rt::Session& session, pdf_creator_timing timing)
    : u_nv_pdf_gen(session), timing_(std::move(timing)) {
  auto& state = session_.state<PdfCreatorState>();
  if (state.s_swritelog == "?") state.s_swritelog = f_busca_ini(session_, "QUORIN", "PDFCreatorLog").value_or("N");
}

u_nv_pdf_creator::~u_nv_pdf_creator() {
  // A job never outlives its object: nothing stays queued or running.
  if (in_queue_ && mutex) mutex->release();
  end_own_programs();
}

bool u_nv_pdf_creator::cangenerate(std::optional<std::string>& erro) {
  erro.reset();
  u_ole probe(session_);
  if (probe.connecttonewobject(progid) != 0) {
    erro = "Componente PDFCreator não localizado.";
    return false;
  }
  probe.disconnectobject();
  return true;
}

bool u_nv_pdf_creator::setpdfprinterasdefaultprinter(const std::string& as_printerpdf) {
  // The job's own printer: the session's print target for this object's jobs only.
  u_nv_pdf_gen::setpdfprinterasdefaultprinter(as_printerpdf);
  return true;
}

void u_nv_pdf_creator::pause(milliseconds ms) {
  if (timing_.sleep)
    timing_.sleep(ms);
  else
    std::this_thread::sleep_for(ms);
}

std::vector<std::int32_t> u_nv_pdf_creator::running_programs() {
  u_nv_process process;
  std::vector<std::int32_t> pids;
  if (process.getpid(program_name, pids) < 0) pids.clear();
  std::sort(pids.begin(), pids.end());
  return pids;
}

void u_nv_pdf_creator::end_own_programs() {
  if (own_programs_.empty()) return;
  u_nv_process process;
  // Only the processes this job's start made, and only while they still run under the name.
  const std::vector<std::int32_t> now = running_programs();
  for (std::int32_t pid : own_programs_)
    if (std::binary_search(now.begin(), now.end(), pid)) process.terminateprocess(pid);
  own_programs_.clear();
}

bool u_nv_pdf_creator::instanciate(u_ole& pdfcreator, std::optional<std::string>& erro) {
  const auto seconds = (timing_.queue_wait.count() + 999) / 1000;
  const std::int32_t waited = mutex->wait(static_cast<std::int32_t>(timing_.queue_wait.count()));
  // An abandoned queue (128) is ours now: its owner died, and the lock went with it.
  if (waited != 0 && waited != 128) {
    mutex.reset();
    erro = "Tempo máximo de espera na fila para geração do PDF excedido. (" + std::to_string(seconds) + " segs)";
    return false;
  }
  in_queue_ = true;
  // A program an earlier job of this object left is ended; other programs are not ours.
  end_own_programs();
  if (pdfcreator.connecttonewobject(progid) != 0) {
    finish(pdfcreator, erro);
    return false;
  }
  return true;
}

bool u_nv_pdf_creator::start(u_ole& pdfcreator, std::optional<std::string>& erro) {
  programs_before_ = running_programs();
  // This job's program: new since the start was asked for, and started by the server for this
  // process (another process's job, even one started at the same moment, is not ours).
  const auto note_own = [&] {
    for (std::int32_t pid : running_programs())
      if (!std::binary_search(programs_before_.begin(), programs_before_.end(), pid) && parent_of(pid) == ::getpid() &&
          std::find(own_programs_.begin(), own_programs_.end(), pid) == own_programs_.end())
        own_programs_.push_back(pid);
  };
  bool started = answered_true(pdfcreator.call("cstart", {rt::Value::string("/NoProcessingAtStartup")}));
  note_own();
  if (!started) {
    end_own_programs();
    started = answered_true(pdfcreator.call("cstart", {rt::Value::string("/NoProcessingAtStartup")}));
    note_own();
  }
  if (started) return true;
  std::string text = "Erro inicializando PDFCreator.";
  const rt::Value error = pdfcreator.get("cerror");
  if (!error.is_null() && error.kind() == rt::Kind::Object && error.as_object()) {
    const long number = as_long(error.as_object()->get_property("number"));
    if (number != 0)
      text += "\r\n" + error.as_object()->get_property("description").to_string() + " (" + std::to_string(number) + ")";
  }
  erro = text;
  finish(pdfcreator, erro);
  return false;
}

bool u_nv_pdf_creator::finish(u_ole& /*pdfcreator*/, std::optional<std::string>& /*erro*/) {
  end_own_programs();
  if (in_queue_ && mutex) mutex->release();
  in_queue_ = false;
  return true;
}

bool u_nv_pdf_creator::print(pdf_rich_text& richtext, const std::string& spasta, const std::string& snomearquivo,
                             std::optional<std::string>& erro) {
  u_nv_pdf_printable_rtf doc;
  doc.load(richtext);
  return print(doc, spasta, snomearquivo, erro);
}

bool u_nv_pdf_creator::print(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
                             std::optional<std::string>& erro) {
  return attempt(doc, spasta, snomearquivo, erro);
}

bool u_nv_pdf_creator::attempt(u_nv_pdf_printable& doc, const std::string& spasta_in,
                               const std::string& snomearquivo_in, std::optional<std::string>& erro) {
  const auto& drive = session_drive(session_);
  mutex = std::make_unique<u_nv_mutex>(drive);
  mutex->create("PDFCreator");

  std::string name = rt::trim(snomearquivo_in);
  if (name.size() >= 4 && rt::lower(name.substr(name.size() - 4)) == ".pdf") name.resize(name.size() - 4);
  const std::string expected = name + ".pdf";

  u_nv_file file(drive);
  const std::string spasta = file.getfullpathname(spasta_in);

  // The folder must take a file: a probe of a name no other job uses, made and removed.
  {
    auto& probes = session_.state<PdfCreatorState>().probes;
    const std::string probe = spasta + "teste~" + std::to_string(::getpid()) + "-" + std::to_string(++probes) + "-" +
                              std::to_string(reinterpret_cast<std::uintptr_t>(this) & 0xffffff) + ".tmp";
    u_nv_file p(drive);
    if (!p.open(probe, filemode::streammode, fileaccess::write, filelock::lockreadwrite, writemode::replace)) {
      erro = "Não foi possível escrever na pasta " + spasta + ".\r\n" + p.getlasterrorstring();
      mutex.reset();
      return false;
    }
    p.close();
    p.remove(probe);
  }
  const std::string full = spasta + expected;
  if (file.exists(full) && !file.remove(full)) {
    erro = "O arquivo " + full + " já existe e não pôde ser apagado.\r\n" + file.getlasterrorstring();
    mutex.reset();
    return false;
  }

  setpdfprinterasdefaultprinter(spdfprinter);
  if (!cangenerate(erro)) {
    mutex.reset();
    return false;
  }

  u_ole pdfcreator(session_);
  if (!instanciate(pdfcreator, erro)) return false;
  pdf_creator_job_guard guard{*this, pdfcreator};
  if (!start(pdfcreator, erro)) return false;

  const rt::Value options = pdfcreator.get("coptions");
  if (options.kind() == rt::Kind::Object && options.as_object()) {
    auto& o = *options.as_object();
    o.set_property("autosavedirectory", rt::Value::string(spasta));
    o.set_property("autosavefilename", rt::Value::string(name));
    o.set_property("useautosavedirectory", rt::Value::long_(1));
    o.set_property("useautosave", rt::Value::long_(1));
    o.set_property("autosaveformat", rt::Value::long_(0));
    o.set_property("optionsvisible", rt::Value::long_(0));
    o.set_property("logging", rt::Value::long_(session_.state<PdfCreatorState>().s_swritelog == "S" ? 1 : 0));
  }
  pdfcreator.put("coptions", options);
  pdfcreator.call("cclearcache");

  const long n0 = as_long(pdfcreator.get("ccountofprintjobs"));
  // The printer by name even when it is missing: the job then fails instead of reaching another.
  doc.target_printer = job_printer().empty() ? std::string(spdfprinter) : job_printer();
  const std::int32_t printed = doc.print();
  doc.target_printer.clear();
  if (printed < 0) {
    erro = "Não foi possível gerar o trabalho de impressão para o PDFCreator.";
    return false;
  }

  pdfcreator.put("cprinterstop", rt::Value::boolean(false));
  const auto t0 = timing_.now();
  const auto budget = std::chrono::seconds(waitprintmaxtime);
  const auto time_left = [&] { return timing_.now() - t0 < budget; };
  // Arrival: until the program takes the job, or its file is there already.
  while (time_left() && as_long(pdfcreator.get("ccountofprintjobs")) == n0 && !file.exists(full)) pause(timing_.poll);
  // Completion, within the same budget.
  while (time_left() && as_long(pdfcreator.get("ccountofprintjobs")) > 0) pause(timing_.poll);
  pdfcreator.put("cprinterstop", rt::Value::boolean(true));

  if (as_long(pdfcreator.get("ccountofprintjobs")) > 0) {
    pdfcreator.call("cdeleteprintjob", {rt::Value::long_(1)});
    erro = "Tempo máximo para geração do PDF excedido. (" + std::to_string(waitprintmaxtime) + " segs)";
    return false;
  }

  if (!file.exists(full)) {
    // The program may write the bare name or a doubled extension.
    std::string misnamed;
    if (file.exists(spasta + name))
      misnamed = spasta + name;
    else if (file.exists(full + ".pdf"))
      misnamed = full + ".pdf";
    if (!misnamed.empty()) {
      if (!file.rename(misnamed, expected)) {
        erro = "Não foi possível renomear o arquivo " + spasta + name + ".\r\n" + file.getlasterrorstring();
        return false;
      }
    } else {
      finish(pdfcreator, erro);
      if (canretry()) return retryprint(doc, spasta_in, snomearquivo_in, erro);
      erro = "Não foi possível gerar o PDF " + spasta + expected;
      return false;
    }
  }
  return true;
}

bool u_nv_pdf_creator::retryprint(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
                                  std::optional<std::string>& erro) {
  if (!canretry()) return false;
  ++i_nretry;
  // Undone on every exit, so that the depth is right after a runtime error too.
  struct depth {
    std::int32_t& n;
    ~depth() { --n; }
  } undo{i_nretry};

  std::string text = "PDFCreator: " + std::to_string(i_nretry) + "a. tentativa de geração do documento " +
                     doc.get_document_name() + ".\r\nImpressoras do sistema: ";
  std::vector<std::string> printers;
  if (printer_.of_getprinters(printers) < 0) printers.clear();
  const std::string current = printer_.of_getdefaultprinter().value_or("");
  for (std::size_t i = 0; i < printers.size(); ++i) {
    text += (i ? ", " : "") + printers[i];
    if (printers[i] == current) text += " (Padrão)";
  }
  if (text.size() > 255) text.resize(255);

  // The row is side work: it never commits or rolls back the caller's unit of work.
  auto& sqlca = db::sqlca(session_);
  const std::int32_t seq = f_contador(session_, "ERR", 0);
  db::SideWork side(sqlca);
  const auto r = side.write(
      "INSERT INTO err (err_seq, err_numero, err_mensagem, err_dthr, err_aplic, err_usr_quorin, err_computador, "
      "err_versao) VALUES (?, 999, ?, ?, ?, ?, ?, ?)",
      {rt::Value::long_(seq), rt::Value::string(text), rt::Value::datetime(f_server_datetime(session_)),
       rt::Value::string(f_get_app_name(session_)), rt::Value::string(f_get_login(session_)),
       rt::Value::string(f_get_computer_name(session_).value_or("")), rt::Value::string("")});
  if (r.sqlcode != 0)
    throw f_create_runtime_error(session_, "Erro registrando nova tentativa de geração do PDF\n" + r.sqlerrtext);

  pause(timing_.retry_pause * i_nretry);
  return print(doc, spasta, snomearquivo, erro);
}

}  // namespace quorin
