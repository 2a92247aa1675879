// u_nv_pdf_gen: the base of the PDF back-ends. It chooses the back-end from the setting
// QUORIN/PDF (getpdfobject), prints a document to a new temporary PDF (printtemp) and switches the
// default printer for the back-ends that print through it. The back-ends themselves (PDFCreator,
// PDF995, Adobe) are made through the session's back-end makers (set_pdf_backend_maker); a word
// whose back-end this build does not have answers null with a clear text. The default printer of
// the user is never switched: the "switch" chooses the printer the back-end's job names
// (job_printer), so that other jobs of the machine keep their printer. Not here: the
// printable documents (u_nv_pdf_printable.h) and the printers (u_nv_printer.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/session.h"
#include "printing/u_nv_pdf_printable.h"
#include "printing/u_nv_printer.h"

namespace quorin {

class u_nv_pdf_gen {
 public:
  explicit u_nv_pdf_gen(platform::rt::Session& session);
  virtual ~u_nv_pdf_gen() = default;
  u_nv_pdf_gen(const u_nv_pdf_gen&) = delete;
  u_nv_pdf_gen& operator=(const u_nv_pdf_gen&) = delete;

  // Seconds a back-end waits for the driver to finish a job.
  std::int32_t waitprintmaxtime = 30;

  // The base can generate nothing: FALSE, `erro` untouched.
  virtual bool cangenerate(std::optional<std::string>& erro);
  virtual bool print(pdf_rich_text& richtext, const std::string& spasta, const std::string& snomearquivo,
                     std::optional<std::string>& erro);
  virtual bool print(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
                     std::optional<std::string>& erro);

  // Prints to a new temporary PDF ("\QUORIN\TEMP\....pdf"): TRUE with the folder (ending in "\")
  // and the file name; FALSE with both null.
  bool printtemp(pdf_rich_text& richtext, std::optional<std::string>& spasta,
                 std::optional<std::string>& snomearquivo, std::optional<std::string>& erro);
  bool printtemp(u_nv_pdf_printable& doc, std::optional<std::string>& spasta,
                 std::optional<std::string>& snomearquivo, std::optional<std::string>& erro);

  // The back-end the setting names ("ADOBE", "PDF995", anything else PDFCreator), when its
  // cangenerate answers TRUE; null otherwise (the reason in `as_error`). No other back-end is
  // tried.
  std::unique_ptr<u_nv_pdf_gen> getpdfobject(std::optional<std::string>& as_error);

  // The back-end word of the session ("?" until a setting was found), upper-cased.
  static std::string pdf_component(platform::rt::Session& session);

 protected:
  // Makes `as_printerpdf` the printer of this object's jobs: the default printer when it names
  // that one without regard to case, else the installed printer of exactly that name. FALSE (and
  // no job printer) for a printer that is not installed. The user's default printer is untouched.
  virtual bool setpdfprinterasdefaultprinter(const std::string& as_printerpdf);
  // The jobs go back to the default printer. Always TRUE.
  virtual bool restoredefaultprinter();
  // The printer this object's next job names; "" for the default printer.
  const std::string& job_printer() const { return job_printer_; }

  platform::rt::Session& session_;
  u_nv_printer printer_;

 private:
  template <class Doc>
  bool printtemp_of(Doc& doc, std::optional<std::string>& spasta, std::optional<std::string>& snomearquivo,
                    std::optional<std::string>& erro);

  std::string i_sprinterdefault = "?";
  std::string i_sprinterpdf;
  std::string job_printer_;
};

// Makes the back-end of a word ("ADOBE", "PDF995", "PDFCREATOR") for a session.
using pdf_backend_maker = std::function<std::unique_ptr<u_nv_pdf_gen>(platform::rt::Session&)>;
// The session's maker for a word; an empty maker takes it away.
void set_pdf_backend_maker(platform::rt::Session& session, const std::string& word, pdf_backend_maker maker);

}  // namespace quorin
