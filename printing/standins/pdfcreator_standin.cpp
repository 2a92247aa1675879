// The PDFCreator stand-in's members: the program's start, its options and stop flag in files of
// the state folder, and the job count of the printer's spool folder.
#include "printing/standins/pdfcreator_standin.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/session_drive.h"
#include "frame/module.h"
#include "platform/runtime/strings.h"
#include "platform/win/environment.h"
#include "platform/win/registry.h"
#include "printing/u_nv_printer.h"

extern char** environ;

namespace quorin {

namespace rt = platform::rt;
namespace win = platform::win;
namespace fs = std::filesystem;

QUORIN_CLASS(clspdfcreatorerror, rt::Object) {
  c.property("number", &clspdfcreatorerror::number);
  c.property("description", &clspdfcreatorerror::description);
}

QUORIN_CLASS(clspdfcreatoroptions, rt::Object) {
  using T = clspdfcreatoroptions;
  c.property("autosavedirectory", &T::autosavedirectory);
  c.property("autosavefilename", &T::autosavefilename);
  c.property("useautosavedirectory", &T::useautosavedirectory);
  c.property("useautosave", &T::useautosave);
  c.property("autosaveformat", &T::autosaveformat);
  c.property("optionsvisible", &T::optionsvisible);
  c.property("logging", &T::logging);
}

QUORIN_CLASS(clspdfcreator, rt::Object) {
  using T = clspdfcreator;
  c.function("cstart", &T::cstart, {"params"});
  c.function("cclearcache", &T::cclearcache, {});
  c.function("cdeleteprintjob", &T::cdeleteprintjob, {"n"});
  c.readonly_property("cerror", &T::get_cerror);
  c.property("coptions", &T::get_coptions, &T::set_coptions);
  c.readonly_property("ccountofprintjobs", &T::get_ccountofprintjobs);
  c.property("cprinterstop", &T::get_cprinterstop, &T::set_cprinterstop);
}

void clspdfcreatoroptions::copy_values(const clspdfcreatoroptions& o) {
  autosavedirectory = o.autosavedirectory;
  autosavefilename = o.autosavefilename;
  useautosavedirectory = o.useautosavedirectory;
  useautosave = o.useautosave;
  autosaveformat = o.autosaveformat;
  optionsvisible = o.optionsvisible;
  logging = o.logging;
}

namespace {

std::vector<fs::path> jobs_in(const std::string& folder) {
  std::vector<fs::path> jobs;
  std::error_code ec;
  if (folder.empty()) return jobs;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("job", 0) == 0 && e.path().extension() == ".ps") jobs.push_back(e.path());
  }
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

}  // namespace

clspdfcreator::~clspdfcreator() {
  // The program goes with its server object when nobody ended it before.
  if (program_ > 0) {
    ::kill(program_, SIGKILL);
    ::waitpid(program_, nullptr, 0);
  }
}

win::DriveMap clspdfcreator::drive() const {
  if (has_session()) return session_drive(const_cast<clspdfcreator*>(this)->session());
  return win::DriveMap(win::ProcessEnvironment());
}

std::string clspdfcreator::switch_value(const std::string& name) const {
  auto reg = win::Registry::open(drive());
  if (!reg) return "";
  auto v = reg.value().get_value(switches_key, name);
  if (!v) return "";
  return v.value().as_string().value_or("");
}

void clspdfcreator::raise_at(const std::string& member) const {
  if (rt::lower(switch_value("RaiseAt")) == member)
    throw rt::RuntimeError("PDFCreator: erro simulado em " + member + ".");
}

std::string clspdfcreator::spool_folder() const {
  const std::string port = u_nv_printer(drive()).port_of("PDFCreator");
  if (port.size() <= 6 || rt::upper(port.substr(0, 6)) != "SPOOL:") return "";
  return drive().map_path(port.substr(6)).string();
}

void clspdfcreator::reap() {
  if (program_ > 0 && ::waitpid(program_, nullptr, WNOHANG) == program_) program_ = -1;
}

bool clspdfcreator::cstart(const std::string& params) {
  raise_at("cstart");
  reap();
  if (switch_value("Fail") == "1") {
    error_number_ = 2;
    error_description_ = "O PDFCreator não pôde ser iniciado.";
    return false;
  }
  error_number_ = 0;
  error_description_.clear();
  if (program_ > 0) return true;  // running already
  // Its printer, as installing PDFCreator installs it, when the machine has none of that name.
  if (u_nv_printer(drive()).port_of("PDFCreator").empty())
    u_nv_printer(drive()).install("PDFCreator", "SPOOL:\\quorin\\pdfcreator\\spool\\");
  const fs::path state = drive().map_path(state_folder);
  std::error_code ec;
  fs::create_directories(state, ec);
  const std::string spool = spool_folder();
  if (!spool.empty()) fs::create_directories(spool, ec);
  if (rt::lower(params).find("/noprocessingatstartup") != std::string::npos)
    std::ofstream(state / "stop").put('1');
  else
    fs::remove(state / "stop", ec);
  const char* configured = std::getenv("QUORIN_PDFCREATOR_PROGRAM");
  const std::string program = configured && *configured
                                  ? std::string(configured)
                                  : (fs::path(frame::module_path_of(reinterpret_cast<const void*>(&jobs_in)))
                                         .parent_path() /
                                     "PDFCreator.exe")
                                        .string();
  const char* gs = std::getenv("QUORIN_GHOSTSCRIPT");
  std::vector<std::string> args = {program, state.string(), spool, rt::lower(switch_value("Misname")),
                                   switch_value("Stall") == "1" ? "1" : "0", gs && *gs ? gs : "gs"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    error_number_ = 3;
    error_description_ = "O programa do PDFCreator não foi encontrado.";
    return false;
  }
  program_ = pid;
  return true;
}

void clspdfcreator::cclearcache() {
  raise_at("cclearcache");
  std::error_code ec;
  for (const auto& job : jobs_in(spool_folder())) fs::remove(job, ec);
}

void clspdfcreator::cdeleteprintjob(std::int32_t n) {
  raise_at("cdeleteprintjob");
  const auto jobs = jobs_in(spool_folder());
  std::error_code ec;
  if (n >= 1 && static_cast<std::size_t>(n) <= jobs.size()) fs::remove(jobs[static_cast<std::size_t>(n) - 1], ec);
}

std::shared_ptr<rt::Object> clspdfcreator::get_cerror() const {
  auto e = std::make_shared<clspdfcreatorerror>();
  e->number = error_number_;
  e->description = error_description_;
  return e;
}

std::shared_ptr<rt::Object> clspdfcreator::get_coptions() const {
  raise_at("coptions");
  auto copy = std::make_shared<clspdfcreatoroptions>();
  copy->copy_values(*options_);
  return copy;
}

bool clspdfcreator::set_coptions(std::shared_ptr<rt::Object> value) {
  auto* options = dynamic_cast<clspdfcreatoroptions*>(value.get());
  if (!options) return false;
  options_->copy_values(*options);
  // The program reads the folder (a host path) and the name of the next job.
  const fs::path state = drive().map_path(state_folder);
  std::error_code ec;
  fs::create_directories(state, ec);
  std::ofstream(state / "options", std::ios::trunc)
      << drive().map_path(options_->autosavedirectory).string() << "\n"
      << options_->autosavefilename << "\n";
  return true;
}

std::int32_t clspdfcreator::get_ccountofprintjobs() const {
  raise_at("ccountofprintjobs");
  return static_cast<std::int32_t>(jobs_in(spool_folder()).size());
}

bool clspdfcreator::get_cprinterstop() const {
  std::error_code ec;
  return fs::exists(drive().map_path(state_folder) / "stop", ec);
}

void clspdfcreator::set_cprinterstop(bool stop) {
  raise_at("cprinterstop");
  const fs::path flag = drive().map_path(state_folder) / "stop";
  std::error_code ec;
  if (stop)
    std::ofstream(flag).put('1');
  else
    fs::remove(flag, ec);
}

}  // namespace quorin
