// Ghostscript as the engine's print services: PostScript distilled to PDF by the program that
// QUORIN_GHOSTSCRIPT names (default "gs", found on PATH), run with an argument vector (never a
// shell) under -dSAFER. Not here: printers and spooling of jobs (the printer store).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dw/print.h"

namespace quorin {

// The program and options of a Ghostscript run.
struct GhostscriptOptions {
  std::string program;  // "" reads QUORIN_GHOSTSCRIPT, else "gs"
  std::chrono::milliseconds timeout{120000};
};

// Runs the program with these arguments (argv[0] = the program) and waits for it, at most
// `timeout` (then it ends that process, and only it). "" when it exits with 0, else why (its
// exit status and the last lines it wrote to its error output).
std::string run_program(const std::string& program, const std::vector<std::string>& args,
                        std::chrono::milliseconds timeout);

// The arguments that turn `ps` into `pdf`: -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o PDF PS.
// A '%' in the output name is doubled (Ghostscript reads it as a page-number template) and a
// name starting with '-' is given as "./-..." so that neither can be read as an option.
std::vector<std::string> distill_arguments(const std::string& ps, const std::string& pdf);

class GhostscriptServices : public platform::dw::PrintServices {
 public:
  explicit GhostscriptServices(GhostscriptOptions options = {}) : options_(std::move(options)) {}
  std::string program() const;
  std::string distill(const std::string& postscript_path, const std::string& pdf_path) override;
  // No printer here: spooling belongs to the printer store.
  std::string spool(const std::string& printer, const std::string& document_name,
                    std::string_view postscript) override;

 private:
  GhostscriptOptions options_;
};

}  // namespace quorin
