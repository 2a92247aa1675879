// The printable documents of the PDF back-ends: u_nv_pdf_printable (the base) and
// u_nv_pdf_printable_ds, a DataStore owned by the caller, with its print job on the session's
// print target and its conversion to PDF through Ghostscript (print_gs). Not here: the rich-text
// printable and the back-ends (PDFCreator, PDF995, Adobe), which this build does not have.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dw/datastore.h"
#include "platform/runtime/session.h"
#include "printing/ghostscript.h"

namespace quorin {

class u_nv_pdf_printable {
 public:
  virtual ~u_nv_pdf_printable() = default;
  virtual std::int32_t print() { return 1; }
  virtual std::string get_document_name() { return ""; }
};

class u_nv_pdf_printable_ds : public u_nv_pdf_printable {
 public:
  // `services` prints the jobs (the session's print target); `gs` runs the conversion of print_gs
  // (by default QUORIN_GHOSTSCRIPT or "gs", 5 seconds at most).
  u_nv_pdf_printable_ds(platform::rt::Session& session, platform::dw::PrintServices& services,
                        GhostscriptOptions gs = {"", std::chrono::milliseconds(5000)})
      : session_(session), services_(services), gs_(std::move(gs)) {}

  platform::dw::DataStore* io_ds = nullptr;

  void load(platform::dw::DataStore& ao_ds) { io_ds = &ao_ds; }
  // PrintOpen, PrintDataWindow, PrintClose on the session's print target: PrintDataWindow's
  // answer (1 or -1).
  std::int32_t print() override;
  // DataWindow.Print.DocumentName, or the DataObject when that is "!", "?" or blank.
  std::string get_document_name() override;
  std::int32_t get_ds_orientation();
  // `p_snomearquivo` (a Windows path without extension) + ".prn" gets the DataStore's PostScript,
  // + ".pdf" the PDF Ghostscript makes of it. 1, or -1 after a message (the caller gets no text).
  // Only the Ghostscript this call started is ended when it overruns.
  std::int32_t print_gs(const std::string& p_snomearquivo);

 private:
  platform::rt::Session& session_;
  platform::dw::PrintServices& services_;
  GhostscriptOptions gs_;
};

}  // namespace quorin
