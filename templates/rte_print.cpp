// rte_print_document: the pages of a rich-text control and their print job.
#include "templates/rte_print.h"

#include <cstdio>
#include <vector>

#include "platform/dw/print.h"
#include "printing/u_nv_printer.h"

namespace quorin {

namespace {

constexpr double page_width = 595.28, page_height = 841.89;

std::string pt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The number of characters of a UTF-8 text (each prints as one Latin-1 glyph or "?").
std::size_t glyphs(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

const char* face(bool bold, bool italic) {
  if (bold && italic) return "/QCourier-BoldOblique";
  if (bold) return "/QCourier-Bold";
  if (italic) return "/QCourier-Oblique";
  return "/QCourier";
}

struct Piece {
  std::string text;
  bool bold, italic;
};

}  // namespace

std::string rte_print_document::postscript() const {
  std::vector<platform::dw::PrintedPage> pages;
  std::string body;
  double y = page_height - margin;
  int column = 0;
  const auto new_line = [&] {
    column = 0;
    y -= line_height;
    if (y < margin) {
      pages.push_back({body, page_width, page_height});
      body.clear();
      y = page_height - margin;
    }
  };
  const auto place = [&](const Piece& p) {
    const int n = static_cast<int>(glyphs(p.text));
    // A word that does not fit goes to the next line, unless it starts one (then it is cut).
    if (column > 0 && column + n > columns) new_line();
    body += pt(margin + column * font_size * 0.6) + " " + pt(y - line_height) + " " +
            pt(n * font_size * 0.6 + 1) + " " + pt(line_height) + " " + pt(font_size) + " " + face(p.bold, p.italic) +
            " 0 " + platform::dw::postscript_string(p.text) + " QT\n";
    column += n;
  };
  for (rte_band band : {rte_band::header, rte_band::detail, rte_band::footer}) {
    for (const auto& paragraph : rte_.paragraphs(band)) {
      for (const auto& run : paragraph) {
        const std::string text = run.is_field() ? "{" + run.field + "}" : run.text;
        // Words with the blanks that follow them, so that a line breaks between words.
        std::size_t at = 0;
        while (at < text.size()) {
          std::size_t end = text.find(' ', at);
          end = end == std::string::npos ? text.size() : text.find_first_not_of(' ', end);
          if (end == std::string::npos) end = text.size();
          std::string word = text.substr(at, end - at);
          for (char& c : word)
            if (c == '\t') c = ' ';
          // A word longer than a line is cut into lines (at character boundaries).
          while (glyphs(word) > static_cast<std::size_t>(columns)) {
            std::size_t cut = 0;
            for (std::size_t g = 0; cut < word.size() && g < static_cast<std::size_t>(columns); ++g) {
              ++cut;
              while (cut < word.size() && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) ++cut;
            }
            if (column > 0) new_line();
            place({word.substr(0, cut), run.bold, run.italic});
            new_line();
            word = word.substr(cut);
          }
          if (!word.empty()) place({word, run.bold, run.italic});
          at = end;
        }
      }
      new_line();
    }
  }
  if (!body.empty() || pages.empty()) pages.push_back({body, page_width, page_height});
  return platform::dw::postscript_document(pages, document_name_);
}

std::int32_t rte_print_document::print(std::int32_t copies, const std::string& /*page_range*/, bool /*collate*/,
                                       bool /*cancel_dialog*/) {
  const std::string ps = postscript();
  for (std::int32_t i = 0; i < (copies < 1 ? 1 : copies); ++i) {
    last_error_ = u_nv_printer(drive_).spool(printer_, document_name_, ps);
    if (!last_error_.empty()) return -1;
  }
  return 1;
}

}  // namespace quorin
