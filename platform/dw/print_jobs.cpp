// Print jobs and SaveAs PDF!: the pages of DataStores gathered into one PostScript document and
// handed to the print services (a printer, or Ghostscript for a PDF). The PDF is distilled into a
// file beside its final name and renamed into place, so a failed distill leaves no partial file.
// Not here: the layout (print_postscript.cpp) and the services themselves (the printing layer).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dw/datastore.h"
#include "platform/dw/print.h"

namespace platform::dw {

namespace {

// A new empty file named like `tmpl` (its XXXXXX replaced) with the suffix; "" when it cannot be
// made.
std::string make_temp(const std::string& folder, const char* suffix) {
  std::string name = folder + ".print-XXXXXX" + suffix;
  const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) return "";
  ::close(fd);
  return name;
}

std::string write_all(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string("cannot write the PostScript: ") + std::strerror(errno);
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  return ok && closed ? "" : "cannot write the PostScript";
}

bool looks_like_pdf(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[5] = {};
  const bool ok = std::fread(head, 1, 5, f) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
  std::fclose(f);
  return ok;
}

// A property as DataStore::describe answers it, "" when unset ("!" / "?").
std::string property(DataStore& ds, std::string_view name) {
  std::string v = ds.describe(name);
  if (v == "!" || v == "?") return "";
  if (v.size() >= 2 && (v.front() == '\'' || v.front() == '"') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

long PrintJobs::open(std::string name, std::string printer) {
  const long id = next_++;
  jobs_[id] = Job{std::move(name), std::move(printer), {}};
  last_error_.clear();
  return id;
}

int PrintJobs::print_datawindow(long job, DataStore& ds) {
  const auto it = jobs_.find(job);
  if (it == jobs_.end()) {
    last_error_ = "print job " + std::to_string(job) + " is not open";
    return -1;
  }
  auto pages = layout_pages(ds);
  for (auto& p : pages) it->second.pages.push_back(std::move(p));
  last_error_.clear();
  return 1;
}

int PrintJobs::close(long job) {
  const auto it = jobs_.find(job);
  if (it == jobs_.end()) {
    last_error_ = "print job " + std::to_string(job) + " is not open";
    return -1;
  }
  Job done = std::move(it->second);
  jobs_.erase(it);
  if (!services_) {
    last_error_ = "no printer is available";
    return -1;
  }
  if (done.pages.empty()) {
    last_error_.clear();
    return 1;  // nothing was printed: no document goes to the printer
  }
  const std::string why = services_->spool(done.printer, done.name, postscript_document(done.pages, done.name));
  last_error_ = why;
  return why.empty() ? 1 : -1;
}

int PrintJobs::cancel(long job) {
  if (jobs_.erase(job) == 0) {
    last_error_ = "print job " + std::to_string(job) + " is not open";
    return -1;
  }
  last_error_.clear();
  return 1;
}

int print_datastore(DataStore& ds, PrintServices& services, std::string& error) {
  PrintJobs jobs(&services);
  std::string name = property(ds, "DataWindow.Print.DocumentName");
  if (name.empty()) name = ds.dataobject();
  const long job = jobs.open(name, property(ds, "DataWindow.Printer"));
  jobs.print_datawindow(job, ds);
  const int r = jobs.close(job);
  error = jobs.last_error();
  return r;
}

std::string save_as_pdf(DataStore& ds, PrintServices& services, const std::string& pdf_path) {
  if (pdf_path.empty() || pdf_path.back() == '/') return "no file name";
  const std::size_t slash = pdf_path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : pdf_path.substr(0, slash + 1);
  std::string title = property(ds, "DataWindow.Print.DocumentName");
  if (title.empty()) title = ds.dataobject();
  const std::string ps = make_temp(folder, ".ps");
  if (ps.empty()) return std::string("cannot create a file beside it: ") + std::strerror(errno);
  struct Remove {
    std::string path;
    ~Remove() {
      if (!path.empty()) ::unlink(path.c_str());
    }
  } remove_ps{ps}, remove_pdf{};
  if (std::string why = write_all(ps, render_postscript(ds, title)); !why.empty()) return why;
  remove_pdf.path = make_temp(folder, ".pdf");
  if (remove_pdf.path.empty()) return std::string("cannot create a file beside it: ") + std::strerror(errno);
  if (std::string why = services.distill(ps, remove_pdf.path); !why.empty()) return why;
  if (!looks_like_pdf(remove_pdf.path)) return "the distiller wrote no PDF";
  if (::rename(remove_pdf.path.c_str(), pdf_path.c_str()) != 0)
    return std::string("cannot put the file in place: ") + std::strerror(errno);
  remove_pdf.path.clear();
  return "";
}

}  // namespace platform::dw
