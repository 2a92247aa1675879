// u_nv_pdf_gen: the back-end choice, the temporary PDF and the default-printer switch.
#include "printing/u_nv_pdf_gen.h"

#include <map>
#include <utility>
#include <vector>

#include "base/session_drive.h"
#include "base/settings_lookup.h"
#include "platform/runtime/strings.h"
#include "winsvc/temp_files.h"
#include "winsvc/u_nv_file.h"

namespace quorin {

namespace rt = platform::rt;

// The session's back-end word and makers. External linkage: session state is found by its
// type's name.
struct PdfGenState {
  std::string ss_pdf_component = "?";
  std::map<std::string, pdf_backend_maker> makers;
};

u_nv_pdf_gen::u_nv_pdf_gen(rt::Session& session) : session_(session), printer_(session_drive(session)) {}

bool u_nv_pdf_gen::cangenerate(std::optional<std::string>& /*erro*/) { return false; }

bool u_nv_pdf_gen::print(pdf_rich_text&, const std::string&, const std::string&, std::optional<std::string>&) {
  return false;
}

bool u_nv_pdf_gen::print(u_nv_pdf_printable&, const std::string&, const std::string&, std::optional<std::string>&) {
  return false;
}

template <class Doc>
bool u_nv_pdf_gen::printtemp_of(Doc& doc, std::optional<std::string>& spasta,
                                std::optional<std::string>& snomearquivo, std::optional<std::string>& erro) {
  const auto& drive = session_drive(session_);
  const std::optional<std::string> temp = f_get_temp_file(session_, std::string("pdf"), drive);
  std::string folder, name;
  u_nv_file file(drive);
  if (!temp || !file.splitfullpathname(temp, folder, name)) {
    spasta.reset();
    snomearquivo.reset();
    return false;
  }
  folder = file.addbackslash(folder);
  if (!print(doc, folder, name, erro)) {
    spasta.reset();
    snomearquivo.reset();
    return false;
  }
  spasta = folder;
  snomearquivo = name;
  return true;
}

bool u_nv_pdf_gen::printtemp(pdf_rich_text& richtext, std::optional<std::string>& spasta,
                             std::optional<std::string>& snomearquivo, std::optional<std::string>& erro) {
  return printtemp_of(richtext, spasta, snomearquivo, erro);
}

bool u_nv_pdf_gen::printtemp(u_nv_pdf_printable& doc, std::optional<std::string>& spasta,
                             std::optional<std::string>& snomearquivo, std::optional<std::string>& erro) {
  return printtemp_of(doc, spasta, snomearquivo, erro);
}

std::string u_nv_pdf_gen::pdf_component(rt::Session& session) {
  auto& state = session.state<PdfGenState>();
  // A missing setting leaves "?", so the next call looks again; a found one stays.
  if (state.ss_pdf_component == "?")
    state.ss_pdf_component = rt::upper(f_busca_dupla_ini(session, "QUORIN", "PDF", "QUORIN", "PDF", "?"));
  return state.ss_pdf_component;
}

std::unique_ptr<u_nv_pdf_gen> u_nv_pdf_gen::getpdfobject(std::optional<std::string>& as_error) {
  const std::string word = pdf_component(session_);
  const std::string backend = word == "ADOBE" || word == "PDF995" ? word : "PDFCREATOR";
  auto& makers = session_.state<PdfGenState>().makers;
  const auto it = makers.find(backend);
  if (it == makers.end() || !it->second) {
    as_error = "Gerador de PDF " + backend + " não disponível.";
    return nullptr;
  }
  std::unique_ptr<u_nv_pdf_gen> made = it->second(session_);
  if (!made || !made->cangenerate(as_error)) return nullptr;
  return made;
}

bool u_nv_pdf_gen::setpdfprinterasdefaultprinter(const std::string& as_printerpdf) {
  i_sprinterdefault = printer_.of_getdefaultprinter().value_or("");
  i_sprinterpdf = as_printerpdf;
  job_printer_.clear();
  // Already the default (without regard to case): its jobs go there as they are.
  if (!i_sprinterdefault.empty() && rt::lower(i_sprinterdefault) == rt::lower(as_printerpdf)) {
    job_printer_ = i_sprinterdefault;
    return true;
  }
  std::vector<std::string> installed;
  if (printer_.of_getprinters(installed) < 0) return false;
  for (const std::string& name : installed)
    if (name == as_printerpdf) {
      job_printer_ = name;
      return true;
    }
  return false;
}

bool u_nv_pdf_gen::restoredefaultprinter() {
  job_printer_.clear();
  return true;
}

void set_pdf_backend_maker(rt::Session& session, const std::string& word, pdf_backend_maker maker) {
  auto& makers = session.state<PdfGenState>().makers;
  if (maker)
    makers[rt::upper(word)] = std::move(maker);
  else
    makers.erase(rt::upper(word));
}

}  // namespace quorin
