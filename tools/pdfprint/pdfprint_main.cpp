// quorin_pdfprint: one letter of text made into a PDF through the PDF back-end the settings name
// (QUORIN/PDF: PDFCREATOR, PDF995 or ADOBE), as a business object's print asks the generator base
// for it: a session on the drive of QUORIN_DRIVE, connected from its settings file, with the
// printing installed; the letter's page goes to the printer the back-end names and the PDF to a
// new temporary file. Prints the back-end's word, the PDF's Windows path and its host path,
// separated by tabs; the back-end's text and status 1 when it fails, 2 for bad arguments. For the demo and its test, not a print service.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/app_globals.h"
#include "base/db_session.h"
#include "base/session_drive.h"
#include "objects/system_library.h"
#include "platform/win/environment.h"
#include "platform/win/paths.h"
#include "printing/printing_setup.h"
#include "printing/u_nv_pdf_gen.h"
#include "printing/u_nv_printer.h"

namespace {

namespace rt = platform::rt;
namespace win = platform::win;

// A letter of one line: its Print sends one page of PostScript to the printer the back-end set.
class Letter : public quorin::pdf_rich_text {
 public:
  Letter(win::DriveMap drive, std::string text) : drive_(std::move(drive)), text_(std::move(text)) {}
  std::int32_t print(std::int32_t /*copies*/, const std::string& /*range*/, bool /*collate*/,
                     bool /*cancel*/) override {
    // The text is a PostScript string: its backslashes and parentheses are escaped.
    std::string escaped;
    for (char c : text_) {
      if (c == '\\' || c == '(' || c == ')') escaped += '\\';
      escaped += c;
    }
    const std::string ps = "%!PS-Adobe-3.0\n/Helvetica findfont 14 scalefont setfont 72 700 moveto (" + escaped +
                           ") show showpage\n";
    const std::string why = quorin::u_nv_printer(drive_).spool(printer_, "Carta", ps);
    if (!why.empty()) std::cerr << "quorin_pdfprint: " << why << "\n";
    return why.empty() ? 1 : -1;
  }
  std::string get_documentname() override { return "Carta"; }
  void set_target_printer(const std::string& printer) override { printer_ = printer; }

 private:
  win::DriveMap drive_;
  std::string text_;
  std::string printer_;
};

int run(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: quorin_pdfprint TEXTO\n";
    return 2;
  }
  win::ProcessEnvironment env;
  const win::DriveMap drive(env);
  if (win::drive_exists(drive) != win::error_success) {
    std::cerr << "quorin_pdfprint: a unidade " << drive.root().string() << " (QUORIN_DRIVE) não existe\n";
    return 2;
  }
  rt::Session session(std::make_shared<rt::ClassRegistry>(), quorin::system_library_list(),
                      std::string(quorin::library_application_name));
  quorin::set_session_drive(session, drive);
  std::optional<quorin::u_nv_ini> ini;
  std::string erro;
  if (!quorin::uof_dbconnect(session, ini, erro)) {
    std::cerr << "quorin_pdfprint: " << erro << "\n";
    return 1;
  }
  quorin::install_printing(session);
  quorin::u_nv_pdf_gen base(session);
  std::optional<std::string> why;
  std::unique_ptr<quorin::u_nv_pdf_gen> gen = base.getpdfobject(why);
  const std::string word = quorin::u_nv_pdf_gen::pdf_component(session);
  std::optional<std::string> folder, name;
  Letter letter(drive, argv[1]);
  const bool made = gen && gen->printtemp(letter, folder, name, why);
  quorin::uof_dbdisconnect(session);
  if (!made) {
    std::cerr << "quorin_pdfprint: " << word << ": " << why.value_or("falha sem texto") << "\n";
    return 1;
  }
  const std::string pdf = *folder + *name;
  std::cout << word << "\t" << pdf << "\t" << drive.map_path(pdf).string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quorin_pdfprint: " << e.what() << "\n";
    return 1;
  }
}
