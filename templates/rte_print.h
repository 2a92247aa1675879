// rte_print_document: a rich-text control (richtextedit) as the PDF back-ends print it: its Print
// lays the header, detail and footer bands out as pages of Courier (monospaced, so lines wrap at
// words by exact widths without font metrics of ours), bold and italic as its bold and oblique
// faces, fields as "{name}", and sends the PostScript to the printer the back-end named (or the
// default printer). Not a page designer: no tabs stops, sizes, colours or pictures.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/paths.h"
#include "printing/u_nv_pdf_printable.h"
#include "templates/richtextedit.h"

namespace quorin {

class rte_print_document : public pdf_rich_text {
 public:
  static constexpr double font_size = 11;        // points
  static constexpr double line_height = 14;      // points
  static constexpr double margin = 56;           // points, on every side of an A4 page
  static constexpr int columns = 73;             // characters of Courier 11 a line holds

  rte_print_document(richtextedit& rte, platform::win::DriveMap drive, std::string document_name)
      : rte_(rte), drive_(std::move(drive)), document_name_(std::move(document_name)) {}

  // One job of `copies` documents (at least one); the page range, collation and cancel dialog
  // have no meaning here. 1, or -1 when the printer refused the job (last_error()).
  std::int32_t print(std::int32_t copies, const std::string& page_range, bool collate, bool cancel_dialog) override;
  std::string get_documentname() override { return document_name_; }
  void set_target_printer(const std::string& printer) override { printer_ = printer; }

  // The PostScript document of the control.
  std::string postscript() const;
  const std::string& last_error() const { return last_error_; }

 private:
  richtextedit& rte_;
  platform::win::DriveMap drive_;
  std::string document_name_;
  std::string printer_;
  std::string last_error_;
};

}  // namespace quorin
