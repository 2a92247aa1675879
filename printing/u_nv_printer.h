// u_nv_printer: the printers of the user the web server runs under, kept in the registry store as
// the Windows NT family keeps them: one value a printer under
// "HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Devices" (its driver and port
// text, "winspool,<port>") and the default printer in "Device" of "...\Windows". A port is one of
// ours: "SPOOL:<folder>" (a new file for each job), "FILE:<file>" (the job replaces the file) or
// "LP:<queue>" (the CUPS queue, through lp). No Windows drivers, device contexts or dialogs:
// of_getprinterdc answers 0, of_printerproperties and of_getprinterhandle -1, with error 50.
// Not here: the PDF back-ends (u_nv_pdf_gen).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/paths.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

class u_nv_printer : public u_nv_winapi_gen {
 public:
  static constexpr std::int32_t hwnd_broadcast = 65535;
  static constexpr std::int32_t wm_wininichange = 26;
  static constexpr const char* devices_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices";
  static constexpr const char* windows_key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

  explicit u_nv_printer(platform::win::DriveMap drive) : drive_(std::move(drive)) {}

  std::int32_t i_nlasterror = 0;

  // The printer's "Devices" text; "" when it cannot be read.
  std::optional<std::string> of_getprinterdriver(const std::string& as_printer);
  // Always "" (the NT family keeps the port in the driver text).
  std::optional<std::string> of_getprinterport(const std::string& as_printer);
  // The text of "Device" before its first comma; "" without a comma or a value.
  std::optional<std::string> of_getdefaultprinter();
  // Writes "Device" = name + "," + driver text + "," + port. FALSE for a printer that is not
  // installed (exact name) and for a failed write.
  bool of_setdefaultprinter(const std::string& as_printer);
  // The installed printers' names and their count; -1 (array untouched) when the key cannot be
  // read.
  std::int32_t of_getprinters(std::vector<std::string>& as_printer);
  std::int32_t of_getprinterhandle(const std::string& as_printer);
  std::int32_t of_printerproperties(const std::string& as_printer);
  std::int32_t of_deletedc(std::int32_t al_dc);
  std::int32_t of_getprinterdc(const std::string& as_printer);
  std::int32_t getlasterror() const { return i_nlasterror; }
  std::string getlasterrorstring() const { return formatmessagestring(i_nlasterror); }

  // PrintGetPrinters: one line per installed printer (name, driver and port separated by tabs),
  // the lines separated by a line feed; "" without printers.
  std::string print_get_printers();

  // --- the store's side, for the setup and the print services
  // Installs (or changes) a printer with its port ("SPOOL:\quorin\spool\ps\", "FILE:...", "LP:q").
  bool install(const std::string& name, const std::string& port);
  // The port of an installed printer ("" when it has none or is not installed).
  std::string port_of(const std::string& name);
  // Sends a PostScript document to the printer ("" = the default printer). "" or why.
  std::string spool(const std::string& printer, const std::string& document_name, std::string_view postscript);

 private:
  platform::win::DriveMap drive_;
};

}  // namespace quorin
