// The print layout of a DataWindow object and its PostScript: the primary buffer's rows placed
// by bands, groups and controls onto pages, each control drawn in its box (text clipped and
// aligned by Ghostscript's base-35 fonts, so no font metrics are needed here), and the document
// around the pages. Only text, column, compute, line and rectangle controls are drawn; bitmaps,
// OLE, graphs and nested reports are left out of print. Not here: jobs and PDF (print_jobs.cpp).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dw/datastore.h"
#include "platform/dw/format.h"
#include "platform/dw/print.h"
#include "platform/runtime/error.h"

namespace platform::dw {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

double number_or(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? fallback : v;
}

// A coordinate as PostScript text: two decimals, the same on every machine.
std::string pt(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The object's units to points: PowerBuilder units (a pixel is 4.57 units across and 4 down at
// 96 dots an inch), pixels, thousandths of an inch or of a centimetre.
struct Units {
  int kind = 0;
  double x(double v) const { return kind == 0 ? v / 4.571428 * 0.75 : y_or_x(v); }
  double y(double v) const { return kind == 0 ? v / 4.0 * 0.75 : y_or_x(v); }

 private:
  double y_or_x(double v) const {
    switch (kind) {
      case 1: return v * 0.75;
      case 2: return v * 0.072;
      case 3: return v * 72.0 / 2540.0;
      default: return v;
    }
  }
};

// The expression with Page() and PageCount() (outside literals) replaced by the page's numbers.
std::string with_page_numbers(std::string_view e, long page, long pages) {
  std::string out;
  std::size_t i = 0;
  const auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < e.size()) {
    const char c = e[i];
    if (c == '\'' || c == '"') {
      const std::size_t end = e.find(c, i + 1);
      const std::size_t stop = end == std::string_view::npos ? e.size() : end + 1;
      out.append(e.substr(i, stop - i));
      i = stop;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) && (i == 0 || !ident(e[i - 1]))) {
      std::size_t j = i;
      while (j < e.size() && ident(e[j])) ++j;
      const std::string word = lower(e.substr(i, j - i));
      std::size_t k = j;
      while (k < e.size() && e[k] == ' ') ++k;
      if ((word == "page" || word == "pagecount") && k < e.size() && e[k] == '(') {
        std::size_t m = k + 1;
        while (m < e.size() && e[m] == ' ') ++m;
        if (m < e.size() && e[m] == ')') {
          out += std::to_string(word == "page" ? page : pages);
          i = m + 1;
          continue;
        }
      }
      out.append(e.substr(i, j - i));
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The base-35 font for a face, weight and slant.
std::string font_name(const Control& c) {
  const std::string face = lower(c.get("font.face"));
  const bool bold = number_or(c.get("font.weight"), 400) >= 600;
  const bool italic = c.get("font.italic") == "1";
  std::string family = "Helvetica", slant = "Oblique", roman;
  if (face.find("courier") != std::string::npos || face.find("mono") != std::string::npos) {
    family = "Courier";
  } else if (face.find("times") != std::string::npos || face.find("roman") != std::string::npos ||
             face.find("serif") != std::string::npos) {
    family = "Times";
    slant = "Italic";
    roman = "-Roman";
  }
  std::string name = "/Q" + family;
  if (bold && italic) return name + "-Bold" + slant;
  if (bold) return name + "-Bold";
  if (italic) return name + "-" + slant;
  return name + roman;
}

enum class Kind { Header, Detail, GroupHeader, Trailer, Summary };
struct Item {
  Kind kind;
  long row;     // the row the band is drawn for (0 when there is none)
  int level;    // group level of a group header or trailer
  double height;
  bool newpage;  // starts a new page when the page already holds something
};
struct Placed {
  const Item* item;
  double top;  // points from the top of the page
};

class Layout {
 public:
  explicit Layout(DataStore& ds) : ds_(ds), m_(ds.model()) {
    units_.kind = static_cast<int>(number_or(m_.datawindow.get("units"), 0));
    const std::string size = m_.datawindow.get("print.paper.size");
    width_ = 595.28;
    height_ = 841.89;  // A4, the default
    if (size == "1" || size == "2") {
      width_ = 612;
      height_ = 792;  // Letter
    } else if (size == "5") {
      width_ = 612;
      height_ = 1008;  // Legal
    }
    if (m_.datawindow.get("print.orientation") == "1") std::swap(width_, height_);
    const auto margin = [&](const char* key) {
      const std::string v = m_.datawindow.get(key);
      return v.empty() ? 18.0 : (std::string(key).find("left") != std::string::npos ||
                                         std::string(key).find("right") != std::string::npos
                                     ? units_.x(number_or(v, 0))
                                     : units_.y(number_or(v, 0)));
    };
    left_ = margin("print.margin.left");
    top_ = margin("print.margin.top");
    bottom_ = margin("print.margin.bottom");
  }

  std::vector<PrintedPage> run() {
    build_items();
    paginate();
    std::vector<PrintedPage> out;
    const long count = static_cast<long>(pages_.size());
    long last_row = 0;
    for (long p = 0; p < count; ++p) {
      const auto& placed = pages_[static_cast<std::size_t>(p)];
      long first = 0, last = 0;
      for (const auto& pl : placed)
        if (pl.item->row > 0) {
          if (first == 0) first = pl.item->row;
          last = pl.item->row;
        }
      if (first == 0) first = last = last_row;
      last_row = last;
      std::string body;
      draw_band("header", top_, first, p + 1, count, body);
      for (const auto& pl : placed) draw_band(band_of(*pl.item), pl.top, pl.item->row, p + 1, count, body);
      draw_band("footer", height_ - bottom_ - band_height("footer"), last, p + 1, count, body);
      out.push_back(PrintedPage{std::move(body), width_, height_});
    }
    return out;
  }

 private:
  double band_height(std::string_view band) const {
    const Section* s = m_.band(band);
    return s ? units_.y(number_or(s->get("height"), 0)) : 0;
  }
  static std::string band_of(const Item& it) {
    switch (it.kind) {
      case Kind::Header: return "header";
      case Kind::Detail: return "detail";
      case Kind::GroupHeader: return "header." + std::to_string(it.level);
      case Kind::Trailer: return "trailer." + std::to_string(it.level);
      case Kind::Summary: return "summary";
    }
    return "";
  }

  void build_items() {
    const long rows = ds_.row_count();
    const int levels = static_cast<int>(m_.groups.size());
    // starts[L][r]: row r begins a group of level L (or of an outer level).
    std::vector<std::vector<char>> starts(static_cast<std::size_t>(levels) + 1,
                                          std::vector<char>(static_cast<std::size_t>(rows) + 2, 0));
    for (int level = 1; level <= levels; ++level) {
      auto& s = starts[static_cast<std::size_t>(level)];
      if (level > 1) s = starts[static_cast<std::size_t>(level) - 1];
      for (long r = 1; r <= rows;) {
        const long g = ds_.find_group_change(r, level);
        if (g <= 0) break;
        s[static_cast<std::size_t>(g)] = 1;
        r = g + 1;
      }
      if (rows > 0) s[1] = 1;
      s[static_cast<std::size_t>(rows) + 1] = 1;  // the end closes every group
    }
    const auto group_height = [&](int level, const char* key) {
      const Section* g = m_.group(level);
      return g ? units_.y(number_or(g->get(key), 0)) : 0.0;
    };
    const auto group_newpage = [&](int level) {
      const Section* g = m_.group(level);
      return g && parse_bool_word(g->get("newpage")).value_or(false);
    };
    const double detail = band_height("detail");
    for (long r = 1; r <= rows; ++r) {
      for (int level = 1; level <= levels; ++level)
        if (starts[static_cast<std::size_t>(level)][static_cast<std::size_t>(r)])
          items_.push_back({Kind::GroupHeader, r, level, group_height(level, "header.height"),
                            r > 1 && group_newpage(level)});
      const long h = ds_.detail_height(r);
      items_.push_back({Kind::Detail, r, 0, h >= 0 ? units_.y(static_cast<double>(h)) : detail, false});
      for (int level = levels; level >= 1; --level)
        if (starts[static_cast<std::size_t>(level)][static_cast<std::size_t>(r) + 1])
          items_.push_back({Kind::Trailer, r, level, group_height(level, "trailer.height"), false});
    }
    items_.push_back({Kind::Summary, rows, 0, band_height("summary"), false});
  }

  void paginate() {
    const double body_top = top_ + band_height("header");
    const double body_bottom = height_ - bottom_ - band_height("footer");
    std::vector<Placed> page;
    double y = body_top;
    for (const Item& it : items_) {
      if (it.height <= 0 && it.kind != Kind::Detail) continue;
      if (!page.empty() && (it.newpage || y + it.height > body_bottom)) {
        pages_.push_back(std::move(page));
        page.clear();
        y = body_top;
      }
      page.push_back({&it, y});
      y += it.height;
    }
    if (!page.empty() || pages_.empty()) pages_.push_back(std::move(page));
  }

  std::string text_of(const Control& c, long row, long page, long pages) {
    try {
      if (c.kind == "text") {
        const std::string text = c.get("text");
        if (text.find('\t') == std::string::npos) return text;
        return ds_.evaluate_property(with_page_numbers(text, page, pages), row);
      }
      if (c.kind == "column") {
        if (row < 1 || row > ds_.row_count()) return "";
        return ds_.get_item_formatted_string(row, c.column_id());
      }
      if (c.kind == "compute") {
        const auto v = ds_.evaluate(with_page_numbers(c.get("expression"), page, pages), row);
        if (!v) return "";
        return format_value(*v, c.get("format"));
      }
    } catch (const rt::RuntimeError&) {
      return "";  // a row or column that is not there draws nothing
    }
    return "";
  }

  void draw_band(const std::string& band, double band_top, long row, long page, long pages,
                 std::string& out) {
    for (const Control& c : m_.controls) {
      if (lower(c.band()) != band) continue;
      if (c.has("visible")) {
        const std::string v = c.get("visible");
        const std::string shown = v.find('\t') == std::string::npos ? v : ds_.evaluate_property(v, row);
        if (shown == "0") continue;
      }
      const double x = left_ + units_.x(number_or(c.get("x"), 0));
      const double top = band_top + units_.y(number_or(c.get("y"), 0));
      const double w = units_.x(number_or(c.get("width"), 0));
      const double h = units_.y(number_or(c.get("height"), 0));
      if (c.kind == "line") {
        const double pen = std::max(0.5, units_.x(number_or(c.get("pen.width"), 1)));
        out += pt(left_ + units_.x(number_or(c.get("x1"), 0))) + " " +
               pt(height_ - band_top - units_.y(number_or(c.get("y1"), 0))) + " " +
               pt(left_ + units_.x(number_or(c.get("x2"), 0))) + " " +
               pt(height_ - band_top - units_.y(number_or(c.get("y2"), 0))) + " " + pt(pen) + " QL\n";
      } else if (c.kind == "rectangle" || c.kind == "roundrectangle") {
        const double pen = std::max(0.5, units_.x(number_or(c.get("pen.width"), 1)));
        out += pt(x) + " " + pt(height_ - top - h) + " " + pt(w) + " " + pt(h) + " " + pt(pen) + " QR\n";
      } else if (c.kind == "text" || c.kind == "column" || c.kind == "compute") {
        const std::string text = text_of(c, row, page, pages);
        if (text.empty()) continue;
        const double fh = number_or(c.get("font.height"), -10);
        const double size = fh < 0 ? -fh : (fh > 0 ? units_.y(fh) : 10);
        const std::string align = c.get("alignment");
        const int al = align == "1" ? 1 : align == "2" ? 2 : 0;
        out += pt(x) + " " + pt(height_ - top - h) + " " + pt(w) + " " + pt(h) + " " + pt(size) + " " +
               font_name(c) + " " + std::to_string(al) + " " + postscript_string(text) + " QT\n";
      }
    }
  }

  DataStore& ds_;
  const Model& m_;
  Units units_;
  double width_ = 0, height_ = 0, left_ = 0, top_ = 0, bottom_ = 0;
  std::vector<Item> items_;
  std::vector<std::vector<Placed>> pages_;
};

constexpr const char* prolog = R"ps(/QRE { findfont dup length dict begin
  { 1 index /FID ne { def } { pop pop } ifelse } forall
  /Encoding ISOLatin1Encoding def currentdict end definefont pop } bind def
/QHelvetica /Helvetica QRE /QHelvetica-Bold /Helvetica-Bold QRE
/QHelvetica-Oblique /Helvetica-Oblique QRE /QHelvetica-BoldOblique /Helvetica-BoldOblique QRE
/QTimes-Roman /Times-Roman QRE /QTimes-Bold /Times-Bold QRE
/QTimes-Italic /Times-Italic QRE /QTimes-BoldItalic /Times-BoldItalic QRE
/QCourier /Courier QRE /QCourier-Bold /Courier-Bold QRE
/QCourier-Oblique /Courier-Oblique QRE /QCourier-BoldOblique /Courier-BoldOblique QRE
% x y w h size font align string QT: the text in its box, clipped, aligned left, right or centre.
/QT { 12 dict begin /s exch def /al exch def /fn exch def /sz exch def
  /h exch def /w exch def /y exch def /x exch def
  gsave newpath x y moveto w 0 rlineto 0 h rlineto w neg 0 rlineto closepath clip newpath
  fn findfont sz scalefont setfont /sw s stringwidth pop def
  al 1 eq { x w add sw sub } { al 2 eq { x w sw sub 2 div add } { x } ifelse } ifelse
  y h sz 0.7 mul sub 2 div add moveto s show grestore end } bind def
% x1 y1 x2 y2 pen QL: a line.  x y w h pen QR: a rectangle's outline.
/QL { gsave setlinewidth newpath 4 2 roll moveto lineto stroke grestore } bind def
/QR { gsave setlinewidth rectstroke grestore } bind def
)ps";

}  // namespace

std::string postscript_string(std::string_view s) {
  std::string out = "(";
  const auto put = [&](unsigned cp) {
    if (cp > 0xFF) cp = '?';
    if (cp == '(' || cp == ')' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp > 0x7E) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", cp);
      out += buf;
    } else {
      out += static_cast<char>(cp);
    }
  };
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      put('?');
      ++i;
      continue;
    }
    unsigned cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cb & 0x3F);
    }
    if (!ok) {
      put('?');
      ++i;
      continue;
    }
    put(cp);
    i += static_cast<std::size_t>(len);
  }
  return out + ")";
}

std::vector<PrintedPage> layout_pages(DataStore& ds) { return Layout(ds).run(); }

std::string postscript_document(const std::vector<PrintedPage>& pages, std::string_view title) {
  std::string clean_title;
  for (char c : title) clean_title += (c == '\r' || c == '\n') ? ' ' : c;
  std::string out = "%!PS-Adobe-3.0\n%%Creator: Quorin DataWindow\n%%Title: " + clean_title +
                    "\n%%Pages: " + std::to_string(pages.size()) + "\n%%EndComments\n%%BeginProlog\n" +
                    prolog + "%%EndProlog\n%%BeginSetup\n/pdfmark where { pop [ /Title " +
                    postscript_string(title) + " /DOCINFO pdfmark } if\n%%EndSetup\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    const std::string n = std::to_string(i + 1);
    out += "%%Page: " + n + " " + n + "\n%%BeginPageSetup\n<< /PageSize [" + pt(p.width) + " " +
           pt(p.height) + "] >> setpagedevice\n%%EndPageSetup\n" + p.body + "showpage\n";
  }
  out += "%%Trailer\n%%EOF\n";
  return out;
}

}  // namespace platform::dw
