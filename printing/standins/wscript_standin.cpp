// wscript.exe, the stand-in of the Windows script host: it runs only the DeleteValue line of a
// registry script ("oReg.DeleteValue HKEY_LOCAL_MACHINE, "KEY", "VALUE"") against the registry
// store of QUORIN_DRIVE, and ignores every other line. Argument: the script's Windows path. Exit
// 0 when a value was deleted or none was asked for, 1 otherwise. Not a script interpreter.
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"

namespace win = platform::win;

namespace {

// The quoted texts of a line, in order.
std::vector<std::string> quoted_texts(const std::string& line) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = line.find('"', at)) != std::string::npos) {
    const auto end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(line.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const win::DriveMap drive{win::ProcessEnvironment()};
  std::ifstream script(drive.map_path(argv[1]));
  if (!script) return 1;
  std::string line;
  int result = 0;
  const std::string call = "oReg.DeleteValue HKEY_LOCAL_MACHINE, ";
  while (std::getline(script, line)) {
    if (line.rfind(call, 0) != 0) continue;
    const auto parts = quoted_texts(line);
    if (parts.size() != 2) return 1;
    auto reg = win::Registry::open(drive);
    if (!reg || reg.value().delete_value("HKEY_LOCAL_MACHINE\\" + parts[0], parts[1]) != win::error_success) result = 1;
  }
  return result;
}
