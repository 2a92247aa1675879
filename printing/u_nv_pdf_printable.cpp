// u_nv_pdf_printable_ds: the DataStore's print job and its Ghostscript conversion.
#include "printing/u_nv_pdf_printable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/session_drive.h"
#include "base/u_nv_debugmessage.h"
#include "platform/dw/print.h"

namespace quorin {

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::int32_t u_nv_pdf_printable_ds::print() {
  if (!io_ds) return -1;
  platform::dw::PrintJobs jobs(&services_);
  const long job = jobs.open(get_document_name(), target_printer);
  const int printed = jobs.print_datawindow(job, *io_ds);
  jobs.close(job);
  return printed;
}

std::string u_nv_pdf_printable_ds::get_document_name() {
  if (!io_ds) return "";
  std::string name = io_ds->describe("DataWindow.Print.DocumentName");
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
    name = name.substr(1, name.size() - 2);
  if (name == "!" || name == "?" || trimmed(name).empty()) return io_ds->dataobject();
  return name;
}

std::int32_t u_nv_pdf_printable_ds::get_ds_orientation() {
  if (!io_ds) return 0;
  return std::atoi(io_ds->describe("DataWindow.Print.Orientation").c_str());
}

std::int32_t u_nv_pdf_printable_ds::print_gs(const std::string& p_snomearquivo) {
  const auto fail = [&](const std::string& text) {
    messagebox(session_, "Erro", text);
    return -1;
  };
  if (!io_ds) return fail("Erro criando PDF (desconhecido)");
  const auto& drive = session_drive(session_);
  const std::string prn = drive.map_path(p_snomearquivo + ".prn").string();
  const std::string pdf = drive.map_path(p_snomearquivo + ".pdf").string();
  std::error_code ec;
  std::filesystem::remove(pdf, ec);
  {
    // The print job goes to the printer file, as a print with DataWindow.Print.Filename set.
    std::ofstream out(prn, std::ios::binary | std::ios::trunc);
    out << platform::dw::render_postscript(*io_ds, get_document_name());
  }
  GhostscriptServices gs(gs_);
  const std::string why = gs.distill(prn, pdf);
  if (why.find("cannot start") != std::string::npos) return fail("Erro criando processo Ghostscript\r\n" + why);
  if (why.find("did not finish in time") != std::string::npos)
    return fail("Tempo limite estourado para execução do processo Ghostscript");
  // A PDF that Ghostscript could not write, or that is no file, is not there.
  if (!why.empty() || !std::filesystem::is_regular_file(pdf, ec)) return fail("Erro criando PDF (desconhecido)");
  return 1;
}

}  // namespace quorin
