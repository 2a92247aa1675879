// u_nv_pdf995: the PDF995 back-end. It prints a rich-text control to the printer "PDF995" after
// pointing PDF995's settings file at the output ("Output File") and at a completion script that
// the Windows script host runs when the file is written ("ProcessPDF"); the script deletes the
// registry flag "generating" that marks a running job, and the job waits for that. The flag is
// tested and set in one step of the registry store, so two jobs never run at once; it is cleared,
// with the settings file's values put back, on every exit that leaves no job running. Waits use
// a monotonic clock and a time of day that tests replace. Not here: DataStores (the base answers
// FALSE), PDF995 itself (a stand-in lives in printing/standins).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "printing/u_nv_pdf_gen.h"

namespace quorin {

// The clocks of a PDF995 job; tests shorten and replace them.
struct pdf995_timing {
  std::chrono::milliseconds poll{100};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  // Seconds since midnight (the flag holds "hh:mm:ss").
  std::function<long()> time_of_day;
  std::function<void(std::chrono::milliseconds)> sleep;
};

class u_nv_pdf995 : public u_nv_pdf_gen {
 public:
  static constexpr const char* flag_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorin\\PDF995";
  static constexpr const char* flag_value = "generating";
  static constexpr const char* path_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\PDF995";

  explicit u_nv_pdf995(platform::rt::Session& session, pdf995_timing timing = {});

  bool cangenerate(std::optional<std::string>& as_error) override;
  // The "Path" value of PDF995's key; null when it cannot be read.
  std::optional<std::string> get_pdf995_path();
  bool print(pdf_rich_text& ao_rte, const std::string& as_folder, const std::string& as_file_name,
             std::optional<std::string>& as_error) override;
  using u_nv_pdf_gen::print;

  // The completion script's full path.
  const std::string& clearflagscript() const;

 private:
  std::optional<std::string> get_pdf995_ini();
  // Takes the flag for this job: TRUE once it was absent (or stale: over 300 seconds old) and is
  // now this job's, FALSE when another job kept it for `al_timeout` seconds after its start.
  bool acquire(long al_timeout);
  // Waits until the flag is gone (the script ran): FALSE when it stays `al_timeout` seconds after
  // this job's start.
  bool wait_for_conclusion(long al_timeout);
  void clear_flag();
  long seconds_since(long start) const;

  pdf995_timing timing_;
  long started_ = 0;  // this job's start, seconds since midnight
};

}  // namespace quorin
