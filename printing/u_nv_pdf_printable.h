// The printable documents of the PDF back-ends: u_nv_pdf_printable (the base) and
// u_nv_pdf_printable_ds, a DataStore owned by the caller, with its print job on the session's
// print target and its conversion to PDF through Ghostscript (print_gs), and
// u_nv_pdf_printable_rtf, a rich-text control owned by the caller. Not here: the back-ends.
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
  // The printer the next print names ("" for the session's print target): a back-end sets it, so
  // that its job never depends on a shared default.
  std::string target_printer;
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

// What a rich-text control offers the back-ends: its Print (copies, page range, collate, cancel
// dialog) and the document name it gives through get_documentname.
class pdf_rich_text {
 public:
  virtual ~pdf_rich_text() = default;
  virtual std::int32_t print(std::int32_t copies, const std::string& page_range, bool collate,
                             bool cancel_dialog) = 0;
  virtual std::string get_documentname() = 0;
  // The printer the next Print names ("" for the session's print target); a back-end sets it.
  virtual void set_target_printer(const std::string& /*printer*/) {}
};

class u_nv_pdf_printable_rtf : public u_nv_pdf_printable {
 public:
  pdf_rich_text* io_richtext = nullptr;

  void load(pdf_rich_text& richtext) { io_richtext = &richtext; }
  // The control's Print to the printer the back-end named (target_printer): one copy, all pages,
  // no collation, no cancel dialog. -1 without one.
  std::int32_t print() override {
    if (!io_richtext) return -1;
    io_richtext->set_target_printer(target_printer);
    return io_richtext->print(1, "", false, false);
  }
  std::string get_document_name() override { return io_richtext ? io_richtext->get_documentname() : ""; }
};

}  // namespace quorin
