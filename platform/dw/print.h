// Printing of DataWindow objects: the layout of the primary buffer's rows by the object's bands,
// groups and controls into pages, written as a PostScript document (print_postscript.cpp), print
// jobs that gather the pages of several DataStores (PrintOpen / PrintDataWindow / PrintClose /
// Print), and the services outside the engine that a job needs: turning PostScript into PDF and
// handing a document to a printer. Those services are an interface here; the printing layer
// fills it (Ghostscript, the printer store). Not here: printers, spooling and PDF back-ends.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dw {

class DataStore;

// What printing needs from outside the engine.
class PrintServices {
 public:
  virtual ~PrintServices() = default;
  // Turns the PostScript file into the PDF file (both host paths). "" on success, else why.
  virtual std::string distill(const std::string& postscript_path, const std::string& pdf_path) = 0;
  // Hands a finished document to the printer of that name ("" for the session's print target).
  // "" on success, else why.
  virtual std::string spool(const std::string& printer, const std::string& document_name,
                            std::string_view postscript) = 0;
};

// One laid-out page: PostScript drawing commands in the document's coordinates.
struct PrintedPage {
  std::string body;
  double width = 0, height = 0;  // points
};

// The pages of the DataStore's primary buffer: the header band at the top of every page, the
// footer band at its bottom, group headers and trailers around their rows (a group with
// newpage=yes starts each of its groups on a new page), the detail band once per row and the
// summary band after the last row. Page() and PageCount() read the page being drawn. Drawing is
// deterministic: the same rows give the same text.
std::vector<PrintedPage> layout_pages(DataStore& ds);

// A whole PostScript document of pages (DSC comments, base-35 fonts re-encoded to ISO Latin-1,
// no dates), titled `title`.
std::string postscript_document(const std::vector<PrintedPage>& pages, std::string_view title);

// The document of one DataStore.
inline std::string render_postscript(DataStore& ds, std::string_view title = "") {
  return postscript_document(layout_pages(ds), title);
}

// A PostScript string literal of a UTF-8 text: "(" ... ")", the text in ISO Latin-1 (other
// characters as "?"), parentheses and backslashes escaped and bytes outside printable ASCII as
// octal escapes, so that no text can end the literal or inject operators.
std::string postscript_string(std::string_view utf8);

// Print jobs of a session (PrintOpen, PrintDataWindow, PrintClose, PrintCancel): each job
// gathers pages until it is closed, then goes to its printer in one document.
class PrintJobs {
 public:
  explicit PrintJobs(PrintServices* services) : services_(services) {}
  // A new job; its number (1, 2, ...). `printer` "" prints to the session's print target.
  long open(std::string name, std::string printer = "");
  // Adds the DataStore's pages to the job. 1, or -1 for a job that is not open.
  int print_datawindow(long job, DataStore& ds);
  // Sends the job's document to its printer and ends the job. 1, or -1 (not open, no pages'
  // printer, a failed spool: last_error()).
  int close(long job);
  // Ends the job without printing. 1 or -1.
  int cancel(long job);
  const std::string& last_error() const { return last_error_; }

 private:
  struct Job {
    std::string name, printer;
    std::vector<PrintedPage> pages;
  };
  PrintServices* services_;
  std::map<long, Job> jobs_;
  long next_ = 1;
  std::string last_error_;
};

// Print of a DataStore: one job of its own (named by DataWindow.Print.DocumentName, printed to
// DataWindow.Printer or the session's target). 1, or -1 with `error`.
int print_datastore(DataStore& ds, PrintServices& services, std::string& error);

// SaveAs PDF! by distilling: the PostScript of the DataStore, distilled by `services` into a file
// beside `pdf_path` and renamed into place, so that a failure leaves no partial PDF. "" or why.
std::string save_as_pdf(DataStore& ds, PrintServices& services, const std::string& pdf_path);

}  // namespace platform::dw
