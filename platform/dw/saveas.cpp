// SaveAs: the primary buffer written to a file as tab-separated text, CSV, XML, an HTML table or
// SQL INSERT statements. The file is written under a temporary name in its own folder and renamed
// over the final name only when every byte is on disk, so a failure leaves the old file (or none)
// and never half a file. Paths are host paths: the caller maps Windows paths. PDF goes through
// print.h's distilling; the other printing types answer -1, Describe's XML (export_xml.cpp).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dw/datastore.h"
#include "platform/dw/exchange.h"
#include "platform/dw/print.h"
#include "platform/runtime/strings.h"

namespace platform::dw {

namespace {

// Writes `bytes` to `path` through a temporary file in the same folder and a rename. "" on
// success, else why it failed. The temporary name is short (".saveas-" and six letters) rather
// than derived from the file's, so that any name the file system takes, up to its 255 bytes,
// can be saved.
std::string write_file_atomically(const std::string& path, std::string_view bytes) {
  if (path.empty() || path.back() == '/') return "no file name";
  const std::size_t slash = path.rfind('/');
  std::string tmpl = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".saveas-XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return std::string("cannot create a file beside it: ") + std::strerror(errno);
  struct Cleanup {
    int fd;
    std::string name;
    bool done = false;
    ~Cleanup() {
      if (fd >= 0) ::close(fd);
      if (!done) ::unlink(name.c_str());
    }
  } file{fd, tmpl};
  // The file keeps the mode of the one it replaces, else the usual mode of a new file.
  struct stat st {};
  const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) return std::string("cannot set the file's mode: ") + std::strerror(errno);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string("cannot write: ") + std::strerror(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return std::string("cannot write: ") + std::strerror(errno);
  const int closed = ::close(file.fd);
  file.fd = -1;
  if (closed != 0) return std::string("cannot write: ") + std::strerror(errno);
  if (::rename(tmpl.c_str(), path.c_str()) != 0)
    return std::string("cannot put the file in place: ") + std::strerror(errno);
  file.done = true;
  return {};
}

// An SQL name as written: plain names as they are, others between double quotes.
std::string sql_name(std::string_view name) {
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') plain = false;
  if (plain) return std::string(name);
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

// The column of the update table a column stands for: its database name without the table.
std::string db_column(const Column& c) {
  const std::string& db = c.dbname.empty() ? c.name : c.dbname;
  const auto dot = db.rfind('.');
  return dot == std::string::npos ? db : db.substr(dot + 1);
}

// A qualified table name ("dbo.employee") with each part as a name.
std::string sql_table(std::string_view table) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto dot = table.find('.', start);
    if (!out.empty()) out += '.';
    out += sql_name(table.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// The text of the header band's label of a column (`<column>_t`), else its name.
std::string heading_of(const Model& m, const Column& c) {
  if (const Control* t = m.control(c.name + "_t"); t && t->kind == "text" && t->has("text"))
    return t->get("text");
  return c.name;
}

}  // namespace

int DataStore::save_as(const std::string& file, SaveAsType type, bool headings) {
  last_error_.clear();
  const auto fail = [&](std::string why) {
    last_error_ = "SaveAs " + std::string(saveas_type_name(type)) + " '" + file + "': " + std::move(why);
    return -1;
  };
  const auto& columns = model_.table.columns;
  std::string out;
  switch (type) {
    case SaveAsType::Text:
    case SaveAsType::CSV: {
      const bool csv = type == SaveAsType::CSV;
      const char sep = csv ? ',' : '\t';
      const auto field = [&](const std::string& s) { return csv ? csv_field(s) : s; };
      if (headings) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
          if (c > 0) out += sep;
          out += field(columns[c].name);
        }
        out += "\r\n";
      }
      for (const Row& r : primary_) {
        for (std::size_t c = 0; c < r.size(); ++c) {
          if (c > 0) out += sep;
          out += field(export_text(r.value(c)));
        }
        out += "\r\n";
      }
      break;
    }
    case SaveAsType::HTMLTable: {
      out += "<table border=\"1\">\r\n";
      if (headings) {
        out += "<tr>";
        for (const Column& c : columns) out += "<th>" + html_escaped(heading_of(model_, c)) + "</th>";
        out += "</tr>\r\n";
      }
      for (const Row& r : primary_) {
        out += "<tr>";
        for (std::size_t c = 0; c < r.size(); ++c)
          out += "<td>" + html_escaped(export_text(r.value(c))) + "</td>";
        out += "</tr>\r\n";
      }
      out += "</table>\r\n";
      break;
    }
    case SaveAsType::SQLInsert: {
      const std::string table = rt::trim(model_.table.update.value_or(""), true);
      if (table.empty()) return fail("the object has no update table");
      std::vector<std::size_t> chosen;
      for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c].update) chosen.push_back(c);
      if (chosen.empty())
        for (std::size_t c = 0; c < columns.size(); ++c) chosen.push_back(c);
      std::string head = "INSERT INTO " + sql_table(table) + " (";
      for (std::size_t k = 0; k < chosen.size(); ++k)
        head += (k ? ", " : " ") + sql_name(db_column(columns[chosen[k]]));
      head += " ) VALUES (";
      for (const Row& r : primary_) {
        out += head;
        for (std::size_t k = 0; k < chosen.size(); ++k)
          out += (k ? ", " : " ") + sql_literal(r.value(chosen[k]));
        out += " );\r\n";
      }
      break;
    }
    case SaveAsType::XML: {
      XmlExport x = export_xml_document(*this, true);
      if (!x.error.empty()) return fail(x.error);
      auto bytes = encode_text(x.text, x.encoding);
      if (!bytes) return fail("the encoding " + x.encoding + " cannot be written");
      out = std::move(*bytes);
      break;
    }
    case SaveAsType::PDF: {
      if (!print_services_) return fail("no PDF distiller is set for this DataStore");
      if (std::string why = save_as_pdf(*this, *print_services_, file); !why.empty()) return fail(why);
      return 1;
    }
    default:
      return fail("this save type is not supported");
  }
  if (std::string why = write_file_atomically(file, out); !why.empty()) return fail(why);
  return 1;
}

}  // namespace platform::dw
