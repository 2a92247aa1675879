// PDFCreator.exe, the stand-in's program: it takes the PostScript jobs of the printer's spool
// folder one at a time, oldest first, while the stop flag of its state folder is absent, and
// converts each with Ghostscript into the folder and name of the options file; the job's file is
// removed once its PDF is written. Arguments: the state folder, the spool folder, the misname
// switch ("bare", "double", "lose" or empty), the stall switch ("1": never take a job) and the
// Ghostscript program. It runs until it is ended. Not the real program: one format, no dialogs.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> jobs_in(const fs::path& folder) {
  std::vector<fs::path> jobs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("job", 0) == 0 && e.path().extension() == ".ps") jobs.push_back(e.path());
  }
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return 2;
  const fs::path state = argv[1], spool = argv[2];
  const std::string misname = argv[3], gs = argv[5];
  const bool stall = std::string(argv[4]) == "1";
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ec;
    if (stall || spool.empty() || fs::exists(state / "stop", ec)) continue;
    const auto jobs = jobs_in(spool);
    if (jobs.empty()) continue;
    std::ifstream options(state / "options");
    std::string folder, name;
    std::getline(options, folder);
    std::getline(options, name);
    if (misname != "lose" && !folder.empty() && !name.empty()) {
      std::string file = name + ".pdf";
      if (misname == "bare") file = name;
      if (misname == "double") file = name + ".pdf.pdf";
      // Written beside the output and renamed into place: a reader never sees half a PDF.
      const fs::path pdf = fs::path(folder) / file, partial = pdf.string() + ".partial";
      if (run({gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", partial.string(),
               jobs.front().string()}) == 0)
        fs::rename(partial, pdf, ec);
      else
        fs::remove(partial, ec);
    }
    fs::remove(jobs.front(), ec);
  }
}
