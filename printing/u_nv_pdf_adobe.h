// u_nv_pdf_adobe: the Acrobat Distiller back-end. It stores the output path under Distiller's
// "PrinterJobControl" for this program, prints a rich-text control to the printer "Adobe PDF" and
// waits for the file Distiller writes. Jobs queue through the named mutex "AdobePDF", since
// Distiller takes one path per program. Distiller is found by its InstallPath of version 8, 7 or
// 6 and its acrodist.exe; the success lasts for the session. Not here: DataStores (the base
// answers FALSE), Distiller itself (a stand-in lives in printing/standins).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "printing/u_nv_pdf_gen.h"

namespace quorin {

struct pdf_adobe_timing {
  std::chrono::milliseconds poll{100};
  std::chrono::milliseconds queue_wait{60000};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
};

class u_nv_pdf_adobe : public u_nv_pdf_gen {
 public:
  static constexpr const char* spdfprinter = "Adobe PDF";
  static constexpr const char* distiller_key = "HKEY_CURRENT_USER\\Software\\Adobe\\Acrobat Distiller\\";

  explicit u_nv_pdf_adobe(platform::rt::Session& session, pdf_adobe_timing timing = {})
      : u_nv_pdf_gen(session), timing_(std::move(timing)) {}

  bool cangenerate(std::optional<std::string>& erro) override;
  bool print(pdf_rich_text& richtext, const std::string& spasta, const std::string& snomearquivo,
             std::optional<std::string>& erro) override;
  using u_nv_pdf_gen::print;

 private:
  pdf_adobe_timing timing_;
};

}  // namespace quorin
