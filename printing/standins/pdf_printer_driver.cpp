// pdf_printer_driver.exe, the stand-in of two PDF printer drivers: it takes the PostScript jobs of
// a printer's spool folder (a SPOOL: port of the printer store), oldest first, and converts each
// with Ghostscript. "pdf995": the printer "PDF995", written to PDF995's settings file's
// "Output File", after which its "ProcessPDF" command runs (a program beside this one, such as the
// wscript.exe stand-in). "distiller": the printer "Adobe PDF", written to the path the first value
// of Distiller's "PrinterJobControl" holds, the value removed once used. Switches under
// "HKEY_LOCAL_MACHINE\SOFTWARE\Quorin\PdfDriverStandin": "Stall" = "1" never takes a job, "Lose"
// = "1" drops jobs without a file. Arguments: the drive root, the mode, the Ghostscript program.
// It runs until it is ended. Not the real drivers: no settings beyond these, no dialogs.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/registry.h"

extern char** environ;

namespace fs = std::filesystem;
namespace win = platform::win;

namespace {

constexpr const char* switches_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\PdfDriverStandin";
constexpr const char* devices_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
constexpr const char* job_control_key = "HKEY_CURRENT_USER\\Software\\Adobe\\Acrobat Distiller\\PrinterJobControl";

// Ghostscript writes beside the output and the file is renamed into place, as a driver finishes
// a file before it shows it: a reader never sees half a PDF.
bool convert(const std::string& gs, const fs::path& ps, const fs::path& pdf);

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool convert(const std::string& gs, const fs::path& ps, const fs::path& pdf) {
  const fs::path partial = pdf.string() + ".partial";
  if (run({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", partial.string(), ps.string()}) != 0) {
    std::error_code ec;
    fs::remove(partial, ec);
    return false;
  }
  std::error_code ec;
  fs::rename(partial, pdf, ec);
  return !ec;
}

std::string text_of(win::Registry& reg, const std::string& key, const std::string& name) {
  auto v = reg.get_value(key, name);
  if (!v) return "";
  return v.value().as_string().value_or("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const auto drive = win::DriveMap::at(argv[1]);
  const std::string mode = argv[2], gs = argv[3];
  const std::string printer = mode == "pdf995" ? "PDF995" : "Adobe PDF";
  const fs::path here = fs::path(argv[0]).parent_path();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto opened = win::Registry::open(drive);
    if (!opened) continue;
    auto& reg = opened.value();
    if (text_of(reg, switches_key, "Stall") == "1") continue;
    const std::string port = text_of(reg, devices_key, printer);
    const auto colon = port.find("SPOOL:");
    if (colon == std::string::npos) continue;
    std::vector<fs::path> jobs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(drive.map_path(port.substr(colon + 6)), ec))
      if (e.path().extension() == ".ps") jobs.push_back(e.path());
    if (jobs.empty()) continue;
    std::sort(jobs.begin(), jobs.end());
    const fs::path job = jobs.front();
    const bool lose = text_of(reg, switches_key, "Lose") == "1";
    if (mode == "pdf995") {
      const std::string ini = text_of(reg, "HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995", "Path") + "pdf995\\res\\pdf995.ini";
      const std::string output = win::get_private_profile_string(drive, ini, "Parameters", "Output File", "");
      const std::string process = win::get_private_profile_string(drive, ini, "Parameters", "ProcessPDF", "");
      if (!lose && !output.empty() && convert(gs, job, drive.map_path(output)) && !process.empty()) {
        // "wscript.exe C:\...\script.vbs": the program beside this one, with the rest as its argument.
        const auto blank = process.find(' ');
        const std::string program = process.substr(0, blank);
        run({(here / program).string(), blank == std::string::npos ? std::string() : process.substr(blank + 1)});
      }
    } else {
      auto names = reg.value_names(job_control_key);
      if (names && !names.value().empty()) {
        const std::string name = names.value().front();
        const std::string output = text_of(reg, job_control_key, name);
        reg.delete_value(job_control_key, name);
        if (!lose && !output.empty()) convert(gs, job, drive.map_path(output));
      }
    }
    fs::remove(job, ec);
  }
}
