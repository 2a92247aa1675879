// u_nv_pdf_creator: the PDFCreator back-end. A job enters the machine-wide queue (the named mutex
// "PDFCreator"), starts the PDFCreator program through its automation server
// "PDFCreator.clsPDFCreator", sets its options so that the job is saved without a dialog as
// folder + name + ".pdf", prints the document to the printer "PDFCreator", polls the program's
// job count until the job is done or the time is up, and retries a job whose file did not appear
// (five times at most, each retry logged in `err`). Every exit after the queue was entered, a
// runtime error included, leaves the queue and ends the program this job started; programs of the
// same name that this job did not start are left alone. Waits use a monotonic clock that tests
// replace. Not here: the automation server itself (a stand-in lives in printing/standins).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "printing/u_nv_pdf_gen.h"
#include "printing/u_ole.h"
#include "winsvc/u_nv_mutex.h"

namespace quorin {

// The clock and the pauses of a job; tests shorten them.
struct pdf_creator_timing {
  std::chrono::milliseconds poll{500};          // between two looks at the job count
  std::chrono::milliseconds queue_wait{60000};  // the longest wait for the queue
  std::chrono::milliseconds retry_pause{500};   // times the retry's number, before it
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
};

class u_nv_pdf_creator : public u_nv_pdf_gen {
 public:
  static constexpr const char* progid = "PDFCreator.clsPDFCreator";
  static constexpr const char* program_name = "PDFCreator.exe";

  // Reads the logging switch (QUORIN/PDFCreatorLog of the settings table, "N" when missing).
  explicit u_nv_pdf_creator(platform::rt::Session& session, pdf_creator_timing timing = {});
  ~u_nv_pdf_creator() override;

  // Whether the automation server can be created (asked afresh on every call).
  bool cangenerate(std::optional<std::string>& erro) override;
  bool print(pdf_rich_text& richtext, const std::string& spasta, const std::string& snomearquivo,
             std::optional<std::string>& erro) override;
  bool print(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
             std::optional<std::string>& erro) override;
  // Logs the retry, waits and prints again; FALSE once five retries were made.
  bool retryprint(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
                  std::optional<std::string>& erro);

  bool isretring() const { return i_nretry > 0; }
  bool canretry() const { return i_nretry < 5; }
  std::int32_t countretries() const { return i_nretry; }

  // The session's printer name and logging switch.
  static constexpr const char* spdfprinter = "PDFCreator";

 protected:
  // The job names the PDFCreator printer; the user's default printer is not touched.
  bool setpdfprinterasdefaultprinter(const std::string& as_printerpdf) override;
  bool restoredefaultprinter() override { return true; }

 private:
  friend struct pdf_creator_job_guard;
  // Enters the queue and creates the automation object. FALSE with the queue left.
  bool instanciate(u_ole& pdfcreator, std::optional<std::string>& erro);
  // Starts the program (twice at most); FALSE with `erro` and the queue left.
  bool start(u_ole& pdfcreator, std::optional<std::string>& erro);
  // Ends the program this job started and leaves the queue (once). Always TRUE.
  bool finish(u_ole& pdfcreator, std::optional<std::string>& erro);

  bool attempt(u_nv_pdf_printable& doc, const std::string& spasta, const std::string& snomearquivo,
               std::optional<std::string>& erro);
  void pause(std::chrono::milliseconds ms);
  std::vector<std::int32_t> running_programs();
  void end_own_programs();

  std::int32_t i_nretry = 0;
  std::unique_ptr<u_nv_mutex> mutex;
  bool in_queue_ = false;
  std::vector<std::int32_t> programs_before_;  // the program's processes before this job's start
  std::vector<std::int32_t> own_programs_;     // the processes this job's start made
  pdf_creator_timing timing_;
};

}  // namespace quorin
