// u_nv_pdf995: the flag, the settings file, the completion script and the job.
#include "printing/u_nv_pdf995.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include "base/session_drive.h"
#include "platform/runtime/strings.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"
#include "winsvc/u_nv_file.h"

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;

namespace {

constexpr long stale_seconds = 300;
constexpr long day = 24 * 60 * 60;

struct Pdf995State {
  std::string ss_clearflagscript = "?";
};

long local_time_of_day() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
}

std::string hhmmss(long s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
  return buf;
}

// Seconds since midnight of "hh:mm:ss"; null for another text.
std::optional<long> parse_hhmmss(const std::string& text) {
  int h = 0, m = 0, s = 0;
  char extra = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) != 3) return std::nullopt;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
  return h * 3600L + m * 60L + s;
}

}  // namespace

u_nv_pdf995::u_nv_pdf995(rt::Session& session, pdf995_timing timing) : u_nv_pdf_gen(session), timing_(std::move(timing)) {
  if (!timing_.time_of_day) timing_.time_of_day = local_time_of_day;
  auto& state = session_.state<Pdf995State>();
  if (state.ss_clearflagscript == "?")
    state.ss_clearflagscript = u_nv_file(session_drive(session_)).getfullpathname("\\quorin\\clear_pdf995_flag_when_done.vbs");
}

const std::string& u_nv_pdf995::clearflagscript() const { return session_.state<Pdf995State>().ss_clearflagscript; }

bool u_nv_pdf995::cangenerate(std::optional<std::string>& /*as_error*/) { return get_pdf995_path().has_value(); }

std::optional<std::string> u_nv_pdf995::get_pdf995_path() {
  auto reg = win::Registry::open(session_drive(session_));
  if (!reg) return std::nullopt;
  auto v = reg.value().get_value(path_key, "Path");
  if (!v) return std::nullopt;
  auto text = v.value().as_string();
  if (!text) return std::nullopt;
  return text.value();
}

std::optional<std::string> u_nv_pdf995::get_pdf995_ini() {
  const auto path = get_pdf995_path();
  if (!path) return std::nullopt;
  return *path + "pdf995\\res\\pdf995.ini";
}

long u_nv_pdf995::seconds_since(long start) const {
  // Times of day: a job that began before midnight is counted across it.
  return ((timing_.time_of_day() - start) % day + day) % day;
}

bool u_nv_pdf995::acquire(long al_timeout) {
  const auto drive = session_drive(session_);
  const auto deadline = timing_.now() + std::chrono::seconds(al_timeout);
  bool first = true;
  for (;;) {
    auto reg = win::Registry::open(drive);
    if (!reg) return false;
    bool taken = false;
    long holder_age = 0;
    // Tested and set in one write transaction: no other job sees the flag absent meanwhile.
    const auto code = reg.value().transact([&](win::Registry& r) {
      auto v = r.get_value(flag_key, flag_value);
      std::optional<long> since;
      if (v) {
        if (auto text = v.value().as_string()) since = parse_hhmmss(text.value());
      }
      holder_age = since ? seconds_since(*since) : stale_seconds + 1;
      // Staleness is judged once, on the first look, as a stuck job's flag must not wait.
      if (v && !(first && holder_age > stale_seconds) && since) return win::error_success;
      started_ = timing_.time_of_day();
      if (r.create_key(flag_key) != win::error_success) return win::error_access_denied;
      taken = r.set_value(flag_key, flag_value, win::RegValue::sz(hhmmss(started_))) == win::error_success;
      return taken ? win::error_success : win::error_access_denied;
    });
    if (code == win::error_success && taken) return true;
    first = false;
    // The other job's time counts from its own start, as its flag says.
    if (holder_age > al_timeout || timing_.now() >= deadline) return false;
    if (timing_.sleep)
      timing_.sleep(timing_.poll);
    else
      std::this_thread::sleep_for(timing_.poll);
  }
}

bool u_nv_pdf995::wait_for_conclusion(long al_timeout) {
  const auto drive = session_drive(session_);
  for (;;) {
    auto reg = win::Registry::open(drive);
    if (!reg) return false;
    auto v = reg.value().get_value(flag_key, flag_value);
    if (!v) return true;
    if (seconds_since(started_) > al_timeout) return false;
    if (timing_.sleep)
      timing_.sleep(timing_.poll);
    else
      std::this_thread::sleep_for(timing_.poll);
  }
}

void u_nv_pdf995::clear_flag() {
  auto reg = win::Registry::open(session_drive(session_));
  if (!reg) return;
  // Only this job's flag: a later job's value has another time.
  reg.value().transact([&](win::Registry& r) {
    auto v = r.get_value(flag_key, flag_value);
    if (v && v.value().as_string().value_or("") == hhmmss(started_)) r.delete_value(flag_key, flag_value);
    return win::error_success;
  });
}

bool u_nv_pdf995::print(pdf_rich_text& ao_rte, const std::string& as_folder_in, const std::string& as_file_name,
                        std::optional<std::string>& as_error) {
  const auto drive = session_drive(session_);
  if (!acquire(30)) {
    as_error = "Tempo máximo excedido para geração do PDF! (1)";
    return false;
  }
  u_nv_file file(drive);
  const std::string as_folder = file.addbackslash(as_folder_in);
  const auto ini = get_pdf995_ini();
  if (!ini) {
    clear_flag();
    as_error = "Arquivo ini do PDF995 não encontrado!";
    return false;
  }
  if (!setpdfprinterasdefaultprinter("PDF995")) {
    clear_flag();
    as_error = "Erro alterando impressora padrão do sistema para a impressora PDF995";
    return false;
  }
  struct Kept {
    const char* key;
    const char* fallback;
    std::string value;
  } kept[] = {{"Quiet", "0", ""}, {"Autolaunch", "", ""}, {"ProcessPDF", "", ""}, {"Output File", "", ""}};
  for (auto& k : kept) k.value = win::get_private_profile_string(drive, *ini, "Parameters", k.key, k.fallback);
  const auto put_back = [&] {
    for (const auto& k : kept) win::write_private_profile_string(drive, *ini, "Parameters", k.key, k.value);
  };
  const std::string script = clearflagscript();
  const std::pair<const char*, std::string> job_values[] = {
      {"Quiet", "1"}, {"Autolaunch", "0"}, {"Output File", as_folder + as_file_name}, {"ProcessPDF", "wscript.exe " + script}};
  for (const auto& [key, value] : job_values) win::write_private_profile_string(drive, *ini, "Parameters", key, value);

  // The exits that leave no job running give everything back.
  const auto fail = [&](const char* text) {
    restoredefaultprinter();
    put_back();
    clear_flag();
    as_error = text;
    return false;
  };
  u_nv_file out(drive);
  if (!out.open(script, filemode::linemode, fileaccess::write, filelock::lockreadwrite, writemode::replace))
    return fail("Erro criando script de conclusão do PDF995");
  const std::string q = "\"";
  const bool written =
      out.write("const HKEY_LOCAL_MACHINE = &H80000002").value_or(-1) >= 0 &&
      out.write("Set oReg=GetObject(" + q + "winmgmts:{impersonationLevel=impersonate}!\\\\.\\root\\default:StdRegProv" + q +
                ")").value_or(-1) >= 0 &&
      out.write("oReg.DeleteValue HKEY_LOCAL_MACHINE, " + q + "SOFTWARE\\Quorin\\PDF995" + q + ", " + q + flag_value + q +
                " ").value_or(-1) >= 0;
  out.close();
  if (!written) return fail("Erro criando script de conclusão do PDF995");

  ao_rte.set_target_printer(job_printer());
  const std::int32_t printed = ao_rte.print(1, "", false, false);
  ao_rte.set_target_printer("");
  if (printed < 0) return fail("Não foi possível gerar o trabalho de impressão para o PDF995.");
  if (!wait_for_conclusion(30)) {
    // PDF995 may still finish the job and run the script: its values and the script stay.
    as_error = "Tempo máximo excedido para geração do PDF! (2)";
    return false;
  }
  restoredefaultprinter();
  put_back();
  out.remove(script);
  return true;
}

}  // namespace quorin
