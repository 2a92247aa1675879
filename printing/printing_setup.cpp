// install_printing: the session's DataStore layer prints through the printer store of its drive,
// and report DataStores make their PDFs with Ghostscript into the session's temporary folder.
#include "printing/printing_setup.h"

#include <filesystem>

#include "base/build_profile.h"
#include "base/session_drive.h"
#include "base/temp_file_name.h"
#include "datawindow/u_ds_print.h"
#include "printing/u_nv_pdf995.h"
#include "printing/u_nv_pdf_adobe.h"
#include "printing/u_nv_pdf_creator.h"
#include "printing/u_nv_pdf_printable.h"

namespace quorin {

bool print_report_pdf(platform::rt::Session& session, platform::dw::DataStore& ds, std::string& as_pdf,
                      std::string& as_error, const GhostscriptOptions& gs) {
  const auto temp = f_get_temp_file(session, std::string("pdf"));
  if (!temp) {
    as_error = "Não foi possível criar o arquivo temporário do PDF.";
    return false;
  }
  const std::string base = temp->substr(0, temp->size() - 4);  // without ".pdf"
  store_print_services services(session_drive(session), gs);
  u_nv_pdf_printable_ds printable(session, services, gs);
  printable.load(ds);
  const std::int32_t r = printable.print_gs(base);
  std::error_code ec;
  std::filesystem::remove(session_drive(session).map_path(base + ".prn"), ec);
  if (r != 1) {
    as_error = "Erro criando PDF (desconhecido)";
    return false;
  }
  as_pdf = *temp;
  return true;
}

void install_printing(platform::rt::Session& session) {
  hooks_of(session).printers = std::make_shared<store_datastore_printers>(session_drive(session));
  // The builds for the older runtime print but make no PDF: no report PDF, no back-ends.
  if (!build_profile(session).pdf_backends) return;
  session.state<report_pdf_hook>().print = [&session](u_ds_print& ds, std::string& pdf, std::string& error) {
    return print_report_pdf(session, ds.engine(), pdf, error, GhostscriptOptions{"", std::chrono::milliseconds(60000)});
  };
  set_pdf_backend_maker(session, "PDFCREATOR",
                        [](platform::rt::Session& s) { return std::make_unique<u_nv_pdf_creator>(s); });
  set_pdf_backend_maker(session, "PDF995", [](platform::rt::Session& s) { return std::make_unique<u_nv_pdf995>(s); });
  set_pdf_backend_maker(session, "ADOBE", [](platform::rt::Session& s) { return std::make_unique<u_nv_pdf_adobe>(s); });
}

}  // namespace quorin
