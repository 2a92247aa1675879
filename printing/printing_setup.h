// The session's printing: the engine's print services (Ghostscript for PDF, the printer store for
// jobs) and the DataStore layer's printers, installed into a session by install_printing. Not
// here: the PDF generator back-ends.
#pragma once

#include <memory>

#include "datawindow/datastore_hooks.h"
#include "printing/ghostscript.h"
#include "printing/u_nv_printer.h"

namespace quorin {

// Ghostscript distils; jobs go to the printer store's ports.
class store_print_services : public platform::dw::PrintServices {
 public:
  store_print_services(platform::win::DriveMap drive, GhostscriptOptions gs = {})
      : gs_(std::move(gs)), printer_(std::move(drive)) {}
  std::string distill(const std::string& ps, const std::string& pdf) override { return gs_.distill(ps, pdf); }
  std::string spool(const std::string& printer, const std::string& name, std::string_view ps) override {
    return printer_.spool(printer, name, ps);
  }

 private:
  GhostscriptServices gs_;
  u_nv_printer printer_;
};

// The printers nv_datastore asks about. The default printer is never switched: a save as PDF
// names its printer in its own job, so "switching" answers TRUE and changes nothing for other
// processes.
class store_datastore_printers : public datastore_printers {
 public:
  explicit store_datastore_printers(platform::win::DriveMap drive)
      : printer_(drive), services_(std::move(drive)) {}
  std::vector<std::string> installed() override {
    std::vector<std::string> names;
    return printer_.of_getprinters(names) < 0 ? std::vector<std::string>{} : names;
  }
  std::string default_printer() override { return printer_.of_getdefaultprinter().value_or(""); }
  bool set_default_printer(const std::string& /*printer*/) override { return true; }
  platform::dw::PrintServices* print_services() override { return &services_; }

 private:
  u_nv_printer printer_;
  store_print_services services_;
};

// A report's PDF: a new temporary PDF of the session ("\QUORIN\TEMP\...pdf", its Windows path in
// `as_pdf`) made by print_gs; FALSE with the text in `as_error`.
bool print_report_pdf(platform::rt::Session& session, platform::dw::DataStore& ds, std::string& as_pdf,
                      std::string& as_error, const GhostscriptOptions& gs);

// Installs the store's printers and print services into the session's DataStore layer, and the
// report DataStores' PDF (uof_print_pdf) through Ghostscript.
void install_printing(platform::rt::Session& session);

}  // namespace quorin
